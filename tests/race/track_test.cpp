/*
 * Tests track loading from folders written into a temporary game root, and the kstool commands
 * that load the shipped practice ground. The track_folders fixture owns one track and one
 * race_state, seeds one random generator, and writes each folder's files just before a test loads
 * it. Each test checks what track_load built: defaults, lighting, billboards, flaggers, cameras,
 * the catalogue, the fingerprint, log order on a reload, and the flaggers' textures as race time
 * moves on. The kstool tests run the tool as a child process and read its printed lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "content/file_index.h"
#include "platform/alloc.h"
#include "platform/log.h"
#include "platform/progress.h"
#include "bike/rider.h"
#include "race/riders.h"
#include "race/track.h"
#include "support/content_roots.h"
#include "support/process.h"

namespace {

// A 5 x 5 ground with a texturelist, the least a track folder needs.
std::string flat_heights()
{
    // Builds the height file as a text header followed by raw bytes, two for each of the 25 cells
    // of the 5 x 5 ground.
    std::string text = "1 2 0 10\n:";
    for (int i = 0; i < 25; i++)
        text += std::string("\x00\x80", 2);
    return text;
}

// The track and race are heap objects owned by the fixture; TearDown releases what each load put
// into them before the base fixture tears down its roots.
struct track_folders : content_roots_test {
    std::unique_ptr<track> t{new track};
    std::unique_ptr<race_state> race{new race_state{}};
    mt19937 random;
    void SetUp() override
    {
        content_roots_test::SetUp();
        // A fixed seed makes the random draws inside track_load, such as the drop time, repeat
        // from run to run.
        mt19937_seed(random, 7);
    }
    void TearDown() override
    {
        // Unloads the track and frees the race before the base TearDown, the reverse of SetUp's
        // order.
        track_unload(*t);
        race_free(*race);
        content_roots_test::TearDown();
    }
    void put(const std::string& folder, const std::string& name, const std::string& bytes)
    {
        // Files go under the fixture's game root, so a folder such as "tracks/a" loads as game
        // content.
        write_file_text(game / (folder + "/" + name), bytes);
    }
    void minimal(const std::string& folder)
    {
        // Writes the three files every load needs: heights, one texture name, and a tilemap of
        // four zero bytes.
        put(folder, "terrain.hf", flat_heights());
        put(folder, "texturelist", "dirt.png\n");
        put(folder, "tilemap", std::string(4, '\0'));
    }
    // Read afresh every time: the tests change files between loads.
    bool load(const char* folder)
    {
        track_load_request request;
        request.reload = true;
        // The fixture's generator is passed each time, so successive loads keep drawing from one
        // sequence.
        return track_load(*t, *race, folder, request, random);
    }
    std::string fingerprint()
    {
        char hex[sha1_hex_length + 1];
        track_fingerprint_hex(*t, hex);
        return hex;
    }
};

TEST_F(track_folders, the_least_folder_loads_with_defaults)
{
    minimal("tracks/a");
    ASSERT_TRUE(load("tracks/a")) << joined();
    // With no lighting, billboards, timing_gates or cameras file, the track takes built-in values
    // and holds only the billboard pool.
    EXPECT_FLOAT_EQ(t->light.ambient[0], 0.5f);
    EXPECT_STREQ(t->light.sky[4], "@sky-u.ppm");
    EXPECT_EQ(t->timing.gates.count, 0u);
    EXPECT_EQ(t->billboards.count, size_t(roost_billboard_pool));
    EXPECT_EQ(t->cameras.list.count, 0u);
    // Practice too waits for the gate, and never ends.
    EXPECT_GE(race->drop_tic, 13 * 128);
    // Race tics run at 128 per second, as the flagger test below uses, so the drop falls from 13
    // seconds up to, but not including, 15.
    EXPECT_LT(race->drop_tic, 15 * 128);
    EXPECT_EQ(race->total_laps, laps_unknown);
    // A second load into the same track and race, this time as a race; its drop tic must land in
    // the same window.
    track_load_request race_request;
    race_request.practice = false;
    race_request.extra_laps = 3;
    ASSERT_TRUE(track_load(*t, *race, "tracks/a", race_request, random));
    EXPECT_GE(race->drop_tic, 13 * 128);
    EXPECT_LT(race->drop_tic, 15 * 128);
    // The race's lap count is the requested extra_laps, here 3.
    EXPECT_EQ(race->total_laps, 3);
    EXPECT_FALSE(load("tracks/missing"));
    // A failed load leaves the track marked not loaded, so TearDown still unloads it.
    EXPECT_FALSE(t->loaded);
}

TEST_F(track_folders, catalogue_by_display_name_ignoring_case)
{
    minimal("tracks/zeta");
    put("tracks/zeta", "desc", "alpine Valley\r\nmore text");
    minimal("tracks/alpha");
    put("tracks/alpha", "desc", "Beach");
    minimal("tracks/mid");
    // Both a plain and a gzip height file in one folder must still give a single catalogue entry.
    put("tracks/mid", "terrain.hf.gz", "not read here"); // a second variant: one track
    table<track_entry> list;
    // Entries sort by display name without regard to case, so "alpine Valley" comes before "Beach"
    // and "tracks/mid" comes last. The display name is the desc file's first line, cut at the CR
    // LF.
    ASSERT_TRUE(track_catalogue_build(list, 0));
    ASSERT_EQ(list.count, 3u);
    EXPECT_STREQ(list[0].display, "alpine Valley");
    EXPECT_STREQ(list[0].folder, "tracks/zeta");
    EXPECT_STREQ(list[1].display, "Beach");
    EXPECT_STREQ(list[2].display, "tracks/mid"); // no desc: the folder
    table_free(list);
}

TEST_F(track_folders, objects_lighting_and_cameras)
{
    minimal("tracks/a");
    // The sun vector [0 2 0] is scaled to unit length, so y reads 1. A near plane of 2 and a far
    // plane of 0.1 both come out as 0.875. Trailing spaces are trimmed from the sky_u name.
    put("tracks/a", "lighting",
        "sun_vector [ 0 2 0 ]\nnear_plane 2\nfar_plane 0.1\nfog [0.5 0.5 0.6] 0.01\nsky_u @clouds.png  \nsparkle 3\n");
    put("tracks/a", "billboards",
        "[1 2 3] 4 0.5 #ff8000#tree.png\n[5 0 5] 2 1 #ff80#bush.png\n[1 2] 4 0.5 late.png\n");
    put("tracks/a", "cameras", "fov -60\ngate 3 7 x 9\naddcamera 1 5 2\ngate 2000\naddcamera 4 5 4\n");
    // One start flagger with two positions and five textures, one finish flagger with four
    // textures, and one course flagger whose gate numbers are followed by its calm and waving
    // textures.
    put("tracks/a", "flaggers",
        "[1 0 1] [2 0 2] 6 0.5 3 s1 s2 s3 s4 s5\n[3 0 3] 6 0.5 f1 f2 f3 f4\n[4 0 4] 6 0.5 0 9 -1 -7 ok warn\n");
    ASSERT_TRUE(load("tracks/a")) << joined();
    EXPECT_FLOAT_EQ(t->light.sun_vector[1], 1);
    EXPECT_EQ(t->light.near_plane, 0.875f);
    EXPECT_EQ(t->light.far_plane, 0.875f);
    EXPECT_TRUE(t->light.fog);
    EXPECT_STREQ(t->light.sky[4], "@clouds.png");

    // The pool, three flaggers, then two billboards from the file.
    ASSERT_EQ(t->billboards.count, size_t(roost_billboard_pool + 5));
    const billboard& orange = t->billboards[roost_billboard_pool + 3];
    EXPECT_STREQ(orange.texture, "tree.png");
    EXPECT_EQ(orange.colour[0], 255);
    EXPECT_EQ(orange.colour[1], 128);
    EXPECT_EQ(orange.colour[2], 0);
    // Height is the ground level of 5 plus the offset of 2 given in the file.
    EXPECT_NEAR(orange.position[1], 5 + 2, 1e-3); // ground 5 plus its offset
    EXPECT_STREQ(t->billboards[roost_billboard_pool + 4].texture, "#ff80#bush.png"); // four digits: no tag
    EXPECT_TRUE(t->flag.has_start && t->flag.has_finish);
    ASSERT_EQ(t->flag.course.count, 1u);
    // Gate 9 names no gate in a track without timing gates, so it is stored as -1.
    EXPECT_EQ(t->flag.course[0].gates[1], -1); // no timing gates: every gate clamps to none

    ASSERT_EQ(t->cameras.list.count, 2u);
    // The sign of "fov -60" is dropped. The setting applies only to the first camera; the second
    // keeps 90.
    EXPECT_EQ(t->cameras.list[0].fov, 60);
    EXPECT_EQ(t->cameras.list[1].fov, 90);
    EXPECT_EQ(t->cameras.gate_camera[3], 0);
    EXPECT_EQ(t->cameras.gate_camera[7], 0);
    // "gate 3 7 x 9" marks gates 3 and 7 for camera 0. The list stops at "x", so gate 9 has no
    // camera.
    EXPECT_EQ(t->cameras.gate_camera[9], -1); // after the non-number
}

TEST_F(track_folders, fingerprint_follows_what_riders_feel)
{
    minimal("tracks/a");
    ASSERT_TRUE(load("tracks/a"));
    std::string plain = fingerprint();
    // Lighting and billboards only change how the track looks, so the fingerprint stays the same.
    put("tracks/a", "lighting", "ambient [1 1 1]\n");
    put("tracks/a", "billboards", "[1 2 3] 4 0.5 tree.png\n");
    ASSERT_TRUE(load("tracks/a"));
    EXPECT_EQ(fingerprint(), plain);
    // Tile info does change the fingerprint.
    put("tracks/a", "tileinfo", "name x\naddtile\n");
    ASSERT_TRUE(load("tracks/a"));
    EXPECT_NE(fingerprint(), plain);
}

TEST_F(track_folders, loading_order_and_a_clean_teardown)
{
    minimal("tracks/a");
    put("tracks/a", "timing_gates", "checkpoints:\n9 [1 0 1] [0 0 -1]\n9 [2 0 2] [0 0 -1]\n9 [3 0 3] [0 0 -1]\n"
                                    "firstlap:\n0 1 2\nnormallap:\n0 1 2\n");
    std::string log = home / "log.txt";
    // The child process keeps the allocation check, the environment change and the log file out of
    // the other tests. Its exit code shows what failed: 4 if the world could not be made, 2 if a
    // load failed, 3 if any allocation is still live after every free, 0 if all went well.
    EXPECT_EXIT(
        {
            setenv("KS_CHECK_ALLOC", "1", 1);
            log_reset();
            log_printf("VELT_LOGFILE=%s", log.c_str());
            {
                std::unique_ptr<track> tr(new track);
                std::unique_ptr<race_state> r(new race_state{});
                std::unique_ptr<physics_world> w(new physics_world);
                if (!physics_world_create(*w))
                    exit(4);
                rider_plan rider = {};
                rider.role = rider_role::local;
                rider.model = "yz250f(2017)";
                rider.number = "1";
                track_load_request request;
                request.world = w.get();
                request.riders = &rider;
                request.rider_count = 1;
                // The second load of the same folder keeps its ground.
                if (!track_load(*tr, *r, "tracks/a", request, random) || !track_load(*tr, *r, "tracks/a", request, random))
                    exit(2);
                race_release_world(*w);
                physics_world_destroy(*w);
                shape_cache_free();
                track_unload(*tr);
                race_free(*r);
            }
            file_index_free();
            log_close();
            exit(alloc_live_count() == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    std::string text = read_file_text(log);
    size_t at = 0;
    // Each message is searched for from where the previous one was found, so they must occur in
    // this order. The second load logs no scanning or terrain, tileinfo, tilemap, flagger,
    // billboard or map steps: it keeps the ground it already holds and only rebuilds the bikes.
    for (const char* line :
         {"Resetting\n", "Remembering lines\n", "Cleaning up\n", "Deallocating bikes\n", "Finished deallocating bikes\n",
          "Scanning\n", "Loading terrain\n", "Loading heights\n", "Loading tileinfo\n", "Loading tilemap\n",
          "Loading flaggers\n", "Loading billboards\n", "Loading map\n", "Loading bikes\n", "Max loading delay was ",
          "Resetting\n", "Remembering lines\n", "Cleaning up\n", "Deallocating bikes\n", "Finished deallocating bikes\n",
          "Loading bikes\n", "Max loading delay was ", "Deallocating track\n", "Finished deallocating track\n"}) {
        // The "] " prefix matches the end of a log line's bracketed header, so a message is not
        // matched inside other text.
        size_t found = text.find(std::string("] ") + line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found;
    }
}

TEST_F(track_folders, the_loaded_folder_again_keeps_its_ground_and_starts_a_new_race)
{
    minimal("tracks/a");
    put("tracks/a", "timing_gates", "startinggate:\n[2 0 2] 0\ncheckpoints:\n9 [1 0 1] [0 0 -1]\n9 [2 0 2] [0 0 -1]\n"
                                    "9 [3 0 3] [0 0 -1]\nfirstlap:\n0 1 2\nnormallap:\n0 1 2\n");
    ASSERT_TRUE(load("tracks/a"));
    // Changes the loaded heights and the starting gate by hand, so the next load shows which state
    // it keeps and which it resets.
    t->ground.heights[0] = 77; // a rut
    start_position& gate = t->timing.starts[0];
    gate.raise = 0;
    progress().longest = 1e6; // as if the last load had stalled
    put("tracks/a", "texturelist", "other.png\n"); // not read again
    track_load_request again;
    // With the "@" prefix and no reload flag, the same folder is not read again: the changed
    // height stays and the new texturelist is ignored.
    ASSERT_TRUE(track_load(*t, *race, "@tracks/a", again, random));
    EXPECT_EQ(t->ground.heights[0], 77);
    // The starting gate and the stalled-load record are reset for the new race.
    EXPECT_EQ(gate.raise, 1); // up for the new race
    EXPECT_LT(progress().longest, 1e6);
    EXPECT_GE(race->drop_tic, 13 * 128);
    again.reload = true;
    // With reload set, the heights come from disk again, so the rut is gone.
    ASSERT_TRUE(track_load(*t, *race, "tracks/a", again, random));
    EXPECT_NE(t->ground.heights[0], 77);
}

TEST_F(track_folders, flaggers_follow_the_race)
{
    minimal("tracks/a");
    put("tracks/a", "timing_gates", "startinggate:\n[2 0 2] 0\ncheckpoints:\n9 [1 0 1] [0 0 -1]\n9 [2 0 2] [0 0 -1]\n"
                                    "9 [3 0 3] [0 0 -1]\nfirstlap:\n0 1 2\nnormallap:\n0 1 2\n");
    put("tracks/a", "flaggers",
        "[1 0 1] [3 1 5] 6 0.5 2 s1 s2 s3 s4 s5\n[3 0 3] 6 0.5 f1 f2 f3 f4\n[4 0 4] 6 0.5 0 -1 -1 -1 ok warn\n"
        "[5 0 5] 6 0.5 1 2 -1 -1 ok2 warn2\n");
    std::unique_ptr<physics_world> w(new physics_world);
    ASSERT_TRUE(physics_world_create(*w));
    // Rider 0 is the single local rider on the given bike model.
    rider_plan rider = {0, rider_role::local, "yz250f(2017)", "1", nullptr};
    track_load_request request;
    request.practice = false;
    request.extra_laps = 3;
    request.world = w.get();
    request.riders = &rider;
    request.rider_count = 1;
    ASSERT_TRUE(track_load(*t, *race, "tracks/a", request, random));
    auto texture = [&](int billboard) { return std::string(t->billboards[size_t(billboard)].texture); };
    const flaggers& f = t->flag;

    // A fallen rider is turned towards the gate it heads for.
    double target[3];
    // Before gate 0 the rider heads for that gate, at x 1 and z 1.
    ASSERT_TRUE(w->race.realign_target && w->race.realign_target(*world_bike(*w, 0), w->race.user, target));
    EXPECT_EQ(target[0], 1);
    EXPECT_EQ(target[2], 1);
    EXPECT_FALSE(w->race.rider_finished(*world_bike(*w, 0), w->race.user)); // a race of laps is not timed

    struct row {
        double seconds;
        const char* start;
        float x; // of the start flagger, walking from x 1 to 3 over 2 s from 6 s on
    };
    // The start flagger shows s1 until 5.2 s and then steps through its textures. It walks from x
    // 1 at 6 s to x 3 at 8 s, so at 7 s it is halfway, at x 2.
    for (const row& r : {row{0, "s1", 1}, row{5.2, "s2", 1}, row{5.5, "s3", 1}, row{7, "s4", 2}, row{9, "s5", 3}}) {
        // Converts seconds to race tics at 128 per second; for example, 5.2 s gives 665 tics after
        // truncation.
        race->race_tic = int32_t(r.seconds * 128);
        flaggers_update(*t, *race, *w);
        EXPECT_EQ(texture(f.start.billboard), r.start) << r.seconds;
        EXPECT_FLOAT_EQ(t->billboards[size_t(f.start.billboard)].position[0], r.x) << r.seconds;
    }
    EXPECT_EQ(texture(f.finish.billboard), "f1");
    EXPECT_EQ(texture(f.course[0].billboard), "ok");

    // The rider goes down before gate 1: the flaggers watching it wave.
    timing_set_position(*race, 0, 1);
    running_order_update(*race, t->timing);
    bike_crash(*world_bike(*w, 0));
    flaggers_update(*t, *race, *w);
    EXPECT_EQ(texture(f.course[0].billboard), "ok");
    // Only the flagger watching gate 1 waves, and that gate is marked with a warning.
    EXPECT_EQ(texture(f.course[1].billboard), "warn2");
    EXPECT_EQ(t->timing.gates[1].warning, 1);
    // Two laps done of three: the last-lap board.
    timing_set_position(*race, 0, 3 + 3);
    running_order_update(*race, t->timing);
    flaggers_update(*t, *race, *w);
    EXPECT_EQ(texture(f.finish.billboard), "f3");

    // The bikes are freed before the world releases the race and is destroyed.
    race_free_bikes(*w);
    race_release_world(*w);
    physics_world_destroy(*w);
    shape_cache_free();
}

TEST(kstool_track, describes_the_practice_ground_and_lists_tracks)
{
    temp_folder home;
    // KS_HOME points the tool at the built game content; XDG_DATA_HOME gives it an empty home
    // folder of its own.
    std::vector<std::string> env = {"KS_HOME=" KS_GAME_DIR, "XDG_DATA_HOME=" + home.path};
    process_result p = run_process({game_program("kstool"), "track", "tracks/practice"}, env);
    ASSERT_EQ(p.exit_code, 0) << p.err;
    for (const char* line : {"name Practice Ground\n", "\nsurfaces 4 hardpack loam grass sand\n",
                             "\ngates 6, first lap 6, normal lap 6\n", "\nstarting positions 8\n", "\nstatues 0, starting gate 8\n"})
        EXPECT_NE(p.out.find(line), std::string::npos) << line << p.out;
    size_t at = p.out.find("fingerprint ");
    ASSERT_NE(at, std::string::npos);
    // The fingerprint line ends the output: the label, 40 hex digits of SHA-1 and a newline.
    EXPECT_EQ(p.out.size() - at, strlen("fingerprint ") + 40 + 1);
    process_result list = run_process({game_program("kstool"), "track", "--list"}, env);
    EXPECT_NE(list.out.find("tracks/practice\tPractice Ground\n"), std::string::npos) << list.out;
    process_result missing = run_process({game_program("kstool"), "track", "tracks/none"}, env);
    EXPECT_EQ(missing.exit_code, 1);
    // A missing track exits with 1 and names the height file it could not open.
    EXPECT_NE(missing.err.find("Can't open '@tracks/none/terrain.hf'"), std::string::npos);
}

} // namespace

namespace {

TEST(kstool_ride, practice_gates_are_passed_and_reported)
{
    // Waiting for the gate, half throttle, then a steady right-hand lean: the
    // practice ground's gates stand on a circle the bike rides round.
    temp_folder home;
    // Each control line begins with the time from which it applies: still until 15 s, half
    // throttle from 15 s, then a lean from 18 s.
    write_file_text(home / "loop", "0 0 0 0 0 0 0 0 0 0\n15 0 0.6 0 0 0 0 0 0 0\n18 0.3 0.35 0 0 0 0 0 0 0\n");
    std::vector<std::string> env = {"KS_HOME=" KS_GAME_DIR, "XDG_DATA_HOME=" + home.path, "KS_SEED=1"};
    process_result p = run_process({game_program("kstool"), "ride", "tracks/practice", "--controls", home / "loop",
                                    "--seconds", "73", "--every", "4096", "--gates"},
                                   env);
    ASSERT_EQ(p.exit_code, 0) << p.err;
    float previous = 15;
    // Gates 0 to 11 must each be reported, each first report later than the one before, and the
    // first after the 15 s start of throttle.
    for (int gate = 0; gate <= 11; gate++) {
        std::string key = "gate " + std::to_string(gate) + " at ";
        size_t at = p.out.find(key);
        ASSERT_NE(at, std::string::npos) << key << p.out;
        float when = 0;
        ASSERT_EQ(sscanf(p.out.c_str() + at + key.size(), "%f", &when), 1);
        EXPECT_GT(when, previous) << key;
        previous = when;
    }
    // A practice lap runs from the first lap's line round to it again, and
    // timing goes back to that line for the next one.
    float lap = 0;
    size_t at = p.out.find("\nlap time ");
    ASSERT_NE(at, std::string::npos) << p.out;
    ASSERT_EQ(sscanf(p.out.c_str() + at, "\nlap time %f", &lap), 1);
    EXPECT_GT(lap, 20);
    EXPECT_LT(lap, 35);
    // After the lap time, a gate 5 report appears again, showing that timing has gone back to the
    // first lap's line.
    EXPECT_NE(p.out.find("gate 5 at", at), std::string::npos) << p.out;
    // No gate numbered 12 is reported within 73 seconds.
    EXPECT_EQ(p.out.find("gate 12 at"), std::string::npos) << p.out;
}

TEST(kstool_ride, practice_waits_for_the_gate_like_the_game)
{
    // Wide open from the start, the bike is held by the starting gate: it is
    // up for the first 13 seconds, practice or race.
    temp_folder home;
    write_file_text(home / "go", "0 0 0.6 0 0 0 0 0 0 0\n");
    std::vector<std::string> env = {"KS_HOME=" KS_GAME_DIR, "XDG_DATA_HOME=" + home.path, "KS_SEED=1"};
    process_result p = run_process({game_program("kstool"), "ride", "tracks/practice", "--controls", home / "go",
                                    "--seconds", "12.9", "--every", "128", "--gates"},
                                   env);
    ASSERT_EQ(p.exit_code, 0) << p.err;
    // Within 12.9 seconds no gate is passed.
    EXPECT_EQ(p.out.find("gate "), std::string::npos) << p.out;
    // t,x,y,z,...: never more than the few feet to the gate from where it stood.
    std::istringstream lines(p.out);
    std::string line;
    // Skips the header line before the t,x,y,z rows.
    std::getline(lines, line);
    double start_z = 0, least_z = 1e9;
    while (std::getline(lines, line)) {
        double t, x, y, z;
        ASSERT_EQ(sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &t, &x, &y, &z), 4) << line;
        // The row at time 0 gives the starting z; every row, that one included, counts towards the
        // least z.
        if (t == 0)
            start_z = z;
        least_z = std::fmin(least_z, z);
    }
    // The bike never moves more than 4 units in z below where it started.
    EXPECT_GT(least_z, start_z - 4) << p.out;
}

TEST(kstool_ride, race_laps_run_from_the_drop)
{
    temp_folder home;
    write_file_text(home / "loop", "0 0 0 0 0 0 0 0 0 0\n15 0 0.6 0 0 0 0 0 0 0\n18 0.3 0.35 0 0 0 0 0 0 0\n");
    std::vector<std::string> env = {"KS_HOME=" KS_GAME_DIR, "XDG_DATA_HOME=" + home.path, "KS_SEED=1"};
    // A race has its starting gate up until the drop, 13 to 15 seconds in.
    write_file_text(home / "throttle", "0 0 0.45 0 0 0 0 0 0 0\n");
    process_result held = run_process({game_program("kstool"), "ride", "tracks/practice", "--controls",
                                       home / "throttle", "--seconds", "12", "--every", "1024", "--gates", "--laps", "2"},
                                      env);
    ASSERT_EQ(held.exit_code, 0) << held.err;
    // With the gate up for the first 12 seconds, no gate 0 is reported.
    EXPECT_EQ(held.out.find("gate 0 at"), std::string::npos) << held.out;

    process_result race = run_process({game_program("kstool"), "ride", "tracks/practice", "--controls", home / "loop",
                                       "--seconds", "75", "--every", "4096", "--gates", "--laps", "2"},
                                      env);
    ASSERT_EQ(race.exit_code, 0) << race.err;
    float first = 0, second = 0;
    size_t one = race.out.find("lap 1 time "), two = race.out.find("lap 2 time ");
    ASSERT_NE(one, std::string::npos) << race.out;
    ASSERT_NE(two, std::string::npos) << race.out;
    ASSERT_EQ(sscanf(race.out.c_str() + one, "lap 1 time %f", &first), 1);
    ASSERT_EQ(sscanf(race.out.c_str() + two, "lap 2 time %f", &second), 1);
    // The first lap includes the wait after the drop and the run-up.
    EXPECT_GT(first, second);
    EXPECT_GT(second, 20);
    EXPECT_LT(first, 40);
    // Gate 5 is reported before the lap 1 time and gate 11 before the lap 2 time. With two laps
    // asked for, no third lap is timed.
    EXPECT_LT(race.out.find("gate 5 at"), one);
    EXPECT_LT(race.out.find("gate 11 at"), two);
    EXPECT_EQ(race.out.find("lap 3 time"), std::string::npos);
}

} // namespace
