// Erosion messages as they arrive from a race server or a demo: any bytes
// are decoded into the erode queue and applied to a small ground, whose
// heights must stay finite and whose touched samples stay on the grid.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "terrain/erosion.h"
#include "terrain/terrain.h"

namespace {

struct fixture {
    terrain t;
    erosion e;
    fixture()
    {
        if (!terrain_create(t, 4, 1) || !erosion_create(e))
            abort();
        surface_defaults(t.surfaces[0]);
        t.tile_count = 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fixture f;
    erosion_reset(f.e);
    // The first byte is the strength; the rest is the message.
    f.e.setting = size > 0 ? data[0] * 400 + 1 : 1;
    if (size > 0) {
        data++;
        size--;
    }
    erosion_receive(f.e, f.t, data, size);
    while (f.e.count > 0)
        (void)erosion_apply(f.e, f.t, nullptr, 0);
    int n = f.t.samples_per_side * f.t.samples_per_side;
    for (int i = 0; i < n; i++) {
        if (!std::isfinite(f.t.heights[i]))
            abort();
        f.t.heights[i] = 0; // the next input starts from the flat ground
    }
    return 0;
}
