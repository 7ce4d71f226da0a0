// The console's commands and chat. A command line is matched against the
// table below in its order, in one of three ways: the whole rest of the line
// (exact), the rest beginning with the name and the arguments straight after
// it (prefix), or the name as the first word (word). A line that matches no
// row does nothing and stays in the input.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/content_file.h"
#include "content/file_index.h"
#include "platform/messages.h"
#include "platform/stutter.h"
#include "records/config.h"
#include "records/config_file.h"
#include "records/console_internal.h"
#include "records/demo.h"
#include "records/setup_commands.h"
#include "terrain/decals.h"
#include "terrain/terrain.h"

namespace {

// frame_histogram reads and then zeroes this many counters; bucket b is labelled 128 >> b, that is
// 128, 64, ... 1.
constexpr int histogram_buckets = 8;
constexpr float fov_least = 10, fov_most = 170;       // degrees
constexpr float map_scale_least = 0.125f, map_scale_most = 8;

enum class match : uint8_t { exact, prefix, word };

// run receives the text after the matched name, and its return value becomes console_execute's:
// true lets console_enter store the line and close, false keeps the line in the input.
struct command_row {
    const char* name;
    match how;
    console_command run;
};

const console_links& links(const console& c) { return c.links; }

// Null when no settings are linked; commands that change settings then do nothing.
config_settings* config_of(console& c) { return c.links.config; }

// --- Track and files ---

struct trackinfo_record {
    console_track_info info;
};

bool write_trackinfo(const void* record, content_file* f)
{
    const console_track_info& t = static_cast<const trackinfo_record*>(record)->info;
    char hash[41];
    // The 20 hash bytes become 40 lowercase hex digits; each snprintf writes two digits and a
    // terminator that the next call overwrites, so 41 bytes hold the result.
    for (int i = 0; i < 20; i++)
        snprintf(hash + 2 * i, 3, "%02x", t.hash[i]);
    return content_printf(f, "dir=%s\nlongname=%s\nfirstlap=%d\nnormallap=%d\ngatecount=%d\nhash=%s\n", t.folder,
                          t.display, t.first_lap, t.normal_lap, t.gate_count, hash) > 0;
}

// The file is named after the track folder's last part, in the home folder.
bool save_track_info(console& c, const char*)
{
    trackinfo_record r;
    // A missing callback, a failed query or a null hash still counts as handled, so the line is
    // stored and the console closes without any reply.
    if (!c.links.track_info || !c.links.track_info(c.links.user, r.info) || !r.info.hash)
        return true;
    // A folder "tracks/dunes" gives base "dunes" and the file "@dunes.trackinfo"; a folder without
    // '/' is used whole.
    const char* slash = strrchr(r.info.folder, '/');
    const char* base = slash ? slash + 1 : r.info.folder;
    char name[512];
    snprintf(name, sizeof name, "@%s.trackinfo", base);
    if (write_whole(name, write_trackinfo, &r))
        message_show("Track info saved to %s.trackinfo", base);
    else
        message_show("Can't write %s.trackinfo", base);
    return true;
}

bool write_frame_times(const void* record, content_file* f)
{
    // One value per line in "%f" form, e.g. 0.016667.
    for (float dt : *static_cast<const table<float>*>(record))
        if (content_printf(f, "%f\n", double(dt)) < 0)
            return false;
    return true;
}

bool save_frame_times(console& c, const char*)
{
    // Without a frame_times link the empty table is written, so the save still produces an empty
    // file.
    static const table<float> none;
    const table<float>& times = c.links.frame_times ? *c.links.frame_times : none;
    if (!write_whole("@frametimes.txt", write_frame_times, &times)) {
        message_show("Error opening \"frametimes.txt\" for writing");
        return true;
    }
    // The samples are dropped only after a successful save, so a failed save keeps them for
    // another try.
    if (c.links.frame_times)
        c.links.frame_times->count = 0;
    message_show("Frame times saved to \"frametimes.txt\"");
    return true;
}

// Tries part at every position of text; with an empty part strncasecmp compares nothing and
// succeeds, and n == 0 covers an empty text, so an empty part matches every line.
bool contains_ignoring_case(const char* text, const char* part)
{
    size_t n = strlen(part);
    for (; *text; text++)
        if (strncasecmp(text, part, n) == 0)
            return true;
    return n == 0;
}

bool list_files(console&, const char* arguments)
{
    // Only the first word, at most 255 characters, is used; with no argument the filter stays
    // empty and every index entry is shown.
    char filter[256] = "";
    (void)sscanf(arguments, "%255s", filter);
    char line[1024];
    for (int32_t i = 0, n = file_index_count(); i < n; i++)
        if (file_index_describe(i, line, sizeof line) && contains_ignoring_case(line, filter))
            message_show("%s", line);
    return true;
}

bool ground_volume(console& c, const char*)
{
    terrain* t = c.links.ground ? c.links.ground(c.links.user) : nullptr;
    if (!t || !t->heights)
        return true;
    double sum = 0;
    // The heights form a square grid of samples_per_side by samples_per_side values, summed in
    // double and shown as the plain sum.
    size_t n = size_t(t->samples_per_side) * size_t(t->samples_per_side);
    for (size_t i = 0; i < n; i++)
        sum += t->heights[i];
    message_show("%f\n", sum);
    return true;
}

// --- Settings ---

bool toggle_setting(console& c, int config_settings::*flag, const char* label)
{
    // The member pointer chooses which int field of the settings message_toggle gets with its
    // label; without settings nothing happens.
    if (config_settings* s = config_of(c))
        message_toggle(label, s->*flag);
    return true;
}

bool toggle_spy(console& c, const char*) { return toggle_setting(c, &config_settings::spy, "Spy mode"); }
bool toggle_fps(console& c, const char*) { return toggle_setting(c, &config_settings::draw_fps, "FPS display"); }
bool toggle_time(console& c, const char*) { return toggle_setting(c, &config_settings::draw_time, "Time display"); }
bool toggle_ping(console& c, const char*) { return toggle_setting(c, &config_settings::draw_ping, "Ping display"); }
bool toggle_speed(console& c, const char*) { return toggle_setting(c, &config_settings::draw_speed, "Speed display"); }

bool toggle_spam(console&, const char*)
{
    // This flag sits in the shared messages record, not in config_settings.
    message_toggle("Hide spam", messages().hide_spam);
    return true;
}

bool toggle_graph(console& c, const char*)
{
    // The reply reports the state returned by the callback.
    if (c.links.toggle_graph)
        message_switched("Suspension graph", c.links.toggle_graph(c.links.user));
    return true;
}

bool toggle_keycam(console& c, const char*)
{
    message_toggle("Keycam mode", c.keycam);
    return true;
}

// With a track the ground's own switch decides, so that the reply is true of
// what is drawn.
bool toggle_decals(console& c, const char*)
{
    terrain* t = c.links.ground ? c.links.ground(c.links.user) : nullptr;
    if (t) {
        decals_toggle(*t);
        // Copying the ground's flag back keeps c.hide_decals in step, so a later toggle without a
        // track starts from what was last drawn.
        c.hide_decals = t->decal_regions.hidden;
        message_switched("Hide decals", c.hide_decals);
    } else {
        message_toggle("Hide decals", c.hide_decals);
    }
    return true;
}

bool toggle_wireframe(console& c, const char*)
{
    message_toggle("Terrain wireframe", c.terrain_wireframe);
    // The callback receives c.terrain_wireframe as message_toggle leaves it.
    if (c.links.wireframe)
        c.links.wireframe(c.links.user, c.terrain_wireframe);
    return true;
}

bool render_stats(console& c, const char*)
{
    if (c.links.render_stats_on)
        c.links.render_stats_on(c.links.user);
    return true;
}

// An integer setting: unchanged when the argument is missing or unreadable,
// the reply shown either way.
bool read_int(const char* arguments, int& value)
{
    // Reading into a local keeps value untouched on failure, so "bbopt abc" leaves the old window
    // and still shows it.
    int v;
    if (sscanf(arguments, "%d", &v) != 1)
        return false;
    value = v;
    return true;
}

bool billboard_window(console& c, const char* arguments)
{
    if (config_settings* s = config_of(c)) {
        (void)read_int(arguments, s->billboard_optimize_lookahead);
        message_show("Billboard optimization window is now %d", s->billboard_optimize_lookahead);
    }
    return true;
}

bool field_of_view(console& c, const char* arguments)
{
    float degrees;
    // sscanf accepts "nan" and "inf", which isfinite turns away; "fov 200" stores 170 and "fov 5"
    // stores 10, and "fov set" is shown even with no settings linked.
    if (sscanf(arguments, "%f", &degrees) != 1 || !std::isfinite(degrees)) {
        message_show("Usage: fov <degrees>");
        return true;
    }
    if (config_settings* s = config_of(c))
        s->fov.value = std::clamp(degrees, fov_least, fov_most);
    message_show("fov set");
    return true;
}

bool message_lines(console& c, const char* arguments)
{
    if (config_settings* s = config_of(c)) {
        (void)read_int(arguments, s->message_lines);
        // messages_set_limit's return value is stored and shown, so the reply tells what the
        // messages now keep.
        s->message_lines = messages_set_limit(s->message_lines);
        message_show("Maximum showing messages is now %d", s->message_lines);
    }
    return true;
}

bool demo_backups(console& c, const char* arguments)
{
    if (config_settings* s = config_of(c)) {
        (void)read_int(arguments, s->demo_backups);
        message_show("Now keeping %d demo backups", s->demo_backups);
    }
    return true;
}

bool map_scale(console& c, const char* arguments)
{
    config_settings* s = config_of(c);
    if (!s)
        return true;
    float scale;
    // An unreadable or non-finite argument leaves the scale as it was; "mapscale 20" stores 8, and
    // the reply shows the value in force either way.
    if (sscanf(arguments, "%f", &scale) == 1 && std::isfinite(scale))
        s->map_scale = std::clamp(scale, map_scale_least, map_scale_most);
    message_show("Map scale set to %f", double(s->map_scale));
    return true;
}

bool stutter(console&, const char* arguments)
{
    double seconds;
    // The reply asks stutter_threshold for the value in force, so it is right whether or not the
    // argument was taken.
    if (sscanf(arguments, "%lf", &seconds) == 1 && std::isfinite(seconds))
        stutter_set_threshold(seconds);
    message_show("Stutter threshold set to %f", stutter_threshold());
    return true;
}

// "log e 5": the letter e turns the contact labels on; the number is their
// spacing in feet.
bool contact_log(console& c, const char* arguments)
{
    char letters[64] = "";
    float spacing = log_spacing_default;
    (void)sscanf(arguments, "%63s %f", letters, &spacing);
    c.log_flags = strchr(letters, 'e') ? 1 : 0;
    // A non-finite spacing such as "nan" falls back to the default.
    c.log_spacing = std::isfinite(spacing) ? spacing : log_spacing_default;
    message_show("Logging 0x%x, spacing %f", unsigned(c.log_flags), double(c.log_spacing));
    return true;
}

bool clear_log(console& c, const char*)
{
    if (c.links.clear_labels)
        c.links.clear_labels(c.links.user);
    return true;
}

bool frame_histogram(console& c, const char*)
{
    int* h = c.links.frame_histogram;
    if (!h)
        return true;
    char line[256];
    int used = 0;
    for (int b = 0; b < histogram_buckets; b++)
        used += snprintf(line + used, sizeof line - size_t(used), "%d=%d ", 128 >> b, h[b]);
    // The counters are cleared after being copied into the line, so each call reports only frames
    // since the previous one.
    std::fill(h, h + histogram_buckets, 0);
    message_show("%s", line);
    return true;
}

bool force_reload(console& c, const char*)
{
    // Only the flag is set here; the reload itself is left to whatever reads force_reload.
    c.force_reload = true;
    message_show("Track will be reloaded on next restart");
    return true;
}

// Accepts "randdump" so the line is stored and the console closes, with no effect.
bool nothing(console&, const char*) { return true; }

// --- Setups, demos, sound and cameras ---

bool read_setup_command(console& c, const char* arguments)
{
    // Both the settings and the skin lists are needed; setup_changed runs only after a read that
    // succeeded.
    if (!c.links.config || !c.links.skins)
        return true;
    if (setup_command_read(c.links.config->setup, *c.links.skins, arguments) && c.links.setup_changed)
        c.links.setup_changed(c.links.user);
    return true;
}

bool write_setup_command(console& c, const char* arguments)
{
    if (c.links.config)
        (void)setup_command_write(c.links.config->setup, arguments);
    return true;
}

bool name_demo(console& c, const char* arguments)
{
    if (c.links.recorder)
        message_show("%s", demo_set_name(*c.links.recorder, arguments));
    else
        message_show("Not currently recording a demo");
    return true;
}

bool pipe(console& c, const char* arguments)
{
    // The result is the callback's, so a missing link or a failed pipe keeps the line in the
    // input.
    return c.links.pipe && c.links.pipe(c.links.user, arguments);
}

bool camera_angle(console& c, const char* arguments)
{
    float yaw, pitch;
    // Bad arguments show the usage and count as handled, while a failed or missing aim callback
    // returns false and keeps the line for editing.
    if (sscanf(arguments, "%f %f", &yaw, &pitch) != 2 || !std::isfinite(yaw) || !std::isfinite(pitch)) {
        message_show("Usage: camangle <yaw> <pitch>");
        return true;
    }
    if (!c.links.aim_camera || !c.links.aim_camera(c.links.user, yaw, pitch))
        return false;
    message_show("Camera aimed");
    return true;
}

bool send_file(console& c, const char* arguments)
{
    if (!c.links.connected || !c.links.connected(c.links.user) || !c.links.send_file) {
        message_show("Not connected to server");
        return true;
    }
    // Leading white space is dropped and the rest, trailing white space included, goes to
    // send_file as typed.
    while (isspace(static_cast<unsigned char>(*arguments)))
        arguments++;
    c.links.send_file(c.links.user, arguments);
    return true;
}

// Rows are tried in this order and the first match runs; exact rows get empty arguments, and a
// prefix row takes arguments glued to the name, so "/fov90" sets the field of view to 90.
constexpr command_row commands[] = {
    {"savetrackinfo", match::exact, save_track_info},
    {"renderstats", match::exact, render_stats},
    {"togglespy", match::exact, toggle_spy},
    {"togglegraph", match::exact, toggle_graph},
    {"bbopt", match::prefix, billboard_window},
    {"pipe", match::prefix, pipe},
    {"namedemo", match::prefix, name_demo},
    {"camangle", match::prefix, camera_angle},
    {"fov", match::prefix, field_of_view},
    {"fpshist", match::prefix, frame_histogram},
    {"saveframetimes", match::exact, save_frame_times},
    {"forcereload", match::exact, force_reload},
    {"readsetup", match::prefix, read_setup_command},
    {"writesetup", match::prefix, write_setup_command},
    {"randdump", match::exact, nothing},
    {"addkey", match::exact, keys_add},
    {"deletekey", match::exact, keys_delete},
    {"rmkey", match::exact, keys_delete},
    {"clearkeys", match::exact, keys_clear},
    {"listkeys", match::exact, keys_list},
    {"readkeys", match::prefix, keys_read},
    {"writekeys", match::prefix, keys_write},
    {"togglekeycam", match::exact, toggle_keycam},
    {"togglefps", match::exact, toggle_fps},
    {"toggletime", match::exact, toggle_time},
    {"toggleping", match::exact, toggle_ping},
    {"togglespam", match::exact, toggle_spam},
    {"togglespeed", match::exact, toggle_speed},
    {"sendfile", match::word, send_file},
    {"listfiles", match::word, list_files},
    {"messagelines", match::word, message_lines},
    {"demobackups", match::word, demo_backups},
    {"mapscale", match::word, map_scale},
    {"hfvol", match::exact, ground_volume},
    {"toggledecals", match::exact, toggle_decals},
    {"clearlog", match::word, clear_log},
    {"log", match::word, contact_log},
    {"reportstutter", match::word, stutter},
    {"toggleterrainwireframe", match::exact, toggle_wireframe},
};

// The arguments of the row when the text matches it, else null.
const char* matches(const command_row& row, const char* text)
{
    // Exact returns a pointer to the terminator (no arguments); prefix returns the text right
    // after the name, so "fov 90" yields " 90"; word skips leading white space and needs white
    // space or the end after the name, so "  log e 5" yields " e 5" and "logx" fails.
    size_t n = strlen(row.name);
    switch (row.how) {
    case match::exact:
        return strcmp(text, row.name) == 0 ? text + n : nullptr;
    case match::prefix:
        return strncmp(text, row.name, n) == 0 ? text + n : nullptr;
    case match::word:
        while (isspace(static_cast<unsigned char>(*text)))
            text++;
        if (strncmp(text, row.name, n) != 0 || (text[n] && !isspace(static_cast<unsigned char>(text[n]))))
            return nullptr;
        return text + n;
    }
    return nullptr;
}

bool chat(console& c, const char* line)
{
    // Without a clock link now is 0; a message within chat_interval of the last accepted one is
    // refused and returns false, so it stays in the input.
    double now = links(c).run_clock ? *links(c).run_clock : 0;
    if (now - c.chat_time < chat_interval) {
        message_show("No one likes a spammer");
        return false;
    }
    // The time is taken before the connection check, so an attempt while disconnected also starts
    // the interval.
    c.chat_time = now;
    if (!c.links.connected || !c.links.connected(c.links.user) || !c.links.chat_send)
        message_show("Not connected to server");
    else
        c.links.chat_send(c.links.user, line);
    return true;
}

} // namespace

bool console_execute(console& c, const char* line)
{
    // Only lines beginning with '/' or '\' are commands; that sign is skipped before matching, so
    // "/fov 90" is matched as "fov 90".
    if (line[0] != '/' && line[0] != '\\')
        return chat(c, line);
    for (const command_row& row : commands)
        if (const char* arguments = matches(row, line + 1))
            return row.run(c, arguments);
    return false;
}

void console_free(console& c) { table_free(c.keys); }

void console_show(console& c)
{
    c.open = true;
    // -1 means the input holds a new line rather than a history entry.
    c.history_at = -1;
    messages().scroll = 0;
}

void console_hide(console& c)
{
    c.open = false;
    messages().scroll = 0;
}

void console_type(console& c, int character)
{
    // Only printable ASCII, codes 32 to 126, is typed; other characters are ignored.
    if (character < ' ' || character > '~')
        return;
    size_t n = strlen(c.input.text);
    // The input is full once it holds max_length characters.
    if (n >= size_t(c.input.max_length))
        return;
    c.input.text[n] = char(character);
    c.input.text[n + 1] = 0;
}

void console_erase(console& c)
{
    size_t n = strlen(c.input.text);
    if (n > 0)
        c.input.text[n - 1] = 0;
}

void console_enter(console& c)
{
    // Enter on an empty input just closes the console.
    if (c.input.text[0] == 0) {
        console_hide(c);
        return;
    }
    char line[sizeof c.input.text];
    // Commands run on a copy cut to console_line_limit characters, which is also what history
    // keeps.
    snprintf(line, sizeof line, "%.*s", console_line_limit, c.input.text);
    // A refused or unknown line stays in the input, the console stays open and history is not
    // touched.
    if (!console_execute(c, line))
        return;
    // The newest entry is at index 0; when history is full the oldest is dropped, e.g. with a
    // limit of 32 and 32 entries, entries 0 to 30 move to 1 to 31 and the count stays 32.
    int kept = std::min(c.history_count, console_history_limit - 1);
    memmove(c.history[1], c.history[0], sizeof c.history[0] * size_t(kept));
    snprintf(c.history[0], sizeof c.history[0], "%.*s", console_line_limit, line);
    c.history_count = kept + 1;
    c.history_at = -1;
    c.input.text[0] = 0;
    console_hide(c);
}

void console_history_walk(console& c, int direction)
{
    // A positive direction moves to older entries, clamped to -1 ... history_count - 1; at the
    // ends nothing changes, and stepping back to -1 clears the input instead of restoring what was
    // typed.
    int at = std::clamp(c.history_at + direction, -1, c.history_count - 1);
    if (at == c.history_at)
        return;
    c.history_at = at;
    text_set(c.input, at < 0 ? "" : c.history[at]);
}
