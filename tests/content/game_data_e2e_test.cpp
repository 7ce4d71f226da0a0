// Start-up's game-data check, with the real program as a process.
#include <gtest/gtest.h>

#include <string>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

TEST(game_data_e2e, kessrun_without_game_data_says_so_and_exits_0)
{
    temp_folder home, empty;
    process_result r = run_process({game_program("kessrun")},
                                   {"XDG_DATA_HOME=" + home.path, "KS_HOME=" + empty.path, "SDL_VIDEODRIVER=offscreen",
                                    "VELT_LOGFILE=", "DISPLAY="});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("Can't find game data"), std::string::npos) << r.err;
    EXPECT_EQ(read_file_text(home / "Kessrun/lastlog.txt").find("Listing directories"), std::string::npos);
}

TEST(game_data_e2e, kessrun_finds_the_stock_content_of_its_own_folder)
{
    // No KS_HOME: the second root is the folder of the executable, where the
    // build wrote the stock content.
    temp_folder home;
    process_result r = run_process({game_program("kessrun"), "--nosound", "--quit-after", "0.1"},
                                   {"XDG_DATA_HOME=" + home.path, "KS_HOME=", "SDL_VIDEODRIVER=offscreen",
                                    "VELT_LOGFILE=", "DISPLAY="});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string log = read_file_text(home / "Kessrun/lastlog.txt");
    for (const char* line : {"] Listing directories\n", "] Listing archives\n", "] Creating file list\n",
                             "] File index complete\n", "] Freeing file list\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

} // namespace
