// The stock points series: an outdoor series of three motos over the
// practice ground and Copper Ridge, and a stadium series at Harbor Arena.
#include <string>

#include "stock/stock_internal.h"
#include "stock/stock_tracks.h"

namespace {

// Points for places 1 ... 40: 25, 22, 20, 18, 16, 15 and one less a place
// down to 1 at 20th; nothing from 21st on.
std::string points_table()
{
    std::string t;
    const int top[] = {25, 22, 20, 18, 16};
    for (int place = 1; place <= 40; place++) {
        // Place 1 to 5 read the table; place 6 gives 21 - 6 = 15 and place 20 gives 1, so the run
        // meets the table without a gap.
        int points = place <= 5 ? top[place - 1] : place <= 20 ? 21 - place : 0;
        // A line break follows every twentieth value, so the 40 points come out as two rows of 20.
        t += std::to_string(points) + (place % 20 == 0 ? "\n" : " ");
    }
    return t;
}

// Forty zeros in the same two-row layout as points_table, written where an event's second table is
// unused.
std::string zeros()
{
    std::string t;
    for (int place = 1; place <= 40; place++)
        t += place % 20 == 0 ? "0\n" : "0 ";
    return t;
}

struct stock_event {
    const char* title;
    const char* track;
    int minutes, laps;
    bool ends_round;
};

std::string series_text(const char* title, const char* skill, const char* robots, int robot_count,
                        const stock_event* events, int count)
{
    // Header: the quoted title, the robot count with the skill, the robots' numbers on their own
    // line, then the event count.
    std::string t = std::string("\"") + title + "\"\n" + std::to_string(robot_count) + " " + skill + "\n" + robots +
                    "\n" + std::to_string(count) + "\n";
    for (int i = 0; i < count; i++) {
        const stock_event& e = events[i];
        t += std::string("\"") + e.title + "\" " + e.track + " " + std::to_string(e.minutes) + " " +
             std::to_string(e.laps) + "\n" + points_table() + (e.ends_round ? points_table() : zeros());
    }
    return t;
}

} // namespace

bool stock_make_outdoor_series(const char* path)
{
    const stock_event events[] = {
        {"Practice Ground Moto 1", "tracks/practice", 0, 4, false},
        {"Practice Ground Moto 2", "tracks/practice", 0, 4, true},
        {"Copper Ridge", "tracks/copper_ridge", 0, 2, true},
    };
    // series_text does not count the robot list, so the 9 must match the nine numbers given by
    // hand.
    return stock_write_text(path, series_text("Ridge Country Outdoors", "Amateur", "21 33 47 52 60 74 81 88 95", 9,
                                              events, 3)
                                      .c_str());
}

bool stock_make_stadium_series(const char* path)
{
    const stock_event events[] = {
        {"Harbor Arena Heat", "tracks/harbor_arena", 0, 2, false},
        {"Harbor Arena Main Event 1", "tracks/harbor_arena", 0, 3, false},
        {"Harbor Arena Main Event 2", "tracks/harbor_arena", 0, 3, true},
    };
    // Eleven robot numbers, matching the count of 11.
    return stock_write_text(path, series_text("Harbor Arena Supercross", "Expert",
                                              "20 24 31 39 48 56 62 69 77 83 91", 11, events, 3)
                                      .c_str());
}
