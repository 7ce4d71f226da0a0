/*
 * Runs cmdline_parse on argument lists behind a fixed program name and checks either the settings
 * it fills or the exact error text it writes. Accepted lines must return run and pass a per-line
 * predicate on frame_settings. Refused lines must return error with a message matching byte for
 * byte, trailing newline included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/cmdline.h"

namespace {

struct parsed {
    cmdline_result result;
    std::string error;
    frame_settings settings;
};

parsed parse(const std::vector<const char*>& args)
{
    std::vector<const char*> argv = {"kessrun"};
    argv.insert(argv.end(), args.begin(), args.end());
    parsed p;
    // Starts empty so an accepted line leaves p.error empty; the text is printed when a row fails.
    char error[512] = "";
    p.result = cmdline_parse(int(argv.size()), argv.data(), p.settings, error, sizeof error, nullptr);
    p.error = error;
    return p;
}

struct good_row {
    std::vector<const char*> args;
    std::function<bool(const frame_settings&)> check;
};

// Out-of-range numbers are expected to be clamped, not refused: --roostfrequency 5000 reads as
// 1000, --fake-loss -3 as 0, --texture-detail 9 as 4, --fake-lag 250 as 0.25 and 2500 as 1.0, and
// --lod-scale 0 as 1e-6. --erode 0.5 gives 512 and 1000 gives 102400. A --glversion with no suffix
// selects compatibility, "--" makes the next word a file, and a later --nolearn overrides --learn.
TEST(cmdline, accepted_command_lines)
{
    const good_row rows[] = {
        {{"--width", "800"}, [](auto& s) { return s.width == 800; }},
        {{"--width=800"}, [](auto& s) { return s.width == 800; }},
        {{"--roostfrequency", "5000"}, [](auto& s) { return s.roost_frequency == 1000; }},
        {{"--fake-loss=-3"}, [](auto& s) { return s.fake_loss == 0; }},
        {{"--texture-detail", "9"}, [](auto& s) { return s.texture_detail == 4; }},
        {{"--fake-lag", "2500"}, [](auto& s) { return s.fake_lag == 1.0; }},
        {{"--fake-lag", "250"}, [](auto& s) { return std::fabs(s.fake_lag - 0.25) < 1e-12; }},
        {{"--erode", "0.5"}, [](auto& s) { return s.erode == 512; }},
        {{"--erode", "1000"}, [](auto& s) { return s.erode == 102400; }},
        {{"--lod-scale", "0"}, [](auto& s) { return s.lod_scale == 1e-6; }},
        {{"--glversion", "4.5"},
         [](auto& s) { return s.gl_major == 4 && s.gl_minor == 5 && s.dialect == gl_dialect::compatibility; }},
        {{"--glversion=3.0es"},
         [](auto& s) { return s.gl_major == 3 && s.gl_minor == 0 && s.dialect == gl_dialect::es; }},
        {{"--glversion", "3.3core"}, [](auto& s) { return s.dialect == gl_dialect::core; }},
        {{"--connect", "kessrun:race.example:19800", "--track", "tracks/practice"},
         [](auto& s) { return strcmp(s.connect, "race.example:19800") == 0 && strcmp(s.track, "tracks/practice") == 0; }},
        {{"--chase-center", "1,2.5,-3"},
         [](auto& s) { return s.chase_center[0] == 1 && s.chase_center[1] == 2.5f && s.chase_center[2] == -3; }},
        {{"--", "-odd.ksdemo"}, [](auto& s) { return strcmp(s.file, "-odd.ksdemo") == 0; }},
        {{"ride.ksdemo", "--warp"}, [](auto& s) { return strcmp(s.file, "ride.ksdemo") == 0 && s.warp; }},
        {{"--debug", "--super-debug"}, [](auto& s) { return s.verbosity == 2; }},
        {{"--learn", "--nolearn"}, [](auto& s) { return !s.learn; }},
        {{"--lock-fps", "30", "--quit-after", "1"}, [](auto& s) { return s.lock_fps == 30 && s.quit_after == 1; }},
        {{"--version"}, [](auto& s) { return s.version; }},
        {{"--bikes", "12"}, [](auto&) { return true; }},
        {{"--rotate-lineup", "159"}, [](auto& s) { return s.rotate_lineup == 159; }},
        {{"--keys=menu.keys", "--no-menu"}, [](auto& s) { return strcmp(s.keys, "menu.keys") == 0 && s.no_menu; }},
    };
    // Each row's arguments are joined into one line so a failure names the command line that
    // caused it.
    for (const good_row& r : rows) {
        parsed p = parse(r.args);
        std::string line;
        for (const char* a : r.args)
            line += std::string(a) + " ";
        ASSERT_EQ(p.result, cmdline_result::run) << line << p.error;
        EXPECT_TRUE(r.check(p.settings)) << line;
    }
}

// Refused lines include an option missing its value, a value that is not wholly a number such as
// 3x, and a --chase-center without three parts. So are --rotate-lineup 160 (159 passes), a
// negative --quit-after, --lock-fps of 1e-300, 0.5 or inf, option names in the wrong case, a flag
// given =value, a lone "-", and a second file even after "--".
TEST(cmdline, refused_command_lines)
{
    struct row {
        std::vector<const char*> args;
        const char* error;
    };
    const row rows[] = {
        {{"--texture-detail"}, "Bad arg for --texture-detail\n"},
        {{"--texture-detail=x"}, "Bad arg for --texture-detail\n"},
        {{"--texture-detail", "3x"}, "Bad arg for --texture-detail\n"},
        {{"--width"}, "Bad arg for --width\n"},
        {{"--track"}, "Bad arg for --track\n"},
        {{"--connect"}, "Bad arg for --connect\n"},
        {{"--keys"}, "Bad arg for --keys\n"},
        {{"--erode", "lots"}, "Bad arg for --erode\n"},
        {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
        {{"--rotate-lineup", "160"}, "Bad arg for --rotate-lineup\n"},
        {{"--quit-after", "-1"}, "Bad arg for --quit-after\n"},
        {{"--lock-fps", "1e-300"}, "Bad arg for --lock-fps\n"}, // a frame that would never end
        {{"--lock-fps", "0.5"}, "Bad arg for --lock-fps\n"},
        {{"--lock-fps", "inf"}, "Bad arg for --lock-fps\n"},
        {{"--glversion", "three"}, "bad arg for --glversion\n"},
        {{"--glversion", "3.1foo"},
         "unknown OpenGL dialect for --glversion (must be 'compatibility', 'core' or 'es')\n"},
        {{"--nonsense"}, "bad option '--nonsense'\n"},
        {{"--Warp"}, "bad option '--Warp'\n"},
        {{"--warp=1"}, "bad option '--warp=1'\n"},
        {{"-"}, "bad option '-'\n"},
        {{"a.ksdemo", "b.ksdemo"}, "Too many files!\n"},
        {{"a.ksdemo", "--", "--b"}, "Too many files!\n"},
    };
    for (const row& r : rows) {
        parsed p = parse(r.args);
        EXPECT_EQ(p.result, cmdline_result::error) << r.error;
        EXPECT_EQ(p.error, r.error);
    }
}

} // namespace
