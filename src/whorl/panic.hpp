#pragma once
// A broken internal invariant stops the program with a message. It is thrown
// as an exception so that a loader thread's join can catch and report it;
// the main loop catches it at the top, prints it and ends the process.
#include <stdexcept>
#include <string>

namespace whorl {

class Panic : public std::runtime_error {
public:
    explicit Panic(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] void panic(const std::string& message);

}  // namespace whorl
