/*
 * Creates the track editor when a track is loaded with the editor setting, sends it input only
 * while the editor view is active, and runs and draws it each frame. The editor object is
 * allocated once and initialised again for each track. game_editor_unloaded frees only the
 * per-track state, and game_editor_free releases the object and clears the installed operations.
 * The first frame after leaving the editor view sets every bike down on the possibly edited
 * ground.
 */
#include "frame/editor_view.h"

#include <new>

#include "bike/bike.h"
#include "frame/game.h"
#include "platform/alloc.h"
#include "platform/log.h"
#include "render/editor_draw.h"
#include "render/editor_pov.h"

namespace {

constexpr uint32_t scan_backspace = key_code_of_scan(0x0E);
constexpr uint32_t scan_delete = key_code_of_scan(0x153);
constexpr uint32_t scan_left = key_code_of_scan(0x14B);
constexpr uint32_t scan_right = key_code_of_scan(0x14D);
constexpr uint32_t scan_up = key_code_of_scan(0x148);
constexpr uint32_t scan_down = key_code_of_scan(0x150);
constexpr uint32_t scan_digit_1 = key_code_of_scan(0x02), scan_digit_0 = key_code_of_scan(0x0B);

// These operations are installed only when GL runs. Without GL, null is installed.
const editor_ops game_editor_ops = {editor_upload_tilemap_rows, editor_write_pov};

// Editing requires an editor holding a track and the editor view on this frame.
bool editing(const game& g) { return g.ed && g.ed->tr && g.view == view_mode::editor; }

} // namespace

void game_editor_loaded(game& g)
{
    if (!g.settings.editor || !g.loaded || !g.loaded->loaded)
        return;
    // The editor is allocated once and kept across track loads.
    if (!g.ed)
        g.ed = new (alloc_or_die(sizeof(editor))) editor{};
    editor_install_ops(g.gl ? &game_editor_ops : nullptr);
    // When initialisation fails, the view mode and editor_shown stay as they were.
    if (!editor_init(*g.ed, *g.loaded)) {
        log_printf("Can't open the track editor: out of memory\n");
        return;
    }
    g.ed->read_only = g.online; // a server's race keeps its ground, gates and statues
    g.view = view_mode::editor;
    g.editor_shown = true;
}

void game_editor_unloaded(game& g)
{
    if (g.ed)
        editor_free(*g.ed);
}

void game_editor_free(game& g)
{
    if (!g.ed)
        return;
    editor_free(*g.ed);
    free_tracked(g.ed);
    g.ed = nullptr;
    editor_install_ops(nullptr);
}

bool game_editor_event(game& g, const input_event& e)
{
    if (!editing(g))
        return false;
    editor& ed = *g.ed;
    if (e.code == event_mouse_left) {
        // A press that lands on the panel is consumed there. Every other press and release goes to
        // the tool.
        if (e.pressed && editor_panel_click(ed, float(g.cursor[0]), float(g.cursor[1])))
            return true;
        editor_input(ed, key_mouse_left, e.pressed);
        return true;
    }
    if (e.code == event_mouse_right) {
        editor_input(ed, key_mouse_right, e.pressed);
        return true;
    }
    // Codes below 256 are typed characters. Only printable ASCII reaches the editor, and the rest
    // are swallowed.
    if (e.code < 256) {
        if (e.code >= 0x20 && e.code < 0x7f)
            editor_input(ed, int(e.code), true);
        return true;
    }
    static const struct {
        uint32_t code;
        int key;
    } keys[] = {{scan_backspace, key_backspace}, {scan_delete, key_delete}, {scan_left, key_left},
                {scan_right, key_right},         {scan_up, key_up},         {scan_down, key_down}};
    // Only presses of the named keys reach the editor, but their releases are consumed too.
    for (const auto& k : keys)
        if (e.code == k.code) {
            if (e.pressed)
                editor_input(ed, k.key, true);
            return true;
        }
    // The digits choose tools here (through their typed characters), not track cameras.
    return e.code >= scan_digit_1 && e.code <= scan_digit_0;
}

void game_editor_frame(game& g)
{
    // A frame does nothing unless an editor holding a track exists.
    if (!g.ed || !g.ed->tr)
        return;
    if (g.view == view_mode::editor) {
        editor_mouse(*g.ed, float(g.cursor[0]), float(g.cursor[1]));
        editor_frame(*g.ed);
        g.editor_shown = true;
        return;
    }
    // editor_shown is set while the editor view is active, and cleared here on the first frame in
    // another view. This makes the bikes drop only once per visit.
    if (!g.editor_shown)
        return;
    // The ground may have changed under the bikes while the editor was shown.
    g.editor_shown = false;
    for (rider_slot& s : g.slots)
        if (s.bike && !bike_drop_to_ground(*s.bike))
            log_printf("Can't set a bike down on the edited ground\n");
}

bool game_editor_draw(game& g, int width, int height)
{
    if (!editing(g) || !g.gl)
        return false;
    editor_draw(*g.ed, width, height);
    return true;
}
