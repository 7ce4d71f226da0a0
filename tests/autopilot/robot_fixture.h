// Robots on the stock practice ground, loaded as a race, in the game's tic
// order: the fixture of the robot tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "autopilot/pilots.h"
#include "bike/world.h"
#include "content/data_roots.h"
#include "race/riders.h"
#include "race/track.h"

// One robot, or as many as a fixture derived from it asks for.
struct lone_robot : ::testing::Test {
    int count = 1;
    std::unique_ptr<physics_world> w = std::make_unique<physics_world>();
    std::unique_ptr<track> t = std::make_unique<track>();
    std::unique_ptr<race_state> race = std::make_unique<race_state>();
    std::unique_ptr<pilots> p = std::make_unique<pilots>();

    void SetUp() override
    {
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", "/nonexistent", 1);
        data_roots_free();
        ASSERT_TRUE(physics_world_create(*w));
        pilots_begin_load(*p, 1, false, 0);
        static rider_plan plans[8];
        for (int k = 0; k < count; k++)
            plans[k] = pilots_plan_robot(*p, k, 2);
        track_load_request request;
        request.practice = false;
        request.skill = robot_skill::expert;
        request.world = w.get();
        request.riders = plans;
        request.rider_count = count;
        ASSERT_TRUE(track_load(*t, *race, "tracks/practice", request, p->random));
        pilots_start(*p, *t, *race, *w);
    }
    void TearDown() override
    {
        pilots_free(*p);
        race_free_bikes(*w);
        race_release_world(*w);
        track_unload(*t);
        race_free(*race);
        physics_world_destroy(*w);
        data_roots_free();
    }
    void tic()
    {
        bikes_world_contacts(*w);
        physics_world_step(*w);
        bikes_after_step(*w);
        pilots_drive(*p);
        bikes_update(*w);
        w->race_tic++;
        pilots_after_bikes(*p);
    }
};

// The heading that faces a bike along (dx, dz).
inline double heading_along(double dx, double dz) { return std::atan2(-dx, -dz); }

// Where a robot's line runs at point k: the point, the horizontal unit
// direction to point k + 1 and the heading that faces a bike along it.
struct line_way {
    line_point at = {};
    double x = 0, z = 0;
    double heading = 0;
};
// False when the line has no point after k or the two points stand together.
inline bool line_way_at(const robot_state& r, int k, line_way& out)
{
    if (k < 0 || r.line.count <= size_t(k + 1))
        return false;
    const line_point &q = r.line[size_t(k)], &next = r.line[size_t(k + 1)];
    double n = std::hypot(next.x - q.x, next.z - q.z);
    if (!(n > 0))
        return false;
    out.at = q;
    out.x = (next.x - q.x) / n;
    out.z = (next.z - q.z) / n;
    out.heading = heading_along(out.x, out.z);
    return true;
}

struct two_robots : lone_robot {
    two_robots() { count = 2; }
    // Eight seconds after the drop, the second robot placed some twenty
    // points back along its line, with the rest of the line ahead of it, and
    // the first `behind` ft behind it on the same line, both standing and
    // both riding the second's line from the same target. False when the
    // line is too short for that.
    bool line_up(double behind)
    {
        while (w->race_tic < race->drop_tic + 8 * tic_rate)
            tic();
        bike *a = world_bike(*w, 0), *b = world_bike(*w, 1);
        robot_state &ra = p->robots[0], &rb = p->robots[1];
        int at = std::max(rb.target - 20, 6);
        line_way way;
        if (!a || !b || rb.line.count <= size_t(at + 20) || !line_way_at(rb, at, way))
            return false;
        if (!bike_place(*b, way.at.x, way.at.z, way.heading) ||
            !bike_place(*a, way.at.x - behind * way.x, way.at.z - behind * way.z, way.heading))
            return false;
        ra.line.count = 0;
        for (const line_point& k : rb.line)
            if (!table_push(ra.line, k))
                return false;
        ra.target = rb.target = at + 1;
        ra.lanes_picked = rb.lanes_picked;
        ra.recovery = rb.recovery = 0;
        ra.last_advance_tic = rb.last_advance_tic = w->race_tic;
        return true;
    }
};
