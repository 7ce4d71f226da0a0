/*
 * Keeps, for each rider slot, a ring of snapshots in tic order, with head at the newest entry and
 * unused entries stamped history_empty. history_add keeps that order by shifting newer entries up
 * one place. history_find and history_bracket walk back from head and stop at the first older tic,
 * which is right only because of that order. history_pose feeds the two bracketing entries to
 * snapshot_interpolate and state_apply.
 */
#include "records/history.h"

#include <cstdint>
#include <cstring>

#include "platform/messages.h"

namespace {

// Maps any index, negative ones too, into 0..history_length-1, so wrap(-1) is 127 and head - k
// steps back across the start of the array.
int wrap(int i) { return (i % history_length + history_length) % history_length; }

} // namespace

void history_clear_slot(history_set& h, int slot)
{
    if (slot < 0 || slot >= history_slot_count)
        return;
    state_history& s = h.slot[slot];
    for (int32_t& t : s.tic)
        t = history_empty;
    memset(s.state, 0, sizeof s.state);
    s.head = 0;
    s.pending = 0;
}

void history_clear_all(history_set& h)
{
    for (int slot = 0; slot < history_slot_count; slot++)
        history_clear_slot(h, slot);
}

void history_add(history_set& h, int slot, const uint8_t state[snapshot_size], int32_t tic)
{
    if (slot < 0 || slot >= history_slot_count) {
        message_show("add_state_to_history: slot out of range");
        return;
    }
    state_history& s = h.slot[slot];
    // The newest entry not above the new tic; every entry after it is newer.
    int newer = 0;
    while (newer < history_length && s.tic[wrap(s.head - newer)] > tic)
        newer++;
    if (newer == history_length)
        return; // older than every entry of a full ring: the ring keeps what it has
    if (s.tic[wrap(s.head - newer)] == tic)
        return; // the first snapshot of a tic wins
    // Moves the newer entries up one place, newest first so none is overwritten before it is
    // copied. The first move lands on head+1, the oldest entry of a full ring, and that is how it
    // is dropped. Example: tics 10, 20, 30 with 30 at head 5, adding 25, gives newer 1. 30 moves
    // to 6, head becomes 6 and 25 goes in at 5.
    for (int k = 0; k < newer; k++) {
        int from = wrap(s.head - k), to = wrap(s.head - k + 1);
        s.tic[to] = s.tic[from];
        memcpy(s.state[to], s.state[from], snapshot_size);
    }
    s.head = wrap(s.head + 1);
    int place = wrap(s.head - newer);
    s.tic[place] = tic;
    memcpy(s.state[place], state, snapshot_size);
    s.pending = s.pending < history_length ? s.pending + 1 : history_length;
}

bool history_bracket(const state_history& h, int32_t tic, int& older, int& newer)
{
    int back = 0;
    // Empty entries stop the walk for any target above history_empty, so back counts only filled
    // entries at or after the tic.
    while (back < history_length && h.tic[wrap(h.head - back)] >= tic)
        back++;
    if (back == history_length) { // every entry at or after the tic
        older = wrap(h.head + 1);
        newer = wrap(h.head + 2);
        return true;
    }
    int found = wrap(h.head - back);
    if (back == 0) { // the tic lies beyond the newest snapshot
        if (h.tic[found] == history_empty)
            return false;
        int before = wrap(found - 1);
        older = h.tic[before] == history_empty ? found : before;
        newer = found;
        return true;
    }
    if (h.tic[found] == history_empty) { // ran into the empty part: the oldest filled entry
        older = wrap(found + 1);
        newer = older == h.head ? older : wrap(older + 1);
        return true;
    }
    // The last entry before the tic and the first at or after it: tics 20 and 30 for a target of
    // 25.
    older = found;
    newer = wrap(found + 1);
    return true;
}

int history_find(const state_history& h, int32_t tic)
{
    for (int back = 0; back < history_length; back++) {
        int i = wrap(h.head - back);
        if (h.tic[i] == tic)
            return i;
        if (h.tic[i] < tic)
            return -1;
    }
    return -1;
}

bool history_pose(const state_history& h, bike& b, int32_t target, int version)
{
    int older, newer;
    if (!history_bracket(h, target, older, newer))
        return false;
    int32_t d = h.tic[older], e = h.tic[newer];
    const uint8_t* o = h.state[older];
    const uint8_t* n = h.state[newer];
    if (d == e || d >= target) {
        state_apply(b, o, o, o, 1, version);
        return true;
    }
    int64_t span = int64_t(e) - d; // at least 1: the ring is in tic order
    int gap = span < INT32_MAX ? int(span) : INT32_MAX;
    if (target == e) {
        state_apply(b, n, o, n, gap, version);
        return true;
    }
    // Past the newer tic f exceeds 1 and the blend extrapolates, but by at most
    // extrapolation_limit tics. With d 10, e 20 and target 100, until is 84 and f is 7.4.
    int32_t until = target < e + extrapolation_limit ? target : e + extrapolation_limit;
    double f = double(int64_t(until) - d) / double(span);
    // Version 4 records lay out the bytes from 20 on differently from what snapshot_interpolate
    // reads, so they pose with the older record as current.
    if (f == 0 || version == 4) {
        state_apply(b, o, o, n, gap, version);
        return true;
    }
    uint8_t current[snapshot_size];
    snapshot_interpolate(o, n, f, current);
    state_apply(b, current, o, n, gap, version);
    return true;
}
