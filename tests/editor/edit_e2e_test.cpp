// `kstool edit` as a process on the stock tracks with a home folder of its
// own: a stroke raises the ground by the brush's strength, the save writes
// the whole set into the home copy (which the game then reads and rides), a
// save that cannot finish leaves the previous set as it was, undo runs out,
// and the ray-tracer scene holds every modelled statue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

// Each run points XDG_DATA_HOME at a private temp folder and sets KS_HOME to empty. track_file
// names a file in that home copy of a track; an empty name gives the track's folder.
struct edit_run : ::testing::Test {
    temp_folder home;
    process_result kstool(std::vector<std::string> args)
    {
        args.insert(args.begin(), game_program("kstool"));
        return run_process(args, {"XDG_DATA_HOME=" + home.path, "KS_HOME="});
    }
    std::string track_file(const std::string& track, const std::string& name) const
    {
        return home / ("Kessrun/tracks/" + track + "/" + name);
    }
};

// Gathers the third number (the height) of each 'probe x z h' line in output order. An occurrence
// that does not parse three numbers is skipped. Searching again from at + 1 moves past the current
// match.
std::vector<double> probes(const std::string& out)
{
    std::vector<double> values;
    for (size_t at = out.find("probe "); at != std::string::npos; at = out.find("probe ", at + 1)) {
        double x, z, h;
        if (sscanf(out.c_str() + at, "probe %lf %lf %lf", &x, &z, &h) == 3)
            values.push_back(h);
    }
    return values;
}

// The files a save must write into the track folder; the failed-save test also compares each of
// them byte for byte.
const char* const saved_files[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png", "shading.ppm",
                                   "shadingx2.ppm", "tilemap", "statues", "edinfo"};

TEST_F(edit_run, a_stroke_is_saved_into_the_home_copy_and_rides)
{
    // Probes before and after a held Raise stroke, then saves with the s key.
    process_result r = kstool({"edit", "tracks/practice", "probe 512 512", "tool Raise", "set Strength 3",
                               "press 512 512", "frames 30", "release", "probe 512 512", "key s"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // 'heights sum ' is only matched as a prefix, since its value depends on the track.
    for (const char* line : {"status Update needed!\n", "status OK\n", "status Saved!\n", "heights sum "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in " << r.out;
    std::vector<double> h = probes(r.out);
    ASSERT_EQ(h.size(), 2u) << r.out;
    // Strength 3 gives a step of 2^3 = 8 feet; holding the brush still for 30 frames adds no more.
    EXPECT_NEAR(h[1] - h[0], 8, 1e-4); // s = 2^3, once, however long the brush is held
    for (const char* name : saved_files)
        EXPECT_TRUE(std::filesystem::exists(track_file("practice", name))) << name;
    // A finished save must leave no .tmp file in the track folder.
    for (const auto& entry : std::filesystem::directory_iterator(track_file("practice", "")))
        EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary file stayed: " << entry.path();

    // The game's own reader finds the raised ground within one 16-bit step.
    process_result g = kstool({"ground", "tracks/practice", "512", "512"});
    ASSERT_EQ(g.exit_code, 0) << g.err;
    double ground = 0;
    ASSERT_EQ(sscanf(g.out.c_str(), "%lf", &ground), 1);
    process_result info = kstool({"track", "tracks/practice"});
    double low = 0, high = 0;
    size_t at = info.out.find("heights ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(sscanf(info.out.c_str() + at, "heights %lf to %lf", &low, &high), 2);
    // Heights are read back from a 16-bit form spanning the low-to-high range the track command
    // reports, so one step is (high - low) / 65535. For example, a span of 655.35 ft gives a
    // tolerance of 0.01 ft.
    EXPECT_NEAR(ground, h[1], (high - low) / 65535 + 1e-6);

    // Rides the saved track for two seconds; no output value may be nan.
    process_result ride = kstool({"ride", "tracks/practice", "--seconds", "2", "--every", "128"});
    EXPECT_EQ(ride.exit_code, 0) << ride.err;
    EXPECT_EQ(ride.out.find("nan"), std::string::npos);
}

TEST_F(edit_run, undo_restores_the_loaded_ground_then_runs_out)
{
    // A press, two drags and a release form one stroke, so the first Backspace undoes it and the
    // second finds no level left.
    process_result r = kstool({"edit", "tracks/practice", "tool Raise", "set Strength 1", "press 300 700",
                               "drag 340 690", "drag 380 700", "release", "key Backspace", "key Backspace"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    size_t undo = r.out.find("status Undo!\n"), none = r.out.find("status No more undo levels!\n");
    EXPECT_NE(undo, std::string::npos) << r.out;
    // The exhausted-undo status must come after Undo!.
    EXPECT_GT(none, undo);
    EXPECT_NE(r.out.find(" changed 0\n"), std::string::npos) << r.out;
}

// A file of the set that cannot be written stops the save before anything
// is renamed: every file of the previous save stays byte for byte. The
// shipped content is a copy made of links here, so that the file can be
// blocked in both data roots without touching the build's own.
TEST_F(edit_run, a_failed_save_keeps_every_previous_file)
{
    namespace fs = std::filesystem;
    // Builds a shipped root out of symlinks. Everything beside kstool except tracks is linked
    // whole, and every track but practice is linked as a folder. practice gets a real folder of
    // per-file links, so a statues.tmp directory can be made in it without touching the build's
    // files.
    temp_folder shipped;
    fs::path game = fs::path(game_program("kstool")).parent_path();
    for (const auto& entry : fs::directory_iterator(game))
        if (entry.path().filename() != "tracks")
            fs::create_symlink(entry.path(), fs::path(shipped.path) / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(game / "tracks")) {
        fs::path copy = fs::path(shipped.path) / "tracks" / entry.path().filename();
        fs::create_directories(copy.parent_path());
        if (entry.path().filename() != "practice") {
            fs::create_symlink(entry.path(), copy);
            continue;
        }
        fs::create_directories(copy);
        for (const auto& file : fs::directory_iterator(entry.path()))
            fs::create_symlink(file.path(), copy / file.path().filename());
    }
    // Unlike kstool(), these runs set KS_HOME to the linked copy.
    auto edit = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {game_program("kstool"), "edit", "tracks/practice"});
        return run_process(args, {"XDG_DATA_HOME=" + home.path, "KS_HOME=" + shipped.path});
    };
    // A first save creates the home copy whose files become the baseline.
    ASSERT_EQ(edit({"key s"}).exit_code, 0);
    std::vector<std::string> before;
    for (const char* name : saved_files)
        before.push_back(read_file_text(track_file("practice", name)));
    // A directory named statues.tmp makes opening that temporary file fail, in the home copy and
    // in the shipped copy alike.
    fs::create_directories(track_file("practice", "statues.tmp")); // in the way in both roots
    fs::create_directories(shipped / "tracks/practice/statues.tmp");
    process_result r = edit({"tool Lower", "press 200 200", "frames 2", "release", "key s"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("status Saved!"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Can't open 'statues'"), std::string::npos) << r.err;
    for (size_t i = 0; i < std::size(saved_files); i++)
        EXPECT_TRUE(read_file_text(track_file("practice", saved_files[i])) == before[i]) << saved_files[i];
    // Temporary files written before the failing one must be gone from both roots.
    for (const char* left : {"billboards.tmp", "timing_gates.tmp", "edinfo.tmp", "terrain.hf.tmp"})
        EXPECT_FALSE(fs::exists(track_file("practice", left)) || fs::exists(shipped / ("tracks/practice/" + std::string(left))))
            << left;
}

TEST_F(edit_run, the_scene_export_holds_the_ground_and_every_modelled_statue)
{
    // Key p exports the ray-tracer scene, track.pov, into the home copy.
    process_result r = kstool({"edit", "tracks/harbor_arena", "key p"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("status Pov!\n"), std::string::npos);
    std::string pov = read_file_text(track_file("harbor_arena", "track.pov"));
    EXPECT_NE(pov.find("#declare ground = height_field {\n\tpng \"terrain.png\"\n"), std::string::npos);
    process_result info = kstool({"track", "tracks/harbor_arena"});
    int statues = 0, gate = 0;
    size_t at = info.out.find("statues ");
    // The track command reports the statue count and the starting gate count; their sum must equal
    // the scene's object blocks.
    ASSERT_EQ(sscanf(info.out.c_str() + at, "statues %d, starting gate %d", &statues, &gate), 2);
    size_t objects = 0;
    // Counts object blocks by their tab-indented opening; p + 1 steps past each match.
    for (size_t p = pov.find("\tobject {\n\t\t"); p != std::string::npos; p = pov.find("\tobject {\n\t\t", p + 1))
        objects++;
    EXPECT_EQ(int(objects), statues + gate);
    EXPECT_NE(pov.find("#declare statues = union {\n"), std::string::npos);
}

TEST_F(edit_run, bad_operations_are_refused_with_one_line)
{
    // Each list holds one bad operation: an unknown or non-tool tool, a missing or short argument,
    // a negative frame count, an unknown key, a nan view coordinate, an unknown command, or no
    // track at all. Each must exit with 1 and write exactly one line to stderr.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"edit", "tracks/practice", "tool Nope"},
             {"edit", "tracks/practice", "tool Save"},
             {"edit", "tracks/practice", "press 1"},
             {"edit", "tracks/practice", "set Strength"},
             {"edit", "tracks/practice", "frames -1"},
             {"edit", "tracks/practice", "key NoSuchKey"},
             {"edit", "tracks/practice", "view 1 2 nan"},
             {"edit", "tracks/practice", "fly"},
             {"edit"},
         }) {
        process_result r = kstool(args);
        EXPECT_EQ(r.exit_code, 1) << args.back();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args.back() << ": " << r.err;
    }
}

} // namespace
