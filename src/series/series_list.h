// The points series of the content: every content name ending in ".series"
// (the first 20 in the file index's order) that loads, each with its
// standings.
#pragma once

#include "race/track.h"
#include "series/series.h"
#include "util/table.h"

struct series_list {
    table<series> items;       // the series that loaded, in index order
    table<track_entry> tracks; // the installed tracks events may name
};

// Builds the list over the file index (built if it is not). Broken series
// are left out without a word.
void series_list_load(series_list& l);
void series_list_free(series_list& l);
// A series by its content name ('@' and the ".series" ending optional), or
// by its title; nullptr when there is none.
series* series_list_find(series_list& l, const char* name);
