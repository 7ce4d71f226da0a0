// Screenshots on a real GL context (SDL's offscreen driver): the back buffer
// saved as a PNG whose number follows the highest screenshot already saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "content/png_file.h"
#include "frame/screenshot.h"
#include "platform/messages.h"
#include "platform/sdl/sdl_host.h"
#include "render/ksgl.h"
#include "support/content_roots.h"
#include "support/process.h"

namespace {

// Only names made of the exact screenshot prefix, digits and a .png ending count toward the next
// number; an empty folder and a missing one both give 0.
TEST(screenshot_number, follows_the_highest_png_only)
{
    temp_folder dir;
    EXPECT_EQ(screenshot_next_number(dir.path.c_str()), 0);
    for (const char* name : {"screenshot003.png", "screenshot120.ppm", "screenshot007.png.bak", "screenshotx.png",
                             "myscreenshot900.png"})
        write_file_text(dir / name, "x");
    // Of the five files only screenshot003.png matches, so the next number is 3 + 1 = 4; the .ppm
    // with 120, the .bak, the name without digits and the one with a longer prefix and 900 are all
    // passed over.
    EXPECT_EQ(screenshot_next_number(dir.path.c_str()), 4);
    write_file_text(dir / "screenshot1000.png", "x");
    // The number is not limited to three digits: screenshot1000.png makes the next one 1000 + 1 =
    // 1001.
    EXPECT_EQ(screenshot_next_number(dir.path.c_str()), 1001);
    EXPECT_EQ(screenshot_next_number((dir / "missing").c_str()), 0);
}

struct screenshot_gl : content_roots_test {
    host h;
    std::unique_ptr<::game> g{new ::game};
    void SetUp() override
    {
        content_roots_test::SetUp();
        // The final 0 tells setenv not to overwrite a driver already chosen in the environment, so
        // the offscreen driver is only the default.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(sdl_host_create(h));
        window_request r;
        r.title = "Kessrun test";
        r.width = 48;
        r.height = 32;
        r.colour_bits = 24;
        ASSERT_TRUE(h.ops->window_open(h, r));
        ASSERT_TRUE(ksglInit(h));
        game_init(*g, h);
        g->gl = true;
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the game, then the GL layer, then the host
        // it was created on.
        game_free(*g);
        ksglShutdown();
        sdl_host_destroy(h);
        content_roots_test::TearDown();
    }
};

TEST_F(screenshot_gl, saves_the_frame_under_the_next_number)
{
    // This file makes the next number 6; it is read back at the end to show the save did not
    // overwrite it.
    write_file_text(home_file("screenshot005.png"), "an older one");
    ksglViewport(0, 0, 48, 32);
    // The clear fills the whole 48 by 32 back buffer, so the first pixel of the saved image must
    // read 255, about 128 and 0.
    ksglClearColor(1, 0.5f, 0, 1);
    ksglClear(gl_color_buffer_bit);
    ksglFlush();
    screenshot_save(*g, 48, 32);
    EXPECT_EQ(joined(), "Saved \"screenshot006.png\"|");
    image_pixels shot;
    char* info = nullptr;
    ASSERT_EQ(png_read_image("@screenshot006.png", shot, &info), png_result::read);
    EXPECT_EQ(shot.width, 48);
    EXPECT_EQ(shot.height, 32);
    EXPECT_EQ(shot.pixels[0], 255);
    // Half of 255 is 127.5, so the green byte may round either way; a tolerance of 1 takes 127 or
    // 128.
    EXPECT_NEAR(shot.pixels[1], 128, 1);
    EXPECT_EQ(shot.pixels[2], 0);
    image_free(shot);
    free_tracked(info);
    EXPECT_EQ(read_file_text(home_file("screenshot005.png")), "an older one");
}

} // namespace
