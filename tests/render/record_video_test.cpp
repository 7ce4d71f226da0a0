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
