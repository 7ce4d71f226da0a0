// kstool edit: the track editor without a window. Each operation is one
// argument ("press 512 512"); the mouse positions are world x, z in feet.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "editor/editor.h"
#include "kstool/kstool.h"
#include "platform/messages.h"
#include "render/editor_pov.h"

namespace {

// Only the first four blank-separated words after the verb are split off and counted, so "press 1
// 2 3 4 5" sees a count of 4 and still fails the count of 2 that press wants.
constexpr int word_limit = 4;

// The progress line is ended first so that the message starts on a line of its own. One trailing
// newline is dropped because the format adds one: "x\n" has n = 2, so one character is printed.
void show_on_stderr(const char* text)
{
    kstool_progress_end();
    size_t n = strlen(text);
    fprintf(stderr, "kstool edit: %.*s\n", int(n > 0 && text[n - 1] == '\n' ? n - 1 : n), text);
}

// Installed as the editor's status listener, so each status the editor reports becomes one "status
// TEXT" line on standard output.
void print_status(const char* text) { printf("status %s\n", text); }

// True only when the whole text is a number that is finite both as a double and after narrowing to
// float. "12abc" fails because *end is not 0; "" fails because end == text; "1e39" is a finite
// double but an infinite float, so it fails too.
bool number(const char* text, float& out)
{
    char* end;
    double v = strtod(text, &end);
    out = float(v);
    return end != text && !*end && std::isfinite(v) && std::isfinite(out);
}

// The key an operation names: one character, or a name.
int key_named(const char* name)
{
    static const struct {
        const char* name;
        int key;
    } names[] = {{"Backspace", key_backspace}, {"Delete", key_delete}, {"Left", key_left},
                 {"Right", key_right},         {"Up", key_up},         {"Down", key_down},
                 {"Space", ' '}};
    // A single character maps to its byte value, read as unsigned so that bytes above 127 stay
    // positive. Longer names must match the table exactly and case-sensitively. The result -1 is
    // what run_op reports as "no such key".
    if (name[0] && !name[1])
        return static_cast<unsigned char>(name[0]);
    for (const auto& n : names)
        if (strcmp(n.name, name) == 0)
            return n.key;
    return -1;
}

// The cursor onto world (x, z): the pixel it stands at follows.
void cursor_to(editor& e, float x, float z)
{
    // World feet become window pixels: (world - centre) / pixel size, plus half the window. For
    // example, with centre x 512, a pixel size of 2 and a window 800 wide, x = 612 gives 100 / 2 +
    // 400 = 450. After editor_mouse, the cursor is set to exactly (x, z), whatever may have been
    // stored there.
    float p = editor_pixel_size(e);
    editor_mouse(e, (x - e.centre[0]) / p + float(e.window[0]) * 0.5f,
                 (z - e.centre[1]) / p + float(e.window[1]) * 0.5f);
    e.cursor[0] = x;
    e.cursor[1] = z;
}

// One operation; false with the reason in error.
bool run_op(editor& e, const char* op, char* error, size_t error_size)
{
    // The operation is copied because the verb is cut off in place. An operation longer than 511
    // characters is truncated by snprintf.
    char copy[512];
    snprintf(copy, sizeof copy, "%s", op);
    // The verb, then the rest: a label may hold blanks ("button New Gradient").
    char* rest = copy + strcspn(copy, " ");
    // When there is a blank, it becomes the verb's terminator and rest starts just after it.
    // Otherwise rest is the empty string at the end.
    if (*rest)
        *rest++ = 0;
    const char* verb = copy;
    char* words[word_limit] = {};
    int count = 0;
    // strtok writes NULs into its buffer, so the words are split from a second copy. That keeps
    // rest whole for labels with blanks, which tool, button and set use.
    char spare[512];
    snprintf(spare, sizeof spare, "%s", rest);
    for (char* w = strtok(spare, " "); w && count < word_limit; w = strtok(nullptr, " "))
        words[count++] = w;
    float a = 0, b = 0, c = 0;
    // Prefixes the reason to the operation as typed and returns false, so each check can end with
    // "return fail(...)".
    auto fail = [&](const char* reason) {
        snprintf(error, error_size, "%s in \"%s\"", reason, op);
        return false;
    };
    if (strcmp(verb, "window") == 0) {
        // The width and height must be from 1 to 65536; int() drops any fraction, so 800.7 becomes
        // 800.
        if (count != 2 || !number(words[0], a) || !number(words[1], b) || a < 1 || b < 1 || a > 65536 || b > 65536)
            return fail("want \"window W H\"");
        e.window[0] = int(a);
        e.window[1] = int(b);
        // The current centre and the zoom widget's value are applied again so that the view is
        // rebuilt for the new window size.
        editor_set_view(e, e.centre[0], e.centre[1], e.values[int(editor_widget::zoom)]);
    } else if (strcmp(verb, "view") == 0) {
        if (count != 3 || !number(words[0], a) || !number(words[1], b) || !number(words[2], c))
            return fail("want \"view X Z ZOOM\"");
        editor_set_view(e, a, b, c);
    } else if (strcmp(verb, "tool") == 0) {
        // A tool must match one of editor_tool_labels exactly, blanks included, and its button
        // must also exist. "button" accepts any label the editor knows.
        bool known = false;
        for (const char* label : editor_tool_labels)
            known = known || strcmp(label, rest) == 0;
        if (!known || !editor_button(e, rest))
            return fail("no such tool");
    } else if (strcmp(verb, "button") == 0) {
        if (!*rest || !editor_button(e, rest))
            return fail("no such button");
    } else if (strcmp(verb, "set") == 0) {
        // The label is every word but the last, which is the value.
        char* value = strrchr(rest, ' ');
        // The last blank splits label from value: "set Brush Size 30" gives label "Brush Size" and
        // value "30". A single word has no blank, so it fails here.
        if (!value)
            return fail("want \"set WIDGET VALUE\"");
        *value++ = 0;
        // A value that parses as a number goes to editor_set; any other text is taken as the name
        // of a choice.
        bool ok = number(value, a) ? editor_set(e, rest, a) : editor_set_choice(e, rest, value);
        if (!ok)
            return fail("no such widget or value");
    } else if (strcmp(verb, "press") == 0 || strcmp(verb, "drag") == 0) {
        if (count != 2 || !number(words[0], a) || !number(words[1], b))
            return fail("want X Z");
        cursor_to(e, a, b);
        // Only press and drag reach this branch, so the first letter tells them apart. press moves
        // the cursor and holds the left button without running a frame; drag moves the cursor and
        // runs one frame.
        if (verb[0] == 'p')
            editor_input(e, key_mouse_left, true);
        else
            editor_frame(e);
    } else if (strcmp(verb, "frames") == 0) {
        // The count must be from 0 to a million; int() truncates it, so "frames 2.9" runs two
        // frames.
        if (count != 1 || !number(words[0], a) || a < 0 || a > 1e6)
            return fail("want \"frames N\"");
        for (int i = 0; i < int(a); i++)
            editor_frame(e);
    } else if (strcmp(verb, "release") == 0) {
        // release takes no words; any given are ignored.
        editor_input(e, key_mouse_left, false);
    } else if (strcmp(verb, "key") == 0) {
        int key = count == 1 ? key_named(words[0]) : -1;
        if (key < 0)
            return fail("no such key");
        // The key goes down and up at once, with no frame in between.
        editor_input(e, key, true);
        editor_input(e, key, false);
    } else if (strcmp(verb, "probe") == 0) {
        if (count != 2 || !number(words[0], a) || !number(words[1], b))
            return fail("want \"probe X Z\"");
        // X and Z are echoed as typed. The height is read from the ground as edited so far and
        // rounded to six decimals; adding 0.0 turns a rounded -0 into 0, so -0.0000001 prints as
        // 0.000000.
        printf("probe %s %s %.6f\n", words[0], words[1], std::round(double(terrain_height(e.tr->ground, a, b)) * 1e6) / 1e6 + 0.0);
    } else {
        return fail("unknown operation");
    }
    return true;
}

void print_totals(const terrain& t)
{
    // Sums all samples_per_side squared heights in double precision and counts the samples that
    // differ from their loaded value; raising three samples, for example, gives changed 3.
    size_t n = size_t(t.samples_per_side) * size_t(t.samples_per_side), changed = 0;
    double sum = 0;
    for (size_t i = 0; i < n; i++) {
        sum += double(t.heights[i]);
        changed += t.heights[i] != t.loaded_heights[i];
    }
    printf("heights sum %.6f changed %zu\n", sum, changed);
}

// The editor's ops for this command: the first entry is null and the second is editor_write_pov.
// They are installed before editor_init and removed after editor_free.
const editor_ops headless_ops = {nullptr, editor_write_pov};

int run_edit(int argc, char** argv)
{
    const char* track_name = nullptr;
    bool pov = false;
    int first_op = argc;
    // The first argument that is not --pov names the track, and the operations are the arguments
    // after it. --pov counts wherever it stands. With no track name, first_op stays argc.
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--pov") == 0)
            pov = true;
        else if (!track_name) {
            track_name = argv[i];
            first_op = i + 1;
        }
    }
    if (!track_name)
        return kstool_fail(kstool_edit, "usage: %s", kstool_edit.usage);
    char folder[1024];
    if (!kstool_content_name(track_name, folder, sizeof folder))
        return kstool_fail(kstool_edit, "bad track name '%s'", track_name);
    kstool_list_content();
    // Game messages go to standard error while the editor runs. When loading fails, the listener
    // is cleared and everything is freed before returning 1, with no message of this command's
    // own.
    messages().listener = show_on_stderr;
    std::unique_ptr<track> t(new track);
    std::unique_ptr<race_state> race(new race_state{});
    mt19937 random;
    mt19937_seed(random, uint32_t(time(nullptr)));
    if (!track_load(*t, *race, folder, track_load_request{}, random)) {
        messages().listener = nullptr;
        track_unload(*t);
        race_free(*race);
        return 1;
    }
    editor_install_ops(&headless_ops);
    std::unique_ptr<editor> e(new editor);
    e->status_listener = print_status;
    int result = 0;
    if (!editor_init(*e, *t)) {
        result = kstool_fail(kstool_edit, "out of memory");
    } else {
        char error[600];
        // Operations stop at the first one that fails. Standard output is flushed after each
        // operation so that its status and probe lines are out before the next operation runs.
        for (int i = first_op; i < argc && result == 0; i++) {
            if (strcmp(argv[i], "--pov") == 0)
                continue;
            if (!run_op(*e, argv[i], error, sizeof error))
                result = kstool_fail(kstool_edit, "%s", error);
            fflush(stdout);
        }
        // The POV export and the totals happen only when every operation succeeded.
        if (result == 0 && pov)
            editor_export_pov(*e);
        if (result == 0)
            print_totals(t->ground);
    }
    // editor_free runs even when editor_init failed. The ops and the listener are removed before
    // the track and race are freed.
    editor_free(*e);
    editor_install_ops(nullptr);
    messages().listener = nullptr;
    track_unload(*t);
    race_free(*race);
    return result;
}

} // namespace

// The command's name, usage line, help text and entry point.
const kstool_command kstool_edit = {
    "edit", "kstool edit TRACK OPS... [--pov]",
    "Runs the track editor without a window on TRACK, one operation per argument:\n"
    "  window W H, view X Z ZOOM, tool NAME, set WIDGET VALUE, button LABEL,\n"
    "  press X Z, drag X Z (one frame), frames N, release, key K, probe X Z.\n"
    "Positions are world feet. Prints \"status TEXT\" whenever the status line changes,\n"
    "\"probe X Z HEIGHT\" for each probe and \"heights sum S changed N\" at the end.\n"
    "Key s saves into the home folder's copy of the track; key p or --pov writes\n"
    "track.pov there.\n",
    run_edit};
