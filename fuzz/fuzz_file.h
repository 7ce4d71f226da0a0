// The readers open files by name, so each input is written to a file of this
// process's own first (in TMPDIR, normally a memory file system).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string fuzz_file(const char* suffix, const uint8_t* data, size_t size)
{
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/ksfuzz-" + std::to_string(getpid()) + suffix;
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
    return path;
}
