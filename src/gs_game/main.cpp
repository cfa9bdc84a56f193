// The program's entry.
#include <string>
#include <vector>

#include "gs_game/startup.hpp"

int main(int argc, char** argv) {
    // With an empty argument list there is no program name to skip.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return gs_game::run_program(args);
}
