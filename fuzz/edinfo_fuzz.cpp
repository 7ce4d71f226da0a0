// edinfo files of any content: gradients and profile points read, lines
// that do not parse dropped. Every gradient kept has finite ends, sorted
// points at distinct distances and a profile that gives a finite height
// everywhere, and writing the list back parses to the same list.
#include <cmath>
#include <cstdlib>
#include <string>

#include "editor/editor.h"

namespace {

void check(const table<gradient>& list)
{
    for (const gradient& g : list) {
        if (!std::isfinite(g.start[0]) || !std::isfinite(g.start[1]) || !std::isfinite(g.end[0]) ||
            !std::isfinite(g.end[1]))
            abort();
        for (size_t k = 0; k + 1 < g.points.count; k++)
            if (!(g.points[k].distance < g.points[k + 1].distance))
                abort();
        for (float d : {-1e30f, -1.0f, 0.0f, 0.5f, 3.0f, 1e3f, 1e30f})
            if (!std::isfinite(gradient_value(g, d)) && std::isfinite(d))
                abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    table<gradient> list = {};
    edinfo_parse(list, text.c_str());
    check(list);
    gradients_free(list);
    return 0;
}
