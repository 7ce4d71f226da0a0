// The save into the home folder's copy of the track. Every file goes to a
// temporary name first and the ground's export renames its own set only when
// all of it was written; the object files are renamed after it, so a save
// that fails anywhere leaves every previous file as it was.
#include <cmath>
#include <cstdio>

#include "content/content_file.h"
#include "editor/editor_internal.h"
#include "platform/messages.h"
#include "terrain/terrain_load.h"

namespace {

constexpr int path_size = 1100;

enum class saved_file : int { billboards, timing_gates, statues, edinfo, count };
constexpr const char* saved_names[] = {"billboards", "timing_gates", "statues", "edinfo"};

struct save_paths {
    char final_name[int(saved_file::count)][path_size];
    char temporary[int(saved_file::count)][path_size];
};

bool write_one(editor& e, saved_file which, const char* name)
{
    track& t = *e.tr;
    switch (which) {
    case saved_file::billboards: return billboards_write(t.billboards, name);
    case saved_file::timing_gates: return timing_gates_write_file(t.timing, name);
    case saved_file::statues: return statues_write(t.statues, t.statue_files, name);
    default: return edinfo_write(e.gradients, name);
    }
}

// A sample that is not a finite number would poison the 16-bit export: it
// takes its reference height, or 0 when that is no number either.
void heal_heights(editor& e)
{
    terrain& t = editor_ground(e);
    size_t n = size_t(t.samples_per_side) * size_t(t.samples_per_side);
    for (size_t i = 0; i < n; i++)
        if (!std::isfinite(t.heights[i]))
            t.heights[i] = std::isfinite(e.reference[i]) ? e.reference[i] : 0.0f;
    if (!std::isfinite(t.min_height) || !std::isfinite(t.max_height)) {
        t.min_height = t.loaded_min_height;
        t.max_height = t.loaded_max_height;
    }
}

void remove_temporaries(const save_paths& p, int written)
{
    for (int i = 0; i < written; i++)
        content_remove(p.temporary[i]);
}

} // namespace

void editor_save(editor& e)
{
    if (!e.tr)
        return;
    track& t = *e.tr;
    save_paths p;
    for (int i = 0; i < int(saved_file::count); i++) {
        char file[64];
        snprintf(file, sizeof file, "%s.tmp", saved_names[i]);
        if (!track_file_name(p.final_name[i], path_size, t.folder, saved_names[i]) ||
            !track_file_name(p.temporary[i], path_size, t.folder, file)) {
            message_show("Can't open '%s'\n", saved_names[i]);
            return;
        }
    }
    heal_heights(e);
    for (int i = 0; i < int(saved_file::count); i++)
        if (!write_one(e, saved_file(i), p.temporary[i])) {
            message_show("Can't open '%s'\n", saved_names[i]);
            remove_temporaries(p, i + 1);
            return;
        }
    ground_lighting light;
    for (int k = 0; k < 3; k++) {
        light.sun_vector[k] = t.light.sun_vector[k];
        light.sun_color[k] = t.light.sun_color[k];
        light.ambient[k] = t.light.ambient[k];
    }
    if (!terrain_export(t.ground, t.folder, light)) {
        remove_temporaries(p, int(saved_file::count));
        return;
    }
    for (int i = 0; i < int(saved_file::count); i++)
        if (!content_rename(p.temporary[i], p.final_name[i])) {
            message_show("Can't open '%s'\n", saved_names[i]);
            remove_temporaries(p, int(saved_file::count));
            return;
        }
    editor_set_status(e, "Saved!");
}
