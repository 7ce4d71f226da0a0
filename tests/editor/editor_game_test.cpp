// The editor in the game, scripted: a keys file drags the mouse with the left
// button held and saves; the home copy then holds the raised stroke where the
// view's pixels put it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

double ground_height(const std::string& home, float x, float z)
{
    process_result r = run_process({game_program("kstool"), "ground", "tracks/practice", std::to_string(x),
                                    std::to_string(z)},
                                   {"XDG_DATA_HOME=" + home, "KS_HOME="});
    double h = -1e9;
    EXPECT_EQ(sscanf(r.out.c_str(), "%lf", &h), 1) << r.err;
    return h;
}

TEST(editor_game, a_scripted_drag_raises_the_ground_and_saves_it)
{
    temp_folder home, stock_home, folder;
    std::string keys = folder / "keys.txt";
    // The view starts centred on the ground (1024 ft) at zoom 1 in a 1024 x 768
    // window: two thirds of a foot a pixel, pixel (400, 384) at x 437.33, z 512.
    std::ofstream(keys) << "0.1 cursor 400 384\n0.2 Mouse Left down\n0.3 cursor 440 384\n0.4 cursor 500 384\n"
                           "0.5 Mouse Left up\n0.7 S\n";
    process_result r =
        run_process({game_program("kessrun"), "--track", "tracks/practice", "--editor", "--no-menu", "--nosound",
                     "--keys", keys, "--lock-fps", "30", "--quit-after", "1"},
                    {"XDG_DATA_HOME=" + home.path, "KS_HOME=", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    float x = 512 + (450 - 512) * 2.0f / 3, z = 512;
    // Strength 3: 8 ft under the brush's inner circle, once.
    EXPECT_NEAR(ground_height(home.path, x, z) - ground_height(stock_home.path, x, z), 8, 0.01);
    EXPECT_NEAR(ground_height(home.path, 900, 100), ground_height(stock_home.path, 900, 100), 0.01);
}

} // namespace
