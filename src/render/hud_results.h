// The results list the HUD shows (the results table and the track cameras'
// ticker): the final results once the race has them, otherwise the running
// order. One row per present rider in result order, with the figures the
// table prints.
#pragma once

#include <cstddef>
#include <cstdint>

struct physics_world;
struct race_state;
struct rider_timing;
struct timing_gates;

constexpr int results_row_limit = 160;
constexpr int results_penalty_size = 128;

struct results_row {
    int slot;
    int position;         // timing position (the next entry to pass)
    char number[8];       // the rider's number, up to 7 characters
    int laps;             // completed
    double gap;           // seconds behind the rider in front, 0 when not behind
    double best_lap_time; // seconds, 0 none
    int best_lap;         // its lap number, 0 none
    bool finished;
};

struct results_board {
    bool final = false;          // "Final Results", else "Unofficial Results" (finished riders only)
    int count = 0;
    results_row rows[results_row_limit];
    double total_race_time = 0;  // seconds from the gate drop to the winner's finish, final results only
    int penalty_count = 0;       // final results: "%3s penalized ..." lines, drawn in red
    char penalties[results_row_limit][results_penalty_size];
};

// The race tic at which the rider passed a timing position, -1 none.
int32_t results_crossing(const rider_timing& r, int position);

// The seconds by which `behind` trails `ahead` at the last position both have
// passed (at their last crossings when their positions are equal); 0 when
// either has passed nothing there.
double results_gap(const race_state& race, int ahead, int behind);
// The lap board's gap: "+1.2", and as many more places as keep a gap apart
// from a tie ("-0.03", "+0.008"); a tie is "+0.0", never "-0.0".
void results_gap_text(double gap, char* out, size_t size);

// The running order as a results list, until the final results exist.
void results_board_from_order(const race_state& race, const timing_gates& t, const physics_world& w,
                              results_board& out);
// The final results (penalised riders' lines and the total race time with
// them) once the race has them, else the running order.
void results_board_from_final(const race_state& race, const timing_gates& t, const physics_world& w,
                              results_board& out);

// The riders about to lap the watched one: " %.5s (%.1f) " with the number
// and the seconds (0 to 3) by which each trails it at the place the watched
// rider passed last, leaders first. False (out "") when there are none; the
// watched rider must have completed its first lap and not lead.
constexpr size_t lapping_text_size = 1024;
bool results_lapping_text(const race_state& race, const timing_gates& t, const physics_world& w, int slot, char* out,
                          size_t size);
