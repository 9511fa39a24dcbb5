#pragma once
// A fuzz target's scratch folder for inputs that its parser reads from a file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Made at the first call, removed at exit (once empty).
inline const std::string &FuzzScratchFolder()
{
    static std::string path = [] {
        char pattern[] = "/tmp/qzv_fuzz_XXXXXX";
        const char *made = mkdtemp(pattern);
        if (!made)
            std::abort();
        return std::string(made);
    }();
    // Registered after the path exists, so it runs before the path is destroyed.
    static const bool cleanUp = std::atexit([] { rmdir(path.c_str()); }) == 0;
    (void)cleanUp;
    return path;
}

// The input as the file path; false when it cannot be written.
inline bool WriteFuzzInput(const std::string &path, const uint8_t *data, size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return true;
}
