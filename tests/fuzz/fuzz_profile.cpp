// The profile (save/profile.json), read from a file as the program reads it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_harness.hpp"
#include "gs_sim/items/profile_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The process id keeps fuzzers that run side by side off each other's file.
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("gs_fuzz_profile_" + std::to_string(::getpid()) + ".json");
    {
        // The block ends the stream's life, so the bytes are flushed before the load opens the
        // file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)gs_sim::profile_load(file);
    return 0;
}
