// The one unit that compiles tinygltf's implementation, so that the glTF
// loader's own unit stays cheap to build.
#define TINYGLTF_IMPLEMENTATION
#include "whorl/gfx/tiny_gltf.hpp"
