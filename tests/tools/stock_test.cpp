// The stock content: the same bytes on every run, and every file readable by
// the reader the game uses for it, through the variant it is stored in.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "content/content_file.h"
#include "content/file_index.h"
#include "content/game_data.h"
#include "content/image.h"
#include "content/png_file.h"
#include "stock/stock.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

std::map<std::string, std::string> tree(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), root).string()] = read_file_text(e.path().string());
    return files;
}

// Written twice into a folder that does not exist yet, the second time over
// the first: the same bytes.
TEST(stock, the_same_bytes_on_every_run)
{
    temp_folder a;
    std::string game = a / "nested/game";
    ASSERT_TRUE(stock_write(game.c_str()));
    std::map<std::string, std::string> first = tree(game);
    EXPECT_TRUE(first.count("zzzz.saf"));
    EXPECT_TRUE(first.count("colors.saf"));
    ASSERT_TRUE(stock_write(game.c_str()));
    EXPECT_EQ(tree(game), first);
}

TEST(stock, every_file_reads_through_the_game_s_readers)
{
    temp_folder game, home;
    ASSERT_TRUE(stock_write(game.path.c_str()));
    setenv("KS_HOME", game.path.c_str(), 1);
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    unsetenv("VELT_LOGFILE");
    file_index_free();
    EXPECT_TRUE(find_game_data());
    (void)file_index_build();

    struct row {
        const char* name;
        int32_t width, height;
    };
    const row images[] = {
        {"@colors/white.png", 8, 8},    {"@colors/checker.ppm", 64, 64}, {"@colors/glow.j7", 32, 32},
        {"@images/stripes.j6", 32, 32}, {"@images/badge.png", 32, 32},
        // The fonts, the HUD's pictures and the tracks' maps.
        {"@font.png", 1024, 256},        {"@numbers.png", 562, 105},     {"@numbers-condensed.png", 302, 105},
        {"@tach.png", 256, 256},         {"@shifter.png", 512, 512},     {"@pitboard.png", 512, 512},
        {"@title.png", 1024, 512},       {"@tracks/practice/map.png", 256, 256},
        {"@tracks/copper_ridge/map.png", 256, 256}, {"@tracks/harbor_arena/map.png", 256, 256},
    };
    for (const row& r : images) {
        image_pixels image;
        ASSERT_TRUE(image_read_rgba(r.name, image)) << r.name << ": " << image_error();
        EXPECT_EQ(image.width, r.width) << r.name;
        EXPECT_EQ(image.height, r.height) << r.name;
        image_free(image);
    }
    // The font's licence travels with what is drawn from it.
    content_file* licence = content_open("@fonts-license.txt", "rb");
    EXPECT_TRUE(licence);
    if (licence)
        content_close(licence);
    grey16_image heights;
    EXPECT_EQ(png_read_grey16("@images/hills.png", heights), 1);
    EXPECT_EQ(heights.width, 65);
    grey16_image_free(heights);
    content_file* f = content_open("@images/shade.pgm", "rb");
    ASSERT_TRUE(f);
    grey_image shade;
    EXPECT_TRUE(pgm_read(f, shade));
    EXPECT_EQ(shade.width, 32);
    grey_image_free(shade);
    content_close(f);
    file_index_free();
}

} // namespace
