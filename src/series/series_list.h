// The points series of the content: every content name ending in ".series"
// in the file index's order, each that loads with its standings, and each
// that does not with the reason.
#pragma once

#include "race/track.h"
#include "series/series.h"
#include "util/table.h"

constexpr int series_reason_size = 160;

// A series file that cannot be raced, and why.
struct series_broken {
    char name[series_text_size];      // content name, without '@'
    char reason[series_reason_size];  // "robot number 7 is not in the robot catalogue", ...
    char line[series_text_size + series_reason_size + 8]; // "NAME: reason", as the list shows it
};

struct series_list {
    table<series> items;        // the series that loaded, in index order
    table<series_broken> broken; // the series files that did not, in index order
    table<track_entry> tracks;  // the installed tracks events may name
};

// Builds the list over the file index (built if it is not).
void series_list_load(series_list& l);
void series_list_free(series_list& l);
// A series by its content name ('@', the folder and the ".series" ending
// optional), or by its title; nullptr when there is none.
series* series_list_find(series_list& l, const char* name);
// A broken series file by the same names; nullptr when there is none.
const series_broken* series_list_find_broken(const series_list& l, const char* name);
