// The editor's writers of the object files that track loading reads:
// `billboards` and `statues`, in the forms their readers take.
#include <cstring>

#include "content/content_file.h"
#include "race/track_objects.h"
#include "race/statues.h"

// Writes one "[x y z] size aspect texture" line per file billboard, with the offset in place of y.
// A colour tag is written only for a non-white colour, and "null" is written for an empty texture.
// After the first failure `ok` stops any further writes; the file is closed in any case.
bool billboards_write(const table<billboard>& list, const char* name)
{
    content_file* f = content_open(name, "wb");
    bool ok = f != nullptr;
    for (const billboard& b : list) {
        if (!b.from_file)
            continue;
        ok = ok && content_printf(f, "[%f %f %f] %f %f ", double(b.position[0]), double(b.y_offset),
                                  double(b.position[2]), double(b.size), double(b.aspect)) > 0;
        if (b.colour[0] != 255 || b.colour[1] != 255 || b.colour[2] != 255)
            ok = ok && content_printf(f, "#%02x%02x%02x#", b.colour[0], b.colour[1], b.colour[2]) > 0;
        ok = ok && content_printf(f, "%s\n", b.texture[0] ? b.texture : "null") > 0;
    }
    ok = ok && content_flush(f);
    if (f)
        content_close(f);
    return ok;
}

bool statues_write(const statue_set& set, const table<statue_names>& names, const char* name)
{
    content_file* f = content_open(name, "wb");
    bool ok = f != nullptr;
    auto text = [](const char* n) { return n[0] ? n : "null"; };
    // Starting-gate statues are left out, since loading adds them back. The loop stops at the
    // shorter of the two tables.
    for (size_t i = 0; i < set.items.count && i < names.count; i++) {
        const statue& s = set.items[i];
        if (s.starting_gate)
            continue;
        ok = ok && content_printf(f, "[%f %f %f] %f %s %s %s\n", s.position[0], s.y_offset, s.position[2],
                                  double(s.angle), text(names[i].model), text(names[i].texture),
                                  text(names[i].shape)) > 0;
    }
    ok = ok && content_flush(f);
    if (f)
        content_close(f);
    return ok;
}
