/*
 * Reads and writes the fixed-width little-endian fields of a datagram. Each read checks the bytes
 * left first; a short read sets the sticky overflow flag and yields zeros, so a handler can read
 * all its fields and test overflowed once. Writes clip to the buffer's capacity the same way and
 * flag overflow instead of writing past it.
 */
#include "net/wire.h"

#include <cstring>

uint32_t wire_get_u32(const uint8_t* p)
{
    // Byte 0 is least significant: bytes 01 02 00 00 read as 513.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void wire_set_u32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint8_t wire_u8(wire_reader& r)
{
    if (wire_left(r) < 1) {
        r.overflowed = true;
        return 0;
    }
    return r.data[r.at++];
}

uint32_t wire_u32(wire_reader& r)
{
    if (wire_left(r) < 4) {
        r.overflowed = true;
        // Jumping to the end makes every later read overflow too.
        r.at = r.data.size();
        return 0;
    }
    uint32_t v = wire_get_u32(r.data.data() + r.at);
    r.at += 4;
    return v;
}

void wire_bytes(wire_reader& r, uint8_t* out, size_t n)
{
    if (wire_left(r) < n) {
        r.overflowed = true;
        r.at = r.data.size();
        memset(out, 0, n);
        return;
    }
    memcpy(out, r.data.data() + r.at, n);
    r.at += n;
}

void wire_text(wire_reader& r, char* out, size_t size)
{
    size_t n = wire_left(r);
    if (n > size - 1)
        n = size - 1;
    const uint8_t* p = r.data.data() + r.at;
    size_t i = 0;
    for (; i < n && p[i]; i++)
        out[i] = char(p[i]);
    out[i] = 0;
    // The remainder is consumed even past a zero byte or the size cut.
    r.at = r.data.size();
}

void wire_put_u8(wire_writer& w, uint8_t v) { wire_put_bytes(w, &v, 1); }

void wire_put_u32(wire_writer& w, uint32_t v)
{
    uint8_t b[4];
    wire_set_u32(b, v);
    wire_put_bytes(w, b, 4);
}

void wire_put_bytes(wire_writer& w, const void* data, size_t n)
{
    if (w.capacity - w.length < n) {
        n = w.capacity - w.length;
        w.overflowed = true;
    }
    if (n)
        memcpy(w.out + w.length, data, n);
    w.length += n;
}

void wire_put_text(wire_writer& w, const char* text) { wire_put_bytes(w, text, strlen(text)); }
