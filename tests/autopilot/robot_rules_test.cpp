// The rules a robot and the learner live by, on the stock practice ground:
// which lane a robot picks, how the line joins the next lane, the start at
// the gate, what the learner keeps of a rider's recording and what a robot
// is credited or blamed for at a gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "autopilot/autopilot_internal.h"
#include "autopilot/line_learner.h"
#include "autopilot/robot_drive.h"
#include "bike/bike_internal.h"
#include "race/lines.h"
#include "robot_fixture.h"

namespace {

// A lane of n samples from `from` along (dx, dz), `step` feet apart.
std::vector<line_point> straight(v3 from, double dx, double dz, int n, double step, float speed)
{
    std::vector<line_point> out;
    for (int k = 0; k < n; k++)
        out.push_back({float(from.x + dx * step * k), float(from.y), float(from.z + dz * step * k), speed, 0});
    return out;
}

void record(lane_store& s, lane& l, const std::vector<line_point>& samples)
{
    ASSERT_TRUE(lane_record(s, l, samples.data(), samples.size()));
}

v3 last_sample(const lane& l) { return point_of(l.samples[l.samples.count - 1]); }

// Offsets of a point from the bike along its forward direction and to its right.
struct travel_frame {
    v3 at, forward, right;
    double ahead(const line_point& q) const { return dot(point_of(q) - at, forward); }
    double across(const line_point& q) const { return dot(point_of(q) - at, right); }
};
travel_frame frame_of(const bike& b)
{
    travel_frame f;
    f.at = part_at(b, bike_part::frame);
    f.forward = part_axis(b, bike_part::frame, 2) * -1;
    f.forward.y = 0;
    f.forward = f.forward * (1 / length(f.forward));
    f.right = {-f.forward.z, 0, f.forward.x};
    return f;
}

void forget_line(robot_state& r)
{
    r.line.count = 0;
    r.target = 0;
    r.lanes_picked = 0;
    for (int32_t& id : r.ring)
        id = 0;
}

// The first line position: three lanes far from the bike (so that only
// their scores count), two of them ending within 3 ft of each other. A pick
// marks the lane and its neighbour at the end as picked; a second robot at
// once takes a lane ending elsewhere; when every lane was just picked the
// first lane with samples is taken, never the empty lane 0; after 3 s the
// marks no longer count.
TEST_F(lone_robot, lane_pick_spreads_robots_and_never_names_an_empty_lane)
{
    bike* b = world_bike(*w, 0);
    ASSERT_NE(b, nullptr);
    robot_state& r = p->robots[0];
    forget_line(r);
    lane_store& s = t->lines;
    ASSERT_TRUE(lines_exist(s));
    lane* lanes = lines_slot(s, lines_slot_of(s, 0));
    for (int i = 0; i < lanes_per_slot; i++)
        lane_empty(lanes[i]);
    v3 far = part_at(*b, bike_part::frame) + v3{300, 0, 0};
    record(s, lanes[2], straight(far, 0, 1, 6, 8, 40));
    record(s, lanes[5], straight(far + v3{2, 0, 0}, 0, 1, 6, 8, 40));
    record(s, lanes[8], straight(far + v3{60, 0, 0}, 0, 1, 6, 8, 40));
    for (int i = 0; i < lanes_per_slot; i++)
        lanes[i].last_picked_tic = -1000000;
    lines_lane_changed(s, 0);

    w->race_tic = 1000;
    int first = lane_pick(*p, *b, r, 0);
    ASSERT_TRUE(first == 2 || first == 5 || first == 8) << first;
    EXPECT_EQ(lanes[first].last_picked_tic, 1000);
    int second = lane_pick(*p, *b, r, 0);
    ASSERT_GE(second, 0);
    EXPECT_GT(length(last_sample(lanes[second]) - last_sample(lanes[first])), 3)
        << "a second robot picking at once takes a lane ending elsewhere";
    EXPECT_EQ(lane_pick(*p, *b, r, 0), 2) << "every lane just picked: the first lane with samples";

    w->race_tic += 3 * 128;
    EXPECT_EQ(lane_pick(*p, *b, r, 0), first) << "3 s later the marks are gone";

    race->riders[0].finished = true;
    EXPECT_EQ(lane_pick(*p, *b, r, 0), -1) << "a finished robot picks nothing";
    race->riders[0].finished = false;
    for (int i = 0; i < lanes_per_slot; i++)
        lane_empty(lanes[i]);
    EXPECT_EQ(lane_pick(*p, *b, r, 0), -1) << "a slot without samples gives nothing";
}

// The line joins the next lane by a cubic curve: from the bike along its
// travel for the race's first lane, from the line as it runs for the
// others; a lane that starts in the air is joined as it stands.
TEST_F(lone_robot, the_junction_curve_joins_the_line_to_the_next_lane)
{
    bike* b = world_bike(*w, 0);
    ASSERT_NE(b, nullptr);
    robot_state& r = p->robots[0];
    travel_frame f = frame_of(*b);
    v3 side = f.right * 10;
    lane next = {};
    lane_store& s = t->lines;

    // The race's first lane, 30 ft ahead and 10 ft to the right.
    forget_line(r);
    record(s, next, straight(f.at + f.forward * 30 + side, f.forward.x, f.forward.z, 6, 8, 20));
    ASSERT_TRUE(robot_append_lane(*p, *b, r, next));
    ASSERT_EQ(r.line.count, 11u) << "the first sample five times, then the lane";
    EXPECT_EQ(r.lanes_picked, 1);
    EXPECT_EQ(r.ring[0], next.id);
    EXPECT_NEAR(f.ahead(r.line[0]), 30, 0.01);
    EXPECT_LT(std::hypot(f.ahead(r.line[1]), f.across(r.line[1])), 10) << "the curve starts at the bike";
    for (int k = 2; k <= 5; k++) {
        EXPECT_GT(f.ahead(r.line[size_t(k)]), f.ahead(r.line[size_t(k - 1)]) + 1) << k;
        EXPECT_GE(f.across(r.line[size_t(k)]), f.across(r.line[size_t(k - 1)])) << k;
        EXPECT_LE(r.line[size_t(k)].speed, 20) << k;
    }
    EXPECT_LT(f.across(r.line[1]), 2) << "it leaves along the bike's travel: less across than ahead";
    EXPECT_EQ(r.target, 1) << "the first point more than 10 ft from the line's start";
    EXPECT_EQ(r.last_advance_tic, 30 * 128) << "no stuck rule before 33 s";

    // A later lane 4 ft to the right of a straight line, at a third of its
    // speed: the four points before it bend across in an S symmetric about
    // its middle, slowing all the way.
    for (float start_speed : {10.0f, -10.0f}) {
        forget_line(r);
        std::vector<line_point> line = straight(f.at, f.forward.x, f.forward.z, 20, 8, 30);
        for (const line_point& q : line)
            ASSERT_TRUE(table_push(r.line, q));
        r.target = 2;
        r.lanes_picked = 1;
        std::vector<line_point> lane_samples =
            straight(f.at + f.forward * 160 + f.right * 4, f.forward.x, f.forward.z, 6, 8, 10);
        lane_samples[0].speed = start_speed;
        lane_empty(next);
        record(s, next, lane_samples);
        ASSERT_TRUE(robot_append_lane(*p, *b, r, next));
        ASSERT_EQ(r.line.count, 26u);
        EXPECT_EQ(r.target, 2);
        if (start_speed < 0) {
            for (int k = 16; k <= 19; k++)
                EXPECT_NEAR(f.across(r.line[size_t(k)]), 0, 1e-3) << "a lane starting in the air: no curve";
            continue;
        }
        for (int k = 16; k <= 20; k++) {
            EXPECT_GT(f.across(r.line[size_t(k)]), f.across(r.line[size_t(k - 1)])) << k;
            EXPECT_LT(r.line[size_t(k)].speed, r.line[size_t(k - 1)].speed) << k;
        }
        EXPECT_NEAR(f.across(r.line[15]), 0, 1e-3);
        EXPECT_NEAR(f.across(r.line[17]) + f.across(r.line[18]), 4, 0.01);
        EXPECT_NEAR(r.line[16].speed, 26, 0.01);
    }
    lane_empty(next);
}

// From loading to 5 s after the drop: held at the gate with throttle blips
// and pauses of 2 to 2.5 s, then the clutch let out over a quarter second a
// reaction time after the drop, in second gear until three quarters of the
// way, shifting by itself from there.
TEST_F(lone_robot, the_start_blips_then_launches_a_reaction_time_after_the_drop)
{
    bike* b = world_bike(*w, 0);
    ASSERT_NE(b, nullptr);
    const personality_traits& traits = personality_table[int(p->robots[0].style)];
    const double tic_s = 1.0 / 128;
    double drop = w->drop_tic * tic_s;
    ASSERT_GT(drop, 5.5);

    std::vector<double> blips, pauses;
    bool open = false;
    double since = 0, launch = -1;
    while (w->race_tic < w->drop_tic + 5 * 128) {
        tic();
        double now = (w->race_tic - 1) * tic_s; // the time the controls were set at
        const bike_controls& c = b->input;
        if (now < 5) {
            ASSERT_EQ(c.front_brake, 1) << now;
            ASSERT_EQ(c.rear_brake, 1) << now;
            ASSERT_EQ(c.clutch, 0) << now;
            ASSERT_EQ(c.dab, 1) << now;
            bool blip = c.throttle > 0;
            if (blip != open) {
                (open ? blips : pauses).push_back(now - since);
                open = blip;
                since = now;
            }
            continue;
        }
        if (launch < 0 && c.clutch > 0)
            launch = now;
        if (launch < 0) {
            ASSERT_EQ(c.front_brake, 1) << now;
            ASSERT_EQ(c.clutch, 0) << now;
            if (now > 5.5 + tic_s) {
                ASSERT_EQ(c.throttle, 1) << "revving at the gate, " << now;
            }
        } else if (now < launch + 2) {
            double k = now - launch;
            EXPECT_EQ(c.front_brake, 0) << now;
            EXPECT_EQ(c.throttle, 1) << now;
            if (k >= 0.25) {
                EXPECT_EQ(c.clutch, 1) << now;
            }
            if (k < 0.1875 - tic_s) {
                EXPECT_FALSE(b->params.auto_shift) << now;
                EXPECT_EQ(b->gear, 1) << "second gear, " << now;
            } else if (k > 0.1875 + tic_s) {
                EXPECT_TRUE(b->params.auto_shift) << now;
            }
        }
    }
    ASSERT_GE(blips.size(), 1u);
    for (double blip : blips) {
        EXPECT_GE(blip, 0.25 - tic_s);
        EXPECT_LE(blip, 0.75 + 2 * tic_s);
    }
    // The first pause is drawn in [0, 2) s; the last may be cut short at 5 s.
    for (size_t k = 1; k < pauses.size(); k++) {
        EXPECT_GE(pauses[k], 2 - tic_s) << k;
        EXPECT_LE(pauses[k], 2.5 + 2 * tic_s) << k;
    }
    ASSERT_GE(launch, 0);
    EXPECT_GE(launch - drop, traits.reaction_min - tic_s);
    EXPECT_LE(launch - drop, traits.reaction_max + tic_s);
}

// A rider's passage of an ordinary gate: timing position q, with the two
// ordinary positions before it crossed 1000 and 500 tics earlier (time b
// 1000 tics, time a 500).
struct gate_passage {
    int q = -1, position = 0; // the gate's timing and line position
    int32_t at = 2000;        // the race tic of the passage
};

gate_passage gate_ahead(const track& t, race_state& race, int slot)
{
    const timing_gates& g = t.timing;
    gate_passage out;
    for (int q = 0; q < 200 && out.q < 0; q++)
        if (timing_entry(g, q) < pass_only_entry && line_position_at(g, q) >= 2)
            out.q = q;
    if (out.q < 0)
        return out;
    out.position = line_position_at(g, out.q);
    // Every position before q crossed, the ordinary ones at 1000 and 1500.
    int p1 = out.q - 1;
    while (timing_entry(g, p1) >= pass_only_entry)
        p1--;
    int p0 = p1 - 1;
    while (timing_entry(g, p0) >= pass_only_entry)
        p0--;
    race.riders[slot].finished = false;
    race.riders[slot].crossing_tics.count = 0;
    for (int k = 0; k < out.q; k++)
        timing_set_crossing(race, slot, k, k < p0 ? 10 * (k + 1) : k < p1 ? 1000 : 1500);
    race.riders[slot].position = out.q;
    race.race_tic = out.at;
    return out;
}

// Puts the bike on the far side of gate q, `across` feet to the right of its
// centre, facing the way through; the gate's centre and direction out.
void place_at_gate(bike& b, const track& t, int q, double across, v3& centre, v3& direction)
{
    const timing_gate& g = t.timing.gates[size_t(timing_entry_gate(t.timing, q))];
    direction = {g.direction[0], 0, g.direction[2]};
    direction = direction * (1 / length(direction));
    centre = {g.centre[0], g.centre[1], g.centre[2]};
    v3 right = {-direction.z, 0, direction.x};
    v3 at = centre + direction * 1 + right * across;
    // The frame body sits off the bike's origin: placed once, moved by the difference.
    double heading = heading_along(direction.x, direction.z);
    ASSERT_TRUE(bike_place(b, at.x, at.z, heading));
    v3 frame = part_at(b, bike_part::frame);
    ASSERT_TRUE(bike_place(b, 2 * at.x - frame.x, 2 * at.z - frame.z, heading));
    frame = part_at(b, bike_part::frame);
    ASSERT_NEAR(std::hypot(frame.x - at.x, frame.z - at.z), 0, 0.05);
}

// The learner's victim rule: a recording takes the first empty lane; when
// the slot is full it replaces the worst lane only if that lane's score is
// at least 5/4 of the recording's time b (a lane without runs scores its
// own time b x 5/4: 1000 against 1000 gives way, 999 does not); a spoiled
// recording or one that repeats a lane is not kept.
TEST_F(lone_robot, the_learner_keeps_a_recording_only_in_place_of_a_worse_lane)
{
    bike* b = world_bike(*w, 0);
    ASSERT_NE(b, nullptr);
    p->robots[0].style = personality::none; // ridden, not a robot
    lane_store& s = t->lines;
    ASSERT_TRUE(lines_exist(s));

    struct row {
        const char* what;
        int32_t lanes_time_b; // every lane's recorded time b; 0: lane 7 empty
        bool spoiled, duplicate;
        bool kept;
    } rows[] = {
        {"a lane as slow gives way", 1000, false, false, true},
        {"a lane a tic faster stays", 999, false, false, false},
        {"an empty lane takes it", 0, false, false, true},
        {"a spoiled recording is canceled", 1000, true, false, false},
        {"a repeated lane is rejected", 2000, false, true, false},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        gate_passage gp = gate_ahead(*t, *race, 0);
        ASSERT_GE(gp.q, 0);
        int slot = lines_slot_of(s, gp.position - 1);
        lane* lanes = lines_slot(s, slot);
        v3 centre, direction;
        place_at_gate(*b, *t, gp.q, 0, centre, direction);
        std::vector<line_point> ridden = straight(centre - direction * 80, direction.x, direction.z, 5, 16, 30);
        std::vector<line_point> other = straight(centre - direction * 80, direction.x, direction.z, 3, 30, 30);
        for (int i = 0; i < lanes_per_slot; i++) {
            lane_empty(lanes[i]);
            if (c.lanes_time_b == 0 && i == 7)
                continue;
            record(s, lanes[i], c.duplicate && i == 30 ? ridden : other);
            lanes[i].best_b = c.lanes_time_b;
        }
        lines_lane_changed(s, slot);
        learner_state& ls = p->learners[0];
        int buffer = (gp.position - 1) % 2;
        ls.buffer[buffer].count = 0;
        for (const line_point& q : ridden)
            ASSERT_TRUE(table_push(ls.buffer[buffer], q));
        ls.spoiled[buffer] = c.spoiled;
        b->spoiled = 0;

        ASSERT_EQ(line_learner(*p, *b), gp.q);
        int kept = -1;
        for (int i = 0; i < lanes_per_slot; i++)
            if (lanes[i].samples.count == ridden.size() && !(c.duplicate && i == 30))
                kept = i;
        EXPECT_EQ(kept >= 0, c.kept);
        if (kept >= 0) {
            if (c.lanes_time_b == 0) {
                EXPECT_EQ(kept, 7);
            }
            EXPECT_EQ(lanes[kept].best_a, 500);
            EXPECT_EQ(lanes[kept].best_b, 1000);
            EXPECT_EQ(lanes[kept].runs, 0);
        }
    }
}

// A robot passing a gate on its line is credited with its times on the lane
// of the position before; more than 4 ft off its line it is not, and the
// lane it rides counts a failure.
TEST_F(lone_robot, a_robot_off_its_line_at_a_gate_fails_the_lane_and_earns_nothing)
{
    bike* b = world_bike(*w, 0);
    ASSERT_NE(b, nullptr);
    robot_state& r = p->robots[0];
    lane_store& s = t->lines;
    ASSERT_TRUE(lines_exist(s));
    auto first_lane = [&](int position) -> lane& {
        lane* lanes = lines_slot(s, lines_slot_of(s, position));
        int i = 0;
        while (i < lanes_per_slot - 1 && lanes[i].samples.count == 0)
            i++;
        return lanes[i];
    };

    struct row {
        double across; // ft from the line
        bool credited;
    } rows[] = {{0, true}, {3.5, true}, {4.5, false}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.across);
        gate_passage gp = gate_ahead(*t, *race, 0);
        ASSERT_GE(gp.q, 0);
        lane &done = first_lane(gp.position - 1), &riding = first_lane(gp.position);
        ASSERT_GT(done.samples.count, 0u);
        ASSERT_GT(riding.samples.count, 0u);
        ASSERT_NE(&done, &riding);
        int32_t runs = done.runs, failures = riding.failures, sum_b = done.sum_b;

        v3 centre, direction;
        place_at_gate(*b, *t, gp.q, c.across, centre, direction);
        // A straight line through the gate's centre at the frame's height.
        v3 on = centre;
        on.y = part_at(*b, bike_part::frame).y;
        forget_line(r);
        for (const line_point& q : straight(on - direction * 80, direction.x, direction.z, 21, 8, 40))
            ASSERT_TRUE(table_push(r.line, q));
        r.target = 12;
        r.lanes_picked = gp.position + 1;
        r.ring[(gp.position - 1) % 4] = done.id;
        r.ring[gp.position % 4] = riding.id;
        b->spoiled = 0;

        ASSERT_EQ(line_learner(*p, *b), gp.q);
        if (c.credited) {
            EXPECT_EQ(done.runs, runs + 1);
            EXPECT_EQ(done.sum_b, sum_b + 1000);
            EXPECT_LE(done.robot_best_b, 1000);
            EXPECT_EQ(riding.failures, failures);
            EXPECT_EQ(r.ring[gp.position % 4], riding.id);
        } else {
            EXPECT_EQ(done.runs, runs) << "no credit";
            EXPECT_EQ(riding.failures, failures + 1);
            for (int32_t id : r.ring)
                EXPECT_EQ(id, 0) << "the ring is cleared";
        }
    }
}

} // namespace

namespace {

// Two robots on one line, the one ahead riding at 40 % of the line's speed:
// the one behind closes up, then keeps its room and rides at the other's
// speed instead of running into it (for the 5 s they share the line; when
// the second's next lane is picked, the lanes part and it may pass).
TEST_F(two_robots, a_robot_follows_a_slower_rider_ahead_without_touching)
{
    ASSERT_TRUE(line_up(50));
    bike *a = world_bike(*w, 0), *b = world_bike(*w, 1);
    p->robots[1].pace = 0.4f;

    double closest = 1e9, gap_start = 0, gap_before = 0;
    for (int k = 0; k < 5 * tic_rate; k++) {
        tic();
        v3 pa = part_at(*a, bike_part::frame), pb = part_at(*b, bike_part::frame);
        double gap = std::hypot(pb.x - pa.x, pb.z - pa.z);
        if (k == 0)
            gap_start = gap;
        if (k == 5 * tic_rate - tic_rate / 2)
            gap_before = gap;
        closest = std::fmin(closest, gap);
        ASSERT_FALSE(bike_crashed(*a));
    }
    v3 pa = part_at(*a, bike_part::frame), pb = part_at(*b, bike_part::frame);
    double gap = std::hypot(pb.x - pa.x, pb.z - pa.z);
    EXPECT_LT(gap, gap_start - 30) << "it closed up";
    EXPECT_GT(closest, 6) << "and kept its room";
    // Along a bend the two travel different arcs, so their speeds differ
    // at a moment; the gap, held over the last half second, tells that the
    // one behind rides at the other's pace.
    EXPECT_NEAR(gap, gap_before, 2) << "at the pace of the rider ahead";
    EXPECT_GT(bike_speed(*b), 5) << "the rider ahead kept going";
}

// Two robots on one line, the one ahead standing in a queue of its own (its
// target held, as a queue's rider's is): the one behind stops behind it and
// waits in normal riding instead of counting itself stuck and riding into
// the other in recovery.
TEST_F(two_robots, a_robot_waits_in_a_standing_queue)
{
    ASSERT_TRUE(line_up(20));
    bike *a = world_bike(*w, 0), *b = world_bike(*w, 1);
    robot_state &ra = p->robots[0], &rb = p->robots[1];
    // The two pass through each other: a lock-up, broken by a rule of its
    // own, is not what this is about.
    a->parted_slot = 1;
    b->parted_slot = 0;
    a->parted_until = b->parted_until = w->race_tic + 60 * tic_rate;
    rb.pace = 0;

    double closest = 1e9;
    for (int k = 0; k < 8 * tic_rate; k++) {
        rb.last_advance_tic = w->race_tic;
        tic();
        v3 pa = part_at(*a, bike_part::frame), pb = part_at(*b, bike_part::frame);
        closest = std::fmin(closest, std::hypot(pb.x - pa.x, pb.z - pa.z));
        ASSERT_EQ(ra.recovery, 0) << "waiting in the queue at " << k / double(tic_rate) << " s is not being stuck";
    }
    EXPECT_GT(closest, 2) << "it stopped behind the other";
    EXPECT_LT(bike_speed(*a), 3) << "and waits";
}

} // namespace
