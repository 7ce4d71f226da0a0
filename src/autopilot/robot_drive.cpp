/*
 * Each tic robot_drive sets the aids a robot rides with and moves its target along its line. When
 * ten or fewer points remain ahead, it strings on another lane: lane_pick chooses the lane and
 * robot_append_lane joins it with a cubic. Control then passes in a fixed order to the start
 * phase, the lock-up handling, and riding or recovery, and the first of these that takes the tic
 * ends it. All of them share the robot_state and write their controls through robot_controls_set,
 * which clamps each control into its range.
 */
#include "autopilot/robot_drive.h"

#include <ode/ode.h>

#include <cmath>

#include "autopilot/autopilot_internal.h"
#include "bike/engine.h"
#include "bike/rider.h"
#include "platform/log.h"

namespace {

// These squared distances are compared with dx*dx + dz*dz in the ground plane, so height is
// ignored.
constexpr double advance_reach_squared = 3600;   // ft^2: the target moves on within 60 ft
constexpr double recovery_reach_squared = 900;   // ... within 30 ft while recovering hard
constexpr double close_squared = 16;             // ft^2: always move on within 4 ft
constexpr int extend_before = 10;                // points left when the next lane is picked
constexpr int kept_behind = 30;                  // points kept behind the target
constexpr int first_lane_copies = 5;             // a line starts with its first sample five times
constexpr double first_target_distance = 10;     // ft from the line's start to the first target
// Written into last_advance_tic when the first lane is appended. With the 3 s stuck limit of
// robot_ride this gives 30 + 3 = 33 s.
constexpr int32_t first_stuck_tic = 30 * 128;    // no stuck rule before 33 s of race time
constexpr double start_phase = 5;                // s after the drop that the start rules last
constexpr double blips_until = 5;                // s of race time with throttle blips at the gate
constexpr double launch_time = 2;                // s of the launch
constexpr double hard_wheel_factor = 10;         // the first pick weighs the distance to a lane so much
constexpr double picked_recently = 3;            // s in which a picked lane counts less for others
constexpr double same_end_squared = 9;           // ft^2: lanes ending within 3 ft share the pick

// 128 tics to the second: 384 tics give 3.0 s.
double seconds(int32_t tics) { return tics / 128.0; }

// The forward direction of the frame (its -z axis).
v3 forward_of(const bike& b) { return part_axis(b, bike_part::frame, 2) * -1; }

// True only when this slot heads the order and the second rider crossed the second rider's last
// timing point more than threshold seconds after this one. For example, crossings at tics 1280 and
// 1920 are 5 s apart. A missing crossing reads as -1, so it never counts as a lead.
bool leading(const pilots& p, int slot, double threshold)
{
    const race_state& race = *p.race;
    if (race.order.count < 2 || race.order[0].slot != slot)
        return false;
    const rider_timing& me = race.riders[slot];
    const rider_timing& second = race.riders[race.order[1].slot];
    int last = second.position - 1;
    auto crossing = [](const rider_timing& r, int q) {
        return q >= 0 && size_t(q) < r.crossing_tics.count ? r.crossing_tics[size_t(q)] : -1;
    };
    int32_t t1 = crossing(me, last), t2 = crossing(second, last);
    return t1 > 0 && t2 > t1 && seconds(t2 - t1) > threshold;
}

// The match of a lane to the end of the robot's line: a lane that carries on
// the line's last arc at a speed not far below.
double lane_match(const bike& b, const robot_state& r, const lane& l)
{
    if (l.samples.count == 0)
        return 0;
    // With fewer than three points there is no arc to carry on, so nearness alone decides. d = 4
    // ft gives 1, d = 52 ft gives 0.5, which cubes to 0.125 and scales to 1.25, and d of 100 ft or
    // more gives 0.
    if (r.line.count < 3) {
        double d = length(point_of(l.samples[0]) - part_at(b, bike_part::frame));
        double m = clampd((100 - d) / 96, 0, 1);
        return hard_wheel_factor * m * m * m;
    }
    if (l.samples.count < 2)
        return 0;
    size_t n = r.line.count;
    const line_point& last = r.line[n - 1];
    double ox, oz;
    circle_centre(r.line[n - 3], r.line[n - 2], last, ox, oz);
    auto from_centre = [ox, oz](const line_point& q) { return std::hypot(q.x - ox, q.z - oz); };
    double rho = from_centre(last), v = std::fabs(last.speed);
    double s0 = from_centre(l.samples[0]), s1 = from_centre(l.samples[1]);
    // The factor is 1 when the lane's first two samples lie within 1 ft of the same distance from
    // the centre and its start lies within 1.5 ft of the line's radius. It falls to 0 at 3 ft and
    // 5 ft off.
    double along = clampd((3 - std::fabs(s1 - s0)) / 2, 0, 1) * clampd((5 - std::fabs(rho - s0)) / 3.5, 0, 1);
    // The factor is 1 when the lane starts no slower than 10 ft/s under the line's end speed, and
    // 0 at 15 ft/s under.
    double speed = clampd((std::fabs(l.samples[0].speed) + 15 - v) / 5, 0, 1);
    return along * along * along * speed;
}

// The start of the race: blips at the gate, the clutch in with the throttle
// open once the flagger is done, and the launch a reaction time after the
// drop. True while the start has the controls.
bool start_phase_tic(pilots& p, bike& b, robot_state& r)
{
    const physics_world& w = *b.world;
    double now = seconds(w.race_tic), drop = seconds(w.drop_tic);
    if (now >= drop + start_phase)
        return false;
    bool crashed = bike_crashed(b);
    // A zero timer means none has been drawn yet. The first wait is drawn here, from 0 to 2 s.
    if (r.start_timer == 0)
        r.start_timer = float(robot_random(p) * 2);
    if (now < blips_until) {
        robot_hold(b, r.start_timer < 0 && !crashed ? 1 : 0);
        // Before 5 s the timer alternates between its two forms. A negative value is a blip
        // lasting until -value, and when it ends a wait follows, until now + 2 to 2.5 s but no
        // later than 5 s. A positive value is a wait, and when it ends a blip of 0.25 to 0.75 s
        // follows.
        if (r.start_timer < 0 && now > -r.start_timer)
            r.start_timer = float(std::fmin(now + 2 + robot_random(p) * 0.5, blips_until));
        else if (r.start_timer > 0 && now > r.start_timer)
            r.start_timer = float(-(now + 0.25 + robot_random(p) * 0.5));
        return true;
    }
    // Once the blips are over, whatever blip or wait is left is replaced by the moment the flagger
    // is done, 5.125 to 5.5 s.
    if (r.start_timer <= blips_until)
        r.start_timer = float(5.125 + robot_random(p) * 0.375);
    // If the drop comes after that moment, the robot holds with the throttle closed until then. It
    // then redraws the timer as the drop plus the personality's reaction time.
    if (drop > r.start_timer) {
        if (now < r.start_timer) {
            robot_hold(b, 0);
            return true;
        }
        const personality_traits& traits = personality_table[int(r.style)];
        r.start_timer =
            float(drop + traits.reaction_min + robot_random(p) * (traits.reaction_max - traits.reaction_min));
    }
    // Until the launch the clutch stays in with the throttle open, so the engine revs against the
    // held bike.
    if (now < r.start_timer) {
        robot_hold(b, crashed ? 0 : 1);
        return true;
    }
    if (now >= r.start_timer + launch_time)
        return false;
    // k rises from 0 to 1 over the first 0.25 s. At 0.1 s, k = 0.4: the clutch is 0.4, the dab
    // 0.6, and the gear is forced. From k = 0.75, reached at 0.1875 s, auto shift returns.
    double k = clampd(4 * (now - r.start_timer), 0, 1);
    if (k < 0.75) {
        b.params.auto_shift = false;
        b.gear = b.m->gear_ratio[1] > 0 ? 1 : 0;
    } else {
        b.params.auto_shift = true;
    }
    robot_controls c;
    c.throttle = crashed ? 0 : 1;
    c.dab = crashed ? 0 : float(1 - k);
    c.clutch = float(k);
    c.steer = 0;
    robot_controls_set(b, c);
    return true;
}

// The target moves on to the next point once the bike is near it, unless
// that point lies behind the bike along the line.
void advance_target(robot_state& r, const bike& b)
{
    if (r.target < 0 || size_t(r.target) >= r.line.count)
        return;
    v3 at = part_at(b, bike_part::frame);
    const line_point& t = r.line[size_t(r.target)];
    double dx = t.x - at.x, dz = t.z - at.z, d2 = dx * dx + dz * dz;
    // While recovering hard (recovery 3) the bike must come within 30 ft, otherwise within 60 ft.
    if (d2 >= (r.recovery == 3 ? recovery_reach_squared : advance_reach_squared))
        return;
    // Beyond 4 ft the target is kept if the segment leading into it, when longer than 1 ft, points
    // along the frame's +z axis, which is against the bike's forward direction.
    if (r.target > 0 && d2 > close_squared) {
        const line_point& before = r.line[size_t(r.target - 1)];
        double sx = t.x - before.x, sz = t.z - before.z;
        v3 back = part_axis(b, bike_part::frame, 2);
        if (sx * sx + sz * sz > 1 && sx * back.x + sz * back.z > 0)
            return;
    }
    r.target++;
    r.last_advance_tic = b.world->race_tic;
    // Each advance lowers recovery by one, so recovery 3 ends after three advances.
    if (r.recovery > 0)
        r.recovery--;
    // Running off the end clears the line. robot_drive then sees 0 + 10 >= 0 and picks a new lane.
    if (size_t(r.target) >= r.line.count) {
        r.line.count = 0;
        r.target = 0;
    }
}

} // namespace

v3 frame_spin(const bike& b)
{
    // The world angular velocity is projected onto the frame's own axes. robot_speed_control reads
    // the x component as the pitch rate.
    const dReal* w = dBodyGetAngularVel(b.body[int(bike_part::frame)]);
    v3 spin = {w[0], w[1], w[2]};
    return {dot(spin, part_axis(b, bike_part::frame, 0)), dot(spin, part_axis(b, bike_part::frame, 1)),
            dot(spin, part_axis(b, bike_part::frame, 2))};
}

robot_controls robot_controls_of(const bike& b)
{
    robot_controls c;
    c.throttle = b.input.throttle;
    c.clutch = b.input.clutch;
    c.front_brake = b.input.front_brake;
    c.rear_brake = b.input.rear_brake;
    c.steer = b.input.steer;
    c.dab = b.input.dab;
    c.back_up = b.input.back_up;
    return c;
}

void robot_controls_set(bike& b, const robot_controls& c)
{
    // Clamps to [lo, 1]. A NaN fails v >= lo and so becomes lo.
    auto unit = [](float v, float lo) { return !(v >= lo) ? lo : v > 1 ? 1 : v; };
    bool crashed = bike_crashed(b);
    bike_controls& in = b.input;
    in.throttle = crashed ? 0 : unit(c.throttle, 0);
    in.clutch = unit(c.clutch, 0);
    in.front_brake = unit(c.front_brake, 0);
    in.rear_brake = unit(c.rear_brake, 0);
    in.steer = unit(c.steer, -1);
    in.dab = crashed ? 0 : unit(c.dab, 0);
    in.back_up = crashed ? 0 : unit(c.back_up, 0);
    in.lean = 0;
    // b.controls takes every input except dab_blend, which is carried over from before.
    float blend = b.controls.dab_blend;
    b.controls = in;
    b.controls.dab_blend = blend;
}

// Takes the top 31 bits and scales them by 2^-31, giving [0, 1). 0xFFFFFFFF gives
// 2147483647/2147483648.
double robot_random(pilots& p) { return (mt19937_next(p.random) >> 1) * (1.0 / 2147483648.0); }

void robot_hold(bike& b, float throttle)
{
    robot_controls c;
    c.throttle = throttle;
    c.dab = 1;
    c.clutch = 0;
    c.front_brake = c.rear_brake = 1;
    c.steer = 0;
    robot_controls_set(b, c);
    b.params.auto_shift = false;
    b.gear = b.m->gear_ratio[1] > 0 ? 1 : 0;
}

void robot_speed_control(bike& b, double s, double d)
{
    robot_controls c = robot_controls_of(b);
    bool crashed = bike_crashed(b);
    if (b.wheels[1].depth <= 0) {
        // In the air: open the throttle to lift a dropping nose, brake the
        // spinning rear wheel to bring a high one down.
        c.front_brake = c.rear_brake = 0;
        double pitch_rate = frame_spin(b).x;
        double front = part_at(b, bike_part::front_wheel).y, rear = part_at(b, bike_part::rear_wheel).y;
        c.clutch = 0.125f;
        // The throttle opens when the front is below the rear and the nose is pitching down, or
        // when pitch rate is below -pi/4 rad/s whatever the attitude.
        if ((front < rear && pitch_rate < 0) || pitch_rate < -pi / 4) {
            c.throttle = crashed ? 0 : 1;
        } else {
            c.throttle = 0;
            // The rear is braked with the clutch out when the front is more than 1 ft above the
            // rear and not pitching down faster than pi/8.
            if (front > rear + 1 && pitch_rate >= -pi / 8) {
                c.clutch = 0;
                c.rear_brake = 1;
            }
        }
        robot_controls_set(b, c);
        return;
    }
    // More than 1 ft/s under the target gives full throttle. Within 1 ft/s the throttle is
    // proportional: s = 19.6, d = 20 gives 0.4. Above the target the brakes take the excess,
    // capped at 1: 20.5 gives 0.5.
    if (s < d - 1) {
        c.throttle = crashed ? 0 : 1;
        c.front_brake = c.rear_brake = 0;
    } else if (s < d) {
        c.throttle = crashed ? 0 : float(d - s);
        c.front_brake = c.rear_brake = 0;
    } else {
        c.throttle = 0;
        c.front_brake = c.rear_brake = float(std::fmin(s - d, 1));
    }
    // Below gear 1 the clutch follows rpm: 0 at shift_down_rpm - 1000, fully in at shift_down_rpm.
    if (b.gear >= 1)
        c.clutch = 1;
    else
        c.clutch = float(clampd((bike_rpm(b) - b.m->shift_down_rpm + 1000) / 1000, 0, 1));
    robot_controls_set(b, c);
}

double line_progress(const bike& b, const robot_state& r)
{
    // Target 0 gives progress 0.
    if (r.target - 1 < 0)
        return r.target;
    v3 x = part_at(b, bike_part::frame), z = part_axis(b, bike_part::frame, 2);
    auto behind = [&](long i) { return dot(point_of(line_at(r, i)) - x, z); };
    long i = r.target - 1;
    // behind() is positive for a point behind the bike, since frame axis 2 points backwards. If
    // the point before the target is already behind, progress is the target itself.
    if (behind(i) > 0)
        return r.target;
    for (i--; i >= 0; i--)
        if (behind(i) > 0)
            break;
    if (i < 0)
        return 0;
    long j = i + 1;
    double hb = behind(j - 1), ha = -behind(j);
    double sum = ha + hb;
    // Example: point i lies 3 ft behind and point j 1 ft ahead, giving hb = 3, ha = 1 and a result
    // of j + 0.75. If no point lies behind, the result is 0.
    return double(j) + (sum > 0 ? clampd(hb / sum, 0, 1) : 0);
}

int lane_pick(pilots& p, const bike& b, robot_state& r, int position)
{
    lane_store& store = p.t->lines;
    const race_state& race = *p.race;
    // A finished rider picks nothing more, so its line runs out.
    if (!lines_exist(store) || race.riders[b.slot].finished)
        return -1;
    int slot = lines_slot_of(store, position);
    lane* lanes = lines_slot(store, slot);
    bool any = false;
    for (int i = 0; i < lanes_per_slot && !any; i++)
        any = lanes[i].samples.count > 0;
    if (!any)
        return -1;
    const personality_traits& traits = personality_table[int(r.style)];
    int type = leading(p, b.slot, traits.lead_threshold) ? traits.leading_cost_type : traits.cost_type;
    int32_t now = b.world->race_tic;
    double race_time = seconds(now);
    // At 50 s, pull is 0.5, so a chosen lane scored 0.4 rises to 0.4 + 0.6 * 0.5 = 0.7.
    double pull = clampd((race_time - 40) / 20, 0, 1); // from 40 s on the analysed lane is drawn in
    // 0 stands for no chosen lane, and it is also used for a cost type outside the table.
    int32_t chosen = type < cost_type_count ? store.chosen[type][slot] : 0;
    int best = -1;
    double best_value = 0, scores[lanes_per_slot], matches[lanes_per_slot];
    for (int i = 0; i < lanes_per_slot; i++) {
        const lane& l = lanes[i];
        // Only a lane with samples can be ridden: an empty one would leave
        // the robot picking for ever.
        if (l.samples.count == 0)
            continue;
        double score = lane_rating(store, position, type, i);
        if (chosen != 0 && l.id == chosen)
            score += (1 - score) * pull;
        // In slot 0 the score is squeezed into 0.8 to 1, so the first pick rests mostly on match
        // and freshness.
        if (slot == 0)
            score = 0.2 * score + 0.8;
        double match = lane_match(b, r, l);
        // A lane picked 1.5 s ago gets fresh = 0.5, so its score counts half.
        double fresh = clampd(seconds(now - l.last_picked_tic) / picked_recently, 0, 1);
        double value = fresh * score + match;
        scores[i] = score;
        matches[i] = match;
        if (best < 0 || value > best_value) {
            best = i;
            best_value = value;
        }
    }
    // best is at least 0 here, because the loop above found a lane with samples.
    if (p.verbosity >= 1)
        log_printf("auto pilot: picking %d score = %f match = %f last_picked = %f\n", best, scores[best],
                   matches[best], seconds(now - lanes[best].last_picked_tic));
    const line_point& end = lanes[best].samples[lanes[best].samples.count - 1];
    // Lanes ending within 3 ft of the chosen lane's end are stamped too, so another robot picking
    // within 3 s finds them just as stale.
    for (int i = 0; i < lanes_per_slot; i++) {
        lane& l = lanes[i];
        if (i == best) {
            l.last_picked_tic = now;
        } else if (l.samples.count) {
            const line_point& e = l.samples[l.samples.count - 1];
            double dx = e.x - end.x, dy = e.y - end.y, dz = e.z - end.z;
            if (dx * dx + dy * dy + dz * dz < same_end_squared)
                l.last_picked_tic = now;
        }
    }
    return best;
}

bool robot_append_lane(pilots&, const bike& b, robot_state& r, const lane& l)
{
    if (l.samples.count == 0)
        return false;
    bool first_lane = r.lanes_picked == 0;
    // The lane id is stored at the line position it takes, before the count moves on.
    r.ring[r.lanes_picked % 4] = l.id;
    r.lanes_picked++;
    int n = r.target;
    // Only 30 points are kept behind the target. Target 45 drops 15 points and becomes 30.
    if (n > kept_behind) {
        size_t drop = size_t(n - kept_behind);
        for (size_t i = drop; i < r.line.count; i++)
            r.line[i - drop] = r.line[i];
        r.line.count -= drop;
        n = r.target = kept_behind;
    }
    // An empty line starts with five copies of the lane's first sample. These give the junction
    // points to rework.
    if (r.line.count == 0)
        for (int i = 0; i < first_lane_copies; i++)
            if (!table_push(r.line, l.samples[0]))
                return false;
    long w = long(r.line.count);
    for (const line_point& s : l.samples)
        if (!table_push(r.line, s))
            return false;
    long count = long(r.line.count);
    // The junction: a cubic from the line as it was into the lane's start.
    long i = w - first_lane_copies > n ? w - first_lane_copies : n;
    if (i > count - 1)
        i = count - 1;
    line_point p0 = r.line[size_t(i)], p1 = r.line[size_t(w)];
    // A negative speed marks an airborne sample, and the joint is left alone there.
    if (p0.speed >= 0 && p1.speed >= 0 && i < w) {
        long m = w - i;
        v3 a = point_of(p0), c = point_of(p1), t0;
        // At the line's start the curve leaves from the bike itself, heading forward at 7.5 ft per
        // step.
        if (i > 0) {
            t0 = (a - point_of(r.line[size_t(i - 1)])) * double(m);
        } else {
            a = part_at(b, bike_part::frame);
            t0 = forward_of(b) * (7.5 * double(m));
        }
        v3 t1 = (point_of(line_at(r, w + 1)) - c) * double(m);
        // Hermite coefficients. The tangents are scaled by m because u covers m steps.
        v3 k2 = (c - a) * 3 - t0 * 2 - t1, k3 = (a - c) * 2 + t0 + t1;
        for (long j = 1; j < m; j++) {
            double u = double(j) / double(m);
            line_point& q = r.line[size_t(i + j)];
            v3 at = a + t0 * u + k2 * (u * u) + k3 * (u * u * u);
            q.x = float(at.x);
            q.y = float(at.y);
            q.z = float(at.z);
            // The speed is interpolated, but never above what the point already had.
            q.speed = float(std::fmin(p0.speed + u * (p1.speed - p0.speed), q.speed));
            q.lean = float(p0.lean + u * (p1.lean - p0.lean));
        }
    }
    if (first_lane) {
        const line_point& start = r.line[0];
        // The first target is the first point more than 10 ft in 3D from the line's start, or the
        // line's count if none is.
        r.target = int(count);
        for (long k = 1; k < count; k++) {
            const line_point& q = r.line[size_t(k)];
            double dx = q.x - start.x, dy = q.y - start.y, dz = q.z - start.z;
            if (dx * dx + dy * dy + dz * dz > first_target_distance * first_target_distance) {
                r.target = int(k);
                break;
            }
        }
        r.last_advance_tic = first_stuck_tic;
    }
    return true;
}

void robot_stand(bike& b)
{
    robot_controls c;
    c.throttle = 0;
    c.clutch = 0;
    c.front_brake = c.rear_brake = 1;
    c.steer = 0;
    c.dab = 1;
    robot_controls_set(b, c);
}

void robot_drive(pilots& p, bike& b, robot_state& r)
{
    if (r.style == personality::none)
        return;
    // The aids a robot always rides with.
    b.params.front_antilock = b.params.rear_antilock = true;
    b.params.stop_wheelies = stop_wheelies_mode::yes;
    b.params.auto_shift = true;
    b.params.arcade = true;
    b.input.back_up = 0; // only a robot backing off from a lock-up walks back

    advance_target(r, b);
    // A new lane is added once ten or fewer points remain ahead of the target.
    if (size_t(r.target) + extend_before >= r.line.count && lines_exist(p.t->lines)) {
        int picked = lane_pick(p, b, r, r.lanes_picked);
        if (picked >= 0) {
            // The same lanes_picked position that lane_pick searched, read before
            // robot_append_lane moves it on.
            const lane& l = lines_slot(p.t->lines, lines_slot_of(p.t->lines, r.lanes_picked))[picked];
            if (!robot_append_lane(p, b, r, l))
                log_printf("Out of memory for the line of robot %d\n", b.slot);
        }
    }
    if (r.target < 0 || size_t(r.target) >= r.line.count) {
        r.doing = "stand";
        robot_stand(b);
        return;
    }
    // doing is set before each stage, so it names the stage that took the tic.
    r.doing = "start";
    if (start_phase_tic(p, b, r))
        return;
    r.doing = "yield";
    if (robot_unlock(p, b, r))
        return;
    // After robot_ride sets recovery 3, the next tic goes to robot_recover.
    if (r.recovery == 0)
        robot_ride(p, b, r);
    else
        robot_recover(p, b, r);
}
