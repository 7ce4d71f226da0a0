#include "stock/stock_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/content_file.h"

namespace {

constexpr double g_ft = 32;
constexpr double ride_height = 1.75;      // ft of the frame body above the ground at speed
constexpr double tic = 1.0 / 128;
constexpr double sample_every = lane_tics_per_sample * tic;
constexpr double join_before_gate = 10;   // ft before the first gate where the start lanes meet their family
constexpr double start_straight = 30;     // ft the start lanes run straight from the gate
constexpr double start_blend = 90;        // ft over which a start lane on the track eases onto its family
constexpr double past_gate = 60;          // ft a start lane runs on past the first gate
constexpr int curvature_reach = 6;        // points (3 ft) each side for a lane's curvature
constexpr int start_lanes = 12;           // lanes from the start positions, spread across them
constexpr double least_speed = 0.5;       // ft/s used for time where a lane stands still
constexpr double rough_landing = 20;      // ft after whoops or rollers before the tyres bite again

// How a skill rides: shares of the grip used in corners, the acceleration
// and braking (in g), the highest speed, the share of a rough section's
// speed, and the seconds before a lip that the take-off speed is held (a
// novice settles early, an expert brakes late, nearly onto the ramp).
struct skill_profile {
    double corner_grip, accelerate, brake, top_speed, rough_share, approach_seconds;
};
constexpr skill_profile profiles[] = {
    {0.52, 0.36, 0.65, 66, 0.75, 3.5}, // novice
    {0.63, 0.48, 0.82, 84, 0.85, 2},   // amateur
    {0.75, 0.60, 1.00, 110, 1.0, 1},   // expert
};
static_assert(std::size(profiles) == size_t(robot_skill::count));

struct lane_point {
    double x, z, y;      // y: the frame's height
    double d;            // ft along the lane
    double curvature;    // 1/ft, positive turning left
    double limit;        // the highest speed here
    double speed;        // of the profile
    bool air;            // in flight after a lip
    bool rough;          // over whoops or rollers, or landing after them: no braking here
    double air_speed;    // |v| in flight (stored negative)
    double time;         // s from the lane's start
};

double height_at(const course& c, double x, double z)
{
    double fx = x / c.spacing, fz = z / c.spacing;
    int col = int(std::floor(fx)), row = int(std::floor(fz));
    col = std::clamp(col, 0, c.side - 2);
    row = std::clamp(row, 0, c.side - 2);
    double u = std::clamp(fx - col, 0.0, 1.0), v = std::clamp(fz - row, 0.0, 1.0);
    auto at = [&c](int cl, int rw) { return double(c.heights[size_t(rw) * size_t(c.side) + size_t(cl)]); };
    return at(col, row) * (1 - u) * (1 - v) + at(col + 1, row) * u * (1 - v) + at(col, row + 1) * (1 - u) * v +
           at(col + 1, row + 1) * u * v;
}

// The lane of a family along the whole loop: the centre line moved sideways.
std::vector<lane_point> family_loop(const course& c, double offset)
{
    std::vector<lane_point> out;
    for (const path_sample& p : c.path) {
        lane_point q = {};
        q.x = p.x - p.tz * offset;
        q.z = p.z + p.tx * offset;
        out.push_back(q);
    }
    return out;
}

// Distances and curvature of a polyline (closed: it wraps).
void shape(std::vector<lane_point>& l, bool closed)
{
    size_t n = l.size();
    double d = 0;
    for (size_t i = 0; i < n; i++) {
        if (i > 0)
            d += std::hypot(l[i].x - l[i - 1].x, l[i].z - l[i - 1].z);
        l[i].d = d;
    }
    for (size_t i = 0; i < n; i++) {
        long a = long(i) - curvature_reach, b = long(i) + curvature_reach;
        if (closed) {
            a = (a + long(n)) % long(n);
            b = b % long(n);
        } else {
            a = std::max(a, 0L);
            b = std::min(b, long(n) - 1);
        }
        const lane_point &p = l[size_t(a)], &q = l[i], &r = l[size_t(b)];
        double ax = q.x - p.x, az = q.z - p.z, bx = r.x - q.x, bz = r.z - q.z;
        double la = std::hypot(ax, az), lb = std::hypot(bx, bz), lc = std::hypot(r.x - p.x, r.z - p.z);
        double cross = ax * bz - az * bx; // > 0: turning right (x right, z towards the rider)
        l[i].curvature = la > 0 && lb > 0 && lc > 0 ? -2 * cross / (la * lb * lc) : 0;
    }
}

// Speed limits from the corners, the rough and the jumps; the flights.
void limits(const course& c, std::vector<lane_point>& l, const std::vector<double>& centre_s, const skill_profile& k)
{
    size_t n = l.size();
    for (size_t i = 0; i < n; i++) {
        l[i].y = height_at(c, l[i].x, l[i].z) + ride_height;
        double kappa = std::fabs(l[i].curvature);
        double corner = kappa > 1e-6 ? std::sqrt(k.corner_grip * c.grip * g_ft / kappa) : k.top_speed;
        l[i].limit = std::min(corner, k.top_speed);
        l[i].air = false;
        l[i].rough = false;
        for (const auto& r : c.rough) {
            if (centre_s[i] >= r[0] && centre_s[i] <= r[1])
                l[i].limit = std::min(l[i].limit, r[2] * k.rough_share);
            // A bike skims the crests and leaves the last one in the air:
            // the brakes do little until it has landed.
            if (centre_s[i] >= r[0] && centre_s[i] <= r[1] + rough_landing)
                l[i].rough = true;
        }
    }
    for (const course_jump& j : c.jumps) {
        size_t lip = n;
        for (size_t i = 0; i < n && lip == n; i++)
            if (centre_s[i] >= j.s && (i == 0 || centre_s[i - 1] < j.s))
                lip = i;
        if (lip == n)
            continue;
        // A rider holds the take-off speed for the last moments before the
        // lip (robots keep their speed there rather than brake on the ramp).
        for (size_t i = lip + 1; i-- > 0;) {
            if (l[lip].d - l[i].d > j.speed * k.approach_seconds)
                break;
            l[i].limit = std::min(l[i].limit, j.speed);
        }
        double horizontal = j.speed / std::sqrt(1 + j.slope * j.slope);
        double rise = j.speed * j.slope / std::sqrt(1 + j.slope * j.slope);
        double lip_y = l[lip].y - ride_height;
        for (size_t i = lip + 1; i < n; i++) {
            double x = l[i].d - l[lip].d;
            double t = x / horizontal;
            double flight = lip_y + rise * t - 16 * t * t;
            if (flight <= height_at(c, l[i].x, l[i].z))
                break;
            l[i].air = true;
            l[i].y = flight + ride_height;
            double vy = rise - g_ft * t;
            l[i].air_speed = std::sqrt(horizontal * horizontal + vy * vy);
            l[i].limit = horizontal;
        }
    }
}

// The speed profile: limited everywhere, gathered at `accelerate` g, shed at
// `brake` g; the flights keep their speed. Closed lanes run round several
// times so that the lap's end meets its start.
void profile(std::vector<lane_point>& l, const skill_profile& k, bool closed, double start_speed, double end_speed)
{
    size_t n = l.size();
    for (lane_point& p : l)
        p.speed = p.limit;
    if (!closed) {
        l[0].speed = std::min(l[0].speed, start_speed);
        l[n - 1].speed = std::min(l[n - 1].speed, end_speed);
    }
    auto step = [&l](size_t a, size_t b) {
        double d = std::fabs(l[b].d - l[a].d);
        return d > 0 ? d : 0.5;
    };
    int rounds = closed ? 3 : 1;
    for (int round = 0; round < rounds; round++) {
        for (size_t m = 1; m <= n; m++) {
            if (!closed && m == n)
                break;
            size_t a = m - 1, b = m % n;
            if (l[b].air && l[a].air) {
                l[b].speed = std::min(l[b].speed, l[a].speed);
                continue;
            }
            double reach = std::sqrt(l[a].speed * l[a].speed + 2 * k.accelerate * g_ft * step(a, b));
            l[b].speed = std::min(l[b].speed, reach);
        }
        for (size_t m = n; m >= 1; m--) {
            if (!closed && m == n)
                continue;
            size_t a = m - 1, b = m % n;
            if (l[b].air)
                continue;
            if (l[a].rough) {
                // Whatever the corner after the rough asks for is shed before it.
                l[a].speed = std::min(l[a].speed, l[b].speed);
                continue;
            }
            double reach = std::sqrt(l[b].speed * l[b].speed + 2 * k.brake * g_ft * step(a, b));
            l[a].speed = std::min(l[a].speed, reach);
        }
    }
    double t = 0;
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            double v = (l[i].speed + l[i - 1].speed) / 2;
            t += step(i - 1, i) / std::max(v, least_speed);
        }
        l[i].time = t;
    }
}

// Where a lane is at time t (s from its start; a closed lane wraps).
line_point sample_at(const std::vector<lane_point>& l, double t, double lap)
{
    if (lap > 0)
        t = std::fmod(t, lap);
    size_t hi = size_t(std::lower_bound(l.begin(), l.end(), t, [](const lane_point& p, double v) {
                           return p.time < v;
                       }) -
                       l.begin());
    if (hi == 0)
        hi = 1;
    if (hi >= l.size())
        hi = l.size() - 1;
    const lane_point &a = l[hi - 1], &b = l[hi];
    double span = b.time - a.time, u = span > 0 ? std::clamp((t - a.time) / span, 0.0, 1.0) : 0;
    double speed = a.speed + u * (b.speed - a.speed);
    bool air = a.air && b.air;
    double air_speed = a.air_speed + u * (b.air_speed - a.air_speed);
    double kappa = a.curvature + u * (b.curvature - a.curvature);
    line_point p;
    p.x = float(a.x + u * (b.x - a.x));
    p.y = float(a.y + u * (b.y - a.y));
    p.z = float(a.z + u * (b.z - a.z));
    p.speed = float(air ? -air_speed : speed);
    p.lean = air ? 0.0f : float(std::atan(speed * speed * kappa / g_ft));
    return p;
}

bool in_gate(const course_gate& g, double x, double z)
{
    double dx = x - g.x, dz = z - g.z;
    return dx * dx + dz * dz <= g.radius * g.radius && dx * g.dx + dz * g.dz >= 0;
}

// The time a lane passes a gate, searching from `from`; -1 when it does not.
double crossing(const std::vector<lane_point>& l, const course_gate& g, double from, double lap)
{
    double offset = 0;
    for (int pass = 0; pass < (lap > 0 ? 2 : 1); pass++, offset += lap)
        for (const lane_point& p : l) {
            double t = p.time + offset;
            if (t >= from && in_gate(g, p.x, p.z))
                return t;
        }
    return -1;
}

// The samples of a lane between two times (after `from`, up to `to`).
std::vector<line_point> samples_between(const std::vector<lane_point>& l, double from, double to, double lap)
{
    std::vector<line_point> out;
    for (double t = std::floor(from / sample_every + 1) * sample_every; t <= to; t += sample_every)
        out.push_back(sample_at(l, t, lap));
    return out;
}

int32_t tics_of(double seconds) { return int32_t(std::lround(seconds * 128)); }

bool add_lane(lane_store& s, int slot, const std::vector<line_point>& samples, double time_a, double time_b)
{
    if (samples.size() < 3)
        return false;
    lane* lanes = lines_slot(s, slot);
    for (int i = 0; i < lanes_per_slot; i++)
        if (lanes[i].samples.count == 0) {
            if (!lane_record(s, lanes[i], samples.data(), samples.size()))
                return false;
            lanes[i].best_a = tics_of(time_a);
            lanes[i].best_b = tics_of(time_b);
            return true;
        }
    return false;
}

// The centre line's s at each point of a loop lane (they share the centre's samples).
std::vector<double> centre_s_of(const course& c)
{
    std::vector<double> s;
    for (const path_sample& p : c.path)
        s.push_back(p.s);
    return s;
}

size_t nearest_sample(const course& c, double x, double z)
{
    size_t best = 0;
    double least = 1e300;
    for (size_t i = 0; i < c.path.size(); i++) {
        double d = std::hypot(c.path[i].x - x, c.path[i].z - z);
        if (d < least) {
            least = d;
            best = i;
        }
    }
    return best;
}

// A start lane on a start line across the track: from the start position
// straight along the track, then easing sideways onto the family's offset
// as the track narrows, and on along it past the first gate.
std::vector<lane_point> start_lane_on_loop(const course& c, double offset, double x0, double z0,
                                           std::vector<double>& centre_s)
{
    size_t at = nearest_sample(c, x0, z0);
    const path_sample& p0 = c.path[at];
    double from = (x0 - p0.x) * -p0.tz + (z0 - p0.z) * p0.tx; // the rider's right is (-tz, tx)
    size_t gate = nearest_sample(c, c.gates[0].x, c.gates[0].z);
    double to_gate = c.path[gate].s - p0.s;
    if (to_gate < 0)
        to_gate += c.length;
    double blend = std::clamp(to_gate - join_before_gate - start_straight, 1.0, start_blend);
    std::vector<lane_point> out;
    centre_s.clear();
    for (size_t k = 0; k < c.path.size(); k++) {
        const path_sample& p = c.path[(at + k) % c.path.size()];
        double along = p.s - p0.s;
        if (along < 0)
            along += c.length;
        if (along > to_gate + past_gate)
            break;
        double t = std::clamp((along - start_straight) / blend, 0.0, 1.0);
        double o = from + (offset - from) * t * t * (3 - 2 * t);
        lane_point q = {};
        q.x = p.x - p.tz * o;
        q.z = p.z + p.tx * o;
        out.push_back(q);
        centre_s.push_back(p.s);
    }
    return out;
}

// A start lane off the track's loop (a start area beside it): from the
// start position along its heading, curving onto the family's lane before
// the first gate, then along it.
std::vector<lane_point> start_lane_off_loop(const course& c, const std::vector<lane_point>& family, double x0,
                                            double z0, std::vector<double>& centre_s)
{
    size_t gate = nearest_sample(c, c.gates[0].x, c.gates[0].z);
    double gate_s = c.path[gate].s, join_s = gate_s - join_before_gate;
    if (join_s < 0)
        join_s += c.length;
    size_t join = 0;
    for (size_t i = 0; i < c.path.size(); i++)
        if (c.path[i].s <= join_s)
            join = i;
    double hx = c.start_heading[0], hz = c.start_heading[1];
    const lane_point& j = family[join];
    const path_sample& pj = c.path[join];
    std::vector<lane_point> out;
    std::vector<double> s_out;
    // Straight out of the gate, so that the line ahead of a robot waiting
    // there lies straight ahead; then curving onto the family's lane.
    for (double d = 0; d < start_straight; d += 0.5) {
        lane_point q = {};
        q.x = x0 + hx * d;
        q.z = z0 + hz * d;
        out.push_back(q);
        s_out.push_back(-1);
    }
    x0 += hx * start_straight;
    z0 += hz * start_straight;
    double chord = std::hypot(j.x - x0, j.z - z0);
    int steps = std::max(2, int(chord / 0.5));
    for (int k = 0; k < steps; k++) {
        double u = double(k) / steps, u2 = u * u, u3 = u2 * u;
        double h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
        lane_point q = {};
        q.x = h00 * x0 + h10 * chord * hx + h01 * j.x + h11 * chord * pj.tx;
        q.z = h00 * z0 + h10 * chord * hz + h01 * j.z + h11 * chord * pj.tz;
        out.push_back(q);
        s_out.push_back(-1); // no jump lies on the way to the first gate
    }
    // On along the family until well past the first gate.
    for (size_t k = 0; k < c.path.size() / 4; k++) {
        size_t i = (join + k) % c.path.size();
        out.push_back(family[i]);
        s_out.push_back(c.path[i].s);
    }
    centre_s = s_out;
    return out;
}

} // namespace

bool stock_write_lines(const course& c, robot_skill skill, const char* path)
{
    const skill_profile& k = profiles[int(skill)];
    int gates = int(c.gates.size());
    if (gates < 3 || c.path.size() < 16)
        return false;
    timing_gates t;
    for (int i = 0; i < gates; i++) {
        bool ok = table_push(t.first_lap, i) && table_push(t.normal_lap, i);
        if (!ok) {
            timing_gates_free(t);
            return false;
        }
    }
    lane_store s;
    bool ok = lines_create(s, t);
    timing_gates_free(t);
    std::vector<double> centre_s = centre_s_of(c);
    for (size_t f = 0; ok && f < c.offsets.size(); f++) {
        std::vector<lane_point> loop = family_loop(c, c.offsets[f]);
        shape(loop, true);
        limits(c, loop, centre_s, k);
        profile(loop, k, true, 0, 0);
        double lap = loop.back().time + (loop.back().d > 0 ? 0.5 / std::max(loop.back().speed, least_speed) : 0);
        // The lap's crossings, gate after gate, from the first gate's.
        std::vector<double> cross(size_t(gates) + 1, -1.0);
        cross[0] = crossing(loop, c.gates[0], 0, lap);
        for (int g = 1; g <= gates && cross[size_t(g - 1)] >= 0; g++)
            cross[size_t(g)] = crossing(loop, c.gates[size_t(g % gates)], cross[size_t(g - 1)] + tic, lap);
        ok = ok && cross[size_t(gates)] >= 0;
        if (!ok)
            break;
        for (int g = 1; g <= gates; g++) {
            // Section g: from gate g - 1 to gate g; the last one runs from
            // the finish into the next lap's first gate. Time b runs on
            // through the section after it.
            double from = cross[size_t(g - 1)], to = cross[size_t(g)];
            double after = g < gates ? cross[size_t(g + 1)] : cross[1] + lap;
            std::vector<line_point> samples = samples_between(loop, from, to, lap);
            double time_a = to - from, time_b = after - from;
            if (g < gates)
                ok = ok && add_lane(s, g, samples, time_a, time_b) && add_lane(s, gates + g, samples, time_a, time_b);
            else
                ok = ok && add_lane(s, gates, samples, time_a, time_b);
        }
        // The start lanes into this family: from every few start positions,
        // those on its side of the start.
        size_t spots = c.starts[0].size();
        size_t every = std::max<size_t>(1, spots / start_lanes);
        for (size_t i = 0; ok && i < spots; i += every) {
            double share = spots > 1 ? double(i) / double(spots - 1) : 0.5;
            // Which family a start position feeds: the left ones the left lane.
            size_t family = std::min(c.offsets.size() - 1, size_t(share * double(c.offsets.size())));
            if (family != f)
                continue;
            std::vector<double> start_s;
            std::vector<lane_point> lane =
                c.start_on_loop ? start_lane_on_loop(c, c.offsets[f], c.starts[0][i], c.starts[1][i], start_s)
                                : start_lane_off_loop(c, family_loop(c, c.offsets[f]), c.starts[0][i], c.starts[1][i],
                                                      start_s);
            shape(lane, false);
            limits(c, lane, start_s, k);
            // It ends where the family's lane is, at its speed there.
            size_t end_on_loop = (size_t(std::find(centre_s.begin(), centre_s.end(), start_s.back()) -
                                         centre_s.begin())) % loop.size();
            profile(lane, k, false, 0, loop[end_on_loop].speed);
            double to = crossing(lane, c.gates[0], 0, 0);
            ok = to >= 0;
            std::vector<line_point> samples = samples_between(lane, -sample_every, to, 0);
            ok = ok && add_lane(s, 0, samples, to, to + (cross[1] - cross[0]));
        }
    }
    content_file* out = ok ? content_open(path, "wb") : nullptr;
    ok = out && lines_write(s, out);
    if (out)
        content_close(out);
    lines_free(s);
    return ok;
}

double stock_course_lap(const course& c, robot_skill skill)
{
    std::vector<double> centre_s = centre_s_of(c);
    std::vector<lane_point> loop = family_loop(c, c.offsets[c.offsets.size() / 2]);
    shape(loop, true);
    limits(c, loop, centre_s, profiles[int(skill)]);
    profile(loop, profiles[int(skill)], true, 0, 0);
    return loop.back().time;
}
