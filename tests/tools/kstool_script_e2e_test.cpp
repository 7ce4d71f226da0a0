// kstool script as a process: the stock Harbor Arena script runs clean, a
// handler that loops is stopped once in little wall time, a looping top level
// still lets the track load, and a script that eats memory hits the cap.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

// Each test gets its own home folder for config and a folder for scripts; run always targets
// tracks/harbor_arena with a fixed KS_SEED of 3 and the offscreen video driver, so the exact call
// counts checked below come from a seeded run.
struct kstool_script : ::testing::Test {
    temp_folder home, dir;
    process_result run(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {game_program("kstool"), "script", "tracks/harbor_arena"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv, {"XDG_DATA_HOME=" + home.path, "KS_SEED=3", "SDL_VIDEODRIVER=offscreen"});
    }
    // Every call writes the same f.js in dir, so a second call replaces the first script; callers
    // pass the returned path straight to --file.
    std::string file(const std::string& text)
    {
        std::string name = dir / "f.js";
        write_file_text(name, text);
        return name;
    }
    // The search restarts one past each hit, so overlapping matches count too: count("aaa", "aa")
    // is 2.
    static int count(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            n++;
        return n;
    }
};

TEST_F(kstool_script, the_stock_arena_script_runs_clean)
{
    process_result r = run({"--seconds", "5", "--robots", "3", "--eval", "ks.get_max_slots()"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("script @tracks/harbor_arena/frills.js\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Welcome to Harbor Arena!\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n160\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("statues +1 billboards +26 sequences 1 sounds 2 custom_frames "), std::string::npos)
        << r.out;
    // 640 tic calls and 320 frame calls over 5 seconds work out to 128 tics and 64 frames per
    // second.
    EXPECT_NE(r.out.find("tic calls 640 frame calls 320 errors 0 timeouts 0\n"), std::string::npos) << r.out;
    // The scoreboard counted down: a custom frame each second at least.
    size_t at = r.out.find("custom_frames ");
    ASSERT_NE(at, std::string::npos);
    // at + 14 skips the 14 characters of "custom_frames ", so stoi parses the count that follows.
    EXPECT_GE(std::stoi(r.out.substr(at + 14)), 5) << r.out;
}

TEST_F(kstool_script, a_looping_handler_times_out_once)
{
    auto start = std::chrono::steady_clock::now();
    process_result r = run({"--file", file("ks.tic_handler=function(){for(;;){}}"), "--robots", "0"});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Exactly one timeout message: the summary line's tic calls 1 shows the looping handler is not
    // called again after it times out.
    EXPECT_EQ(count(r.out, "javascript error: RangeError: execution timeout\n"), 1) << r.out;
    EXPECT_NE(r.out.find("tic calls 1 frame calls 0 errors 1 timeouts 1\n"), std::string::npos) << r.out;
    EXPECT_LT(seconds, 10.0); // the sanitizers' build; the release build takes well under 2 s
}

TEST_F(kstool_script, a_looping_top_level_still_loads_and_a_greedy_one_hits_the_cap)
{
    // The billboard is added before the endless loop, so the eval of a >= 0 printing true shows
    // the work done before the timeout was kept and the track still loaded.
    process_result r = run({"--file", file("var a = ks.add_billboard(1, 1, 1, 1, 1, ''); while (1) {}"),
                            "--seconds", "1", "--robots", "0", "--eval", "a >= 0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(count(r.out, "javascript error: RangeError: execution timeout\n"), 1) << r.out;
    EXPECT_NE(r.out.find("\ntrue\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("errors 1 timeouts 1\n"), std::string::npos) << r.out;

    // Each push adds a string of a million characters, so memory runs out before any time limit;
    // the process still exits with 0.
    r = run({"--file", file("var a=[];for(;;)a.push('x'.repeat(1e6)+a.length)"), "--seconds", "1", "--robots", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("javascript error: Error: alloc failed\n"), std::string::npos) << r.out;
}

TEST_F(kstool_script, bad_options)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--seconds", "x"}, {"--robots", "1.5"}, {"--file"}, {"--nope"}, {"--file", "/nonexistent/x.js"}}) {
        process_result r = run(args);
        EXPECT_EQ(r.exit_code, 1) << args[0];
        // rfind from position 0 can only match at the start, so this checks that err begins with
        // the prefix.
        EXPECT_EQ(r.err.rfind("kstool script: ", 0), 0u) << r.err;
    }
}

} // namespace
