// A track folder whose files are made of the fuzzer's bytes: the first byte
// picks which file they replace (terrain.hf, tileinfo, texturelist, tilemap,
// shadows.pgm), the rest is its content. The other files stay good, so that
// the loader reaches the broken one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "content/data_roots.h"
#include "platform/messages.h"
#include "terrain/terrain_load.h"

namespace {

std::string folder;

void write(const std::string& name, const uint8_t* data, size_t size)
{
    FILE* f = fopen((folder + "/" + name).c_str(), "wb");
    fwrite(data, 1, size, f);
    fclose(f);
}

void write_text(const std::string& name, const std::string& text)
{
    write(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void good_track()
{
    std::string hf = "1 2 0 10\n:" + std::string(50, '\x10');
    write_text("terrain.hf", hf);
    write_text("tileinfo", "name a\naddtile\n");
    write_text("tilemap", std::string(4, '\0'));
    std::filesystem::remove(folder + "/texturelist");
    std::filesystem::remove(folder + "/shadows.pgm");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string root = (std::filesystem::temp_directory_path() / "ksfuzzterrain").string();
    folder = root + "/tracks/f";
    std::filesystem::create_directories(folder);
    setenv("KS_HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
    messages().listener = [](const char*) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    good_track();
    const char* names[] = {"terrain.hf", "tileinfo", "texturelist", "tilemap", "shadows.pgm"};
    std::string name = names[data[0] % 5];
    if (name == "texturelist")
        std::filesystem::remove(folder + "/tileinfo");
    write(name, data + 1, size - 1);
    terrain t;
    if (terrain_load(t, "tracks/f"))
        terrain_destroy(t);
    return 0;
}
