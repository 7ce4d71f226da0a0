// The erosion message, all integers least significant byte first:
//
//   0   kind (1)
//   1   min dx, min dz, max dx, max dz    four 16-bit codes: c / 65535 * 2048 - 1024 ft
//   9   x, z of the first event           two 24-bit codes: c / 16777215 * extent
//   15  count bits 0-1 | push x code << 2
//   16  count bits 2-3 | push z code << 2
//   17  per later event: dx code, dz code (8 bits each: min + b / 255 * (max - min)),
//       then two bytes like 15 and 16
//
// Push codes q stand for q / 32 - 1; a count travels modulo 16, so 0 is a
// full group of 16. Steps are measured from the decoded position of the
// previous event, so rounding never accumulates along a message.
#include <cmath>

#include "terrain/erosion.h"
#include "terrain/terrain.h"

namespace {

constexpr double range_scale = 31.999512; // 65535 / 2048
constexpr double position_codes = 16777215;

void put16(uint8_t* p, unsigned v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put24(uint8_t* p, unsigned v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

unsigned get16(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
unsigned get24(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16; }

// The range's ends are widened by 1/16 ft so that every step lies inside.
unsigned range_code(double v, double widen)
{
    v += widen;
    if (v > 1024)
        v = 1024;
    if (v < -1024)
        return 0;
    return unsigned(std::floor((v + 1024) * range_scale + 0.5));
}

float range_value(unsigned c) { return float(double(c) / 65535 * 2048 - 1024); }

unsigned position_code(double v, double extent)
{
    if (!(extent > 0))
        return 0;
    v = v < 0 ? 0 : v > extent ? extent : v;
    if (!(v == v))
        v = 0;
    return unsigned(std::floor(v / extent * position_codes + 0.5));
}

unsigned push_code(float p)
{
    double v = p < -1 ? -1 : p > 1 ? 1 : p;
    if (!(v == v))
        v = 0;
    int q = int(std::floor((v + 1) * 32));
    return unsigned(q > 63 ? 63 : q);
}

unsigned step_code(double d, double low, double high)
{
    if (d < low || !(high > low))
        return 0;
    if (d > high)
        d = high;
    return unsigned(std::floor((d - low) * 255 / (high - low) + 0.5));
}

void put_event_bytes(uint8_t* p, const erode_event& e)
{
    unsigned count = unsigned(e.count) & 15;
    p[0] = uint8_t((count & 3) | push_code(e.push_x) << 2);
    p[1] = uint8_t((count >> 2) | push_code(e.push_z) << 2);
}

void get_event_bytes(const uint8_t* p, erode_event& e)
{
    int count = (p[0] & 3) | (p[1] & 3) << 2;
    e.count = count ? count : erode_group_limit;
    e.push_x = float(p[0] >> 2) / 32 - 1;
    e.push_z = float(p[1] >> 2) / 32 - 1;
}

} // namespace

size_t erosion_encode(const terrain& t, const erode_event* events, int n, float min_dx, float min_dz, float max_dx,
                      float max_dz, uint8_t* out)
{
    if (n < 1)
        return 0;
    if (n > eroder_event_limit)
        n = eroder_event_limit;
    unsigned codes[4] = {range_code(min_dx, -1.0 / 16), range_code(min_dz, -1.0 / 16), range_code(max_dx, 1.0 / 16),
                         range_code(max_dz, 1.0 / 16)};
    out[0] = erosion_message_kind;
    for (int k = 0; k < 4; k++)
        put16(out + 1 + 2 * k, codes[k]);
    double low[2] = {range_value(codes[0]), range_value(codes[1])};
    double high[2] = {range_value(codes[2]), range_value(codes[3])};
    double extent = t.extent;
    unsigned cx = position_code(events[0].x, extent), cz = position_code(events[0].z, extent);
    put24(out + 9, cx);
    put24(out + 12, cz);
    put_event_bytes(out + 15, events[0]);
    // The decoder's position of the previous event.
    double x = extent > 0 ? cx / position_codes * extent : 0;
    double z = extent > 0 ? cz / position_codes * extent : 0;
    uint8_t* p = out + erosion_message_head;
    for (int i = 1; i < n; i++, p += erosion_step_size) {
        unsigned bx = step_code(events[i].x - x, low[0], high[0]);
        unsigned bz = step_code(events[i].z - z, low[1], high[1]);
        p[0] = uint8_t(bx);
        p[1] = uint8_t(bz);
        put_event_bytes(p + 2, events[i]);
        x += low[0] + bx / 255.0 * (high[0] - low[0]);
        z += low[1] + bz / 255.0 * (high[1] - low[1]);
    }
    return size_t(p - out);
}

int erosion_decode(const terrain& t, const uint8_t* data, size_t length, erode_event* out, int limit)
{
    if (!data || length < erosion_message_head || data[0] != erosion_message_kind || limit < 1)
        return 0;
    double low[2] = {range_value(get16(data + 1)), range_value(get16(data + 3))};
    double high[2] = {range_value(get16(data + 5)), range_value(get16(data + 7))};
    double extent = t.extent;
    double x = get24(data + 9) / position_codes * extent;
    double z = get24(data + 12) / position_codes * extent;
    size_t n = 1 + (length - erosion_message_head) / erosion_step_size;
    if (n > size_t(limit))
        n = size_t(limit);
    const uint8_t* p = data + 15;
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            const uint8_t* step = data + erosion_message_head + (i - 1) * erosion_step_size;
            x += low[0] + step[0] / 255.0 * (high[0] - low[0]);
            z += low[1] + step[1] / 255.0 * (high[1] - low[1]);
            p = step + 2;
        }
        erode_event& e = out[i];
        e.x = float(x);
        e.z = float(z);
        get_event_bytes(p, e);
    }
    return int(n);
}
