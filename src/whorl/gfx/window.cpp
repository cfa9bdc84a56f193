// Window and rendering layer: built with start-up.
namespace whorl::gfx {}
