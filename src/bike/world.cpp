#include "bike/world.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/bike_internal.h"
#include "bike/ground_effects.h"
#include "platform/alloc.h"
#include "platform/log.h"

namespace {

// The engine's memory comes from the tracking allocator like the program's
// own. It cannot handle a failed allocation, so running out is the orderly
// out-of-memory stop.
void* engine_alloc(dsizeint size) { return alloc_or_die(size ? size : 1); }

void* engine_realloc(void* block, dsizeint old_size, dsizeint new_size)
{
    void* grown = realloc_tracked(block, new_size ? new_size : 1);
    if (grown)
        return grown;
    void* moved = alloc_or_die(new_size);
    memcpy(moved, block, old_size < new_size ? old_size : new_size);
    free_tracked(block);
    return moved;
}

void engine_free(void* block, dsizeint) { free_tracked(block); }

// The engine's errors are programming errors of ours: logged, written to the
// error stream; the engine then ends the process.
void engine_error(int number, const char* format, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    log_printf("Physics error %d: %s\n", number, text);
    fprintf(stderr, "Physics error %d: %s\n", number, text);
}

void engine_message(int number, const char* format, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    log_printf("Physics message %d: %s\n", number, text);
}

int engine_users = 0;

void restart_bad_bike(bike& b)
{
    if (!b.bad_state_logged)
        log_printf("Bike %d left the finite numbers: reset where it last was\n", b.slot);
    b.bad_state_logged = true;
    // Its contact joints of this step would act on the reset bodies: they
    // are detached, which takes them out of the step.
    for (dBodyID body : b.body)
        for (int i = dBodyGetNumJoints(body) - 1; i >= 0; i--) {
            dJointID j = dBodyGetJoint(body, i);
            if (dJointGetType(j) == dJointTypeContact)
                dJointAttach(j, nullptr, nullptr);
        }
    (void)bike_place(b, b.last_finite[0], b.last_finite[1], b.last_finite[2]);
} // worlds alive: the engine starts with the first and closes with the last

} // namespace

bool physics_world_create(physics_world& w)
{
    if (engine_users++ == 0) {
        dSetAllocHandler(engine_alloc);
        dSetReallocHandler(engine_realloc);
        dSetFreeHandler(engine_free);
        dSetErrorHandler(engine_error);
        dSetDebugHandler(engine_error);
        dSetMessageHandler(engine_message);
        if (!dInitODE2(0)) {
            engine_users--;
            return false;
        }
    }
    w.world = dWorldCreate();
    w.contacts = dJointGroupCreate(0);
    dWorldSetGravity(w.world, 0, -gravity, 0);
    w.race_tic = 0;
    w.drop_tic = 0;
    return true;
}

void physics_world_destroy(physics_world& w)
{
    if (!w.world)
        return;
    for (bike& b : w.bikes)
        bike_destroy(b);
    table_free(w.statue_scratch);
    table_free(w.sphere_scratch);
    dJointGroupDestroy(w.contacts);
    dWorldDestroy(w.world);
    w.world = nullptr;
    w.contacts = nullptr;
    if (--engine_users == 0)
        dCloseODE();
}

void physics_world_step(physics_world& w)
{
    // The engine stops the program on a body that is not finite, and one bad
    // body would spread through the contacts to every bike it touches: a bike
    // whose numbers went bad starts again where it last was sound.
    for (bike& b : w.bikes)
        if (b.world && bike_simulated(b) && !bike_state_finite(b))
            restart_bad_bike(b);
    dWorldStep(w.world, tic_length);
    dJointGroupEmpty(w.contacts);
}

bike* world_bike(physics_world& w, int slot)
{
    if (slot < 0 || slot >= bike_slot_count || !w.bikes[slot].world)
        return nullptr;
    return &w.bikes[slot];
}

void bikes_world_contacts(physics_world& w)
{
    for (bike& b : w.bikes) {
        if (!b.world)
            continue;
        if (bike_simulated(b)) {
            if (w.ground)
                (void)bike_ground_contacts_run(b, false);
            (void)bike_statue_contacts(b);
        } else {
            // A posed bike's wheel records come from the ground queries; its
            // statues matter only to knock the starting gate.
            bike_wheel_query(b);
            if (w.race_tic <= w.drop_tic + 10 * tic_rate)
                (void)bike_statue_contacts(b);
        }
    }
    bike_pairs_collide(w);
}

void bikes_after_step(physics_world& w)
{
    for (bike& b : w.bikes) {
        if (!b.world || !bike_simulated(b))
            continue;
        if (!bike_state_finite(b)) {
            restart_bad_bike(b);
            continue;
        }
        dBodyID frame = part_body(b, bike_part::frame);
        vec3 at = body_position(frame), forward = -body_axis(frame, 2);
        b.last_finite[0] = at.x;
        b.last_finite[1] = at.z;
        b.last_finite[2] = std::atan2(-forward.x, -forward.z);
    }
}

void bikes_tic(physics_world& w)
{
    bikes_world_contacts(w);
    bikes_ground_effects(w);
    physics_world_step(w);
    bikes_after_step(w);
    bikes_update(w);
    bikes_roost_fly(w);
    w.race_tic++;
}
