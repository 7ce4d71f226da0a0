#include "bike/stock_physics.h"

#include <cstring>

#include "content/content_file.h"

namespace {

// Every set of shapes the program has shipped with.
constexpr const char* accepted_digests[] = {
    "230fbcdb3d9ba009e721e30e9683cfd5f139f4b0",
};

} // namespace

const char* const stock_shape_names[stock_shape_count] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",   "@rear_wheel.shp",         "@generic_rider.shp",
};

void stock_physics_digest(char out[sha1_hex_length + 1])
{
    sha1_state s;
    sha1_init(s);
    for (const char* name : stock_shape_names) {
        content_file* f = content_open(name, "rb");
        if (!f)
            continue;
        uint8_t buffer[4096];
        for (int32_t n; (n = content_read(f, buffer, int32_t(sizeof buffer))) > 0;)
            sha1_update(s, std::span<const uint8_t>(buffer, size_t(n)));
        content_close(f);
    }
    sha1_to_hex(sha1_final(s), out);
}

bool stock_physics_accepted(const char* hex)
{
    for (const char* d : accepted_digests)
        if (strcmp(d, hex) == 0)
            return true;
    return false;
}
