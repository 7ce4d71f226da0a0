/*
 * Checks the reading of shape files, which are lists of spheres that each have a spring and a
 * damper. Also checks the cache that hands out one loaded shape per file name. A bad file must
 * fail with a warning that names the file and the reason. The stock shapes must hash to the digest
 * the program accepts, and an edit to any of them must not.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bike/shape.h"
#include "bike/stock_physics.h"
#include "content/data_roots.h"
#include "platform/messages.h"
#include "support/temp_folder.h"
#include "util/sha1.h"

namespace {

TEST(shape_file, reads_spheres_and_their_reach)
{
    temp_folder dir;
    // The file holds a sphere count, then seven numbers per sphere: centre x, y and z, radius, one
    // more value, spring and damping. The bounding radius is the farthest reach, centre distance
    // plus radius: the second sphere gives 5 + 1 = 6, which beats the first sphere's 1 + 0.5.
    write_file_text(dir / "two.shp", "2\n 0 1 0 0.5 0.6 2500 250\n3 4 0 1 1 0 10\n");
    shape s;
    ASSERT_TRUE(shape_read((dir / "two.shp").c_str(), s));
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(s.spheres[1].centre[0], 3);
    EXPECT_EQ(s.spheres[1].spring, 0); // a damper alone is allowed
    EXPECT_DOUBLE_EQ(s.bounding_radius, 6);
    shape_free(s);
}

TEST(shape_file, broken_files_fail_with_a_warning_naming_them)
{
    struct row {
        const char* text; // nullptr: no file at all
        const char* why;  // part of the warning
    };
    // Each text must fail, with a warning holding the file name and the listed reason. A count of
    // 2 followed by one full sphere is reported as sphere 1 being short.
    const row rows[] = {
        {nullptr, "Can't load"},
        {"", "no sphere count"},
        {"x", "no sphere count"},
        {"-1", "out of range"},
        {"5000", "out of range"},
        {"2 0 0 0 1 1 1 1", "sphere 1 is short"},
        {"1 0 0 0 1 1 1", "sphere 0 is short"},
        {"1 0 0 zero 1 1 1 1", "sphere 0 is short"},
        {"1 0 0 0 -1 1 1 1", "negative radius"},
        {"1 0 0 0 1 1 -5 1", "negative radius, spring"},
        {"1 0 0 0 1 1 1 -0.5", "or damping"},
        {"1 0 0 0 1 1 0 0", "neither spring nor damping"},
        {"1 0 0 0 100 1 1 1", "too large"},
        {"1 0 5000 0 1 1 1 1", "too far out"},
    };
    temp_folder dir;
    for (const row& r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(missing)");
        std::string path = dir / "broken.shp";
        // Removing the file first lets the nullptr row test a missing file rather than the
        // previous row's text.
        remove(path.c_str());
        if (r.text)
            write_file_text(path, r.text);
        // Clearing the messages makes message_line(0) hold this row's warning.
        messages_clear();
        shape s;
        EXPECT_FALSE(shape_read(path.c_str(), s));
        EXPECT_EQ(s.spheres, nullptr);
        EXPECT_NE(strstr(message_line(0), "broken.shp"), nullptr) << message_line(0);
        EXPECT_NE(strstr(message_line(0), r.why), nullptr) << message_line(0);
    }
}

TEST(shape_file, the_cache_reads_each_name_once)
{
    temp_folder dir;
    write_file_text(dir / "a.shp", "1 0 0 0 1 1 2500 250");
    const shape* a = shape_load((dir / "a.shp").c_str());
    ASSERT_TRUE(a);
    remove((dir / "a.shp").c_str());
    // The file is gone, yet the same pointer comes back, because the cache is keyed by name and
    // does not read the file again.
    EXPECT_EQ(shape_load((dir / "a.shp").c_str()), a);
    messages_clear();
    EXPECT_EQ(shape_load((dir / "missing.shp").c_str()), nullptr);
    messages_clear();
    EXPECT_EQ(shape_load((dir / "missing.shp").c_str()), nullptr);
    EXPECT_STREQ(message_line(0), ""); // the failure is remembered, not shown again
    shape_cache_free();
}

// The shapes the generator writes are the ones whose digest the program accepts.
TEST(stock_physics, the_generated_shapes_match_the_built_in_digest)
{
    // The build's game folder holds what the generator wrote.
    temp_folder home, stock;
    // Each name's first character is dropped to form the path inside the game folder.
    for (const char* name : stock_shape_names)
        std::filesystem::copy_file(std::string(KS_GAME_DIR) + "/" + (name + 1), stock / (name + 1));
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    setenv("KS_HOME", stock.path.c_str(), 1);
    // The data roots are freed after the variables change, so the digest and the loads below use
    // the temporary folders.
    data_roots_free();
    char digest[sha1_hex_length + 1];
    stock_physics_digest(digest);
    EXPECT_TRUE(stock_physics_accepted(digest)) << digest;
    for (const char* name : stock_shape_names) {
        const shape* s = shape_load(name);
        ASSERT_TRUE(s) << name;
        EXPECT_GT(s->count, 0);
    }
    // The cache is freed before the rewrite, so no shape read here is handed out later.
    shape_cache_free();

    // Any change to a shape is refused.
    write_file_text(stock / "generic_rider.shp", "1 0 0 0 1 1 2500 250\n");
    stock_physics_digest(digest);
    EXPECT_FALSE(stock_physics_accepted(digest));
    data_roots_free();
}

} // namespace
