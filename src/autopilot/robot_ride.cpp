// Riding the line: the speed the line's samples give, the lean that puts the
// bike on the circle towards a point ahead on the line (held within what the
// ground grips), room kept to the rider ahead. Robots ride with the arcade
// rider aid, which leans the bike to where the steer points: the lean wanted
// is the steer. (Without the aid the bikes of this simulation roll too slowly
// for the line's tight aim and kick nose down off every jump.) When the robot
// stops getting anywhere it rides slowly back to its line, is walked there,
// or starts again. Two bikes locked together (touching, neither getting
// anywhere) part: they pass through each other for a while, the one behind
// waits and the other rides round it. A finished robot pulls off the line.
#include <algorithm>
#include <cmath>

#include "autopilot/autopilot_internal.h"
#include "autopilot/robot_drive.h"
#include "bike/ground_contact.h"
#include "bike/rider.h"

namespace {

constexpr int32_t stuck_tics = 3 * 128;          // no target advance for 3 s: recover
constexpr int32_t walk_tics = 7 * 128;           // ... for 7 s: walk the bike
constexpr int32_t restart_tics = 20 * 128;       // ... for 20 s: start again from the nearest point ahead
constexpr double upright_radius = 1e6;           // ft: the turn of a bike that does not lean
constexpr double least_speed = 1e-3;             // ft/s: slower counts as standing
constexpr int takeoff_search = 20;               // points ahead searched for a take-off
constexpr int cone_points = 7;
constexpr double aim_per_speed = 0.03;           // line points the aim lies further ahead per ft/s
constexpr double over_correction = 1;            // how far the aim is pushed past the present turning circle
constexpr double sharp_turn = pi / 6;            // an aim further off the travel than this is a sharp turn
constexpr double sharp_turn_crawl = 8;           // ft/s a sharp turn may always be ridden at
constexpr double arcade_full_lean = pi / 4;      // the lean a full steer asks of the arcade aid
constexpr int32_t lean_limit_hold = 16;          // tics (1/8 s) the throttle stays smoothed after a lean cut
constexpr double walk_strength = 2000;           // lbf of the walk
constexpr double walk_pace = 6;                  // ft/s
constexpr double walk_blocked_speed = 1.5;       // ft/s: a walked bike slower than this is held up
constexpr int32_t walk_side_tics = 4 * 128;      // it is led along what holds it up, 4 s each way
constexpr int32_t stood_tics = 2 * 128;          // a recovering bike standing still this long is walked
constexpr double walk_lift = 16;                 // lbf per slug holding the walked bike up
constexpr double walk_blocked_lift = 28;         // ... and when it is held up
constexpr float throttle_step = 1.0f / 32;       // the smoothed throttle's change a tic
constexpr double follow_room = 6;                // ft kept to the rider ahead when crawling
constexpr double follow_headway = 0.25;          // ... and s of travel more
constexpr double follow_gain = 1;                // ft/s less per ft of room missing
constexpr double follow_most_drop = 8;           // ft/s under the other's speed at most
constexpr double alongside = 5;                  // ft: a bike less far ahead than this is beside
constexpr double alongside_share = 0.5;          // of the crawl's speed a rider beside another drops to
constexpr double queue_crawl = 10;               // ft/s: below this a queue keeps the speed of its head
constexpr double held_up_margin = 1;             // ft/s the rider ahead takes off the speed target
constexpr double queue_moving = 3;               // ft/s: a queue slower than this stands
constexpr int ramp_face_points = 3;              // line points before a take-off where a ramp's face is
constexpr double ramp_face_pitch = 0.25;         // the sine of the nose-up pitch of a bike on the face
constexpr double ramp_crawl = 12;                // ft/s a bike on the face keeps at least
constexpr int32_t queue_patience_tics = 12 * 128; // the longest wait in a standing queue
constexpr double slow_steer_most = 0.5;          // steer of a crawling bike: a quarter radian of fork
constexpr double pace_corner_speed = 30;         // ft/s: a faster robot's pace shows above this
constexpr double lock_speed = 5;                 // ft/s: slower while touching another bike may be a lock-up
constexpr int32_t lock_tics = 192;               // 1.5 s of it is one
constexpr int32_t lock_grace = 32;               // tics without touching that end it
constexpr int32_t yield_tics = 256;              // the one behind waits 2 s with the brakes on
constexpr int32_t pass_tics = 384;               // the other rides round for 3 s
constexpr int32_t round_tics = 192;              // a fallen or standing bike ahead is ridden round for 1.5 s
constexpr double pass_offset = 5;                // ft beside the line while riding round
constexpr double pass_speed = 20;                // ft/s at most while riding round
constexpr double pull_off = 14;                  // ft right of the line a finished robot rides
constexpr double pull_off_speed = 15;            // ft/s it slows to

// Walks the bike by `part` at a walking pace along the ground's share of
// `towards`, held up while it goes.
void walk(bike& b, bike_part part, v3 towards, double lift)
{
    towards.y = 0;
    double n = length(towards);
    double pace[3] = {0, 0, 0};
    if (n > 0) {
        pace[0] = towards.x / n * walk_pace;
        pace[2] = towards.z / n * walk_pace;
    }
    bike_velocity_damper(b, part, pace, walk_strength);
    dBodyAddForce(b.body[int(bike_part::frame)], 0, lift * b.total_mass, 0);
}

struct travel_frame {
    v3 x;    // the bike's frame position
    v3 back; // against the travel
    v3 side; // the rider's right
    double lateral(v3 p) const { return dot(p - x, side); }
    double longitudinal(v3 p) const { return dot(p - x, back); }
};

travel_frame travel_of(const bike& b)
{
    travel_frame t;
    t.x = part_at(b, bike_part::frame);
    v3 v = part_velocity_of(b, bike_part::frame);
    double s = length(v);
    if (s < least_speed) {
        t.back = {0, 0, 1};
        t.side = {1, 0, 0};
        return t;
    }
    v3 f = v * (1 / s);
    t.back = f * -1;
    t.side = {-f.z, 0, f.x};
    return t;
}

// A point of the line at a fractional progress.
v3 line_point_at(const robot_state& r, double progress)
{
    long k = long(std::floor(progress));
    double f = progress - double(k);
    v3 a = point_of(line_at(r, k)), b = point_of(line_at(r, k + 1));
    return a + (b - a) * f;
}

// The grip factor: the tyres' load against the bike's weight, at least 1.
double grip_factor(const bike& b)
{
    double load = 0;
    for (const wheel_contact& c : b.wheels)
        if (c.depth > 0)
            load += c.feedback.f1[1];
    return std::fmax(load / (gravity_ft * b.total_mass) - 1, 1);
}

// A bike's footprint: the rectangle it will cover, 2 ft to each side, from
// 4 ft behind to its speed + 4 ft ahead, along its travel.
struct footprint {
    double cx, cz;   // centre
    double fx, fz;   // unit forward
    double half_length, half_width;
};

footprint footprint_of(const bike& b)
{
    travel_frame t = travel_of(b);
    double s = bike_speed(b);
    double front = s + 4, rear = 4;
    footprint f;
    f.fx = -t.back.x;
    f.fz = -t.back.z;
    double n = std::hypot(f.fx, f.fz);
    if (n < least_speed) {
        f.fx = 0;
        f.fz = -1;
    } else {
        f.fx /= n;
        f.fz /= n;
    }
    f.half_length = (front + rear) / 2;
    f.half_width = 2;
    double mid = (front - rear) / 2;
    f.cx = t.x.x + f.fx * mid;
    f.cz = t.x.z + f.fz * mid;
    return f;
}

// Two rectangles overlap unless one of their four side directions separates them.
bool footprints_overlap(const footprint& a, const footprint& b)
{
    double dx = b.cx - a.cx, dz = b.cz - a.cz;
    const double axes[4][2] = {{a.fx, a.fz}, {-a.fz, a.fx}, {b.fx, b.fz}, {-b.fz, b.fx}};
    for (const auto& axis : axes) {
        auto reach = [&axis](const footprint& f) {
            return f.half_length * std::fabs(f.fx * axis[0] + f.fz * axis[1]) +
                   f.half_width * std::fabs(-f.fz * axis[0] + f.fx * axis[1]);
        };
        if (std::fabs(dx * axis[0] + dz * axis[1]) > reach(a) + reach(b))
            return false;
    }
    return true;
}

// Keeping room to the rider ahead: the target speed d may come down towards
// the other's speed along this bike's path, which is returned (-1 when
// nobody is ahead). `queued` tells whether the rider ahead is a robot riding
// its line, held up itself or slowing for what lies ahead, not one that is
// down, backing off or finding its line again.
double follow(const pilots& p, const bike& b, robot_state& r, const travel_frame& t, double s, double m, double& d,
              bool& queued)
{
    queued = false;
    physics_world& w = *b.world;
    footprint mine = footprint_of(b);
    const bike* ahead = nullptr;
    double nearest = 0;
    bool passing = w.race_tic < r.pass_until;
    for (const bike& o : w.bikes) {
        if (!o.world || &o == &b || (passing && o.slot == r.pass_slot))
            continue;
        v3 xo = part_at(o, bike_part::frame);
        double dx = xo.x - t.x.x, dz = xo.z - t.x.z;
        double reach = mine.half_length + (bike_speed(o) + 8) / 2 + 4;
        if (dx * dx + dz * dz > reach * reach)
            continue;
        footprint theirs = footprint_of(o);
        if (!footprints_overlap(mine, theirs))
            continue;
        travel_frame to = travel_of(o);
        // Ahead: further along my travel than I am along theirs.
        if (dot(xo - t.x, t.back * -1) <= dot(t.x - xo, to.back * -1))
            continue;
        double h = std::hypot(dx, dz);
        if (!ahead || h < nearest) {
            ahead = &o;
            nearest = h;
        }
    }
    if (!ahead)
        return -1;
    v3 xo = part_at(*ahead, bike_part::frame), vo = part_velocity_of(*ahead, bike_part::frame);
    // A fallen bike, or a robot standing while it backs off or finds its
    // line again, is no rider to queue behind: it is ridden round, on the
    // side away from it.
    const robot_state* other = pilots_robot(p, ahead->slot);
    bool standing = bike_speed(*ahead) < queue_moving;
    bool down = bike_crashed(*ahead) ||
                (other && (w.race_tic < other->yield_until || other->recovery > 0) && standing);
    queued = other && !bike_crashed(*ahead) && w.race_tic >= other->yield_until && other->recovery == 0 &&
             !p.race->riders[ahead->slot].finished;
    if (down && !passing && !p.race->riders[b.slot].finished) {
        r.pass_slot = ahead->slot;
        r.pass_until = w.race_tic + round_tics;
        r.pass_side = float(dot(xo - t.x, t.side) >= 0 ? -pass_offset : pass_offset);
        return -1;
    }
    v3 u = xo - (t.x + t.side * m);
    double uu = dot(u, u);
    v3 along = uu > 0 ? vo - u * (dot(vo, u) / uu) : vo;
    double g = dot(along, t.back) < 0 ? length(along) : 0;
    double distance = length(xo - t.x);
    // The room kept grows with the speed: a gap in time, as riders keep it.
    double room = follow_room + follow_headway * s;
    if (distance < room) {
        // Dropping back to reopen the gap, by as much as it is short, but
        // by no more than a few ft/s under the other's speed, and never
        // below it where that is a crawl: a pack merging into a narrower
        // track slots in at speed instead of braking to a stand, and in a
        // queue each rider would otherwise ask less of itself than the one
        // ahead, until the queue stopped. Beside the other, not yet behind
        // it, a rider drops in behind: two bikes abreast into a corner at
        // one crawl lock together.
        bool beside = -t.longitudinal(xo) < alongside;
        double floor = g < queue_crawl ? g : std::fmax(queue_crawl, g - follow_most_drop);
        if (beside)
            floor = std::fmax(g - follow_most_drop, alongside_share * std::fmin(g, queue_crawl));
        d = std::fmin(d, std::fmax(g - follow_gain * (room - distance), floor));
    } else if (d > g) {
        double tau = (s - g) / 5;
        double z = s * tau - 2.5 * tau * tau - g * tau - distance;
        if (z > -room) {
            // Riding in traffic teaches nothing about the lanes.
            for (int32_t& id : r.ring)
                id = 0;
            d += clampd((room + z) / 3, 0, 1) * (g - d);
        }
    }
    return g;
}

// The first take-off (two airborne samples in a row) from point l on, -1 none.
long takeoff_from(const robot_state& r, long l)
{
    long end = std::min(long(r.line.count), l + takeoff_search);
    for (long k = l < 0 ? 0 : l; k < end; k++)
        if (line_at(r, k).speed < 0 && line_at(r, k + 1).speed < 0 && k + 1 < long(r.line.count))
            return k;
    return -1;
}

double front_slide(const bike& b)
{
    if (b.wheels[0].depth <= 0)
        return 0;
    const double* v = b.wheels[0].slip;
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The steer that asks the arcade aid for a lean (radians, positive left).
float steer_for_lean(double lean) { return float(clampd(-lean / arcade_full_lean, -1, 1)); }

// Too slow to lean into a turn, a rider turns the bars instead: the fork
// angle that puts the wheelbase on a circle of `radius` (ft, positive to the
// right), through the aid's offset of half the steer.
double bars_for_circle(const bike& b, double radius)
{
    double wheelbase = length(part_at(b, bike_part::front_wheel) - part_at(b, bike_part::rear_wheel));
    return clampd(2 * std::atan(wheelbase / radius), -slow_steer_most, slow_steer_most);
}

// The part of the steer that asks for a lean: none at a crawl, all of it
// from 10 ft/s, where the bike rolls fast enough to turn by leaning.
double lean_share(double s) { return clampd(0.4 * (s - 7.5), 0, 1); }

// A robot that has finished and then stops getting anywhere has rolled out
// where it is: its line ends there and it stands, as at the end of its
// line, instead of riding round in recovery among the riders still racing
// (or, after 40 s, back to some point of a lap it has done with).
bool rolled_out(const pilots& p, bike& b, robot_state& r, int32_t now)
{
    if (!p.race->riders[b.slot].finished || now - r.last_advance_tic <= stuck_tics)
        return false;
    r.doing = "stand";
    r.line.count = 0;
    r.target = 0;
    r.recovery = 0;
    robot_stand(b);
    return true;
}

} // namespace

double turn_centre(double s, double lean, double g)
{
    double t = std::tan(lean);
    double denominator = gravity_ft * g * t;
    if (!(std::fabs(denominator) > s * s / upright_radius))
        return lean < 0 ? upright_radius : -upright_radius; // upright: a turn too wide to matter
    return -s * s / denominator;
}

double steering_circle(double o, double t, double m)
{
    if (t >= 0)
        return o < 0 ? -10 : 10;
    // The nearest point of the present turning circle to the aim point, and
    // the aim point pushed as far again past it.
    double cx = m, cz = 0;
    double dx = o - cx, dz = t - cz, d = std::hypot(dx, dz);
    double nx = cx, nz = cz;
    if (d > 0) {
        nx = cx + std::fabs(m) * dx / d;
        nz = cz + std::fabs(m) * dz / d;
    }
    double px = o + over_correction * (o - nx), pz = t + over_correction * (t - nz);
    if (std::fabs(px) < 1e-6)
        px = px < 0 ? -1e-6 : 1e-6;
    return (px * px + pz * pz) / (2 * px);
}

void robot_ride(pilots& p, bike& b, robot_state& r)
{
    physics_world& w = *b.world;
    int32_t now = w.race_tic;
    if (now - r.last_advance_tic > stuck_tics) {
        if (rolled_out(p, b, r, now))
            return;
        r.recovery = 3;
        r.doing = "recover";
        return;
    }
    r.doing = now < r.pass_until ? "pass" : "ride";
    r.still_since = -1;
    ride_view v = ride_view_of(b);
    robot_controls c = robot_controls_of(b);
    c.dab = 0;
    robot_controls_set(b, c);
    double s = v.speed, lean = v.lean;
    double progress = line_progress(b, r);
    long l = long(progress);
    const line_point &pl = line_at(r, l), &pl1 = line_at(r, l + 1);
    double d = std::fabs(pl.speed) + (progress - double(l)) * (std::fabs(pl1.speed) - std::fabs(pl.speed));
    // The robot's own pace: a slower one is slower everywhere, a faster one
    // only where the line is fast, not in the corners.
    if (r.pace < 1)
        d *= r.pace;
    else
        d += (r.pace - 1) * std::fmax(d - pace_corner_speed, 0);
    travel_frame t = travel_of(b);

    long a = takeoff_from(r, l);
    double h = 1e6;
    if (a >= 0)
        h = length(point_of(pl) - t.x) / std::fmax(s, least_speed) + 0.25 * double(a - l);

    double g_factor = grip_factor(b);
    double m = turn_centre(s, lean, g_factor);
    double line_speed = d;
    bool queued = false;
    double ahead_speed = follow(p, b, r, t, s, m, d, queued);
    // Waiting in a queue is not being stuck: the clock of the stuck rule
    // stands while a rider ahead who is getting somewhere, or who waits in
    // the queue itself, holds this one back. Recovery riding in a queue
    // only rides into the riders ahead, and they into theirs. Behind a
    // bike that is down or stands in its own recovery the clock runs, and
    // recovery rides round; the head of a queue that stands has its own
    // clock running.
    bool held = d < line_speed - held_up_margin && ahead_speed >= 0;
    bool standing_queue = held && ahead_speed <= queue_moving && queued;
    if (!standing_queue)
        r.queued_since = -1;
    else if (r.queued_since < 0)
        r.queued_since = now;
    // However long the queue, a robot waits in it no longer than this: a
    // ring of riders each held by the next would otherwise wait for ever.
    if (held && (ahead_speed > queue_moving || (standing_queue && now - r.queued_since < queue_patience_tics)) &&
        r.last_advance_tic < now)
        r.last_advance_tic++;
    // Climbing a ramp's face just before its lip, a bike keeps going: held
    // to a crawl there it stalls on the face and stops everyone behind it.
    if (a >= 0 && a - l <= ramp_face_points && part_axis(b, bike_part::frame, 2).y < -ramp_face_pitch)
        d = std::fmax(d, ramp_crawl);

    // A finished robot pulls off the line to its right and rolls to a stop
    // there, clear of the riders still racing; riding round another bike
    // after a lock-up, the aim lies beside the line and the speed is held
    // down.
    v3 shift = {};
    if (p.race->riders[b.slot].finished) {
        shift = t.side * pull_off;
        d = std::fmin(d, pull_off_speed);
    } else if (now < r.pass_until) {
        shift = t.side * double(r.pass_side);
        d = std::fmin(d, pass_speed);
    }
    // The lean that puts the bike on the circle towards a point ahead on the
    // line: from the gate four points on; later two or three, or along the
    // line beyond a take-off as one comes near.
    double radius;
    double aim_side = 0, aim_on = 1;
    auto circle_to = [&](v3 aim) {
        aim = aim + shift;
        aim_side = t.lateral(aim);
        aim_on = -t.longitudinal(aim);
        return steering_circle(aim_side, -aim_on, m);
    };
    if (p.race->riders[b.slot].position == 0) {
        radius = circle_to(line_point_at(r, progress + 4));
    } else if (h < 2) {
        double wt = clampd(4 - 2 * h, 0, 1);
        v3 to_line = point_of(line_at(r, l + 3));
        v3 after = point_of(line_at(r, a + 3)) - point_of(line_at(r, a));
        radius = circle_to(to_line + (t.x + after - to_line) * wt);
    } else {
        // How many of the next points lie straight ahead, within the cone of
        // travel: a bike well on its line aims a point further on.
        int k = 0;
        long last = std::min(long(r.line.count), l + cone_points) - 1;
        for (long i = l + 1; i <= last; i++) {
            v3 q = point_of(line_at(r, i));
            if (!(std::fabs(t.lateral(q)) <= -t.longitudinal(q) / 8))
                break;
            k++;
        }
        double ahead = (k > 4 && std::fabs(lean) < pi / 8 ? 3 : 2) + aim_per_speed * s;
        radius = circle_to(line_point_at(r, progress + ahead));
    }
    // Heading well away from the aim (after a stop, a crash or a lock-up,
    // the bike facing somewhere else), the bike turns at the speed that its
    // fullest lean holds on that circle, not in a wide loop at the line's
    // speed across the track.
    if (std::atan2(std::fabs(aim_side), aim_on) > sharp_turn)
        d = std::fmin(d, std::fmax(std::sqrt(gravity_ft * g_factor * std::fabs(radius) * std::tan(arcade_full_lean)),
                                   sharp_turn_crawl));
    double wanted = std::atan2(-s * s / radius, gravity_ft * g_factor);

    // What the ground ahead grips holds the lean back, and the speed with it.
    const terrain& ground = *w.ground;
    v3 fx = part_axis(b, bike_part::frame, 0), fy = part_axis(b, bike_part::frame, 1);
    v3 front = part_at(b, bike_part::front_wheel) + part_velocity_of(b, bike_part::front_wheel) * 0.25;
    bool cut = false;
    for (int i = 0; i < 6; i++) {
        v3 q = i < 5 ? point_of(line_at(r, l + 4 - i)) : front;
        float n[3];
        terrain_normal(ground, float(q.x), float(q.z), n);
        v3 nw = {n[0], n[1], n[2]};
        double centre = lean - std::atan2(dot(nw, fx), dot(nw, fy));
        double most = std::fmin(std::atan(ground_surface_at(ground, q.x, q.z).friction_coef[1]), 3 * pi / 8);
        double held = clampd(wanted, centre - most, centre + most);
        cut = cut || held != wanted;
        wanted = held;
    }
    if (cut) {
        r.last_lean_limit_tic = now;
        d = std::fmin(d, std::sqrt(gravity_ft * g_factor * std::fabs(radius) * std::tan(std::fabs(wanted))));
    }

    double e = 1;
    if (b.wheels[0].depth > 0)
        e = clampd((16 - front_slide(b)) / 16, 0, 1);
    // Crawling, the bars turn towards the circle: without that a queue
    // crawling through a hairpin rides straight on into the run-off.
    double slow_steer = 0, leaning = 1;
    if (s < 10) {
        leaning = lean_share(s);
        slow_steer = bars_for_circle(b, radius);
        e = 1 + leaning * (e - 1);
        wanted *= leaning;
    }
    if (h < 3) {
        // On the way to a lip: throttle open, no braking, the bike held
        // nearly upright.
        double j = clampd((3 - h) / 2, 0, 1);
        e += (1 - e) * j;
        d += j * (std::fmax(std::fabs(pl.speed) + 2, s) - d);
        double lip = pi / 2 - 1.3744469 * j;
        wanted = clampd(wanted, -lip, lip);
    }

    c = robot_controls_of(b);
    c.steer = float((1 - leaning) * slow_steer) + float(leaning) * steer_for_lean(wanted);
    robot_controls_set(b, c);
    robot_speed_control(b, s, d);

    // The throttle rises at once and falls slowly, except just after the
    // ground cut the lean, when it may only creep up.
    c = robot_controls_of(b);
    float y = r.smoothed_throttle;
    float wish = float(e) * c.throttle;
    if (now - r.last_lean_limit_tic < lean_limit_hold)
        y = std::fmin(y + throttle_step, wish);
    else
        y = wish < y - throttle_step ? y - throttle_step : std::fmin(wish, 1.0f);
    r.smoothed_throttle = y;
    c.throttle = bike_crashed(b) || y <= 0 ? 0 : std::fmin(y, 1.0f);
    robot_controls_set(b, c);
}

bool robot_unlock(pilots& p, bike& b, robot_state& r)
{
    physics_world& w = *b.world;
    int32_t now = w.race_tic;
    if (now < r.yield_until) {
        // Backing off: held with the brakes on while the other rides on
        // through it.
        robot_controls c;
        c.throttle = 0;
        c.clutch = 0;
        c.front_brake = c.rear_brake = 1;
        c.dab = 1;
        c.steer = 0;
        robot_controls_set(b, c);
        return true;
    }
    bool crashed = bike_crashed(b);
    bool touching = now - b.bike_contact_tic <= 2 && !crashed && bike_speed(b) < lock_speed;
    if (!touching) {
        if (now - b.bike_contact_tic > lock_grace)
            r.locked_since = -1;
        return false;
    }
    if (r.locked_since < 0)
        r.locked_since = now;
    if (now - r.locked_since < lock_tics)
        return false;
    // A lock-up: the nearest other bike is the one touched.
    v3 x = part_at(b, bike_part::frame);
    const bike* other = nullptr;
    double nearest = 0;
    for (const bike& o : w.bikes) {
        if (!o.world || &o == &b)
            continue;
        double h = length(part_at(o, bike_part::frame) - x);
        if (!other || h < nearest) {
            other = &o;
            nearest = h;
        }
    }
    r.locked_since = -1;
    if (!other)
        return false;
    // The rider behind in the race backs off; at the same timing position,
    // the one behind along the bikes' headings, and then the higher slot.
    v3 xo = part_at(*other, bike_part::frame);
    v3 mine = part_axis(b, bike_part::frame, 2) * -1, theirs = part_axis(*other, bike_part::frame, 2) * -1;
    const race_state& race = *p.race;
    int me_at = race.riders[b.slot].position, other_at = race.riders[other->slot].position;
    double ahead_of_me = dot(xo - x, mine), ahead_of_them = dot(x - xo, theirs);
    bool yield = other_at != me_at          ? other_at > me_at
                 : ahead_of_me != ahead_of_them ? ahead_of_me > ahead_of_them
                                              : b.slot > other->slot;
    if (bike_crashed(*other))
        yield = false; // a fallen bike backs off from nothing: ride round it
    r.pass_slot = other->slot;
    v3 side = {-mine.z, 0, mine.x};
    // Bikes caught in each other do not come apart by riding: the two pass
    // through each other until they have parted.
    b.parted_slot = other->slot;
    b.parted_until = now + pass_tics;
    if (yield) {
        r.yield_until = now + yield_tics;
        return robot_unlock(p, b, r);
    }
    r.pass_until = now + pass_tics;
    r.pass_side = float(dot(xo - x, side) >= 0 ? -pass_offset : pass_offset);
    return false;
}

void robot_recover(pilots& p, bike& b, robot_state& r)
{
    physics_world& w = *b.world;
    int32_t now = w.race_tic;
    if (rolled_out(p, b, r, now))
        return;
    if (now - r.last_advance_tic > restart_tics) {
        r.last_advance_tic = now;
        r.recovery = 3;
        // Starting again from the nearest point of the line on from the
        // target, not from some point of a lap behind, which would send the
        // robot back the wrong way.
        v3 at = part_at(b, bike_part::frame);
        long best = r.target;
        double nearest = -1;
        for (long k = r.target; k < long(r.line.count); k++) {
            v3 q = point_of(r.line[size_t(k)]) - at;
            double h = q.x * q.x + q.z * q.z;
            if (nearest < 0 || h < nearest) {
                nearest = h;
                best = k;
            }
        }
        r.target = int(std::min(best + 1, long(r.line.count) - 1));
    }
    // A target the bike has already passed (the point after it nearer) is
    // not ridden back to against the way of the line: the nearer one is.
    v3 at = part_at(b, bike_part::frame);
    auto flat_squared = [&at](const line_point& q) { return (q.x - at.x) * (q.x - at.x) + (q.z - at.z) * (q.z - at.z); };
    while (size_t(r.target) + 1 < r.line.count &&
           flat_squared(r.line[size_t(r.target) + 1]) < flat_squared(r.line[size_t(r.target)]))
        r.target++;
    ride_view v = ride_view_of(b);
    bool crashed = bike_crashed(b);
    v3 target = point_of(line_at(r, r.target));
    robot_controls c = robot_controls_of(b);
    r.doing = "recover";
    // Walked once the line has not come nearer for a while, or at once
    // when the bike has stood still for a few seconds however near its
    // target is (high-centred on a bale, say).
    if (bike_speed(b) >= walk_blocked_speed || crashed)
        r.still_since = -1;
    else if (r.still_since < 0)
        r.still_since = now;
    bool stood = r.still_since >= 0 && now - r.still_since > stood_tics;
    if (now - r.last_advance_tic > walk_tics || stood) {
        r.doing = "walk";
        // Walked: the front wheel led towards the target, the bike held up.
        // Held up by something in the way (a row of bales), it is led along
        // it, to one side for a few seconds and then to the other, until it
        // is round, and lifted nearly clear of what it is caught on.
        v3 to = target - part_at(b, bike_part::front_wheel);
        double lift = walk_lift;
        if (bike_speed(b) < walk_blocked_speed) {
            bool left = (now - r.last_advance_tic) / walk_side_tics % 2 != 0;
            to = left ? v3{to.z, 0, -to.x} : v3{-to.z, 0, to.x};
            lift = walk_blocked_lift;
        }
        walk(b, bike_part::front_wheel, to, lift);
        c.steer = 0; // the aid holds the walked bike upright
        c.dab = crashed ? 0 : 1;
        c.clutch = c.throttle = c.front_brake = c.rear_brake = 0;
        robot_controls_set(b, c);
        return;
    }
    double s = v.speed;
    v3 x = part_at(b, bike_part::frame);
    v3 off = target - x;
    double tx = dot(off, part_axis(b, bike_part::frame, 0)), tz = dot(off, part_axis(b, bike_part::frame, 2));
    double most, speed;
    c.dab = 0;
    if (s < 10) {
        c.dab = crashed ? 0 : 1;
        most = 1.0 / 6;
        speed = std::fabs(v.lean) > 1.0 / 6 ? 7 : 15;
    } else if (s < 20) {
        most = (1.0 / 3 + (s - 10) / 15) / 2;
        speed = 15;
    } else {
        most = 0.5;
        speed = 15;
    }
    double wanted;
    if (std::fabs(tx) > -tz)
        wanted = tx >= 0 ? -most : most;
    else
        wanted = tz != 0 ? clampd(tx / (2 * tz), -most, most) : 0;
    double progress = line_progress(b, r);
    long a = takeoff_from(r, long(progress));
    if (-tz < 4 * std::fabs(tx) || (a >= 0 && a <= long(progress) + 8))
        r.recovery = 3;
    c.steer = steer_for_lean(wanted);
    if (s < 10) {
        // A crawling bike turns the bars towards the target, full lock when
        // the target is beside or behind it: leaning alone, it would ride
        // straight on across the infield.
        double radius = 0;
        if (tz < 0 && std::fabs(tx) > 1e-6)
            radius = (tx * tx + tz * tz) / (2 * tx);
        else if (tz >= 0)
            radius = tx < 0 ? -1e-3 : 1e-3;
        double bars = radius != 0 ? bars_for_circle(b, radius) : 0;
        double leaning = lean_share(s);
        c.steer = float((1 - leaning) * bars) + float(leaning) * c.steer;
    }
    robot_controls_set(b, c);
    robot_speed_control(b, s, speed);
}
