#include <cstdio>

// The program's entry. Start-up (command line, data root, window) is built on
// top of the engine layer; until it lands the program only says so.
int main() {
    std::fprintf(stderr, "Gloomspindle on Whorl: start-up is not built yet.\n");
    return 0;
}
