// The points series in the game: the list loaded at start-up, the series
// page's Enter Next Event, Practice Next Event and Reset Points, the event
// on the track, and its places recorded when the results become final or
// the track is left.
#pragma once

#include "frame/game.h"

// Every series of the content, for the menus' list. Call once the file index
// is built.
void game_series_load(game& g);
void game_series_free(game& g);
// The next event of series `index` as a race: entered (its places are
// recorded) or practised (they are not). A second enter of the event being
// raced does not start it again. False when nothing was started.
bool game_series_start(game& g, int index, bool practice);
void game_series_reset(game& g, int index);
// A restart during a series event: the event is left (recorded as it stands
// when entered) and the series' next event starts the same way.
bool game_series_restart(game& g);
// After each tic: an entered event whose results became final is recorded.
void game_series_tic(game& g);
// The track is about to be left or replaced: an entered event not yet
// recorded is recorded as it stands; the event is over either way.
void game_series_leave(game& g);
// The title of the event on the track, nullptr outside a series.
const char* game_series_event_title(const game& g);
// The series page's line: the next event, or the final standings' leader.
void game_series_footer(const game& g, int index, char* out, int size);
// The standings of series `index` at a page of eight rounds, the human's row
// under the player's number. False when there is no such series.
struct series_standings;
bool game_series_standings(const game& g, int index, int page, series_standings& out);
// Their rows, their pages of rounds and the page of the latest round begun.
void game_series_standings_extent(const game& g, int index, int& rows, int& round_pages, int& latest_page);
