// Collision and physics layer: built with the simulation core.
namespace whorl::physics {}
