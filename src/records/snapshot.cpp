/*
 * Packs a bike_state into a fixed-layout record of little-endian fixed-point codes, and unpacks
 * it. The current layout holds position (bytes 0-8, 24 bits per axis), frame orientation (9-16),
 * steering, swingarm and fork (17-19), rider offset (20-25), rider orientation (26-33), wheel
 * angles (34-35), status (36) and rpm (37-38). Version 4 derives the rider from the bike model
 * instead. Ranges come from snapshot_scale_of, so packing and unpacking need the same scale.
 * snapshot_interpolate blends two records code by code, and state_pack and state_apply connect
 * records to a bike.
 */
#include "records/snapshot.h"

#include <cmath>
#include <cstring>

#include "bike/world.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr uint32_t max24 = 16777215, max16 = 65535, max8 = 255;
// Each scale is the top code over its range: 255 codes over pi/2 radians gives 162.338, 65535 over
// 32 feet gives 2047.97, 255 over 2 pi gives 40.58, and 65535 over 32768 rpm gives 1.99997.
constexpr double steering_scale = 162.33803; // codes per radian over a quarter turn each way
constexpr double offset_scale = 2047.9688;   // codes per foot over -16..16
constexpr double wheel_scale = 40.584507;    // codes per radian over a whole turn
constexpr double rpm_scale = 1.9999695;      // codes per rpm over 0..32768
constexpr double rider_offset_limit = 16;    // feet from the frame, each axis
constexpr double rpm_limit = 32768;
constexpr int status_down = 7;               // the gear bits of a rider who is down
constexpr int quaternion_passes = 4;

double limited(double x, double lo, double hi) { return x >= lo ? (x <= hi ? x : hi) : lo; } // NaN gives lo

// Rounding as adding 0.5 and taking the floor, of a value already in 0..hi.
uint32_t code(double x, uint32_t hi)
{
    // For example, 254.6 becomes 255 and a NaN becomes 0.
    double r = std::floor(limited(x, 0, hi) + 0.5);
    return r >= hi ? hi : uint32_t(r);
}

void put16(uint8_t* p, uint32_t v)
{
    // Low byte first.
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put24(uint8_t* p, uint32_t v)
{
    put16(p, v);
    p[2] = uint8_t(v >> 16);
}
uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get24(const uint8_t* p) { return get16(p) | uint32_t(p[2]) << 16; }

void normalise(double q[4])
{
    double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A zero, tiny or non-finite length falls back to the identity rotation instead of being
    // divided by.
    if (!(l > 1e-12) || !std::isfinite(l)) {
        q[0] = 1;
        q[1] = q[2] = q[3] = 0;
        return;
    }
    for (int k = 0; k < 4; k++)
        q[k] /= l;
}

// -1..1 maps onto 0..65535, so -1 gives 0, 0 gives 32768 and 1 gives 65535.
uint32_t quaternion_code(double c) { return code((limited(c, -1, 1) + 1) * 32767.5, max16); }
double quaternion_value(uint32_t v) { return double(v) / max16 * 2 - 1; }

// A posed body's orientation is the decoded quaternion normalised, so the
// codes written are the ones whose normalised decoding codes back to itself:
// posing from a snapshot and packing the bike again gives the same bytes.
// The search starts from the plain codes and moves at most a code or two.
void put_quaternion(uint8_t* p, const double in[4])
{
    double q[4] = {in[0], in[1], in[2], in[3]};
    normalise(q);
    uint32_t v[4];
    for (int k = 0; k < 4; k++)
        v[k] = quaternion_code(q[k]);
    // Re-decodes and re-codes until the codes stop changing, for at most quaternion_passes rounds.
    for (int pass = 0; pass < quaternion_passes; pass++) {
        double d[4];
        for (int k = 0; k < 4; k++)
            d[k] = quaternion_value(v[k]);
        normalise(d);
        bool same = true;
        for (int k = 0; k < 4; k++) {
            uint32_t again = quaternion_code(d[k]);
            same = same && again == v[k];
            v[k] = again;
        }
        if (same)
            break;
    }
    for (int k = 0; k < 4; k++)
        put16(p + 2 * k, v[k]);
}

void get_quaternion(const uint8_t* p, double out[4])
{
    for (int k = 0; k < 4; k++)
        out[k] = quaternion_value(get16(p + 2 * k));
}

// -pi and pi are the same wheel angle: code 0 names both, so that a wheel
// read back a hair past the wrap packs as it was posed.
uint32_t wheel_code(double a)
{
    uint32_t v = code((limited(a, -pi, pi) + pi) * wheel_scale, max8);
    // Code 255 is therefore never written, though it would decode as pi.
    return v == max8 ? 0 : v;
}
double wheel_value(uint32_t v) { return double(v) / max8 * 2 * pi - pi; }

uint8_t status_code(const bike_state& s)
{
    // A rider who is down stores a fall height h in 0..15 taken from fall_counter: counter 1 gives
    // 0, 10 gives 1, and 128 or more gives 15.
    if (s.fall_counter > 0) {
        int64_t h = (15 * int64_t(s.fall_counter) - 15) / 127;
        return uint8_t(status_down | (h > 15 ? 15 : h) << 4);
    }
    // Gear is clamped to 0..6, so its three bits never read as status_down.
    int gear = s.gear < 0 ? 0 : s.gear > 6 ? 6 : s.gear;
    // A throttle decoded from h/15 is a hair off h/15 in floats: it must pack as h.
    double t = std::floor(limited(double(s.throttle), 0, 1) * 15 + 1e-6);
    int throttle = t > 15 ? 15 : int(t);
    return uint8_t(gear | (s.dab ? 8 : 0) | throttle << 4);
}

void status_value(uint8_t v, bike_state& out)
{
    int h = v >> 4;
    out.gear = 0;
    out.dab = false;
    out.throttle = 0;
    out.fall_counter = 0;
    if ((v & 7) == status_down) {
        // The smallest counter that packs back to h (the packing rounds down).
        out.fall_counter = (127 * h + 14) / 15 + 1;
        return;
    }
    out.gear = v & 7;
    out.dab = (v & 8) != 0;
    out.throttle = float(h / 15.0);
}

// Bytes 0-19, which both versions share.
void decode_common(const uint8_t* in, const snapshot_scale& k, bike_state& out)
{
    // Fields that no byte sets stay value-initialised.
    out = bike_state{};
    out.frame_position[0] = double(get24(in)) / max24 * k.extent;
    // Height is stored above the ground's lowest point, so base is added back.
    out.frame_position[1] = double(get24(in + 3)) / max24 * k.extent + k.base;
    out.frame_position[2] = double(get24(in + 6)) / max24 * k.extent;
    get_quaternion(in + 9, out.frame_orientation);
    out.steering = double(in[17]) / max8 * (pi / 2) - pi / 4;
    // Code 255 means no deflection and code 0 the full negative travel.
    out.swingarm = (double(in[18]) / max8 - 1) * k.swingarm_max;
    out.fork = (double(in[19]) / max8 - 1) * k.fork_travel;
}

// v turned by the unit quaternion q.
void rotate(const double q[4], const double v[3], double out[3])
{
    double w = q[0], x = q[1], y = q[2], z = q[3];
    double tx = 2 * (y * v[2] - z * v[1]), ty = 2 * (z * v[0] - x * v[2]), tz = 2 * (x * v[1] - y * v[0]);
    out[0] = v[0] + w * tx + (y * tz - z * ty);
    out[1] = v[1] + w * ty + (z * tx - x * tz);
    out[2] = v[2] + w * tz + (x * ty - y * tx);
}

double lerp(double a, double b, double f) { return a + (b - a) * f; }

void interpolate_fraction(const uint8_t* a, const uint8_t* b, double f, uint8_t* out, int width)
{
    uint32_t top = width == 3 ? max24 : width == 2 ? max16 : max8;
    auto get = [width](const uint8_t* p) { return width == 3 ? get24(p) : width == 2 ? get16(p) : uint32_t(*p); };
    double x = lerp(double(get(a)) / top, double(get(b)) / top, f);
    uint32_t v = code(limited(x, 0, 1) * top, top);
    if (width == 3)
        put24(out, v);
    else if (width == 2)
        put16(out, v);
    else
        *out = uint8_t(v);
}

void interpolate_quaternion(const uint8_t* a, const uint8_t* b, double f, uint8_t* out)
{
    double qa[4], qb[4];
    get_quaternion(a, qa);
    get_quaternion(b, qb);
    // q and -q are the same rotation, so flipping one when they point apart makes the blend take
    // the shorter way.
    if (qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3] < 0)
        for (double& c : qa)
            c = -c;
    double q[4];
    for (int k = 0; k < 4; k++)
        q[k] = lerp(qa[k], qb[k], f);
    normalise(q);
    for (int k = 0; k < 4; k++)
        put16(out + 2 * k, quaternion_code(q[k]));
}

// Wheel angles in turns, taken across the wrap the short way forwards.
void interpolate_wheel(uint8_t a_code, uint8_t b_code, double f, uint8_t& out)
{
    double a = a_code / double(max8), b = b_code / double(max8);
    // When a is more than an eighth of a turn ahead of b, b is taken to have passed the wrap:
    // codes 250 to 5 blend through 0 at f 0.5. When b is more than seven eighths ahead, the move
    // is taken as a short step back through the wrap.
    if (a - 0.125 > b)
        a -= 1;
    else if (b > a + 0.875)
        b -= 1;
    double x = lerp(a, b, f);
    if (x < 0)
        x += 1;
    out = uint8_t(code(limited(x, 0, 1) * max8, max8));
}

void decode_any(const uint8_t* in, const snapshot_scale& k, const bike_model& m, int version, bike_state& out)
{
    if (version == 4)
        snapshot_decode_v4(in, k, m, out);
    else
        snapshot_decode(in, k, out);
}

} // namespace

snapshot_scale snapshot_scale_of(const bike& b)
{
    snapshot_scale k;
    // Each field is taken from the world or the model only when it is there and positive.
    if (b.world && b.world->ground && b.world->ground->extent > 0) {
        k.extent = b.world->ground->extent;
        k.base = b.world->ground->min_height;
    }
    if (b.m && b.m->swingarm_max_angle > 0)
        k.swingarm_max = b.m->swingarm_max_angle;
    if (b.m && b.m->fork_travel > 0)
        k.fork_travel = b.m->fork_travel;
    return k;
}

void snapshot_encode(const bike_state& s, const snapshot_scale& k, uint8_t out[snapshot_size])
{
    double S = k.extent, B = k.base;
    // Values outside a range are clamped to its ends before coding.
    put24(out, code(limited(s.frame_position[0], 0, S) / S * max24, max24));
    put24(out + 3, code((limited(s.frame_position[1], B, B + S) - B) / S * max24, max24));
    put24(out + 6, code(limited(s.frame_position[2], 0, S) / S * max24, max24));
    put_quaternion(out + 9, s.frame_orientation);
    out[17] = uint8_t(code((limited(s.steering, -pi / 4, pi / 4) + pi / 4) * steering_scale, max8));
    double m = k.swingarm_max, t = k.fork_travel;
    // The low bit of byte 18 is set in every packed record and cleared by snapshot_interpolate, so
    // the two kinds differ there.
    out[18] = uint8_t(code((limited(s.swingarm, -m, 0) + m) / m * max8, max8) | 1);
    out[19] = uint8_t(code((limited(s.fork, -t, 0) + t) / t * max8, max8));
    for (int a = 0; a < 3; a++)
        put16(out + 20 + 2 * a,
              code((limited(s.rider_offset[a], -rider_offset_limit, rider_offset_limit) + rider_offset_limit) *
                       offset_scale,
                   max16));
    put_quaternion(out + 26, s.rider_orientation);
    out[34] = uint8_t(wheel_code(s.wheel_angle[0]));
    out[35] = uint8_t(wheel_code(s.wheel_angle[1]));
    out[36] = status_code(s);
    put16(out + 37, code(limited(s.rpm, 0, rpm_limit) * rpm_scale, max16));
}

void snapshot_decode(const uint8_t in[snapshot_size], const snapshot_scale& k, bike_state& out)
{
    decode_common(in, k, out);
    for (int a = 0; a < 3; a++)
        out.rider_offset[a] = double(get16(in + 20 + 2 * a)) / max16 * (2 * rider_offset_limit) - rider_offset_limit;
    get_quaternion(in + 26, out.rider_orientation);
    out.wheel_angle[0] = wheel_value(in[34]);
    out.wheel_angle[1] = wheel_value(in[35]);
    status_value(in[36], out);
    out.rpm = double(get16(in + 37)) / max16 * rpm_limit;
}

void snapshot_decode_v4(const uint8_t in[snapshot_v4_size], const snapshot_scale& k, const bike_model& m,
                        bike_state& out)
{
    decode_common(in, k, out);
    double d[3] = {m.rider_offset_direction[0], m.rider_offset_direction[1], m.rider_offset_direction[2]};
    double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Byte 20 places the rider along the model's offset direction: code 0 is rider_offset_min and
    // 255 is rider_offset_max.
    double along = m.rider_offset_min + (m.rider_offset_max - m.rider_offset_min) * (in[20] / double(max8));
    double local[3];
    for (int a = 0; a < 3; a++)
        local[a] = m.rider_position[a] - m.frame_position[a] + (l > 0 ? d[a] / l * along : 0);
    double q[4] = {out.frame_orientation[0], out.frame_orientation[1], out.frame_orientation[2],
                   out.frame_orientation[3]};
    normalise(q);
    rotate(q, local, out.rider_offset);
    // Version 4 stores no rider orientation, so it follows the frame.
    memcpy(out.rider_orientation, out.frame_orientation, sizeof out.rider_orientation);
    out.wheel_angle[0] = wheel_value(in[21]);
    out.wheel_angle[1] = wheel_value(in[22]);
    status_value(in[23], out);
    out.rpm = double(get16(in + 24)) / max16 * rpm_limit;
}

void snapshot_interpolate(const uint8_t older[snapshot_size], const uint8_t newer[snapshot_size], double f,
                          uint8_t out[snapshot_size])
{
    // Byte offsets follow the current layout, so only current-layout records can be blended here.
    for (int p = 0; p < 9; p += 3)
        interpolate_fraction(older + p, newer + p, f, out + p, 3);
    interpolate_quaternion(older + 9, newer + 9, f, out + 9);
    for (int p = 17; p < 20; p++)
        interpolate_fraction(older + p, newer + p, f, out + p, 1);
    for (int p = 20; p < 26; p += 2)
        interpolate_fraction(older + p, newer + p, f, out + p, 2);
    interpolate_quaternion(older + 26, newer + 26, f, out + 26);
    interpolate_wheel(older[34], newer[34], f, out[34]);
    interpolate_wheel(older[35], newer[35], f, out[35]);
    // Status bits are not blended: gear, throttle and fall state come from the older record.
    out[36] = older[36];
    interpolate_fraction(older + 37, newer + 37, f, out + 37, 2);
    out[18] &= uint8_t(~1u);
}

void state_pack(const bike& b, uint8_t out[snapshot_size])
{
    bike_state s;
    bike_to_state(b, s);
    snapshot_encode(s, snapshot_scale_of(b), out);
}

void state_apply(bike& b, const uint8_t* current, const uint8_t* older, const uint8_t* newer, int gap, int version)
{
    snapshot_scale k = snapshot_scale_of(b);
    bike_state c, o, n;
    // b.m is dereferenced, so the bike must have a model. All three records are decoded with the
    // bike's present scale.
    decode_any(current, k, *b.m, version, c);
    decode_any(older, k, *b.m, version, o);
    decode_any(newer, k, *b.m, version, n);
    bike_from_state(b, o, n, c, gap);
}
