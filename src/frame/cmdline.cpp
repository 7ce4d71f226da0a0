/*
 * Parses the command line into a frame_settings through a table of option rows, each pairing an
 * exact name, whether the option takes a value, and a setter function. cmdline_parse walks argv.
 * It treats arguments without a leading '-', and all arguments after "--", as the one file name.
 * For other arguments it finds the row with option_matches, takes the value joined after '=' or
 * from the next argument, and calls the setter. Setters check the value with parse_int or
 * parse_real, then clamp it or reject it, and return nullptr or an error format that report fills
 * with the option name.
 */
#include "frame/cmdline.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

enum class option_kind : unsigned char { flag, value };

// Error format shared by most setters; report fills its %s with the option name.
constexpr char bad_arg[] = "Bad arg for %s\n";

// Every setter returns nullptr on success or the error text, which may hold
// one %s for the option's name.
using option_setter = const char* (*)(frame_settings& s, const char* value, FILE* notices);

// One recognised option: its exact name, whether it takes a value, and the setter that stores that
// value.
struct option_row {
    const char* name;
    option_kind kind;
    option_setter set;
};

// Accepts only a whole base-10 string with nothing after the number. Empty text, trailing
// characters, overflow, or values outside ±2147483647 fail, so any result fits an int. errno is
// cleared first because strtol sets it only on overflow.
bool parse_int(const char* text, long& out)
{
    if (!*text)
        return false;
    char* end;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (*end || errno == ERANGE || v < -2147483647L || v > 2147483647L)
        return false;
    out = v;
    return true;
}

// Like parse_int but for reals: the whole string must be consumed and the value must be finite, so
// "inf" and "nan" fail even though strtod reads them.
bool parse_real(const char* text, double& out)
{
    if (!*text)
        return false;
    char* end;
    double v = strtod(text, &end);
    if (*end || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

template <typename T> T clamp(T v, T lo, T hi) { return v < lo ? lo : v > hi ? hi : v; }

// Copies text with its terminator. A text of cmdline_text_size - 1 characters (1023) is the
// longest that fits; longer text leaves out untouched and fails.
bool copy_text(char (&out)[cmdline_text_size], const char* text)
{
    size_t n = strlen(text);
    if (n >= cmdline_text_size)
        return false;
    memcpy(out, text, n + 1);
    return true;
}

// Flag setters ignore the value, which is nullptr for flags.
template <bool frame_settings::*field> const char* set_flag(frame_settings& s, const char*, FILE*)
{
    s.*field = true;
    return nullptr;
}

// Values that parse are clamped, not rejected: --texture-detail 9 stores 4 and --fake-loss -3
// stores 0. The default bounds equal parse_int's range, so options without bounds keep any value
// that parses.
template <int frame_settings::*field, long lo = -2147483647L, long hi = 2147483647L>
const char* set_int(frame_settings& s, const char* v, FILE*)
{
    long n;
    if (!parse_int(v, n))
        return bad_arg;
    s.*field = int(clamp(n, lo, hi));
    return nullptr;
}

template <double frame_settings::*field> const char* set_real(frame_settings& s, const char* v, FILE*)
{
    double x;
    if (!parse_real(v, x))
        return bad_arg;
    s.*field = x;
    return nullptr;
}

// Clamped rather than rejected, so 0 or any negative value becomes 1e-6 and 1e9 becomes 1e6.
const char* set_lod_scale(frame_settings& s, const char* v, FILE*)
{
    double x;
    if (!parse_real(v, x))
        return bad_arg;
    s.lod_scale = clamp(x, 1e-6, 1e6);
    return nullptr;
}

// A frame of 1/F seconds: below one frame a second a run would never move.
const char* set_lock_fps(frame_settings& s, const char* v, FILE*)
{
    double x;
    if (!parse_real(v, x) || x < 1)
        return bad_arg;
    s.lock_fps = x;
    return nullptr;
}

template <char (frame_settings::*field)[cmdline_text_size]> const char* set_text(frame_settings& s, const char* v, FILE*)
{
    return copy_text(s.*field, v) ? nullptr : bad_arg;
}

// Options that are still accepted but only have their value checked; nothing is stored.
const char* set_ignored_int(frame_settings&, const char* v, FILE*)
{
    long n;
    return parse_int(v, n) ? nullptr : bad_arg;
}

const char* set_ignored_real(frame_settings&, const char* v, FILE*)
{
    double x;
    return parse_real(v, x) ? nullptr : bad_arg;
}

const char* set_erode(frame_settings& s, const char* v, FILE*)
{
    double x;
    if (!parse_real(v, x))
        return bad_arg;
    // Clamped to 0..100 and stored as a count of 1/1024 steps: 2.5 gives 2560, 0.001 gives
    // floor(1.024) = 1, and 200 gives 102400.
    s.erode = int(std::floor(clamp(x, 0.0, 100.0) * 1024));
    return nullptr;
}

const char* set_fake_lag(frame_settings& s, const char* v, FILE*)
{
    double ms;
    if (!parse_real(v, ms))
        return bad_arg;
    // Given in milliseconds and stored in seconds: 250 becomes 0.25, 5000 is clamped to 1, and
    // negative values become 0.
    s.fake_lag = clamp(ms * 0.001, 0.0, 1.0);
    return nullptr;
}

const char* set_rotate_lineup(frame_settings& s, const char* v, FILE*)
{
    long n;
    // Unlike set_int, an out-of-range count is an error rather than being clamped.
    if (!parse_int(v, n) || n < 0 || n > 159)
        return bad_arg;
    s.rotate_lineup = int(n);
    return nullptr;
}

// Takes a value so the option still consumes its argument, but only prints a notice, and only when
// notices is given.
const char* set_bikes(frame_settings&, const char*, FILE* notices)
{
    if (notices)
        fputs("--bikes doesn't do anything anymore\n", notices);
    return nullptr;
}

const char* set_connect(frame_settings& s, const char* v, FILE*)
{
    constexpr char scheme[] = "kessrun:";
    // A leading scheme prefix is dropped, so an address with or without it is stored the same way.
    if (strncmp(v, scheme, sizeof scheme - 1) == 0)
        v += sizeof scheme - 1;
    return copy_text(s.connect, v) ? nullptr : bad_arg;
}

const char* set_chase_center(frame_settings& s, const char* v, FILE*)
{
    float c[3];
    char rest;
    // The trailing %c matches only if text follows the third number, so a return of exactly 3
    // means three comma-separated floats and nothing more; "1,2,3x" gives 4 and fails. Nothing is
    // stored on failure.
    if (sscanf(v, "%f,%f,%f%c", &c[0], &c[1], &c[2], &rest) != 3)
        return bad_arg;
    memcpy(s.chase_center, c, sizeof c);
    return nullptr;
}

const char* set_glversion(frame_settings& s, const char* v, FILE*)
{
    int major, minor;
    char dialect[16] = "";
    // Major and minor are required, and an optional dialect word may follow, as in "3.1",
    // "3.3core" or "3.0es". With no word the compatibility dialect is chosen, not the core default
    // that frame_settings starts with.
    int n = sscanf(v, "%d.%d%15s", &major, &minor, dialect);
    if (n < 2)
        return "bad arg for --glversion\n";
    gl_dialect d;
    if (n == 2 || strcmp(dialect, "compatibility") == 0)
        d = gl_dialect::compatibility;
    else if (strcmp(dialect, "core") == 0)
        d = gl_dialect::core;
    else if (strcmp(dialect, "es") == 0)
        d = gl_dialect::es;
    else
        return "unknown OpenGL dialect for --glversion (must be 'compatibility', 'core' or 'es')\n";
    // The settings change only once the whole value is known to be valid.
    s.gl_major = major;
    s.gl_minor = minor;
    s.dialect = d;
    return nullptr;
}

const char* set_verbosity_1(frame_settings& s, const char*, FILE*)
{
    s.verbosity = 1;
    return nullptr;
}

const char* set_verbosity_2(frame_settings& s, const char*, FILE*)
{
    s.verbosity = 2;
    return nullptr;
}

const char* set_nolearn(frame_settings& s, const char*, FILE*)
{
    s.learn = false;
    return nullptr;
}

// Accepted flags that have no effect.
const char* set_nothing(frame_settings&, const char*, FILE*) { return nullptr; }

const char* set_quit_after(frame_settings& s, const char* v, FILE*)
{
    double x;
    if (!parse_real(v, x) || x < 0)
        return bad_arg;
    s.quit_after = x;
    return nullptr;
}

// --learn and --nolearn both write learn, so whichever comes later on the command line wins;
// --debug and --super-debug likewise both write verbosity.
const option_row option_table[] = {
    {"--fugly", option_kind::flag, set_flag<&frame_settings::fugly>},
    {"--nosound", option_kind::flag, set_flag<&frame_settings::nosound>},
    {"--novertexarrays", option_kind::flag, set_nothing},
    {"--learn", option_kind::flag, set_flag<&frame_settings::learn>},
    {"--nolearn", option_kind::flag, set_nolearn},
    {"--nommx", option_kind::flag, set_nothing},
    {"--debug", option_kind::flag, set_verbosity_1},
    {"--super-debug", option_kind::flag, set_verbosity_2},
    {"--practice", option_kind::flag, set_flag<&frame_settings::practice>},
    {"--warp", option_kind::flag, set_flag<&frame_settings::warp>},
    {"--texture-detail", option_kind::value, set_int<&frame_settings::texture_detail, 0, 4>},
    {"--ground-texture-detail", option_kind::value, set_ignored_int},
    {"--roostfrequency", option_kind::value, set_int<&frame_settings::roost_frequency, 0, 1000>},
    {"--erode", option_kind::value, set_erode},
    {"--detail", option_kind::value, set_real<&frame_settings::detail>},
    {"--max-detail-distance", option_kind::value, set_ignored_real},
    {"--lod-scale", option_kind::value, set_lod_scale},
    {"--lod-bias", option_kind::value, set_real<&frame_settings::lod_bias>},
    {"--lock-fps", option_kind::value, set_lock_fps},
    {"--fake-lag", option_kind::value, set_fake_lag},
    {"--fake-loss", option_kind::value, set_int<&frame_settings::fake_loss, 0, 100>},
    {"--record-audio", option_kind::value, set_text<&frame_settings::record_audio>},
    {"--record-video", option_kind::flag, set_flag<&frame_settings::record_video>},
    {"--rotate-lineup", option_kind::value, set_rotate_lineup},
    {"--editor", option_kind::flag, set_flag<&frame_settings::editor>},
    {"--hidden-pause", option_kind::flag, set_flag<&frame_settings::hidden_pause>},
    {"--hidden-hud", option_kind::flag, set_flag<&frame_settings::hidden_hud>},
    {"--bikes", option_kind::value, set_bikes},
    {"--width", option_kind::value, set_int<&frame_settings::width>},
    {"--height", option_kind::value, set_int<&frame_settings::height>},
    {"--depth", option_kind::value, set_int<&frame_settings::colour_bits>},
    {"--zdepth", option_kind::value, set_int<&frame_settings::depth_bits>},
    {"--draw-fps", option_kind::value, set_int<&frame_settings::draw_fps>},
    {"--draw-time", option_kind::value, set_int<&frame_settings::draw_time>},
    {"--draw-ping", option_kind::value, set_int<&frame_settings::draw_ping>},
    {"--draw-speed", option_kind::value, set_int<&frame_settings::draw_speed>},
    {"--draw-render-stats", option_kind::value, set_int<&frame_settings::draw_render_stats>},
    {"--accurate-skip", option_kind::flag, set_flag<&frame_settings::accurate_skip>},
    {"--track", option_kind::value, set_text<&frame_settings::track>},
    {"--connect", option_kind::value, set_connect},
    {"--password", option_kind::value, set_text<&frame_settings::password>},
    {"--chase-center", option_kind::value, set_chase_center},
    {"--open-home", option_kind::flag, set_flag<&frame_settings::open_home>},
    {"--glfinish", option_kind::flag, set_flag<&frame_settings::glfinish>},
    {"--glversion", option_kind::value, set_glversion},
    {"--print-orientation", option_kind::flag, set_flag<&frame_settings::print_orientation>},
    {"--terrain-wireframe", option_kind::flag, set_flag<&frame_settings::terrain_wireframe>},
    {"--disable-tmesh", option_kind::flag, set_flag<&frame_settings::disable_tmesh>},
    {"--debug-ground-textures", option_kind::flag, set_flag<&frame_settings::debug_ground_textures>},
    {"--version", option_kind::flag, set_flag<&frame_settings::version>},
    {"--quit-after", option_kind::value, set_quit_after},
    {"--no-menu", option_kind::flag, set_flag<&frame_settings::no_menu>},
    {"--time-trial", option_kind::flag, set_flag<&frame_settings::time_trial>},
    {"--race", option_kind::flag, set_flag<&frame_settings::race>},
    {"--keys", option_kind::value, set_text<&frame_settings::keys>},
};

// Whether arg is this row's option; joined is the value given after "=", or
// nullptr when the value (if any) is the next argument.
bool option_matches(const option_row& row, const char* arg, const char*& joined)
{
    // The name must begin arg and then either end exactly or, for a value option, be followed by
    // '='. So "--width=800" matches with joined "800", while "--widthx" and "--nosound=1" do not
    // match. "--width=" matches with an empty value, which the number parsers reject.
    size_t n = strlen(row.name);
    if (strncmp(arg, row.name, n) != 0)
        return false;
    if (arg[n] == 0) {
        joined = nullptr;
        return true;
    }
    if (row.kind == option_kind::value && arg[n] == '=') {
        joined = arg + n + 1;
        return true;
    }
    return false;
}

// format may hold one %s, which receives name; a format without %s ignores name.
void report(char* error, size_t error_size, const char* format, const char* name)
{
    snprintf(error, error_size, format, name);
}

} // namespace

cmdline_result cmdline_parse(int argc, const char* const* argv, frame_settings& s, char* error, size_t error_size,
                             FILE* notices)
{
    bool end_of_options = false;
    bool have_file = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // Only the first "--" ends the options; a later "--" is taken as a file name.
        if (!end_of_options && strcmp(arg, "--") == 0) {
            end_of_options = true;
            continue;
        }
        if (end_of_options || arg[0] != '-') {
            // A second file name is an error, even when the first one came before "--".
            if (have_file) {
                report(error, error_size, "Too many files!\n", "");
                return cmdline_result::error;
            }
            if (!copy_text(s.file, arg)) {
                report(error, error_size, "File name too long: '%.200s'\n", arg);
                return cmdline_result::error;
            }
            have_file = true;
            continue;
        }
        const option_row* row = nullptr;
        const char* value = nullptr;
        // Linear search; the first row that matches is used.
        for (const option_row& r : option_table)
            if (option_matches(r, arg, value)) {
                row = &r;
                break;
            }
        if (!row) {
            report(error, error_size, "bad option '%s'\n", arg);
            return cmdline_result::error;
        }
        // A value option without '=' takes the next argument whatever it looks like, even one
        // starting with '-', so "--width -5" stores -5.
        if (row->kind == option_kind::value && !value) {
            if (i + 1 >= argc) {
                report(error, error_size, bad_arg, row->name);
                return cmdline_result::error;
            }
            value = argv[++i];
        }
        // The first failing setter stops the parse; settings applied by earlier options stay in s.
        if (const char* failure = row->set(s, value, notices)) {
            report(error, error_size, failure, row->name);
            return cmdline_result::error;
        }
    }
    return cmdline_result::run;
}
