// A ride recorded by `kstool ride --record` on the stock practice ground and
// looked at by `kstool demo`: the same seed writes the same bytes, playback
// passes the gates the ride passed, replayed poses pack back to the recorded
// snapshots, and seeking lands on straight playback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

// One gate or lap event read from a tool's output, with its time in seconds.
struct passage {
    std::string what; // "gate 3" or "lap 1"
    double t;
};

// Lines that match neither pattern are skipped, so other output does not matter. Events keep the
// order they were printed in, and the tests compare them pairwise in that order.
std::vector<passage> passages(const std::string& out)
{
    std::vector<passage> found;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        int n;
        double t;
        // sscanf returns the number of fields filled, so 2 needs both the number and the time. For
        // example, "gate 3 at 12.5" gives {"gate 3", 12.5}.
        if (sscanf(line.c_str(), "gate %d at %lf", &n, &t) == 2)
            found.push_back({"gate " + std::to_string(n), t});
        else if (sscanf(line.c_str(), "lap %d time %lf", &n, &t) == 2)
            found.push_back({"lap " + std::to_string(n), t});
    }
    return found;
}

// Splits on newlines. A trailing newline adds no empty last entry: "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& out)
{
    std::vector<std::string> all;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        all.push_back(line);
    return all;
}

// Every run uses KS_SEED=7 and keeps the data home under xdg inside the temp folder. Demo files
// and control files are named relative to that temp folder.
struct demo_tool : ::testing::Test {
    temp_folder home;
    process_result kstool(std::vector<std::string> args)
    {
        // The shell changes into the temp folder, then execs the tool. "$0" and "$@" are the
        // arguments after the script, so the exit code and output are kstool's own.
        std::string line = "cd '" + home.path + "' && exec \"$0\" \"$@\"";
        // The first argument after the -c script becomes $0, which is why the program path goes
        // there.
        args.insert(args.begin(), {"/bin/sh", "-c", line, game_program("kstool")});
        return run_process(args, {"XDG_DATA_HOME=" + home / "xdg", "KS_HOME=" KS_GAME_DIR, "KS_SEED=7"});
    }
    // Two laps of the practice ground: wait for the gate, then round the gates.
    process_result ride(const std::string& demo)
    {
        // The controls file is rewritten on every call, so two rides read identical controls.
        write_file_text(home / "F", "0 0 0 0 0 0 0 0 0 0\n15 0 0.6 0 0 0 0 0 0 0\n18 0.3 0.35 0 0 0 0 0 0 0\n");
        // --record names the demo file. It is written in the temp folder because of the cd.
        return kstool({"ride", "tracks/practice", "--laps", "2", "--gates", "--controls", "F", "--seconds", "75",
                       "--record", demo});
    }
    // Stricter than a bare exit check: nothing may reach standard output, and standard error must
    // be exactly one line holding the text.
    void expect_refused(const process_result& r, const std::string& text, const char* what)
    {
        EXPECT_EQ(r.exit_code, 1) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        EXPECT_NE(r.err.find(text), std::string::npos) << what << ": " << r.err;
    }
};

TEST_F(demo_tool, a_recorded_ride_is_described_replayed_and_verified)
{
    // Two rides with the same seed and controls are recorded into different files, so their bytes
    // can be compared.
    process_result first = ride("D"), second = ride("D2");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_EQ(second.exit_code, 0) << second.err;
    std::string bytes = read_file_text(home / "D");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, read_file_text(home / "D2")) << "the same seed and controls write the same demo";

    process_result r = kstool({"demo", "D"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    // The plain summary has exactly nine lines, and each is checked in order below.
    ASSERT_EQ(lines.size(), 9u) << r.out;
    EXPECT_EQ(lines[0], "version 6");
    EXPECT_EQ(lines[1], "track tracks/practice");
    EXPECT_EQ(lines[2], "riders 1");
    EXPECT_EQ(lines[3], "time_limit 0");
    EXPECT_EQ(lines[4], "laps 2");
    // Only the prefix is checked, so any drop tic whose digits start with 1 passes.
    EXPECT_EQ(lines[5].rfind("drop_tic 1", 0), 0u) << "13 to 15 seconds";
    EXPECT_EQ(lines[6], "rider 0 yz250f(2017) #1 Joe Motocross");
    EXPECT_EQ(lines[7], "records 600 states 600 chat 0 erode 0 erosion 0 script 0");
    EXPECT_EQ(lines[8], "tics 16..9600 (74.88 s)");
    // --records adds one line per record after the nine summary lines, 9 + 600 in all.
    r = kstool({"demo", "D", "--records"});
    lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 9u + 600);
    // Per the message, 176 is four states of 44 bytes each.
    EXPECT_EQ(lines[7], "16 1 176") << "four states of 44 bytes";

    std::vector<passage> rode = passages(first.out);
    r = kstool({"demo", "D", "--play"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<passage> played = passages(r.out);
    // Two laps of six gates give 12 gate lines plus 2 lap lines, so at least 14 events.
    ASSERT_GE(rode.size(), 14u) << "two laps of six gates";
    ASSERT_EQ(played.size(), rode.size()) << r.out;
    for (size_t i = 0; i < rode.size(); i++) {
        EXPECT_EQ(played[i].what, rode[i].what);
        // Playback must hit every event the live ride printed, in the same order, within 0.02 s of
        // the same time.
        EXPECT_NEAR(played[i].t, rode[i].t, 0.02) << rode[i].what;
    }

    r = kstool({"demo", "D", "--verify"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // mismatches starts at -1 so that an unfilled field could never read as zero.
    int states = 0, mismatches = -1;
    ASSERT_EQ(sscanf(r.out.c_str(), "verify: %d states, %d mismatches", &states, &mismatches), 2) << r.out;
    // The expected count is 9600 / 4 - 3, which is 2397 states.
    EXPECT_EQ(states, 9600 / 4 - 3);
    EXPECT_EQ(mismatches, 0);

    process_result straight = kstool({"demo", "D", "--dump", "4000"});
    // Both runs dump the same tic. The second first jumps back and forth by the listed seeks.
    process_result sought = kstool({"demo", "D", "--seek", "+20,-3,+1,-7", "--dump", "4000"});
    ASSERT_EQ(sought.exit_code, 0) << sought.err;
    std::vector<std::string> all = lines_of(straight.out), after = lines_of(sought.out);
    ASSERT_FALSE(after.empty());
    ASSERT_LT(after.size(), all.size());
    // The seeked run's output must equal the tail of the straight run's output. After landing,
    // playback matches straight playback line for line. The long cast lets the size be subtracted
    // from the iterator.
    EXPECT_EQ(std::vector<std::string>(all.end() - long(after.size()), all.end()), after)
        << "from the tic the seeks landed on";
    // 16, skipped to 2576, back to 2191 and one tic on, skipped to 2320, back
    // to 1423 and one tic on.
    EXPECT_EQ(after.front().rfind("1424 0 ", 0), 0u) << after.front();
}

TEST_F(demo_tool, broken_demos_are_refused_in_one_line)
{
    ASSERT_EQ(ride("D").exit_code, 0);
    std::string bytes = read_file_text(home / "D");
    // Dropping the last 100 bytes leaves a demo that parses at first but ends early.
    write_file_text(home / "cut", bytes.substr(0, bytes.size() - 100));
    write_file_text(home / "text", "not a demo\n");
    // The same layout as a real header, but it starts KS07 instead of the KS06 used below, and it
    // must be refused as not a demo.
    write_file_text(home / "v7", "KS07 0 0 0 0\ntracks/practice\n");
    expect_refused(kstool({"demo", "cut"}), "cut short", "a truncated demo");
    expect_refused(kstool({"demo", "text"}), "not a demo", "a text file");

    // Played, a cut demo rides up to the cut as the game plays it, and says where it ends.
    process_result cut = kstool({"demo", "cut", "--play"});
    // A cut demo still exits 1 when played, yet gate events printed before the cut still reach
    // standard output.
    EXPECT_EQ(cut.exit_code, 1);
    EXPECT_FALSE(passages(cut.out).empty()) << cut.out;
    EXPECT_EQ(std::count(cut.err.begin(), cut.err.end(), '\n'), 1) << cut.err;
    EXPECT_NE(cut.err.find("cut short (played up to there)"), std::string::npos) << cut.err;

    // A record tic no recording gives ends the demo at once, and the playback with it.
    std::string far = "KS06 0 0 0 0\ntracks/practice\n";
    // The length 9 is given explicitly because the bytes contain zeros, which would end a plain C
    // string early.
    far += std::string("\0\0\0\0\x00\xff\xff\x7f\x02", 9);
    write_file_text(home / "far", far);
    // 29 is the 13-byte first line plus the 16-byte "tracks/practice\n", so the record starts
    // right after the track name.
    expect_refused(kstool({"demo", "far"}), "the record at byte 29 has tic 2147483392", "a tic far out");
    expect_refused(kstool({"demo", "far", "--play"}), "has tic 2147483392", "a tic far out, played");
    write_file_text(home / "raw", "KS06 0 0 0 0\ntracks/\x1b[31mpractice\n");
    // Byte 13 is the first byte after the 13-byte "KS06 0 0 0 0\n", where the track name begins.
    // Offsets count from zero.
    expect_refused(kstool({"demo", "raw"}), "the track name at byte 13 is not a track folder", "raw bytes");
    expect_refused(kstool({"demo", "v7"}), "not a demo", "version 7");
    expect_refused(kstool({"demo", "missing"}), "missing", "no file");
    // The seek list must be comma-separated numbers, so "x" is refused and the error names the
    // option.
    expect_refused(kstool({"demo", "D", "--seek", "1,x", "--dump", "9"}), "--seek", "a bad seek list");
    expect_refused(kstool({"demo"}), "no demo given", "no file named");
    // --help is not a refusal: it exits 0 and prints usage on standard output.
    process_result help = kstool({"demo", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("usage: kstool demo FILE", 0), 0u) << help.out;
}

} // namespace
