// Collision shape files of any content: the reader must take them as a shape
// with sound numbers or refuse them, never read out of bounds.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bike/shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static char path[64];
    if (!path[0])
        snprintf(path, sizeof path, "/tmp/shape_fuzz_%d.shp", int(getpid()));
    FILE* f = fopen(path, "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    shape s;
    if (shape_read(path, s)) {
        for (int i = 0; i < s.count; i++) {
            const shape_sphere& sp = s.spheres[i];
            if (!(sp.radius >= 0 && sp.spring >= 0 && sp.damping >= 0 && sp.spring + sp.damping > 0))
                abort();
        }
        if (!std::isfinite(s.bounding_radius))
            abort();
        shape_free(s);
    }
    return 0;
}
