#include "kstool/race_stats.h"

#include <cmath>

namespace {

constexpr double tic_seconds = 1.0 / 128;

// The squared horizontal distance from (x, z) to the segment a b, and where
// along it the nearest point lies (0 .. 1).
double segment_squared(const line_point& a, const line_point& b, double x, double z, double& u)
{
    double sx = double(b.x) - a.x, sz = double(b.z) - a.z, px = x - a.x, pz = z - a.z;
    double n = sx * sx + sz * sz;
    u = n > 0 ? std::fmin(std::fmax((px * sx + pz * sz) / n, 0), 1) : 0;
    double ex = px - u * sx, ez = pz - u * sz;
    return ex * ex + ez * ez;
}

} // namespace

bool nearest_lane(const lane_store& store, int position, double x, double z, double& distance, double& dx, double& dz)
{
    if (!lines_exist(store))
        return false;
    const lane* lanes = lines_slot(store, lines_slot_of(store, position));
    double best = -1;
    for (int i = 0; i < lanes_per_slot; i++) {
        const table<line_point>& s = lanes[i].samples;
        for (size_t k = 1; k < s.count; k++) {
            double u;
            double d2 = segment_squared(s[k - 1], s[k], x, z, u);
            if (best >= 0 && d2 >= best)
                continue;
            double sx = double(s[k].x) - s[k - 1].x, sz = double(s[k].z) - s[k - 1].z, n = std::hypot(sx, sz);
            if (n <= 0)
                continue;
            best = d2;
            dx = sx / n;
            dz = sz / n;
        }
    }
    if (best < 0)
        return false;
    distance = std::sqrt(best);
    return true;
}

void race_stats_begin(race_stats& s) { s = race_stats{}; }

void race_stats_tic(race_stats& s, const track& t, const race_state& race, const physics_world& w)
{
    if (w.race_tic < w.drop_tic)
        return;
    bool geometry = (w.race_tic - w.drop_tic) % stats_geometry_tics == 0;
    for (int slot = 0; slot < bike_slot_count; slot++) {
        const bike& b = w.bikes[slot];
        if (!b.world)
            continue;
        rider_stats& r = s.riders[slot];
        if (!r.seen) {
            r.seen = true;
            snprintf(r.number, sizeof r.number, "%s", b.number);
        }
        const rider_timing& timing = race.riders[slot];
        if (timing.finished)
            continue;
        bool crashed = bike_crashed(b);
        if (crashed && !r.was_crashed)
            r.crashes++;
        r.was_crashed = crashed;
        double v[3];
        bike_part_velocity(b, bike_part::frame, v);
        double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (!crashed && speed < stats_stuck_speed)
            r.stuck += tic_seconds;
        if (b.bike_contact_tic >= 0 && b.bike_contact_tic >= w.race_tic - 1)
            r.contact += tic_seconds;
        if (!geometry)
            continue;
        double x[3];
        bike_part_position(b, bike_part::frame, x);
        double distance, dx, dz;
        int position = line_position_at(t.timing, timing.position);
        if (!nearest_lane(t.lines, position, x[0], x[2], distance, dx, dz))
            continue;
        double span = stats_geometry_tics * tic_seconds;
        if (distance > stats_offtrack_reach)
            r.offtrack += span;
        // Moving (not a stand or a crawl) with the travel more than a right
        // angle off the lane's direction.
        double horizontal = std::hypot(v[0], v[2]);
        if (!crashed && horizontal >= stats_stuck_speed && v[0] * dx + v[2] * dz < 0)
            r.wrongway += span;
    }
}

void race_stats_print(const race_stats& s, FILE* out)
{
    for (const rider_stats& r : s.riders)
        if (r.seen)
            fprintf(out, "stats %s offtrack %.1f stuck %.1f contact %.1f wrongway %.1f crashes %d\n", r.number,
                    r.offtrack, r.stuck, r.contact, r.wrongway, r.crashes);
}
