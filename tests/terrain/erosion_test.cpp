// Erosion on small grounds without files: the message format, production
// from wheel samples, the queue, and what one event does to the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "terrain/erosion.h"
#include "terrain/terrain.h"

namespace {

// A flat ground of one surface with the default erode record.
struct ground : ::testing::Test {
    terrain t;
    erosion e;
    std::vector<std::vector<uint8_t>> sent;
    void SetUp() override
    {
        ASSERT_TRUE(terrain_create(t, 6, 1)); // 129 samples, 128 ft
        surface_defaults(t.surfaces[0]);
        t.tile_count = 1;
        ASSERT_TRUE(erosion_create(e));
        e.setting = 1024;
    }
    void TearDown() override
    {
        erosion_destroy(e);
        terrain_destroy(t);
    }
    erode_record& record() { return t.surfaces[0].erode; }
    float& h(int col, int row) { return t.heights[size_t(row) * size_t(t.samples_per_side) + size_t(col)]; }
    double sum_of_changes(double* absolute = nullptr)
    {
        double sum = 0, abs_sum = 0;
        for (int i = 0; i < t.samples_per_side * t.samples_per_side; i++) {
            double d = double(t.heights[i]) - t.loaded_heights[i];
            sum += d;
            abs_sum += std::fabs(d);
        }
        if (absolute)
            *absolute = abs_sum;
        return sum;
    }
    // Messages the eroders send are kept instead of received.
    void keep_messages()
    {
        e.user = this;
        e.send = [](void* user, const uint8_t* data, size_t length) {
            static_cast<ground*>(user)->sent.emplace_back(data, data + length);
        };
    }
    std::vector<erode_event> decode(const std::vector<uint8_t>& m)
    {
        std::vector<erode_event> out(300);
        out.resize(size_t(erosion_decode(t, m.data(), m.size(), out.data(), int(out.size()))));
        return out;
    }
};

TEST_F(ground, messages_round_trip)
{
    struct row {
        const char* what;
        std::vector<erode_event> events;
    };
    std::vector<erode_event> line;
    for (int i = 0; i < 64; i++) // the longest message: a wheel rolling along x, one event a foot
        line.push_back({10.3f + 0.97f * float(i), 20.1f + 0.05f * float(i % 3), 0.5f, -0.25f, 1 + i % 16});
    const row rows[] = {
        {"one event", {{64.2f, 33.7f, 0.5f, -0.75f, 3}}},
        {"a full group of sixteen", {{5, 6, -1, 1, 16}, {5.5f, 6, 0, 0, 16}}},
        {"pushes at the ends", {{0, 0, 1, -1, 1}, {128, 128, -1, 1, 2}}},
        {"steps at both ends of the range", {{60, 60, 0, 0, 1}, {124, 60, 0, 0, 1}, {60, -4, 0, 0, 1}}},
        {"sixty-four events", line},
    };
    for (const row& r : rows) {
        const std::vector<erode_event>& in = r.events;
        float lo[2] = {0, 0}, hi[2] = {0, 0};
        for (size_t i = 1; i < in.size(); i++) {
            float d[2] = {in[i].x - in[i - 1].x, in[i].z - in[i - 1].z};
            for (int k = 0; k < 2; k++) {
                lo[k] = i == 1 ? d[k] : std::fmin(lo[k], d[k]);
                hi[k] = i == 1 ? d[k] : std::fmax(hi[k], d[k]);
            }
        }
        uint8_t m[erosion_message_limit];
        size_t length = erosion_encode(t, in.data(), int(in.size()), lo[0], lo[1], hi[0], hi[1], m);
        EXPECT_EQ(length, 17 + 4 * (in.size() - 1)) << r.what;
        std::vector<erode_event> out = decode(std::vector<uint8_t>(m, m + length));
        ASSERT_EQ(out.size(), in.size()) << r.what;
        // Steps carry a 255th of the range (widened by 1/16 ft each side), and
        // every step is taken from the decoded place: errors never add up.
        float step_error = std::fmax(hi[0] - lo[0], hi[1] - lo[1]) / 255 + 0.02f;
        for (size_t i = 0; i < in.size(); i++) {
            // Only the first position is clamped into the ground; steps may lead out of it.
            float x = i ? in[i].x : std::fmin(std::fmax(in[i].x, 0.0f), t.extent);
            float z = i ? in[i].z : std::fmin(std::fmax(in[i].z, 0.0f), t.extent);
            EXPECT_NEAR(out[i].x, x, step_error) << r.what << " event " << i;
            EXPECT_NEAR(out[i].z, z, step_error) << r.what << " event " << i;
            EXPECT_EQ(out[i].count, in[i].count) << r.what << " event " << i;
            float px = std::fmin(in[i].push_x, 0.96875f), pz = std::fmin(in[i].push_z, 0.96875f);
            EXPECT_NEAR(out[i].push_x, px, 1.0 / 32 + 1e-6) << r.what;
            EXPECT_LE(out[i].push_x, px + 1e-6f) << r.what; // the code rounds down
            EXPECT_NEAR(out[i].push_z, pz, 1.0 / 32 + 1e-6) << r.what;
        }
    }
}

TEST_F(ground, short_and_foreign_messages_are_ignored)
{
    uint8_t m[17] = {1};
    EXPECT_EQ(erosion_decode(t, m, 16, nullptr, 0), 0);
    erosion_receive(e, t, m, 16);
    m[0] = 2;
    erosion_receive(e, t, m, 17);
    EXPECT_EQ(e.count, 0);
    m[0] = 1;
    erosion_receive(e, t, m, 17 + 3); // a partial later event is no event
    EXPECT_EQ(e.count, 1);
}

// A wheel spinning on the spot: a sample every tic, all in one place.
wheel_sample spinning(float x, float z, float force_z, float slip = 20)
{
    wheel_sample s;
    s.touching = true;
    s.position[0] = x;
    s.position[2] = z;
    s.force[1] = 200;
    s.force[2] = force_z;
    s.slip[2] = slip;
    s.velocity[2] = -0.01f;
    return s;
}

TEST_F(ground, production_groups_samples_and_sends_when_full_or_idle)
{
    keep_messages();
    record().off_speed = record().on_speed = -1; // every speed counts
    wheel_eroder w = {};
    // Sixty-four full groups wait; the sixty-fifth sends them.
    for (int tic = 0; tic <= 16 * 64; tic++)
        erosion_produce(e, t, w, spinning(40, 40, -300), false, tic, nullptr);
    EXPECT_EQ(sent.size(), 0u);
    for (int tic = 16 * 64 + 1; tic <= 16 * 65; tic++)
        erosion_produce(e, t, w, spinning(40, 40, -300), false, tic, nullptr);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<erode_event> events = decode(sent[0]);
    ASSERT_EQ(events.size(), 64u);
    EXPECT_EQ(events[0].count, 16);
    EXPECT_NEAR(events[0].push_z, -1, 1.0 / 32); // 300 lbf is past erode_upper: full length
    // Idle for more than 64 tics after the last event: the pending event and
    // the open group go out.
    wheel_sample off;
    erosion_produce(e, t, w, off, false, 16 * 65 + 64, nullptr);
    EXPECT_EQ(sent.size(), 1u);
    erosion_produce(e, t, w, off, false, 16 * 65 + 65, nullptr);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(decode(sent[1]).size(), 2u) << "the sixty-fifth event and the open group of one sample";
    EXPECT_EQ(w.group_samples + w.event_count, 0);
}

TEST_F(ground, a_long_jump_between_events_starts_a_new_message)
{
    terrain_destroy(t);
    ASSERT_TRUE(terrain_create(t, 10, 1)); // 2048 ft: room for a step beyond the range code
    surface_defaults(t.surfaces[0]);
    t.tile_count = 1;
    keep_messages();
    record().off_speed = record().on_speed = -1;
    wheel_eroder w = {};
    erosion_produce(e, t, w, spinning(10, 10, -300), false, 0, nullptr);
    erosion_produce(e, t, w, spinning(1900, 1500, -300), false, 1, nullptr); // closes the first group
    erosion_produce(e, t, w, spinning(1900, 1540, -300), false, 2, nullptr); // 40 ft: one message still
    erosion_flush(e, t, w, 3);
    ASSERT_EQ(sent.size(), 2u);
    std::vector<erode_event> a = decode(sent[0]), b = decode(sent[1]);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NEAR(a[0].x, 10, 0.01);
    EXPECT_NEAR(b[0].x, 1900, 0.01);
    EXPECT_NEAR(b[1].z, 1540, 0.2);
}

TEST_F(ground, production_rows)
{
    struct row {
        const char* what;
        float force_z, slip, speed;
        bool sampled;
    };
    const row rows[] = {
        {"at rest: weight only", 0, 0, 0, false},
        {"below erode_lower", -40, 0, 20, false},
        {"below the off speed", -300, 10, 5, false},
        {"rolling and pushing", -300, 0, 20, true},
    };
    for (const row& r : rows) {
        wheel_eroder w = {};
        wheel_sample s = spinning(40, 40, r.force_z, r.slip);
        s.velocity[2] = -r.speed;
        erosion_produce(e, t, w, s, false, 0, nullptr);
        EXPECT_EQ(w.group_samples, r.sampled ? 1 : 0) << r.what;
    }
    // The push grows with slip, from erode_slip_base_scale to erode_slip_scale.
    float push[3];
    const float slips[3] = {0, 2.5f, 10};
    for (int i = 0; i < 3; i++) {
        wheel_eroder w = {};
        wheel_sample s = spinning(40, 40, -100, slips[i]);
        s.velocity[2] = -20;
        erode_debug d;
        erosion_produce(e, t, w, s, false, 0, &d);
        push[i] = std::fabs(d.pfz);
    }
    EXPECT_FLOAT_EQ(push[0], 100);
    EXPECT_FLOAT_EQ(push[1], 125);
    EXPECT_FLOAT_EQ(push[2], 150);
    // Equal bounds take a step instead of dividing by zero; setting 0 makes nothing.
    record().off_speed = record().on_speed = 10;
    record().slip_lower = record().slip_upper = 5;
    record().lower = record().upper = 50;
    wheel_eroder w = {};
    wheel_sample s = spinning(40, 40, -300, 20);
    s.velocity[2] = -20;
    erode_debug d;
    erosion_produce(e, t, w, s, false, 0, &d);
    EXPECT_TRUE(std::isfinite(d.pfz));
    EXPECT_EQ(w.group_samples, 1);
    e.setting = 0;
    erosion_produce(e, t, w, s, false, 1, nullptr);
    EXPECT_EQ(w.group_samples, 1);
}

TEST_F(ground, one_event_digs_at_the_wheel_and_heaps_behind_it)
{
    erode_event ev = {64, 64, 0, -1, 16}; // pushed towards -z: the dirt lands towards +z
    erosion_apply_event(e, t, ev);
    float displacement = record().displacement;
    EXPECT_LT(terrain_height(t, 64, 64 - 2), 0);
    EXPECT_GT(terrain_height(t, 64, 64 + displacement + 1), 0);
    double absolute;
    double sum = sum_of_changes(&absolute);
    EXPECT_GT(absolute, 0);
    EXPECT_LE(std::fabs(sum), 0.01 * absolute) << "what is dug is put back";
    EXPECT_LE(t.min_height, terrain_height(t, 64, 62));
    EXPECT_GT(t.change_count, 0u);
}

TEST_F(ground, depth_limits_slow_and_stop_the_digging)
{
    erode_record& r = record();
    r.limit_count = 3;
    const float limits[3][3] = {{0, 1, 1}, {0.5f, 0.5f, 0.5f}, {1, 0, 0}};
    for (int i = 0; i < 3; i++) {
        r.limit_depth[i] = limits[i][0];
        r.limit_value2[i] = limits[i][1];
        r.limit_value3[i] = limits[i][2];
    }
    // The dig at the event's middle on ground already `below` the loaded ground.
    auto dug = [&](float below) {
        for (int i = 0; i < t.samples_per_side * t.samples_per_side; i++)
            t.heights[i] = t.loaded_heights[i] - below;
        erode_event ev = {64, 64, 0, 0.5f, 16};
        erosion_apply_event(e, t, ev);
        return -(h(64, 64) + below);
    };
    float fresh = dug(0), halfway = dug(0.5f), deep = dug(1.2f);
    EXPECT_GT(fresh, 0);
    EXPECT_NEAR(halfway, fresh / 2, fresh * 0.02);
    EXPECT_NEAR(deep, 0, 1e-6);
}

TEST_F(ground, a_slope_above_the_gate_and_a_push_of_nothing_change_nothing)
{
    // The target lies 3 ft up for a displacement of about 2 ft: steeper than 0.5.
    for (int row = 0; row < t.samples_per_side; row++)
        for (int col = 0; col < t.samples_per_side; col++)
            h(col, row) = t.loaded_heights[size_t(row) * size_t(t.samples_per_side) + size_t(col)] = float(row) * 1.5f;
    erosion_apply_event(e, t, {64, 64, 0, -1, 16});
    double absolute;
    (void)sum_of_changes(&absolute);
    EXPECT_EQ(absolute, 0);
    // A push that decodes to nothing: no displacement, nothing moves, nothing turns NaN.
    erosion_apply_event(e, t, {64, 64, 0, 0, 16});
    double sum = sum_of_changes(&absolute);
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_LE(absolute, 1e-2); // rounding of heights up to 190 ft
}

TEST_F(ground, the_queue_budgets_defers_near_the_rider_and_fills_once)
{
    std::vector<std::string> seen;
    static std::vector<std::string>* shown;
    shown = &seen;
    messages().listener = [](const char* text) { shown->push_back(text); };
    auto push = [&](float x, int n) {
        for (int i = 0; i < n; i++) {
            uint8_t m[erosion_message_limit];
            erode_event ev = {x, 64, 0, 0.5f, 1};
            size_t length = erosion_encode(t, &ev, 1, 0, 0, 0, 0, m);
            erosion_receive(e, t, m, length);
        }
    };
    // A frame of one tic takes its share of the lag: a 32nd of the queue,
    // more than the trickle of 512 / 512 + 4; once the events have waited
    // 32 tics the frame takes every one of them.
    push(100, 512);
    EXPECT_EQ(erosion_apply(e, t, nullptr, 0), 16);
    EXPECT_EQ(erosion_apply(e, t, nullptr, 1), 16);
    EXPECT_EQ(erosion_apply(e, t, nullptr, erode_lag_tics), 512 - 16 - 16);
    erosion_reset(e);
    // Near the rider: waits for 256 tics, then goes anyway.
    push(100, 3);
    const float rider[3] = {104, 0, 64};
    EXPECT_EQ(erosion_apply(e, t, rider, 10), 0);
    EXPECT_EQ(erosion_apply(e, t, rider, 266), 0);
    EXPECT_EQ(erosion_apply(e, t, rider, 267), 3);
    erosion_reset(e);
    push(100, erode_queue_size + 5);
    EXPECT_EQ(e.count, erode_queue_size);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Erode queue full!"), 1);
    // A setting from a demo or a server stays within strength 0 .. 100.
    erosion_set(e, 5000000);
    EXPECT_EQ(e.setting, 102400);
    erosion_set(e, -7);
    EXPECT_EQ(e.setting, 0);
    messages().listener = nullptr;
}

// Events queued one by one as separate messages; `count` tells them apart.
void queue_events(erosion& e, const terrain& t, std::initializer_list<erode_event> events)
{
    for (const erode_event& ev : events) {
        uint8_t m[erosion_message_limit];
        size_t length = erosion_encode(t, &ev, 1, 0, 0, 0, 0, m);
        erosion_receive(e, t, m, length);
    }
}

std::vector<int> queued_counts(const erosion& e)
{
    std::vector<int> out;
    for (int i = 0; i < e.count; i++)
        out.push_back(e.ring[(e.head + i) % erode_queue_size].count);
    return out;
}

TEST_F(ground, events_held_near_the_rider_let_the_rest_go_in_order)
{
    const float rider[3] = {100, 0, 64};
    // 1 and 3 lie under the rider, 4 reaches 3's ground, 2 and 5 are far off.
    queue_events(e, t, {{100, 64, 0, 0.5f, 1}, {20, 64, 0, 0.5f, 2}, {104, 64, 0, 0.5f, 3}, {113, 64, 0, 0.5f, 4},
                        {20, 20, 0, 0.5f, 5}});
    EXPECT_EQ(erosion_apply(e, t, rider, 10), 2);
    EXPECT_EQ(queued_counts(e), (std::vector<int>{1, 3, 4}));
    EXPECT_GT(t.change_count, 0u);
    // The rider rides off: what waited goes, and the deadline with it.
    const float away[3] = {20, 0, 120};
    EXPECT_EQ(erosion_apply(e, t, away, 11), 3);
    EXPECT_FALSE(e.has_deadline);
    // Held back from the first hold for at most 256 tics, whatever else goes meanwhile.
    queue_events(e, t, {{100, 64, 0, 0.5f, 1}});
    EXPECT_EQ(erosion_apply(e, t, rider, 20), 0);
    queue_events(e, t, {{20, 64, 0, 0.5f, 2}});
    EXPECT_EQ(erosion_apply(e, t, rider, 100), 1);
    EXPECT_EQ(erosion_apply(e, t, rider, 276), 0);
    EXPECT_EQ(erosion_apply(e, t, rider, 277), 1);
}

TEST_F(ground, a_frame_visits_a_bounded_number_of_samples)
{
    record().radius = record().inner_radius = erode_radius_limit;
    std::vector<erode_event> many(4000, erode_event{64, 64, 0, 0.5f, 1});
    for (const erode_event& ev : many)
        queue_events(e, t, {ev});
    int cost = erosion_apply_event(e, t, many[0]);
    ASSERT_GT(cost, 0);
    // Every event is overdue, yet the frame stops at its samples.
    int applied = erosion_apply(e, t, nullptr, 10 * erode_lag_tics);
    EXPECT_GE(applied, 1);
    EXPECT_LE(applied, erode_frame_samples / cost + 1);
}

// Loam as the stock tracks have it: ruts stop 2 ft down.
void loam(erode_record& r)
{
    r.depth = 2;
    r.radius = 2.5f;
    r.inner_depth = 0.5f;
    r.inner_radius = 1.25f;
    r.displacement = 3;
    r.limit_count = 3;
    const float limits[3][3] = {{0, 1, 1}, {1, 0.6f, 0.8f}, {2, 0, 0}};
    for (int i = 0; i < 3; i++) {
        r.limit_depth[i] = limits[i][0];
        r.limit_value2[i] = limits[i][1];
        r.limit_value3[i] = limits[i][2];
    }
}

TEST_F(ground, full_strength_around_one_point_stays_within_the_bounds_and_keeps_its_material)
{
    loam(record());
    e.setting = erode_setting_limit;
    EXPECT_EQ(erode_rut_limit(record()), 2);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    size_t n = size_t(t.samples_per_side) * size_t(t.samples_per_side);
    std::vector<float> before(n);
    float biggest = 0;
    for (int i = 0; i < 3000; i++) {
        float angle = next() * 6.2831853f, spread = next() * 3;
        erode_event ev = {64 + spread * std::cos(angle), 64 + spread * std::sin(angle), 2 * next() - 1,
                          2 * next() - 1, 1 + int(next() * 16)};
        before.assign(t.heights, t.heights + n);
        erosion_apply_event(e, t, ev);
        for (size_t k = 0; k < n; k++)
            biggest = std::fmax(biggest, std::fabs(t.heights[k] - before[k]));
    }
    EXPECT_LE(biggest, erode_event_change_limit * 1.0001f);
    float deepest = 0, highest = 0;
    for (size_t k = 0; k < n; k++) {
        deepest = std::fmin(deepest, t.heights[k] - t.loaded_heights[k]);
        highest = std::fmax(highest, t.heights[k] - t.loaded_heights[k]);
    }
    EXPECT_NEAR(deepest, -2, 0.01) << "the ruts reach their limit and stop there";
    EXPECT_GE(deepest, -2 - 1e-4);
    EXPECT_LE(highest, erode_heap_limit + 1e-4);
    double absolute;
    double sum = sum_of_changes(&absolute);
    EXPECT_LE(std::fabs(sum), 1e-3 * absolute);
}

TEST_F(ground, events_at_the_edge_keep_their_material)
{
    e.setting = 8 * 1024;
    const erode_event rows[] = {
        {0.3f, 64, 1, 0, 16},   // dug at the edge, heaped off the ground
        {0.3f, 64, -1, 0, 16},  // dug at the edge, heaped on it
        {127.9f, 0.2f, -0.7f, 0.7f, 16}, // a corner
    };
    for (const erode_event& ev : rows) {
        erosion_apply_event(e, t, ev);
        double absolute;
        double sum = sum_of_changes(&absolute);
        EXPECT_GT(absolute, 0) << ev.x << " " << ev.z;
        EXPECT_LE(std::fabs(sum), 1e-3 * absolute) << ev.x << " " << ev.z;
    }
}

} // namespace
