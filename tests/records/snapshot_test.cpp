/*
 * Tests the snapshot codec and the per-slot history ring. Bike states are encoded into fixed byte
 * offsets with clamping, decoded back, and checked to re-encode to the same bytes once their
 * quaternions are normalized. Further tests cover the status byte at offset 36, version 4 decoding
 * against a bike model, and blending two encoded snapshots. The history tests check tic ordering,
 * eviction from a full ring and bracket lookup. Every encode and decode uses the one scale from
 * scale(), so the expected byte values can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "records/history.h"
#include "util/mt19937.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// The extent of 1024 spans the full 24-bit position fields, and heights count from the base of
// -20.
snapshot_scale scale()
{
    snapshot_scale k;
    k.extent = 1024;
    k.base = -20;
    k.swingarm_max = 0.5;
    k.fork_travel = 1;
    return k;
}

// Little-endian readers for the 24-bit and 16-bit fields at fixed offsets in a snapshot.
uint32_t get24(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; }
uint32_t get16(const uint8_t* p) { return p[0] | p[1] << 8; }

std::vector<uint8_t> encoded(const bike_state& s)
{
    std::vector<uint8_t> out(snapshot_size);
    snapshot_encode(s, scale(), out.data());
    return out;
}

// Encoding what a snapshot decodes to gives the snapshot again: a posed bike
// packs back to the state it was posed from.
void expect_stable(const std::vector<uint8_t>& bytes, const char* what)
{
    // Decodes the snapshot, scales both quaternions to unit length, re-encodes and compares the
    // bytes, so the check covers what a posed bike would pack.
    bike_state s;
    snapshot_decode(bytes.data(), scale(), s);
    double q[2][4];
    for (int k = 0; k < 4; k++) {
        q[0][k] = s.frame_orientation[k];
        q[1][k] = s.rider_orientation[k];
    }
    for (double* v : q) { // as the physics keeps a body's orientation
        double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
        for (int k = 0; k < 4; k++)
            v[k] /= l;
    }
    memcpy(s.frame_orientation, q[0], sizeof q[0]);
    memcpy(s.rider_orientation, q[1], sizeof q[1]);
    EXPECT_EQ(encoded(s), bytes) << what;
}

// Each row sets a few fields of a default state, then checks the raw bytes and the decoded state;
// every row also passes through expect_stable.
struct encode_row {
    const char* what;
    void (*set)(bike_state& s);
    void (*check)(const uint8_t* b, const bike_state& back);
};

const encode_row encode_rows[] = {
    {"a frame at x = S encodes as the top and decodes to S", [](bike_state& s) { s.frame_position[0] = 1024; },
     [](const uint8_t* b, const bike_state& back) {
         // 1024 equals the extent, so x maps to the top 24-bit value, 16777215.
         EXPECT_EQ(get24(b), 16777215u);
         EXPECT_DOUBLE_EQ(back.frame_position[0], 1024);
     }},
    {"below 0 and below the base encode as 0",
     [](bike_state& s) {
         // x below 0 and y below the base both clamp to 0, a NaN z also encodes as 0, and y
         // decodes back to the base, -20.
         s.frame_position[0] = -3;
         s.frame_position[1] = -50;
         s.frame_position[2] = NAN;
     },
     [](const uint8_t* b, const bike_state& back) {
         EXPECT_EQ(get24(b), 0u);
         EXPECT_EQ(get24(b + 3), 0u);
         EXPECT_EQ(get24(b + 6), 0u);
         EXPECT_DOUBLE_EQ(back.frame_position[1], -20);
     }},
    {"height counts from the base", [](bike_state& s) { s.frame_position[1] = 492; },
     [](const uint8_t* b, const bike_state& back) {
         // 492 - (-20) = 512, which is half of the 1024 extent, so the field holds 2^23 = 8388608.
         EXPECT_EQ(get24(b + 3), 8388608u);
         EXPECT_NEAR(back.frame_position[1], 492, 1e-4);
     }},
    {"a rider more than 16 ft away sits at 16 ft in that axis",
     [](bike_state& s) {
         // Each axis clamps on its own to [-16, 16]: 20 gives 65535 and -40 gives 0. The range of
         // 32 ft over 65535 steps is about 1/2048 ft per step, which is the tolerance used for z.
         s.rider_offset[0] = 20;
         s.rider_offset[1] = -40;
         s.rider_offset[2] = 2.5;
     },
     [](const uint8_t* b, const bike_state& back) {
         EXPECT_EQ(get16(b + 20), 65535u);
         EXPECT_EQ(get16(b + 22), 0u);
         EXPECT_DOUBLE_EQ(back.rider_offset[0], 16);
         EXPECT_DOUBLE_EQ(back.rider_offset[1], -16);
         EXPECT_NEAR(back.rider_offset[2], 2.5, 1.0 / 2048);
     }},
    {"a quaternion keeps its sign",
     [](bike_state& s) {
         double q[4] = {-0.6, 0, 0.8, 0};
         memcpy(s.frame_orientation, q, sizeof q);
     },
     [](const uint8_t* b, const bike_state& back) {
         // A negative first component lands below the 16-bit midpoint, showing the encoder does
         // not flip the quaternion to its positive-w twin.
         EXPECT_LT(get16(b + 9), 32768u);
         EXPECT_NEAR(back.frame_orientation[0], -0.6, 1e-4);
         EXPECT_NEAR(back.frame_orientation[2], 0.8, 1e-4);
     }},
    {"the swingarm's bit 0 is set by the packer, its range from -max to 0",
     [](bike_state& s) { s.swingarm = -0.5; },
     [](const uint8_t* b, const bike_state& back) {
         // -0.5 is -swingarm_max, the bottom of the range, so the byte holds only the packer's bit
         // 0.
         EXPECT_EQ(b[18], 1);
         EXPECT_NEAR(back.swingarm, -0.5, 0.5 / 255 * 1.01);
     }},
    {"steering and fork at their ends",
     [](bike_state& s) {
         // Steering clamps to pi/4, giving byte 255, and the fork clamps to -fork_travel, here -1,
         // giving byte 0.
         s.steering = 2;
         s.fork = -7;
     },
     [](const uint8_t* b, const bike_state& back) {
         EXPECT_EQ(b[17], 255);
         EXPECT_EQ(b[19], 0);
         EXPECT_NEAR(back.steering, pi / 4, 1e-6);
         EXPECT_DOUBLE_EQ(back.fork, -1);
     }},
    {"a wheel at pi is the wheel at -pi", [](bike_state& s) { s.wheel_angle[0] = pi; },
     [](const uint8_t* b, const bike_state&) { EXPECT_EQ(b[34], 0); }},
    {"engine speed is limited to 32768 rpm", [](bike_state& s) { s.rpm = 40000; },
     [](const uint8_t* b, const bike_state& back) {
         // 40000 clamps to 32768, which fills the 16-bit field.
         EXPECT_EQ(get16(b + 37), 65535u);
         EXPECT_DOUBLE_EQ(back.rpm, 32768);
     }},
};

TEST(snapshot, fields_encode_to_their_ranges_and_back)
{
    for (const encode_row& row : encode_rows) {
        bike_state s;
        row.set(s);
        std::vector<uint8_t> bytes = encoded(s);
        bike_state back;
        snapshot_decode(bytes.data(), scale(), back);
        row.check(bytes.data(), back);
        expect_stable(bytes, row.what);
    }
}

TEST(snapshot, every_status_of_a_rider_up_packs_and_unpacks)
{
    // Covers all 7 * 2 * 16 combinations. Byte 36 holds the gear in bits 0-2, dab in bit 3 and the
    // throttle in fifteenths in the high nibble, and each combination must survive a decode and
    // re-encode.
    for (int gear = 0; gear <= 6; gear++)
        for (int dab = 0; dab < 2; dab++)
            for (int h = 0; h <= 15; h++) {
                bike_state s;
                s.gear = gear;
                s.dab = dab;
                s.throttle = float(h / 15.0);
                std::vector<uint8_t> b = encoded(s);
                EXPECT_EQ(b[36], gear | dab << 3 | h << 4) << gear << " " << dab << " " << h;
                bike_state back;
                snapshot_decode(b.data(), scale(), back);
                EXPECT_EQ(back.gear, gear);
                EXPECT_EQ(back.dab, dab == 1);
                EXPECT_EQ(back.fall_counter, 0);
                EXPECT_EQ(encoded(back)[36], b[36]);
            }
    bike_state s;
    s.throttle = 0.999f; // 14.985 fifteenths: rounded down
    EXPECT_EQ(encoded(s)[36], 14 << 4);
}

TEST(snapshot, a_fall_packs_its_counter_into_the_high_nibble)
{
    struct row {
        int counter, nibble;
    };
    // (15 n - 15) / 127, at most 15.
    const row rows[] = {{1, 0}, {9, 0}, {10, 1}, {127, 14}, {128, 15}, {129, 15}, {5000, 15}};
    // With a fall, the low bits read 7 and the counter takes the throttle's nibble. Worked values:
    // 10 gives (150 - 15) / 127 = 1, 127 gives 1890 / 127 = 14, and 128 gives 1905 / 127 = 15.
    for (const row& r : rows) {
        bike_state s;
        s.fall_counter = r.counter;
        s.gear = 3;
        s.throttle = 1;
        std::vector<uint8_t> b = encoded(s);
        EXPECT_EQ(b[36], 7 | r.nibble << 4) << r.counter;
        bike_state back;
        snapshot_decode(b.data(), scale(), back);
        // Decoding a fall yields some positive counter and zero throttle; the exact counter is
        // lost, but it must re-encode to the same nibble.
        EXPECT_GT(back.fall_counter, 0);
        EXPECT_EQ(back.throttle, 0);
        EXPECT_EQ(encoded(back)[36], b[36]) << "the counter read back packs to the same nibble: " << r.counter;
    }
}

TEST(snapshot, any_orientation_packs_back_to_itself_after_posing)
{
    mt19937 random;
    mt19937_seed(random, 11);
    // Maps each 32-bit draw onto [-1, 1], so the quaternions are neither unit length nor of one
    // sign; seed 11 keeps the run repeatable.
    auto uniform = [&random] { return double(mt19937_next(random)) / 4294967295.0 * 2 - 1; };
    for (int i = 0; i < 2000; i++) {
        bike_state s;
        for (double& c : s.frame_orientation)
            c = uniform();
        for (double& c : s.rider_orientation)
            c = uniform();
        s.wheel_angle[0] = uniform() * pi;
        s.wheel_angle[1] = uniform() * pi;
        s.steering = uniform();
        expect_stable(encoded(s), "random orientation");
    }
}

TEST(snapshot, version_4_states_place_the_rider_along_the_model_direction)
{
    // Worked case: the direction (0,3,0) becomes (0,1,0), and byte 20 at 255 selects
    // rider_offset_max, 1, giving (0,1,0). Adding rider_position - frame_position, (0,2,1), gives
    // (0,3,1) before the turn.
    bike_model m = {};
    m.frame_position[1] = 2;
    m.rider_position[1] = 4;
    m.rider_position[2] = 1;
    m.rider_offset_direction[1] = 3; // made a unit vector
    m.rider_offset_min = -1;
    m.rider_offset_max = 1;
    bike_state turned; // a quarter turn about y
    turned.frame_orientation[0] = std::cos(pi / 4);
    turned.frame_orientation[2] = std::sin(pi / 4);
    uint8_t v4[snapshot_v4_size] = {};
    memcpy(v4, encoded(turned).data(), 20); // bytes 0-19 are shared
    v4[20] = 255; // the far end of the offset
    // In version 4, byte 23 is the status byte: gear 2 and throttle 15 of 15.
    v4[23] = 2 | 15 << 4;
    bike_state s;
    snapshot_decode_v4(v4, scale(), m, s);
    // Local offset (0, 2 + 1, 1) turned a quarter turn about y: z goes to x.
    EXPECT_NEAR(s.rider_offset[0], 1, 1e-3);
    EXPECT_NEAR(s.rider_offset[1], 3, 1e-3);
    EXPECT_NEAR(s.rider_offset[2], 0, 1e-3);
    // Version 4 carries no rider orientation, so the rider takes the frame's orientation byte for
    // byte.
    EXPECT_EQ(memcmp(s.rider_orientation, s.frame_orientation, sizeof s.rider_orientation), 0);
    EXPECT_EQ(s.gear, 2);
    EXPECT_FLOAT_EQ(s.throttle, 1);
}

// --- Interpolation ---

std::vector<uint8_t> interpolated(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, double f)
{
    std::vector<uint8_t> out(snapshot_size);
    snapshot_interpolate(a.data(), b.data(), f, out.data());
    return out;
}

TEST(snapshot, interpolation_goes_the_short_way_and_stays_in_range)
{
    // At f = 0.5, x goes from 100 to 104 and lands on 102. The quaternions -q and q are one
    // rotation, so the short way ends at q rather than blending through zero.
    bike_state s0, s1;
    s0.frame_position[0] = 100;
    s1.frame_position[0] = 104;
    s0.frame_position[2] = 1000;
    s1.frame_position[2] = 1020; // extrapolated past the edge: limited
    double q[4] = {0.6, 0, 0.8, 0};
    for (int k = 0; k < 4; k++) {
        s0.frame_orientation[k] = -q[k]; // the same turn with the other sign
        s1.frame_orientation[k] = q[k];
    }
    s0.gear = 2;
    s1.gear = 4;
    std::vector<uint8_t> a = encoded(s0), b = encoded(s1);
    // Byte 34 runs forward from 250 across 255 to 5, and byte 35 runs backwards from 5 to 250;
    // either way the midpoint must sit near the wrap, not near 128.
    a[34] = 250;
    b[34] = 5;
    a[35] = 5;
    b[35] = 250; // backwards across the wrap
    std::vector<uint8_t> half = interpolated(a, b, 0.5);
    bike_state h;
    snapshot_decode(half.data(), scale(), h);
    EXPECT_NEAR(h.frame_position[0], 102, 1e-3);
    EXPECT_NEAR(h.frame_orientation[0], 0.6, 1e-3);
    EXPECT_NEAR(h.frame_orientation[2], 0.8, 1e-3);
    EXPECT_TRUE(half[34] >= 250 || half[34] <= 5) << int(half[34]);
    EXPECT_TRUE(half[35] >= 250 || half[35] <= 5) << int(half[35]);
    // Status and the packer bit are not blended: the status byte comes from a, and bit 0 of byte
    // 18 comes out clear.
    EXPECT_EQ(half[36], a[36]) << "the status of the older snapshot";
    EXPECT_EQ(half[18] & 1, 0) << "an interpolated snapshot has bit 0 clear";
    // At f = 5, x is 100 + 5 * 4 = 120, while z would be 1100, past the 1024 extent, so it clamps
    // to 16777215.
    std::vector<uint8_t> far = interpolated(a, b, 5);
    EXPECT_EQ(get24(far.data() + 6), 16777215u);
    EXPECT_NEAR(double(get24(far.data())) / 16777215 * 1024, 120, 1e-3);
}

// --- The history ---

uint8_t marked(int32_t tic, uint8_t out[snapshot_size])
{
    // Writes the tic into the first bytes so tics() can confirm that each snapshot moved with its
    // tic when the ring reordered.
    memset(out, 0, snapshot_size);
    memcpy(out, &tic, sizeof tic);
    return out[0];
}

struct history_fixture : ::testing::Test {
    std::unique_ptr<history_set> h = std::make_unique<history_set>();
    void SetUp() override { history_clear_all(*h); }
    void add(int slot, int32_t tic)
    {
        uint8_t s[snapshot_size];
        marked(tic, s);
        history_add(*h, slot, s, tic);
    }
    // The stored tics from the oldest to the newest.
    std::vector<int32_t> tics(int slot) const
    {
        const state_history& s = h->slot[slot];
        std::vector<int32_t> out;
        // k runs from history_length - 1 down to 0, visiting the entries from the one after head
        // round to head, oldest to newest. Adding history_length before % keeps the index
        // non-negative, and empty entries are skipped.
        for (int k = history_length - 1; k >= 0; k--) {
            int i = (s.head - k + history_length) % history_length;
            if (s.tic[i] != history_empty) {
                out.push_back(s.tic[i]);
                int32_t stored;
                memcpy(&stored, s.state[i], sizeof stored);
                EXPECT_EQ(stored, s.tic[i]) << "the snapshot moved with its tic";
            }
        }
        return out;
    }
};

TEST_F(history_fixture, snapshots_are_kept_in_tic_order_and_the_first_of_a_tic_wins)
{
    // The tics arrive out of order but are stored in order; 4 ends up before all the rest.
    for (int32_t t : {100, 116, 108, 132, 4})
        add(3, t);
    EXPECT_EQ(tics(3), (std::vector<int32_t>{4, 100, 108, 116, 132}));
    uint8_t other[snapshot_size] = {9};
    // A second snapshot for tic 108 is ignored, so five entries remain and pending is 5, not 6.
    history_add(*h, 3, other, 108);
    EXPECT_EQ(tics(3).size(), 5u);
    EXPECT_EQ(h->slot[3].pending, 5);
}

TEST_F(history_fixture, a_full_ring_drops_its_oldest_but_never_its_newest)
{
    for (int32_t t = 0; t < history_length; t++)
        add(0, 10 + 4 * t);
    add(0, 3); // older than everything in a full ring: dropped
    std::vector<int32_t> kept = tics(0);
    ASSERT_EQ(kept.size(), size_t(history_length));
    EXPECT_EQ(kept.front(), 10);
    EXPECT_EQ(kept.back(), 10 + 4 * (history_length - 1));
    add(0, 12); // between the two oldest: the oldest goes
    kept = tics(0);
    EXPECT_EQ(kept[0], 12);
    EXPECT_EQ(kept.back(), 10 + 4 * (history_length - 1));
    // A tic newer than all the others evicts the current oldest, 12, leaving 14 at the front.
    add(0, 10000);
    EXPECT_EQ(tics(0).front(), 14);
    // pending reads history_length here even though history_length + 2 adds were accepted.
    EXPECT_EQ(h->slot[0].pending, history_length);
}

TEST_F(history_fixture, a_slot_out_of_range_is_reported_and_ignored)
{
    messages_clear();
    uint8_t s[snapshot_size] = {};
    // 160 and -1 both fall outside the slot range, and each call logs one line.
    history_add(*h, 160, s, 5);
    history_add(*h, -1, s, 5);
    EXPECT_STREQ(message_line(0), "add_state_to_history: slot out of range");
    EXPECT_STREQ(message_line(1), "add_state_to_history: slot out of range");
}

TEST_F(history_fixture, the_bracket_of_every_case)
{
    struct row {
        const char* what;
        std::vector<int32_t> stored;
        int32_t target;
        // -2 marks rows that expect no bracket; otherwise older and newer are compared as tics
        // read through the returned indices.
        int32_t older, newer; // -2: no bracket
    };
    std::vector<int32_t> full;
    for (int32_t t = 0; t < history_length; t++)
        full.push_back(1000 + 4 * t);
    // Targets before the stored range give the two oldest entries, or the only entry twice;
    // targets past the newest give the two newest, or the only entry twice.
    const row rows[] = {
        {"empty", {}, 50, -2, -2},
        {"between two", {100, 116}, 108, 100, 116},
        {"on the newer", {100, 116}, 116, 100, 116},
        {"beyond the newest", {100, 116, 132}, 500, 116, 132},
        {"beyond the only one", {100}, 500, 100, 100},
        {"before the oldest of a part-filled ring", {100, 116}, 50, 100, 116},
        {"before the only one", {100}, 50, 100, 100},
        {"before every entry of a full ring", full, 10, 1000, 1004},
    };
    for (const row& r : rows) {
        history_clear_all(*h);
        for (int32_t t : r.stored)
            add(1, t);
        int older, newer;
        bool found = history_bracket(h->slot[1], r.target, older, newer);
        if (r.older == -2) {
            EXPECT_FALSE(found) << r.what;
            continue;
        }
        ASSERT_TRUE(found) << r.what;
        EXPECT_EQ(h->slot[1].tic[older], r.older) << r.what;
        EXPECT_EQ(h->slot[1].tic[newer], r.newer) << r.what;
    }
}

} // namespace
