// The marker archive: the stock generator's bytes match the digest built into
// the program, and start-up finds them in any root and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "content/content_roots.h"
#include "content/game_data.h"
#include "platform/log.h"
#include "stock/stock.h"
#include "support/process.h"
#include "util/sha1.h"

namespace {

using game_data_test = content_roots;

std::string marker()
{
    std::span<const uint8_t> m = stock_marker_archive();
    return {reinterpret_cast<const char*>(m.data()), m.size()};
}

TEST(game_data, the_stock_marker_has_the_program_s_digest)
{
    char hex[sha1_hex_length + 1];
    sha1_to_hex(sha1_of(stock_marker_archive()), hex);
    EXPECT_STREQ(hex, game_data_marker_digest);
}

TEST_F(game_data_test, a_matching_marker_in_any_root)
{
    unsetenv("VELT_LOGFILE");
    struct row {
        const char* what;
        std::string home_marker, game_marker;
        bool found;
    };
    const row rows[] = {
        {"none", "", "", false},
        {"in the shipped root", "", marker(), true},
        {"in the home folder", marker(), "", true},
        {"a wrong marker then a good one", marker() + "x", marker(), true},
        {"one byte off", "", marker().substr(1), false},
    };
    for (const row& r : rows) {
        std::filesystem::remove(home + "zzzz.saf");
        std::filesystem::remove(game + "zzzz.saf");
        if (!r.home_marker.empty())
            put_file(home + "zzzz.saf", r.home_marker);
        if (!r.game_marker.empty())
            put_file(game + "zzzz.saf", r.game_marker);
        EXPECT_EQ(find_game_data(), r.found) << r.what;
    }
    // The check started the log in the home folder.
    log_close();
    EXPECT_TRUE(std::filesystem::exists(home + "lastlog.txt"));
    log_reset();
}

} // namespace
