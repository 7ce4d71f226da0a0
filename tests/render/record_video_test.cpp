// The real program on SDL's offscreen driver: its window, its GL context in
// the dialect asked for, and the frames --record-video writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

struct kessrun_gl : ::testing::Test {
    temp_folder home;
    process_result run(std::vector<std::string> args)
    {
        args.insert(args.begin(), game_program("kessrun"));
        return run_process(args, {"XDG_DATA_HOME=" + home.path, "KS_HOME=" KS_GAME_DIR, "SDL_VIDEODRIVER=offscreen",
                                  "VELT_LOGFILE=", "VELT_LOGFILE_FLAGS=", "VELT_OPTIONS=", "DISPLAY="});
    }
    std::string log_text() { return read_file_text(home / "Kessrun/lastlog.txt"); }
};

TEST_F(kessrun_gl, record_video_writes_one_ppm_per_frame_and_nothing_else)
{
    // The game opens full screen unless the configuration asks for a window.
    write_file_text(home / "Kessrun/config", "video_mode=Windowed\n");
    process_result r = run({"--nosound", "--width", "160", "--height", "120", "--record-video", "--lock-fps", "30",
                            "--quit-after", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string header = "P6\n160 120\n255\n";
    const size_t frame = header.size() + 160 * 120 * 3;
    ASSERT_EQ(r.out.size(), 30 * frame) << "standard output holds exactly 30 frames";
    for (size_t at = 0; at < r.out.size(); at += frame)
        ASSERT_EQ(r.out.compare(at, header.size(), header), 0) << "frame " << at / frame;
}

TEST_F(kessrun_gl, the_dialect_asked_for_is_the_context_made)
{
    struct row {
        const char* glversion;
        const char* creating;
        const char* version_prefix;
    };
    const row rows[] = {
        {"3.0es", "Creating OpenGL ES 3.0 context\n", "GL_VERSION: OpenGL ES 3."},
        {"3.1core", "Creating OpenGL core 3.1 context\n", "GL_VERSION: 4."},
    };
    for (const row& w : rows) {
        process_result r = run({"--nosound", "--glversion", w.glversion, "--quit-after", "0.1"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string log = log_text();
        EXPECT_NE(log.find(w.creating), std::string::npos) << log;
        EXPECT_NE(log.find(w.version_prefix), std::string::npos) << log;
        EXPECT_NE(log.find("Creating \"tilemap\" shader\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("status for"), std::string::npos) << "a shader reported problems:\n" << log;
    }
}

TEST_F(kessrun_gl, a_context_older_than_3_1_shuts_down_normally)
{
    // Mesa makes the newest context it can; its version override stands in
    // for an old driver. The platform options override the game's request.
    std::vector<std::string> args = {game_program("kessrun"), "--nosound", "--quit-after", "0.1"};
    process_result r = run_process(args, {"XDG_DATA_HOME=" + home.path, "KS_HOME=" KS_GAME_DIR,
                                          "SDL_VIDEODRIVER=offscreen", "VELT_LOGFILE=", "DISPLAY=",
                                          "MESA_GL_VERSION_OVERRIDE=3.0",
                                          "VELT_OPTIONS=[glcore:off][glmajor:2][glminor:1]"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string log = log_text();
    EXPECT_NE(log.find("] OpenGL version too old\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Closing audio\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Creating \"unlit\" shader"), std::string::npos) << log;
    EXPECT_EQ(log.find("Entering main loop"), std::string::npos) << log;
}

} // namespace

namespace {

struct ppm_frame {
    int width = 0, height = 0;
    std::string rgb;
};

// The last frame of a --record-video stream.
ppm_frame last_frame(const std::string& out)
{
    ppm_frame f;
    size_t at = out.rfind("P6\n");
    if (at == std::string::npos || sscanf(out.c_str() + at, "P6\n%d %d\n255\n", &f.width, &f.height) != 2)
        return f;
    size_t size = size_t(f.width) * size_t(f.height) * 3;
    if (out.size() >= size)
        f.rgb = out.substr(out.size() - size);
    return f;
}

TEST_F(kessrun_gl, recorded_frames_show_the_hud_and_its_switches)
{
    // No message lines, which a line above them would move down.
    write_file_text(home / "Kessrun/config", "video_mode=Windowed\nmessage_lines=0\n");
    auto record = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--nosound", "--width", "160", "--height", "120", "--record-video",
                                         "--lock-fps", "10", "--quit-after", "0.2", "--no-menu"};
        args.insert(args.end(), extra.begin(), extra.end());
        process_result r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return last_frame(r.out);
    };
    ppm_frame plain = record({"--track", "tracks/practice", "--draw-time", "0"});
    ppm_frame timed = record({"--track", "tracks/practice", "--draw-time", "1"});
    ASSERT_EQ(plain.rgb.size(), size_t(160 * 120 * 3));
    ASSERT_EQ(timed.rgb.size(), plain.rgb.size());
    // The time line is the text column's first line: the top 1/50 of the
    // screen, at its left.
    int differing = 0;
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++) {
            size_t i = (size_t(y) * 160 + size_t(x)) * 3;
            if (plain.rgb.compare(i, 3, timed.rgb, i, 3) != 0) {
                differing++;
                EXPECT_LE(y, 120 / 50 + 1) << x << "," << y;
                EXPECT_LT(x, 80) << x << "," << y;
            }
        }
    EXPECT_GT(differing, 0);
    // The gauges: the tachometer's dial covers the bottom-right corner, 2 x 0.2334 H
    // across, where nothing but the clear colour was.
    int dial = 0;
    const std::string clear = plain.rgb.substr((30 * 160 + 100) * 3, 3); // open sky, nothing drawn there
    for (int y = 120 - 24; y < 120; y++)
        for (int x = 160 - 24; x < 160; x++)
            dial += plain.rgb.compare((size_t(y) * 160 + size_t(x)) * 3, 3, clear) != 0;
    EXPECT_GT(dial, 24 * 24 / 2);
    // Without a track the title fills the screen.
    ppm_frame title = record({"--connect", "127.0.0.1"});
    ASSERT_EQ(title.rgb.size(), plain.rgb.size());
    size_t middle = (size_t(60) * 160 + 80) * 3;
    EXPECT_NE(title.rgb.compare(middle, 3, plain.rgb, middle, 3), 0);
}

} // namespace

namespace {

// Every frame of a --record-video stream of one size.
std::vector<std::string> frames_of(const std::string& out, int width, int height)
{
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const size_t size = size_t(width) * size_t(height) * 3;
    std::vector<std::string> frames;
    for (size_t at = 0; out.compare(at, header.size(), header) == 0 && at + header.size() + size <= out.size();
         at += header.size() + size)
        frames.push_back(out.substr(at + header.size(), size));
    return frames;
}

// The menu's cursor band: a row of the picture mostly in its amber.
bool shows_menu_cursor(const std::string& rgb, int width, int height)
{
    for (int y = 0; y < height; y++) {
        int amber = 0;
        for (int x = 0; x < width; x++) {
            const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (size_t(y) * size_t(width) + size_t(x)) * 3;
            amber += p[0] > 200 && p[1] > 110 && p[1] < 170 && p[2] < 70;
        }
        if (amber > width * 6 / 10)
            return true;
    }
    return false;
}

TEST_F(kessrun_gl, a_keys_script_records_the_menu_then_the_race_from_the_gate)
{
    std::string config = "video_mode=Windowed\ntrack=tracks/practice\nslot00=Human\n";
    for (int gate = 1; gate < 40; gate++)
        config += "slot" + std::string(gate < 10 ? "0" : "") + std::to_string(gate) + "=Empty\n";
    write_file_text(home / "Kessrun/config", config);
    // New Race; down past Fill gates to gate 2; Robot (Empty, Human, Robot) on gates 2 to 6; back up to Start.
    std::string keys;
    double at = 0.2;
    for (const char* k : {"Down", "Enter", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Right", "Right", "Down",
                          "Right", "Right", "Down", "Right", "Right", "Down", "Right", "Right", "Down", "Right",
                          "Right", "Home", "Enter"}) {
        keys += std::to_string(at) + " " + k + "\n";
        at += 0.1;
    }
    write_file_text(home / "keys.txt", keys);
    process_result r = run({"--nosound", "--width", "160", "--height", "120", "--record-video", "--lock-fps", "30",
                            "--keys", home / "keys.txt", "--quit-after", "3.5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> frames = frames_of(r.out, 160, 120);
    // The loop's 105 frames, and the loading screen's after Start.
    ASSERT_GT(frames.size(), 105u);
    size_t loading = frames.size() - 105;
    EXPECT_NE(log_text().find("] New race on 'tracks/practice': 6 riders, 5 robots\n"), std::string::npos)
        << log_text();
    // The menu from the first frame until Start at 2.5 s, then the race: the
    // riding view's sky and ground with no menu over them.
    for (int f : {0, 30, 70})
        EXPECT_TRUE(shows_menu_cursor(frames[size_t(f)], 160, 120)) << "frame " << f;
    for (size_t f : {80 + loading, 104 + loading})
        EXPECT_FALSE(shows_menu_cursor(frames[f], 160, 120)) << "frame " << f;
    EXPECT_NE(frames[80 + loading].compare(160 * 60 * 3, 160 * 3, frames[30], 160 * 60 * 3, 160 * 3), 0);
}

// The ride as the game starts it without a menu: two seconds at 30 frames a
// second through the rider's eyes. The last frame has the stock sky above
// (not the plain clear colour), textured ground below and the bike's blue
// at the bottom of the view.
TEST_F(kessrun_gl, a_scripted_ride_shows_sky_ground_and_bike)
{
    write_file_text(home / "Kessrun/config", "video_mode=Windowed\n");
    process_result r = run({"--nosound", "--width", "160", "--height", "120", "--track", "tracks/copper_ridge",
                            "--no-menu", "--lock-fps", "30", "--quit-after", "2", "--record-video"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const size_t frame = std::string("P6\n160 120\n255\n").size() + 160 * 120 * 3;
    // The loading screen's frames, then the loop's 60.
    EXPECT_GT(r.out.size(), 60 * frame);
    EXPECT_EQ(r.out.size() % frame, 0u);
    ppm_frame last = last_frame(r.out);
    ASSERT_EQ(last.rgb.size(), size_t(160 * 120 * 3));
    auto at = [&](int x, int y) { return reinterpret_cast<const uint8_t*>(last.rgb.data()) + (y * 160 + x) * 3; };
    int sky = 0, clear = 0;
    for (int x = 0; x < 160; x++) {
        const uint8_t* p = at(x, 25);
        sky += p[2] > 150 && p[2] > p[0] + 30;
        clear += p[0] == 50 && p[1] == 153 && p[2] == 204;
    }
    EXPECT_GT(sky, 120);
    EXPECT_EQ(clear, 0);
    int lowest = 255, highest = 0, blue = 0;
    for (int y = 70; y < 120; y++)
        for (int x = 0; x < 160; x++) {
            const uint8_t* p = at(x, y);
            if (x < 40 || x >= 120) {
                lowest = std::min(lowest, int(p[0]));
                highest = std::max(highest, int(p[0]));
            }
            blue += p[2] > p[0] + 60 && p[2] > p[1] + 30;
        }
    EXPECT_GT(highest - lowest, 40) << "textured ground";
    EXPECT_GT(blue, 100) << "the bike's blue";
}

} // namespace

namespace {

// A band across most of the picture in the player's row colour: the accent
// at a third over the dark panel.
bool shows_player_row(const std::string& rgb, int width, int height)
{
    for (int y = 0; y < height; y++) {
        int brown = 0;
        for (int x = 0; x < width; x++) {
            const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (size_t(y) * size_t(width) + size_t(x)) * 3;
            brown += p[0] > 60 && p[0] < 150 && p[0] > p[2] + 40 && p[1] < p[0];
        }
        if (brown > width * 6 / 10)
            return true;
    }
    return false;
}

TEST_F(kessrun_gl, the_series_page_opens_the_standings_and_esc_comes_back)
{
    write_file_text(home / "Kessrun/config", "video_mode=Windowed\n");
    // Three motos of the stadium series raced: the player (last of each line) won them.
    write_file_text(home / "Kessrun/series/harbor_supercross.series_standings",
                    "2 3 4 5 6 7 8 9 10 11 12 1 \n3 2 4 5 6 7 8 9 10 11 12 1 \n2 4 3 5 6 7 8 9 10 11 12 1 \n");
    // Points Series, the first series, down to Standings; at 1.5 s back to the series page.
    write_file_text(home / "keys.txt", "0.1 Down\n0.2 Down\n0.3 Down\n0.4 Enter\n0.5 Enter\n0.6 Down\n0.7 Down\n"
                                       "0.8 Down\n0.9 Enter\n1.5 Esc\n");
    process_result r = run({"--nosound", "--width", "160", "--height", "120", "--record-video", "--lock-fps", "10",
                            "--keys", home / "keys.txt", "--quit-after", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> frames = frames_of(r.out, 160, 120);
    ASSERT_EQ(frames.size(), 20u);
    EXPECT_TRUE(shows_menu_cursor(frames[7], 160, 120)) << "the series page";
    EXPECT_FALSE(shows_player_row(frames[7], 160, 120));
    EXPECT_FALSE(shows_menu_cursor(frames[12], 160, 120)) << "the standings have no cursor";
    EXPECT_TRUE(shows_player_row(frames[12], 160, 120)) << "the player's row";
    EXPECT_TRUE(shows_menu_cursor(frames[19], 160, 120)) << "back on the series page";
}

} // namespace
