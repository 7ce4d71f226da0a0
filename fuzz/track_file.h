// The track-file targets share one track folder in a data root of their own:
// each input becomes "tracks/f/<file>" and is read through the content layer
// as the loader reads it, beside a small flat ground for the files that place
// things on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "content/content_file.h"
#include "content/data_roots.h"
#include "platform/messages.h"
#include "terrain/terrain.h"

namespace track_file_fuzz {

inline std::string folder;
inline terrain ground;

// Once per process: the data roots and a 9 x 9 ground 2 ft apart, flat at 0.
inline void start(const char* name)
{
    std::string root = (std::filesystem::temp_directory_path() / name).string();
    folder = root + "/tracks/f";
    std::filesystem::create_directories(folder);
    setenv("KS_HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
    messages().listener = [](const char*) {};
    if (!terrain_create(ground, 2, 2))
        abort();
}

// The input as the file, opened as the loader opens it (the caller closes it).
inline content_file* open(const char* file, const uint8_t* data, size_t size)
{
    FILE* f = fopen((folder + "/" + file).c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    return content_open((std::string("@tracks/f/") + file).c_str(), "rb");
}

} // namespace track_file_fuzz
