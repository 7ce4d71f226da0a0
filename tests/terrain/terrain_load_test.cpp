/*
 * Tests building a track's ground from its files: the height field header with inline samples or a
 * 16-bit PNG, shadows, surfaces from tileinfo or texturelist, the tilemap and decals, and
 * exporting all of it to the home folder and loading it back. track_files puts files into tracks/t
 * under the game root; the content_roots_test base supplies the game and home folders, the
 * messages seen and joined(). Failed loads must leave no heights and report the expected messages
 * in order. The last tests run the command-line tool's ground query as a separate process, on a
 * hand-made track and on the stock practice track.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/data_roots.h"
#include "content/file_index.h"
#include "content/png_file.h"
#include "platform/messages.h"
#include "stock/stock.h"
#include "support/content_roots.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "terrain/terrain_load.h"

namespace {

// The track folder "tracks/t" lies in the game root; saves go to the home folder.
struct track_files : content_roots_test {
    // Files are written under the game root, where a load looks after the home folder.
    void put(const std::string& name, const std::string& bytes) { write_file_text(game / ("tracks/t/" + name), bytes); }
};

// Header "1 S LOW HIGH" and inline samples for a 5 x 5 grid.
std::string inline_heights(float spacing, float low, float high, const std::vector<uint16_t>& samples)
{
    // std::to_string writes floats with six decimals; the ':' marks the start of the inline
    // samples.
    std::string text = "1 " + std::to_string(spacing) + " " + std::to_string(low) + " " + std::to_string(high) + "\n:";
    for (uint16_t s : samples) {
        // Each sample is written little-endian, low byte first.
        text += char(s & 0xff);
        text += char(s >> 8);
    }
    return text;
}

const std::string one_tile = "name dirt\naddtile\n";

TEST_F(track_files, broken_ground_files_fail_with_their_message)
{
    // 25 samples fill the 5 x 5 grid of size 1.
    std::vector<uint16_t> grid(25, 100);
    struct row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* expected; // the messages, each followed by '|'
    };
    const std::string good_hf = inline_heights(2, 0, 10, grid);
    // Tiles a side are 2^size: size 1 wants 2 * 2 = 4 tilemap bytes, and size 12 wants 4096 * 4096
    // = 16777216.
    const std::vector<row> rows = {
        {"no height field", {{"tilemap", "0000"}}, "Can't open '@tracks/t/terrain.hf'|"},
        {"not numbers", {{"terrain.hf", "heights please"}}, "Bad height field parameters|Error reading heights|"},
        {"negative size", {{"terrain.hf", "-1 2 0 10\n:"}}, "Bad height field parameters|Error reading heights|"},
        {"size too large", {{"terrain.hf", "40 2 0 10\n:"}}, "Bad height field parameters|Error reading heights|"},
        // 16,385 samples a side is more than any track can use: refused before anything is made.
        {"header only, size 13", {{"terrain.hf", "13 1 3 125"}}, "Bad height field parameters|Error reading heights|"},
        {"header only, size 14", {{"terrain.hf", "14 1 3 125"}}, "Bad height field parameters|Error reading heights|"},
        // Without samples or a picture the ground is as large as its tilemap proves.
        {"header only, short tilemap", {{"terrain.hf", "12 1 3 125"}, {"tilemap", "0000"}},
         "Error reading tilemap: 4 of 16777216 bytes|Error reading heights|"},
        {"header only, no tilemap", {{"terrain.hf", "12 1 3 125"}}, "Can't open '@tracks/t/tilemap'|Error reading heights|"},
        {"inline samples cut short", {{"terrain.hf", "12 1 3 125\n:" + std::string(1000, 'x')}}, "Error reading heights|"},
        {"zero spacing", {{"terrain.hf", "1 0 0 10\n:"}}, "Bad height field parameters|Error reading heights|"},
        {"short samples", {{"terrain.hf", good_hf.substr(0, good_hf.size() - 3)}}, "Error reading heights|"},
        {"shadow size", {{"terrain.hf", good_hf}, {"shadows.pgm", "P5 3 3 255\n" + std::string(9, 'x')}},
         "Bad shadow dimensions (3x3)\n|"},
        {"shadow garbage", {{"terrain.hf", good_hf}, {"shadows.pgm", "P5 nonsense"}}, "Error reading shadows|"},
        {"no surfaces file", {{"terrain.hf", good_hf}, {"tilemap", "0000"}}, "Can't open '@tracks/t/texturelist'|"},
        {"no tilemap", {{"terrain.hf", good_hf}, {"tileinfo", one_tile}}, "Can't open '@tracks/t/tilemap'|"},
        {"short tilemap", {{"terrain.hf", good_hf}, {"tileinfo", one_tile}, {"tilemap", "00"}},
         "Error reading tilemap: 2 of 4 bytes|"},
    };
    for (const row& r : rows) {
        // Each row starts from an empty track folder, so files from earlier rows cannot satisfy
        // it.
        std::filesystem::remove_all(game / "tracks");
        for (const auto& [name, bytes] : r.files)
            put(name, bytes);
        messages_seen.clear();
        terrain t;
        EXPECT_FALSE(terrain_load(t, "tracks/t")) << r.what;
        EXPECT_EQ(t.heights, nullptr) << r.what;
        std::string all;
        for (const std::string& m : messages_seen)
            if (m.rfind("Loading", 0) != 0)
                all += m + "|";
        EXPECT_EQ(all, r.expected) << r.what;
    }
}

TEST_F(track_files, inline_samples_surfaces_and_clamped_tiles)
{
    // 0 and 65535 map to the header's -5 and 15; the rest sit midway.
    std::vector<uint16_t> grid(25, 32768);
    grid[0] = 0;
    grid[24] = 65535;
    put("terrain.hf", inline_heights(2, -5, 15, grid));
    put("tileinfo", "name a\naddtile\nname b\naddtile\nname c\naddtile\n");
    // Tile bytes above the last surface are clamped to it, so 200 becomes surface 2.
    put("tilemap", std::string("\x01\xc8\x02\x00", 4)); // 200 becomes the last surface
    put("shadows.pgm", "P5 5 5 255\n" + std::string(25, char(55)));
    terrain t;
    ASSERT_TRUE(terrain_load(t, "tracks/t")) << joined();
    EXPECT_EQ(t.samples_per_side, 5);
    EXPECT_EQ(t.heights[0], -5);
    EXPECT_EQ(t.heights[24], 15);
    EXPECT_EQ(t.loaded_heights[24], 15);
    EXPECT_EQ(t.shadows[7], 200);
    EXPECT_EQ(t.tile_count, 3);
    EXPECT_EQ(t.tilemap[1], 2);
    // With 2 tiles over an extent of 8, (5, 1) lies in tile column 1, row 0, which holds surface
    // 2, "c".
    EXPECT_STREQ(t.surfaces[terrain_surface_at(t, 5, 1)].name, "c");
    // x clamps to column 0, whose row-0 tile holds byte 1, "b"; the far corner is tile 3, byte 0,
    // "a".
    EXPECT_STREQ(t.surfaces[terrain_surface_at(t, -100, 3)].name, "b"); // past the edge: the edge tile
    EXPECT_STREQ(t.surfaces[terrain_surface_at(t, 1000, 1000)].name, "a");
    terrain_destroy(t);
}

TEST_F(track_files, picture_heights_and_a_file_without_surfaces)
{
    // Without ':' after the header, heights come from terrain.png.
    put("terrain.hf", "1 1.5 0 100\n");
    put("tileinfo", "# not a keyword\n");
    // The tile byte 9 clamps to the single default surface, 0.
    put("tilemap", std::string(4, char(9)));
    const uint16_t picture[2 * 3] = {0, 65535, 6553, 13107, 19660, 26214}; // 3 wide, 2 high
    // The 3 x 2 picture is spread over the 5 x 5 grid, with its last row and column repeated.
    ASSERT_TRUE(png_write_grey16((game / "tracks/t/terrain.png").c_str(), picture, 3, 2));
    terrain t;
    ASSERT_TRUE(terrain_load(t, "tracks/t")) << joined();
    EXPECT_FLOAT_EQ(t.heights[1], 100);
    EXPECT_FLOAT_EQ(t.heights[4], t.heights[2]);          // last column repeats
    EXPECT_FLOAT_EQ(t.heights[4 * 5 + 2], t.heights[1 * 5 + 2]); // last row repeats
    EXPECT_EQ(t.tile_count, 1);                            // a default surface, so tiles name one
    EXPECT_EQ(t.tilemap[0], 0);
    EXPECT_NE(joined().find("tileinfo warning: Unknown identifier '#'"), std::string::npos);
    terrain_destroy(t);

    // A load without the picture still succeeds, with a flat ground at the minimum height.
    std::filesystem::remove(game / "tracks/t/terrain.png"); // unreadable picture: flat at the minimum
    ASSERT_TRUE(terrain_load(t, "tracks/t"));
    EXPECT_EQ(t.heights[12], 0);
    terrain_destroy(t);
}

TEST_F(track_files, export_then_load_round_trip_and_a_failed_save_keeps_the_old_set)
{
    std::vector<uint16_t> grid(25);
    for (int i = 0; i < 25; i++)
        grid[size_t(i)] = uint16_t(i * 2500);
    put("terrain.hf", inline_heights(2, 0, 60, grid));
    put("texturelist", "0.8 4 12 dirt.png\n");
    put("tilemap", std::string(4, '\0'));
    terrain t;
    ASSERT_TRUE(terrain_load(t, "tracks/t")) << joined();
    // The edit lies between quantisation steps, so the round trip is compared within one step of
    // the range.
    t.heights[12] += 3.25f; // an edit
    std::vector<float> edited(t.heights, t.heights + 25);
    // Export writes every file into the home folder's copy of the track.
    ASSERT_TRUE(terrain_export(t, "tracks/t", ground_lighting{})) << joined();
    terrain_destroy(t);
    for (const char* f : {"terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap"})
        EXPECT_TRUE(std::filesystem::exists(home / ("Kessrun/tracks/t/" + std::string(f)))) << f;
    EXPECT_EQ(read_file_text(home / "Kessrun/tracks/t/shading.ppm").rfind("P6\n5 5\n255\n", 0), 0u);

    // The home copy is found before the game root's.
    ASSERT_TRUE(terrain_load(t, "tracks/t")) << joined(); // the home copy wins
    float tolerance = (t.max_height - t.min_height) / 65535;
    for (int i = 0; i < 25; i++)
        EXPECT_NEAR(t.heights[i], edited[size_t(i)], tolerance) << i;

    // A flat ground saves an all-zero picture.
    for (int i = 0; i < 25; i++)
        t.heights[i] = 7;
    std::string before = read_file_text(home / "Kessrun/tracks/t/terrain.hf");
    // The third file cannot be written in either root.
    std::filesystem::create_directories(home / "Kessrun/tracks/t/shading.ppm.tmp");
    std::filesystem::create_directories(game / "tracks/t/shading.ppm.tmp");
    EXPECT_FALSE(terrain_export(t, "tracks/t", ground_lighting{}));
    // A failed export leaves the earlier saved set untouched and removes the temporary files it
    // made.
    EXPECT_EQ(read_file_text(home / "Kessrun/tracks/t/terrain.hf"), before);
    EXPECT_FALSE(std::filesystem::exists(home / "Kessrun/tracks/t/terrain.hf.tmp"));
    EXPECT_FALSE(std::filesystem::exists(home / "Kessrun/tracks/t/terrain.png.tmp"));
    std::filesystem::remove(home / "Kessrun/tracks/t/shading.ppm.tmp");
    std::filesystem::remove(game / "tracks/t/shading.ppm.tmp");
    ASSERT_TRUE(terrain_export(t, "tracks/t", ground_lighting{}));
    terrain_destroy(t);
    ASSERT_TRUE(terrain_load(t, "tracks/t"));
    EXPECT_EQ(t.heights[6], 7);
    // After a flat save the reloaded range collapses to the one height, 7.
    EXPECT_EQ(t.min_height, 7);
    terrain_destroy(t);
}

TEST_F(track_files, decal_files_skip_what_is_not_finite_and_stop_at_what_does_not_match)
{
    put("terrain.hf", inline_heights(2, 0, 10, std::vector<uint16_t>(25, 0)));
    put("tileinfo", one_tile);
    put("tilemap", std::string(4, '\0'));
    struct row {
        const char* what;
        const char* file;
        std::vector<float> xs; // of the decals kept, in order
    };
    // An entry with a non-finite number is skipped; the first entry that cannot be read ends the
    // file and keeps the earlier ones.
    const std::vector<row> rows = {
        {"two decals", "[1 2] 0 1 1 a.png\n[ 3.5 4 ] 0.5 2 0.5 @b.png\n", {1, 3.5f}},
        {"not a number ends the file", "[1 2] 0 1 1 a.png\n[x 2] 0 1 1 b.png\n[5 2] 0 1 1 c.png\n", {1}},
        {"a missing bracket ends it", "[1 2 0 1 1 a.png\n[5 2] 0 1 1 c.png\n", {}},
        {"nan and infinities are skipped", "[nan 2] 0 1 1 a.png\n[1 inf] 0 1 1 a.png\n[1 2] -inf 1 1 a.png\n"
                                          "[1 2] 0 1e999 1 a.png\n[1 2] 0 1e30 1e30 a.png\n[6 2] 0 1 1 a.png\n",
         {6}},
        {"a cut entry ends it", "[1 2] 0 1 1 a.png\n[3 4] 0 1", {1}},
        {"empty", "", {}},
    };
    for (const row& r : rows) {
        put("decals", r.file);
        terrain t;
        ASSERT_TRUE(terrain_load(t, "tracks/t")) << r.what << ": " << joined();
        std::vector<float> xs;
        for (const decal& d : t.decals)
            xs.push_back(d.x);
        EXPECT_EQ(xs, r.xs) << r.what;
        // The file counts as loaded even when it holds no decals.
        EXPECT_TRUE(t.decal_regions.loaded) << r.what;
        // Loaded decals are not queued one by one; every region is flagged as changed.
        EXPECT_EQ(t.pyramid.pending_decals, -1) << r.what; // drawn by whole rebuilds
        EXPECT_EQ(t.decal_regions.changed, ~uint64_t(0)) << r.what;
        terrain_destroy(t);
    }
    // Without the file there are no decals, and the editor writes none back.
    std::filesystem::remove(game / "tracks/t/decals");
    terrain t;
    ASSERT_TRUE(terrain_load(t, "tracks/t"));
    EXPECT_FALSE(t.decal_regions.loaded);
    // Export writes a decals file only when one was loaded.
    ASSERT_TRUE(terrain_export(t, "tracks/t", ground_lighting{})) << joined();
    EXPECT_FALSE(std::filesystem::exists(home / "Kessrun/tracks/t/decals"));
    terrain_destroy(t);
}

TEST_F(track_files, the_editor_writes_back_the_decals_it_read)
{
    put("terrain.hf", inline_heights(2, 0, 10, std::vector<uint16_t>(25, 0)));
    put("tileinfo", one_tile);
    put("tilemap", std::string(4, '\0'));
    put("decals", "[1 2] 0.25 3 0.5 @decals/line.png\n");
    terrain t;
    ASSERT_TRUE(terrain_load(t, "tracks/t"));
    decal treadmark = t.decals[0];
    // A decal without a name is left out of the export, so only the file's decal comes back.
    treadmark.name = nullptr; // laid by a tyre: not the file's
    ASSERT_TRUE(decal_append(t, treadmark));
    ASSERT_TRUE(terrain_export(t, "tracks/t", ground_lighting{})) << joined();
    // Numbers are written with six decimals, and the name keeps its '@'.
    EXPECT_EQ(read_file_text(home / "Kessrun/tracks/t/decals"),
              "[1.000000 2.000000] 0.250000 3.000000 0.500000 @decals/line.png\n");
    terrain_destroy(t);
}

TEST(kstool_ground, answers_on_a_hand_made_grid_and_refuses_broken_files)
{
    temp_folder game, home;
    // 3 x 3 samples, spacing 2: heights 0 1 2 / 4 8 3 / 1 5 9, each sample its
    // height exactly (range 0 .. 65535).
    std::string hf = "0 2 0 65535\n:";
    for (int h : {0, 1, 2, 4, 8, 3, 1, 5, 9}) {
        int s = h;
        hf += char(s & 0xff);
        hf += char(s >> 8);
    }
    write_file_text(game / "tracks/tiny/terrain.hf", hf);
    write_file_text(game / "tracks/tiny/texturelist", "clay.png\n");
    write_file_text(game / "tracks/tiny/tilemap", std::string(1, '\0'));
    // The tool reads the game root and home folder from these variables, so it sees only the
    // temporary folders.
    std::vector<std::string> env = {"KS_HOME=" + game.path, "XDG_DATA_HOME=" + home.path};
    struct row {
        const char* x;
        const char* z;
        const char* expected;
    };
    // (1.5, 0.5) lies in the triangle with its right angle at sample (1, 0):
    // height 1 + 0.25 (0 - 1) + 0.25 (8 - 1), normal (-2, 4, -14) made unit.
    const row rows[] = {
        {"1.5", "0.5", "2.500000 -0.136083 0.272166 -0.952579 @clay.png\n"},
        {"2", "2", "8.000000 "},
        {"-50", "4", "1.000000 0.000000 1.000000 0.000000 @clay.png\n"},
    };
    for (const row& r : rows) {
        process_result p = run_process({game_program("kstool"), "ground", "tracks/tiny", r.x, r.z}, env);
        EXPECT_EQ(p.exit_code, 0) << p.err;
        EXPECT_EQ(p.out.rfind(r.expected, 0), 0u) << p.out;
    }
    process_result grid = run_process({game_program("kstool"), "ground", "tracks/tiny", "--grid", "2"}, env);
    // Heights at (1,1) (3,1) (1,3) (3,3): 4, 5, 4.5, 8.5.
    EXPECT_EQ(grid.out, "02\n19\n");

    // A negative spacing makes the tool fail with exit code 1 and nothing on standard output.
    write_file_text(game / "tracks/tiny/terrain.hf", "0 -2 0 9\n:");
    process_result broken = run_process({game_program("kstool"), "ground", "tracks/tiny", "1", "1"}, env);
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_NE(broken.err.find("Bad height field parameters"), std::string::npos) << broken.err;
    // A track that does not exist fails the same way, naming the height field it could not open.
    process_result missing = run_process({game_program("kstool"), "ground", "tracks/none", "1", "1"}, env);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("Can't open '@tracks/none/terrain.hf'"), std::string::npos) << missing.err;
}

TEST(kstool_ground, the_stock_practice_ground)
{
    temp_folder home;
    // The stock practice track is read from the game's own folder.
    std::vector<std::string> env = {"KS_HOME=" KS_GAME_DIR, "XDG_DATA_HOME=" + home.path};
    process_result flat = run_process({game_program("kstool"), "ground", "tracks/practice", "100", "900"}, env);
    EXPECT_EQ(flat.out, "0.000000 0.000000 1.000000 0.000000 hardpack\n") << flat.err;
    // A leading '@' on the track path is also accepted.
    process_result bowl = run_process({game_program("kstool"), "ground", "@tracks/practice", "300", "300"}, env);
    float height, nx, ny, nz;
    char name[16];
    ASSERT_EQ(sscanf(bowl.out.c_str(), "%f %f %f %f %15s", &height, &nx, &ny, &nz, name), 5) << bowl.err;
    EXPECT_NEAR(height, -8, 1e-3);
    EXPECT_GT(ny, 0.99f);
    EXPECT_STREQ(name, "loam");
    process_result grid = run_process({game_program("kstool"), "ground", "tracks/practice", "--grid", "16"}, env);
    EXPECT_EQ(grid.exit_code, 0);
    // 16 rows of 16 characters, each row ending in a line feed: 16 * 17 = 272.
    EXPECT_EQ(grid.out.size(), 16u * 17u);
}

} // namespace
