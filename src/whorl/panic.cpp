/*
 * Turns a message into a thrown Panic.
 */
#include "whorl/panic.hpp"

namespace whorl {

// A throw that escapes a noexcept caller ends in std::terminate.
void panic(const std::string& message) { throw Panic(message); }

}  // namespace whorl
