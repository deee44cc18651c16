// What several benchmarks share: the shared benchmark inputs and the process's peak memory.
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// An input made by `/usr/bin/python3 gen_inputs.py DIR NAME`, found in $BENCH_INPUT_DIR (else the
// current folder).
inline std::filesystem::path bench_input(const std::string& name) {
    const char* dir = std::getenv("BENCH_INPUT_DIR");
    return std::filesystem::path(dir ? dir : ".") / name;
}

// The process's peak resident size in megabytes.
inline double peak_resident_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}
