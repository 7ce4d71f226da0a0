// `kstool console` on the stock content: the console's replies line by line,
// the watched bike's pipe, the track info file and the names that must stay
// inside their folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

// Each test gets its own temp_folder, used as the XDG data home. That way files the console writes
// land in a fresh place. home_file names a file under the Kessrun folder there, which is where
// these tests look for what the console wrote.
struct console_run : ::testing::Test {
    temp_folder home;
    // Puts the kstool program and the word "console" in front of the given arguments. KS_SEED is
    // pinned to 3 so the replies come out the same on every run. The input text is fed to the
    // tool's standard input and defaults to nothing.
    process_result run(std::vector<std::string> args, const std::string& input = "")
    {
        args.insert(args.begin(), {game_program("kstool"), "console"});
        // "KS_HOME=" KS_GAME_DIR joins two adjacent literals at compile time, so KS_GAME_DIR has
        // to expand to a string literal naming the stock game folder.
        return run_process(args, {"XDG_DATA_HOME=" + home.path, "KS_HOME=" KS_GAME_DIR, "KS_SEED=3"}, input);
    }
    std::string home_file(const std::string& name) { return home / ("Kessrun/" + name); }
};

TEST_F(console_run, lines_show_their_replies_and_whether_they_were_accepted)
{
    // After the track, each argument is one console line, run in order. An @show line prints only
    // the value, with no "> " echo and no accepted line. That is why the single "10" below stands
    // alone, even though the line before it set fov 5.
    process_result r = run({"--track", "tracks/practice", "/togglefps", "/togglefps", "/mapscale 20", "/fov 5",
                            "@show fov", "hello", "hello"});
    // The tool's standard error is streamed into the failure message so a crash explains itself.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "> /togglefps\nFPS display ON\naccepted\n"
                     "> /togglefps\nFPS display OFF\naccepted\n"
                     "> /mapscale 20\nMap scale set to 8.000000\naccepted\n"
                     "> /fov 5\nfov set\naccepted\n"
                     "10\n"
                     "> hello\nNot connected to server\naccepted\n"
                     "> hello\nNo one likes a spammer\nnot accepted\n");

    // From standard input, without a track; the clock lets chat through again.
    r = run({}, "hello\n@clock 2\nhello\n/unknowncommand\n");
    // Lines read from standard input get the same echo and verdict as lines given as arguments.
    // The @clock line prints nothing at all.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "> hello\nNot connected to server\naccepted\n"
                     "> hello\nNot connected to server\naccepted\n"
                     "> /unknowncommand\nnot accepted\n");
    // --track with no folder after it is a usage error and exits 1.
    EXPECT_EQ(run({"--track"}).exit_code, 1);
}

TEST_F(console_run, pipe_takes_the_class_defaults_and_keeps_its_taps_in_range)
{
    // One case: the bike to load, the console line to send, and the exact line @show pipe must
    // print afterwards.
    struct row {
        const char* bike;
        const char* line;
        const char* pipe;
    };
    // The first two rows send only the first pipe number, and the two bikes show different
    // remaining values. The third row asks for taps -4 and 40 and still shows 0 and 15, the same
    // taps as the rows that gave none.
    const row rows[] = {
        {"yz250f", "/pipe 3", "pipe 3.000000 0.918207 -0.850000 0 15"},
        {"cr125", "/pipe 3", "pipe 3.000000 0.300000 -0.750000 0 15"},
        {"cr125", "/pipe 2 0.5 -0.5 -4 40", "pipe 2.000000 0.500000 -0.500000 0 15"},
    };
    // Each row starts a fresh process, so no pipe setting carries over from the row before.
    for (const row& w : rows) {
        process_result r = run({"--track", "tracks/practice", "--bike", w.bike, w.line, "@show pipe"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, std::string("> ") + w.line + "\nPipe updated\naccepted\n" + w.pipe + "\n") << w.bike;
    }
    // Taps the wrong way round change nothing.
    process_result r = run({"--track", "tracks/practice", "--bike", "cr125", "/pipe 3", "/pipe 1 1 -0.5 9 3",
                            "@show pipe"});
    // The newlines on both sides make the whole pipe line match. The reply to the second /pipe is
    // not checked, only that the pipe is still what the first /pipe set.
    EXPECT_NE(r.out.find("\npipe 3.000000 0.300000 -0.750000 0 15\n"), std::string::npos) << r.out;
    // Without a bike nothing happens and the line stays.
    EXPECT_EQ(run({"/pipe 3"}).out, "> /pipe 3\nnot accepted\n");
}

TEST_F(console_run, savetrackinfo_writes_the_fingerprint_that_kstool_track_prints)
{
    // /savetrackinfo needs a loaded track, so --track comes first.
    process_result r = run({"--track", "tracks/practice", "/savetrackinfo"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "> /savetrackinfo\nTrack info saved to practice.trackinfo\naccepted\n");
    std::string info = read_file_text(home_file("practice.trackinfo"));
    // A second, separate process runs "kstool track" on the same folder with the same data home.
    // Its printed fingerprint is the value the saved file must carry.
    process_result t = run_process({game_program("kstool"), "track", "tracks/practice"},
                                   {"XDG_DATA_HOME=" + home.path, "KS_HOME=" KS_GAME_DIR});
    size_t at = t.out.find("fingerprint ");
    ASSERT_NE(at, std::string::npos) << t.out;
    // 12 is the length of "fingerprint ", and the 40 characters after it are taken as the hash.
    std::string hash = t.out.substr(at + 12, 40);
    // The hash must sit on a line of its own as hash=..., with a newline on both sides.
    EXPECT_NE(info.find("\nhash=" + hash + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\ngatecount="), std::string::npos) << info;
    // rfind with position 0 is a starts-with test: the info file must begin with its dir line.
    EXPECT_EQ(info.rfind("dir=tracks/practice\n", 0), 0u) << info;
}

TEST_F(console_run, names_never_leave_their_folders)
{
    // A known config is written first, so the check at the end can prove that no "../config" write
    // reached it.
    write_file_text(home_file("config"), "fov=75.000000\n");
    // Each "../config" would climb out of the command's own folder. The one good name and @show
    // keys show that valid commands in the same run still work.
    process_result r = run({"--track", "tracks/practice", "/addkey", "/writekeys ../config", "/readsetup ../config",
                            "/writesetup ../config", "/writekeys good", "@show keys"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Each search includes the echoed line, so every error is tied to the command that caused it.
    EXPECT_NE(r.out.find("> /writekeys ../config\nError saving camera keys\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("> /readsetup ../config\nError reading setup\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("> /writesetup ../config\nError writing setup\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("> /writekeys good\nCamera keys saved\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\npos = { "), std::string::npos) << r.out;
    EXPECT_EQ(read_file_text(home_file("config")), "fov=75.000000\n");
    // The accepted name is written inside the keycam folder.
    EXPECT_TRUE(std::filesystem::exists(home_file("keycam/good")));
}

} // namespace
