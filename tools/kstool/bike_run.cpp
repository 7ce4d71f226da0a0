/*
 * Opens and closes the physics world and bike that drop and ride work with, sends game messages to
 * standard error under the command's name, parses numbers, and reads heading and pitch from the
 * frame's z axis. Every open shares one static world. bike_run_open closes on its own failure, and
 * bike_run_close resets the run.
 */
#include "kstool/bike_run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/shape.h"
#include "platform/messages.h"

namespace {

// Set by bike_run_show_messages; until then messages carry an empty command name.
const kstool_command* showing = nullptr;

void show_on_stderr(const char* text)
{
    kstool_progress_end();
    size_t n = strlen(text);
    // A message's final newline is dropped, so each message prints on one line.
    fprintf(stderr, "kstool %s: %.*s\n", showing ? showing->name : "", int(n > 0 && text[n - 1] == '\n' ? n - 1 : n),
            text);
}

} // namespace

void bike_run_show_messages(const kstool_command& c)
{
    showing = &c;
    messages().listener = show_on_stderr;
}

bool bike_run_open_world(bike_run& r, const kstool_command& c)
{
    static physics_world world; // large, and one per process
    if (!physics_world_create(world)) {
        kstool_fail(c, "can't start the physics engine");
        return false;
    }
    r.world = &world;
    return true;
}

bool bike_run_open(bike_run& r, const kstool_command& c, const terrain& ground, const char* model)
{
    if (!bike_run_open_world(r, c))
        return false;
    r.world->ground = &ground;
    r.b = bike_find_and_create(*r.world, model, 0, "1");
    if (!r.b) {
        bike_run_close(r);
        kstool_fail(c, "can't create the bike");
        return false;
    }
    return true;
}

void bike_run_close(bike_run& r)
{
    if (r.world)
        physics_world_destroy(*r.world);
    shape_cache_free();
    // Emptying r means a second close destroys nothing. The shape cache, however, is freed on
    // every call.
    r = bike_run{};
}

bool kstool_number(const char* text, double& out)
{
    char* end;
    out = strtod(text, &end);
    // The whole text must be a finite number: "12abc", "" and "inf" all fail.
    return end != text && !*end && std::isfinite(out);
}

double bike_run_heading(const bike& b)
{
    double z[3];
    bike_part_axis(b, bike_part::frame, 2, z);
    // atan2 of the axis's x and z components: an axis along +x gives π/2.
    return std::atan2(z[0], z[2]);
}

double bike_run_pitch(const bike& b)
{
    double z[3];
    bike_part_axis(b, bike_part::frame, 2, z);
    // A y component pushed past ±1 by rounding becomes a pitch of ∓π/2 instead of NaN from asin.
    return std::asin(z[1] < -1 ? 1 : z[1] > 1 ? -1 : -z[1]);
}
