// The real program as a process: its command-line contract and a whole run
// through start-up, the main loop and shutdown on SDL's offscreen driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

struct kessrun_run : ::testing::Test {
    temp_folder home;
    std::vector<std::string> env()
    {
        // SDL's silent driver: no run touches the machine's own sound.
        return {"XDG_DATA_HOME=" + home.path, "KS_HOME=" KS_GAME_DIR, "SDL_VIDEODRIVER=offscreen",
                "SDL_AUDIODRIVER=dummy", "VELT_LOGFILE=", "VELT_LOGFILE_FLAGS=", "VELT_OPTIONS=", "DISPLAY="};
    }
    process_result run(std::vector<std::string> args)
    {
        args.insert(args.begin(), game_program("kessrun"));
        return run_process(args, env());
    }
    std::string log_text() { return read_file_text(home / "Kessrun/lastlog.txt"); }
};

TEST_F(kessrun_run, version_prints_the_banner)
{
    process_result r = run({"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Kessrun version 2024-07-24-1671 snapshot\n");
}

TEST_F(kessrun_run, command_line_errors_exit_1_and_write_nothing)
{
    struct row {
        std::vector<std::string> args;
        std::string error;
    };
    const row rows[] = {
        {{"--texture-detail"}, "Bad arg for --texture-detail\n"},
        {{"--texture-detail=x"}, "Bad arg for --texture-detail\n"},
        {{"--nonsense"}, "bad option '--nonsense'\n"},
        {{"one.ksdemo", "two.ksdemo"}, "Too many files!\n"},
        {{"--glversion", "3.1foo"}, "unknown OpenGL dialect for --glversion (must be 'compatibility', 'core' or 'es')\n"},
        {{"--width"}, "Bad arg for --width\n"},
        {{"--lock-fps", "1e-300"}, "Bad arg for --lock-fps\n"}, // one frame would last for ever
    };
    for (const row& r : rows) {
        process_result p = run(r.args);
        EXPECT_EQ(p.exit_code, 1) << r.error;
        EXPECT_EQ(p.err, r.error);
        EXPECT_EQ(p.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(home / "Kessrun")) << "an option error wrote to the home folder";
}

TEST_F(kessrun_run, starts_runs_and_shuts_down_in_order)
{
    process_result r = run({"--nosound", "--quit-after", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string log = log_text();
    // The stages that do their work already; the others (audio, textures,
    // models) are checked by what they do as they come.
    const char* stages[] = {
        "Kessrun version 2024-07-24-1671 snapshot\n", "GL_VENDOR: ", "GL_VERSION: ", "GL_EXTENSIONS: ",
        "Stock physics check passed (", "Entering main loop\n", "Deallocating bikes\n",
        "Finished deallocating bikes\n", "Deallocating track\n", "Closing input devices\n",
        "Writing config files\n", "Freeing file list\n", "Deleting OpenGL context\n",
    };
    size_t at = 0;
    for (const char* stage : stages) {
        size_t found = log.find(std::string("] ") + stage, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << stage << "\n" << log;
        at = found;
    }
    // Every line carries the time-stamp prefix.
    std::regex line("\\[\\d+:\\d\\d:\\d\\d\\.\\d\\d\\] [^\n]*\n");
    size_t lines = 0;
    for (std::sregex_iterator i(log.begin(), log.end(), line), end; i != end; ++i)
        lines += i->length();
    EXPECT_EQ(lines, log.size());
    EXPECT_TRUE(std::filesystem::exists(home / "Kessrun/config"));
    // Two seconds of locked-free frames: the loop's own time decides.
    std::smatch frames;
    ASSERT_TRUE(std::regex_search(log, frames, std::regex("Leaving main loop after (\\d+) frames")));
    EXPECT_GT(std::stoi(frames[1]), 10);
}

TEST_F(kessrun_run, a_termination_signal_ends_the_run_cleanly)
{
    // No --quit-after: the run lasts until the signal, even in the middle of
    // a locked second-long frame.
    for (const char* fps : {"60", "1"}) {
        std::filesystem::remove_all(home / "Kessrun");
        process_result r = run_process({"/usr/bin/timeout", "--preserve-status", "-s", "TERM", "3", game_program("kessrun"),
                                        "--nosound", "--track", "tracks/practice", "--lock-fps", fps},
                                       env());
        EXPECT_EQ(r.exit_code, 0) << fps << ": " << r.err;
        std::string log = log_text();
        EXPECT_NE(log.find("] Stopping on signal 15\n"), std::string::npos) << log;
        EXPECT_NE(log.find("] Writing config files\n"), std::string::npos) << log;
        EXPECT_TRUE(std::filesystem::exists(home / "Kessrun/config"));
    }
}

TEST_F(kessrun_run, a_connect_target_is_remembered_as_the_server)
{
    process_result r = run({"--nosound", "--connect", "kessrun:race.example:19800", "--track", "tracks/practice",
                            "--quit-after", "0.2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(read_file_text(home / "Kessrun/config").find("\nserver_name=race.example:19800\n"), std::string::npos);
    EXPECT_EQ(log_text().find("] Loading bikes\n"), std::string::npos); // connecting cancels --track
}

TEST_F(kessrun_run, locked_frame_rate_renders_exactly_the_frames_asked)
{
    process_result r = run({"--nosound", "--lock-fps", "30", "--quit-after", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(log_text().find("] Leaving main loop after 30 frames\n"), std::string::npos) << log_text();
}

TEST_F(kessrun_run, configuration_is_written_at_shutdown_and_read_back_unchanged)
{
    ASSERT_EQ(run({"--nosound", "--quit-after", "0.1"}).exit_code, 0);
    std::string first = read_file_text(home / "Kessrun/config");
    ASSERT_EQ(first.rfind("xres=640\nyres=480\n", 0), 0u) << first;
    EXPECT_NE(first.find("\nbike=yz250f(2017)\n"), std::string::npos);
    EXPECT_NE(first.find("\nthrottle_key=(k)x\n"), std::string::npos);
    ASSERT_EQ(run({"--nosound", "--quit-after", "0.1"}).exit_code, 0);
    EXPECT_EQ(read_file_text(home / "Kessrun/config"), first);
    EXPECT_FALSE(std::filesystem::exists(home / "Kessrun/config.tmp"));

    // A hand-edited file: the good lines count, the garbage is dropped silently.
    write_file_text(home / "Kessrun/config", "fov=95\n\x01\x02garbage\nno equals\nlaps=abc\nbike=yz125\n"
                                             "video_mode=Windowed\nunknown_key=7\nthrottle_key=q\n");
    process_result edited = run({"--nosound", "--quit-after", "0.1"});
    ASSERT_EQ(edited.exit_code, 0) << edited.err;
    EXPECT_EQ(edited.err, "");
    std::string after = read_file_text(home / "Kessrun/config");
    EXPECT_NE(after.find("\nfov=95.000000\n"), std::string::npos);
    EXPECT_NE(after.find("\nbike=yz125\n"), std::string::npos);
    EXPECT_NE(after.find("\nlaps=5.000000\n"), std::string::npos);
    EXPECT_NE(after.find("\nthrottle_key=(k)q\n"), std::string::npos);
    EXPECT_EQ(after.find("garbage"), std::string::npos);
    EXPECT_EQ(after.find("unknown_key"), std::string::npos);
}

TEST_F(kessrun_run, a_track_named_on_the_command_line_loads_and_tears_down)
{
    process_result r = run({"--nosound", "--track", "tracks/practice", "--quit-after", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string log = log_text();
    size_t at = 0;
    for (const char* stage : {"Stock physics check passed", "Resetting\n", "Scanning\n", "Loading heights\n",
                              "Loading tileinfo\n", "Loading tilemap\n", "Loading statues\n", "Loading bikes\n",
                              "Entering main loop\n", "Deallocating bikes\n", "Deallocating track\n",
                              "Finished deallocating track\n", "Writing config files\n"}) {
        size_t found = log.find(std::string("] ") + stage, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << stage << "\n" << log;
        at = found;
    }
    // By its name as the menus list it, too.
    process_result by_name = run({"--nosound", "--track", "harbor arena", "--quit-after", "0.5"});
    ASSERT_EQ(by_name.exit_code, 0) << by_name.err;
    EXPECT_NE(log_text().find("] Loading bikes\n"), std::string::npos);
}

} // namespace

namespace {

// A ride recorded with the record setting plays back when named on the
// command line; a file that is no demo leaves the configured track.
TEST_F(kessrun_run, a_demo_named_on_the_command_line_plays_on_its_track)
{
    write_file_text(home / "Kessrun/config", "record=Yes\ntrack=tracks/harbor_arena\n");
    process_result rec = run({"--nosound", "--no-menu", "--quit-after", "2"});
    ASSERT_EQ(rec.exit_code, 0) << rec.err;
    std::string demo = home / "Kessrun/demos/default.ksdemo";
    ASSERT_EQ(read_file_text(demo).rfind("KS06 1 0 0 ", 0), 0u);

    std::filesystem::copy_file(demo, home / "ride.ksdemo");
    write_file_text(home / "Kessrun/config", "track=tracks/practice\n");
    process_result r = run({"--nosound", "--no-menu", "--quit-after", "2", home / "ride.ksdemo"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string log = log_text();
    EXPECT_NE(log.find("Playing the demo '" + home / "ride.ksdemo" + "' on 'tracks/harbor_arena'"), std::string::npos)
        << log;

    // By its name in the demo list, too; a text file is no demo.
    r = run({"--nosound", "--quit-after", "0.5", "default"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(log_text().find("Playing the demo '@demos/default.ksdemo'"), std::string::npos);
    write_file_text(home / "notes.txt", "not a demo\n");
    r = run({"--nosound", "--no-menu", "--quit-after", "0.5", home / "notes.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    log = log_text();
    EXPECT_NE(log.find("Can't play the demo '" + home / "notes.txt" + "'"), std::string::npos) << log;
    EXPECT_NE(r.err.find("Can't play the demo '" + home / "notes.txt" + "': the header line at byte 0 is not a demo's"),
              std::string::npos)
        << r.err;
    EXPECT_NE(log.find("] Loading bikes\n"), std::string::npos) << "the configured track instead";

    // A track that cannot load is said on screen (the log holds what the
    // message line shows) and on standard error.
    r = run({"--nosound", "--no-menu", "--quit-after", "0.5", "--track", "tracks/nosuch"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(log_text().find("Can't load the track 'tracks/nosuch'"), std::string::npos) << log_text();
    EXPECT_NE(r.err.find("Can't load the track 'tracks/nosuch'\n"), std::string::npos) << r.err;
}

TEST_F(kessrun_run, a_home_folder_that_cannot_be_written_is_reported_once)
{
    // A home below a plain file can never be made, whoever runs the test.
    write_file_text(home / "plain", "a file\n");
    std::vector<std::string> e = env();
    e[0] = "XDG_DATA_HOME=" + home / "plain/xdg";
    process_result r = run_process({game_program("kessrun"), "--nosound", "--no-menu", "--quit-after", "0.5",
                                    "--track", "tracks/practice"},
                                   e);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string line = "Can't write to the home folder " + home / "plain/xdg/Kessrun/" + ": settings will not be saved\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << "once";
    EXPECT_EQ(r.err.find("Can't write the configuration"), std::string::npos) << "said once already";

    // A writable home whose configuration cannot be replaced (a folder took
    // its name): the settings of the run are lost, and that is said.
    std::filesystem::create_directories(home / "xdg2/Kessrun/config/in_the_way");
    e[0] = "XDG_DATA_HOME=" + home / "xdg2";
    r = run_process({game_program("kessrun"), "--nosound", "--no-menu", "--quit-after", "0.5", "--track",
                     "tracks/practice"},
                    e);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Can't write the configuration: the settings of this run are lost\n"), std::string::npos)
        << r.err;
}

// The sound: a device (SDL's disk driver writes what it plays to a file),
// --record-audio's tic-by-tic file, --nosound, and a machine without sound.
TEST_F(kessrun_run, the_engine_is_heard_on_the_device_recorded_tic_by_tic_or_not_at_all)
{
    std::string played = home / "played.raw";
    std::vector<std::string> device = env();
    device.push_back("SDL_AUDIODRIVER=disk");
    device.push_back("SDL_DISKAUDIOFILE=" + played);
    process_result r = run_process({game_program("kessrun"), "--track", "tracks/practice", "--no-menu",
                                    "--quit-after", "2"}, device);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string log = log_text();
    EXPECT_NE(log.find("] Opening waveOut audio...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Audio opened!\n"), std::string::npos) << log;
    std::string bytes = read_file_text(played);
    ASSERT_GT(bytes.size(), 10000u);
    // An idling four-stroke: a thump every firing, quiet between. The device
    // plays silence while the track loads, longer on a busy machine, so the
    // share is taken from the engine's first sound on.
    auto heard = std::find_if(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) != 128; });
    ASSERT_NE(heard, bytes.end()) << "the engine is heard at all";
    size_t sounding = std::count_if(heard, bytes.end(), [](char c) { return uint8_t(c) != 128; });
    int loudest = 0;
    for (char c : bytes)
        loudest = std::max(loudest, std::abs(int(uint8_t(c)) - 128));
    EXPECT_GT(sounding, size_t(bytes.end() - heard) / 10) << "the idling engine is heard";
    EXPECT_GT(loudest, 10);

    // 60 frames a second for a second: 1380 bytes (690 samples of 16 bits) for
    // each of its 128 tics (one more when the frames' sum lands a hair past 1).
    std::string recorded = home / "ride.raw";
    r = run({"--track", "tracks/practice", "--no-menu", "--lock-fps", "60", "--quit-after", "1", "--record-audio",
             recorded});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string samples = read_file_text(recorded);
    EXPECT_EQ(samples.size() % 1380, 0u);
    EXPECT_NEAR(double(samples.size() / 1380), 128, 1);
    EXPECT_NE(samples.find_first_not_of('\0'), std::string::npos);
    EXPECT_NE(log_text().find("] Opening readback audio...\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(recorded + ".part"));

    std::filesystem::remove(played);
    r = run_process({game_program("kessrun"), "--nosound", "--track", "tracks/practice", "--quit-after", "0.5"},
                    device);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(log_text().find("Audio"), std::string::npos) << log_text();
    EXPECT_FALSE(std::filesystem::exists(played));

    // A machine without sound runs silent.
    std::vector<std::string> none = env();
    none.push_back("SDL_AUDIODRIVER=no_such_driver");
    r = run_process({game_program("kessrun"), "--track", "tracks/practice", "--quit-after", "0.5"}, none);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(log_text().find("] No audio device\n"), std::string::npos) << log_text();
}

} // namespace

namespace {

// The menus driven by --keys scripts, as a player would with the keyboard.
struct menu_run : kessrun_run {
    process_result run_keys(const std::string& keys, std::vector<std::string> args)
    {
        std::string file = home / "keys.txt";
        write_file_text(file, keys);
        args.insert(args.begin(), {"--nosound", "--lock-fps", "30", "--keys", file});
        return run(args);
    }
};

// One key every 0.1 s from 0.2 s on.
std::string script(std::initializer_list<const char*> keys)
{
    std::string text;
    double at = 0.2;
    for (const char* k : keys) {
        text += std::to_string(at) + " " + k + "\n";
        at += 0.1;
    }
    return text;
}

TEST_F(menu_run, new_race_with_five_robots_set_on_the_gates_starts_from_the_gate)
{
    std::string config = "track=tracks/practice\nslot00=Human\nslot19=Empty\n";
    for (int gate : {17, 18, 20, 21, 22})
        config += "slot" + std::to_string(gate) + "=Empty\n";
    write_file_text(home / "Kessrun/config", config);
    // New Race; down past the race settings and Fill gates to gate 2; Robot on gates 2 to 6; back up to Start.
    process_result r = run_keys(script({"Down", "Enter", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
                                        "Right", "Right", "Down", "Right", "Right", "Down", "Right", "Right", "Down",
                                        "Right", "Right", "Down", "Right", "Right", "Home", "Enter"}),
                                {"--quit-after", "4"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string log = log_text();
    EXPECT_NE(log.find("] New race on 'tracks/practice': 6 riders, 5 robots\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Loading bikes\n"), std::string::npos);
    std::string written = read_file_text(home / "Kessrun/config");
    EXPECT_NE(written.find("\nslot05=Robot\n"), std::string::npos) << "the gates are settings";
    EXPECT_NE(written.find("\nslot06=Empty\n"), std::string::npos);
}

TEST_F(menu_run, a_recorded_demo_plays_from_the_playback_page_and_time_trial_starts)
{
    write_file_text(home / "Kessrun/config", "record=Yes\ntrack=tracks/practice\n");
    ASSERT_EQ(run({"--nosound", "--no-menu", "--quit-after", "1"}).exit_code, 0);
    write_file_text(home / "Kessrun/config", "track=tracks/practice\n");
    // Playback Race, Choose Demo, the first (and only) demo.
    process_result r = run_keys(script({"Down", "Down", "Enter", "Down", "Enter", "Enter"}), {"--quit-after", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(log_text().find("Playing the demo '@demos/default.ksdemo' on 'tracks/practice'"), std::string::npos)
        << log_text();

    r = run_keys(script({"Down", "Down", "Down", "Down", "Enter", "Enter"}), {"--quit-after", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(log_text().find("] Time trial on 'tracks/practice'\n"), std::string::npos) << log_text();
}

TEST_F(menu_run, quit_exits_0_and_the_configuration_keeps_a_changed_setting)
{
    // Graphics/Sound Setup, down to Volume, one step down, back, Quit.
    process_result r = run_keys(script({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Enter", "End", "Up", "Left",
                                        "Esc", "End", "Enter"}),
                                {"--quit-after", "30"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string log = log_text();
    std::smatch frames;
    ASSERT_TRUE(std::regex_search(log, frames, std::regex("Leaving main loop after (\\d+) frames")));
    EXPECT_LT(std::stoi(frames[1]), 100) << "Quit, not the time limit";
    EXPECT_NE(read_file_text(home / "Kessrun/config").find("\nvolume=9.000000\n"), std::string::npos);
}

TEST_F(menu_run, a_command_typed_into_the_console_runs_once)
{
    process_result r = run_keys("1.0 T\n1.1 type /togglefps\n1.2 Enter\n",
                                {"--track", "tracks/practice", "--no-menu", "--quit-after", "2.5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string log = log_text();
    size_t at = log.find("FPS display ON");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("FPS display ON", at + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("FPS display OFF"), std::string::npos) << log;
    EXPECT_NE(read_file_text(home / "Kessrun/config").find("\ndraw_fps=1\n"), std::string::npos);
}

TEST_F(menu_run, a_keys_file_that_cannot_be_used_stops_the_start)
{
    process_result r = run_keys("1 Hyperspace\n", {"--quit-after", "1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Unknown key 'Hyperspace' on line 1 of the keys file '" + home / "keys.txt" + "'\n");
    EXPECT_FALSE(std::filesystem::exists(home / "Kessrun"));
}

} // namespace
