// The state history: for every rider slot a ring of the last 128 snapshots it
// received or recorded, each stamped with its tic and kept in tic order.
// Replayed bikes are posed each tic from the two snapshots around the wanted
// tic; the demo recorder writes the snapshots added since it last wrote.
#pragma once

#include <cstdint>

#include "bike/bike.h"
#include "records/snapshot.h"

constexpr int history_length = 128;
constexpr int history_slot_count = 160;
constexpr int32_t history_empty = -1;
constexpr int32_t extrapolation_limit = 64; // tics a pose runs on past the newest snapshot

struct state_history {
    int32_t tic[history_length];                  // history_empty when unused
    uint8_t state[history_length][snapshot_size];
    int head;    // index of the newest entry
    int pending; // entries added since the demo recorder last wrote them, at most 128
};

struct history_set {
    state_history slot[history_slot_count];
};

// Every slot empty: tics -1, states zero, head and pending 0.
void history_clear_all(history_set& h);

// One slot emptied, as history_clear_all does for every slot.
void history_clear_slot(history_set& h, int slot);

// Adds a snapshot in tic order. A tic already held keeps its first snapshot;
// a full ring drops its oldest entry, and a snapshot older than every entry
// of a full ring is dropped. A slot out of range is reported and ignored.
void history_add(history_set& h, int slot, const uint8_t state[snapshot_size], int32_t tic);

// The two entries to pose from for tic T (indices into the ring); false when
// the ring is empty.
[[nodiscard]] bool history_bracket(const state_history& h, int32_t tic, int& older, int& newer);

// The index of the entry stamped with exactly this tic, or -1.
int history_find(const state_history& h, int32_t tic);

// Poses a replayed bike for target tic T from its history: the older snapshot
// alone when T is not past it, the newer one when T is its tic, otherwise the
// interpolation (at most 64 tics past the newer; version 4 states are not
// interpolated). False, the bike untouched, when the history is empty.
bool history_pose(const state_history& h, bike& b, int32_t target, int version);
