#include "bike/stock_physics.h"

#include <cstring>

#include "content/content_file.h"

namespace {

// Every set of shapes the program has shipped with.
constexpr const char* accepted_digests[] = {
    "230fbcdb3d9ba009e721e30e9683cfd5f139f4b0",
    "004b65ce1a96a7d62e452f7da1779b25e889c00d", // more ground clearance under the engine and the pegs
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
    for (const char* name : stock_shape_names)
        (void)content_digest(name, s);
    sha1_to_hex(sha1_final(s), out);
}

bool stock_physics_accepted(const char* hex)
{
    for (const char* d : accepted_digests)
        if (strcmp(d, hex) == 0)
            return true;
    return false;
}
