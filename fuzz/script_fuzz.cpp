// Track scripts of any text, run against the whole ks API under the
// execution limit and the heap cap: loaded with the prelude, their tic,
// frame and message handlers called, then unloaded. Nothing may crash or
// hang, and the track keeps what it had before the script.
#include <cstdlib>

#include "platform/alloc.h"

#include "race/track.h"
#include "script/script.h"
#include "track_file.h"

namespace {

track t;
race_state race;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    track_file_fuzz::start("ksfuzz_script");
    if (!terrain_create(t.ground, 2, 2) || !billboards_make_pool(t.billboards))
        abort();
    t.first_billboard = int(t.billboards.count);
    t.loaded = true;
    for (int g : {0, 1, 2})
        if (!table_push(t.timing.first_lap, g) || !table_push(t.timing.normal_lap, g))
            abort();
    script_world& w = script_world_state();
    w.t = &t;
    w.race = &race;
    w.drop_tic = 1800;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    content_file* f = track_file_fuzz::open("frills.js", data, size);
    if (!f)
        return 0;
    content_close(f);
    size_t billboards = t.billboards.count, statues = t.statues.items.count;
    if (script_load("@tracks/f/frills.js")) {
        for (int k = 0; k < 3; k++) {
            script_world_state().race_tic = k * 900;
            script_tic();
            script_frame();
        }
        script_message("1 hello");
        script_unload();
    }
    if (script_loaded())
        abort();
    // What the script added goes, as it goes with the track.
    for (size_t k = statues; k < t.statues.items.count; k++)
        free_tracked(t.statues.items[k].bones);
    for (size_t k = 0; k < statues; k++) {
        free_tracked(t.statues.items[k].bones);
        t.statues.items[k].bones = nullptr;
        t.statues.items[k].bone_count = 0;
    }
    t.statues.items.count = statues;
    t.statue_files.count = statues;
    t.billboards.count = billboards;
    return 0;
}
