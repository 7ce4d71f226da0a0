// The points series in the game on the null host: entering the next event
// loads it with the series' robots from the gates and shows its title, a
// second enter leaves it running, leaving the track records it, a practised
// event is not recorded, and a reset forgets the places.
#include <gtest/gtest.h>

#include <string>

#include "frame/game_fixture.h"
#include "frame/series_play.h"
#include "series/series.h"
#include "series/series_list.h"
#include "support/process.h"

namespace {

struct series_in_game : game_fixture {
    void SetUp() override
    {
        game_fixture::SetUp();
        ASSERT_TRUE(game_build_track_list(*g));
        game_series_load(*g);
    }
    void TearDown() override
    {
        game_series_leave(*g);
        game_series_free(*g);
        game_fixture::TearDown();
    }
    int ridge() const
    {
        for (size_t i = 0; i < g->series_titles.count; i++)
            if (std::string(g->series_titles[i]) == "Ridge Country Outdoors")
                return int(i);
        return -1;
    }
    const series& s() const { return g->series->items[size_t(ridge())]; }
    std::string standings() const
    {
        return read_file_text(home.path + "/Kessrun/series/ridge_country.series_standings");
    }
};

TEST_F(series_in_game, enter_practise_record_and_reset)
{
    ASSERT_EQ(g->series_titles.count, 2u);
    ASSERT_GE(ridge(), 0);
    EXPECT_EQ(game_series_event_title(*g), nullptr);

    ASSERT_TRUE(game_series_start(*g, ridge(), false));
    ASSERT_TRUE(g->has_track);
    EXPECT_STREQ(g->loaded->folder, "tracks/practice");
    EXPECT_STREQ(game_series_event_title(*g), "Practice Ground Moto 1");
    EXPECT_EQ(g->rules.extra_laps, 4);
    for (int slot = 0; slot < 9; slot++)
        EXPECT_EQ(g->slots[slot].mode, slot_mode::auto_pilot) << slot;
    EXPECT_EQ(g->slots[9].mode, slot_mode::local) << "the player after the robots";
    ASSERT_NE(g->slots[3].bike, nullptr);
    EXPECT_STREQ(g->slots[3].bike->number, "52");

    g->race_tic = 300;
    ASSERT_TRUE(game_series_start(*g, ridge(), false));
    EXPECT_EQ(g->race_tic, 300) << "a second enter leaves the event running";

    // Leaving the track records the event as it stands.
    game_unload_track(*g);
    EXPECT_EQ(s().completed, 1);
    EXPECT_EQ(standings().size() > 0, true);
    EXPECT_EQ(game_series_event_title(*g), nullptr);

    ASSERT_TRUE(game_series_start(*g, ridge(), true));
    EXPECT_STREQ(game_series_event_title(*g), "Practice Ground Moto 2");
    game_unload_track(*g);
    EXPECT_EQ(s().completed, 1) << "practice is not recorded";

    char footer[256] = "";
    game_series_footer(*g, ridge(), footer, sizeof footer);
    EXPECT_STREQ(footer, "Next Event: Practice Ground Moto 2 (2 of 3)");
    game_series_reset(*g, ridge());
    EXPECT_EQ(s().completed, 0);
    EXPECT_EQ(standings(), "");
}

} // namespace
