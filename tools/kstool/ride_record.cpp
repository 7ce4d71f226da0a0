/*
 * Records a ride as a demo. ride_record_begin gathers each bike present in the world with its
 * slot's texts, allocates a history set and starts the recorder. After that, ride_record_tic
 * writes the states each tic, and ride_record_erosion routes erosion messages into the demo,
 * stamped with the world's race tic. ride_record_end writes the last states and frees the history.
 * A non-null history marks a recording in progress, so tic and end do nothing after a failed
 * begin.
 */
#include "kstool/ride_record.h"

#include "bike/world.h"
#include "platform/alloc.h"

bool ride_record_begin(ride_recording& r, const char* file, const track& t, const race_state& race,
                       physics_world& w, const demo_rider* texts)
{
    // Static, so the arrays outlive this call. They are filled by recording position, not by slot:
    // with only slots 0 and 3 occupied, entries 0 and 1 are used.
    static int slots[bike_slot_count];
    static bool packed[bike_slot_count];
    static demo_rider riders[bike_slot_count];
    int count = 0;
    for (int slot = 0; slot < bike_slot_count; slot++)
        if (const bike* b = world_bike(w, slot)) {
            slots[count] = slot;
            packed[count] = true;
            riders[count] = texts[slot];
            riders[count].bike = b->m->name;
            riders[count].number = b->number;
            count++;
        }
    // With no bikes, the call returns false before anything is allocated.
    if (count == 0)
        return false;
    r.history = static_cast<history_set*>(alloc_or_die(sizeof(history_set)));
    history_clear_all(*r.history);
    demo_recording what;
    what.file = file;
    what.track = t.folder;
    what.time_limit = race.race_duration;
    what.laps = race.extra_laps;
    what.drop_tic = race.drop_tic;
    what.riders = count;
    what.slot = slots;
    what.packed = packed;
    what.texts = riders;
    r.world = &w;
    if (demo_begin_recording(r.recorder, what))
        return true;
    // The history is released and nulled so that later tic and end calls skip.
    free_tracked(r.history);
    r.history = nullptr;
    return false;
}

namespace {

void record_message(void* user, const uint8_t* data, size_t length)
{
    ride_recording& r = *static_cast<ride_recording*>(user);
    // Messages are written only while the recorder's output is open.
    if (r.recorder.out)
        (void)demo_record_erosion(r.recorder, data, length, r.world->race_tic);
}

} // namespace

void ride_record_erosion(ride_recording& r, erosion& e)
{
    // Nothing is recorded or hooked unless a recording is open and the setting is positive.
    if (!r.recorder.out || e.setting <= 0)
        return;
    (void)demo_record_erode(r.recorder, e.setting, r.world->race_tic);
    // From here on, erosion passes its messages to record_message with r as user, so r must stay
    // alive while e can call it.
    e.received = record_message;
    e.user = &r;
}

void ride_record_tic(ride_recording& r, physics_world& w)
{
    if (r.history)
        demo_record_states(r.recorder, *r.history, w, w.race_tic, false);
}

void ride_record_end(ride_recording& r, physics_world& w, const race_state& race)
{
    // Only a recording that began successfully is ended.
    if (!r.history)
        return;
    demo_end_recording(r.recorder, *r.history, w, w.race_tic, race.drop_tic);
    free_tracked(r.history);
    r.history = nullptr;
}
