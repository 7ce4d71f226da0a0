/*
 * Collects the frame's sprites, keeps those in front of the camera, orders them back to front and
 * draws them as camera-facing quads. billboards_draw builds integer depth keys and sorts indices
 * into the list with billboard_radix_sort. billboard_batch then pulls same-texture sprites
 * together, and one quad run is emitted per texture change. The submitted list and the scratch
 * vectors live at file level and keep their capacity between frames.
 */
#include "render/billboard_draw.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "render/frame_stats.h"
#include "render/ksgl.h"

namespace {

constexpr double key_scale = 1024;      // key units per foot
constexpr double key_origin = 16777216; // the camera plane sits this far up the key range

// Reused from frame to frame.
std::vector<billboard_sprite> frame_list;
std::vector<int32_t> keys;
std::vector<int> parts, sorted, spare, order;

// Half-width of a sprite across the view.
float half_width(const billboard_sprite& s) { return s.size * s.aspect / 2; }

// Entry i's horizontal extent lies wholly to one side of the moving entry m's,
// seen from c with the right direction r.
bool apart(const billboard_sprite& i, const billboard_sprite& m, const float c[3], const float r[2])
{
    float hi = half_width(i), hm = half_width(m);
    const float* ip = i.position;
    const float* mp = m.position;
    // left is the ground-plane cross product of the camera's directions to i's right edge and m's
    // left edge; right is the same test, sign reversed, of i's left edge against m's right edge.
    // Either non-negative means the two spans of direction don't overlap; heights are not
    // compared.
    float left = (c[2] - ip[2] - hi * r[1]) * (mp[0] - c[0] - r[0] * hm) +
                 (r[0] * hi + ip[0] - c[0]) * (mp[2] - c[2] - hm * r[1]);
    float right = (ip[0] - c[0] - r[0] * hi) * (c[2] - mp[2] - hm * r[1]) +
                  (ip[2] - c[2] - hi * r[1]) * (mp[0] - c[0] + r[0] * hm);
    return left >= 0 || right >= 0;
}

} // namespace

void billboards_submit(const billboard_sprite& s) { frame_list.push_back(s); }

int32_t billboard_key(const float p[3], const float z[3])
{
    double along = double(p[0]) * z[0] + double(p[1]) * z[1] + double(p[2]) * z[2];
    // Example: with z = (0, 0, 1) and the camera at the origin, its key is 16777216, while a point
    // at z = -10 has key 16766976 and sorts earlier, as farther. The negated test below also sends
    // a NaN to 0.
    double key = std::floor(along * key_scale + key_origin);
    // Far ahead the key would fall below 0 and sort as the nearest.
    if (!(key > 0))
        return 0;
    return key > 2147483647.0 ? 2147483647 : int32_t(key);
}

int32_t billboard_key_ahead(const float camera[3], const float z[3], float ahead)
{
    // ahead is subtracted because z points backward, so the key belongs to a plane in front of the
    // camera.
    double along = double(camera[0]) * z[0] + double(camera[1]) * z[1] + double(camera[2]) * z[2] - ahead;
    double key = std::floor(along * key_scale + key_origin);
    if (!(key > 0))
        return 0;
    return key > 2147483647.0 ? 2147483647 : int32_t(key);
}

void billboard_radix_sort(const int32_t* k, int n, int* out, int* tmp)
{
    if (n <= 0)
        return;
    for (int i = 0; i < n; i++)
        out[i] = i;
    for (int shift = 0; shift < 32; shift += 8) {
        // count is offset by one so that after the prefix sum count[b] is bucket b's first slot.
        // Placing entries in their current order keeps each pass stable, and four unsigned 8-bit
        // passes match signed order for the non-negative keys the key functions give.
        int count[257] = {};
        for (int i = 0; i < n; i++)
            count[((uint32_t(k[out[i]]) >> shift) & 255) + 1]++;
        for (int b = 0; b < 256; b++)
            count[b + 1] += count[b];
        for (int i = 0; i < n; i++)
            tmp[count[(uint32_t(k[out[i]]) >> shift) & 255]++] = out[i];
        memcpy(out, tmp, sizeof(int) * size_t(n));
    }
}

void billboard_batch(int* o, int n, int window, const billboard_sprite* s, const float camera[3], const float right[2])
{
    if (window <= 1)
        return;
    for (int u = 0; u + 1 < n; u++) {
        gl_uint texture = s[o[u]].texture;
        int found = -1;
        for (int w = 1; w < window && u + w < n; w++)
            if (s[o[u + w]].texture == texture) {
                found = u + w;
                break;
            }
        // No match (-1) or a match already next to u needs no move.
        if (found <= u + 1)
            continue;
        const billboard_sprite& m = s[o[found]];
        bool clear = true;
        for (int i = u + 1; i < found && clear; i++)
            clear = apart(s[o[i]], m, camera, right);
        if (!clear)
            continue;
        int moving = o[found];
        // Entries u+1 to found-1 shift one place later and the match takes u+1; the next u starts
        // from it, so a run can grow. Example, window 3: textures A, B, A become A, A, B when B
        // lies apart.
        memmove(o + u + 2, o + u + 1, sizeof(int) * size_t(found - u - 1));
        o[u + 1] = moving;
    }
}

int billboards_draw(const float camera[3], const float z[3], int window)
{
    const std::vector<billboard_sprite>& list = frame_list;
    int32_t own = billboard_key(camera, z);
    keys.clear();
    parts.clear();
    for (size_t i = 0; i < list.size(); i++) {
        const billboard_sprite& s = list[i];
        if (!s.texture || s.colour[3] == 0)
            continue;
        int32_t key = billboard_key(s.position, z);
        // A key at or above the camera's own is level with or behind it.
        if (key >= own)
            continue;
        keys.push_back(key);
        parts.push_back(int(i));
    }
    int n = int(keys.size());
    sorted.resize(size_t(n));
    spare.resize(size_t(n));
    order.resize(size_t(n) + 1);
    billboard_radix_sort(keys.data(), n, sorted.data(), spare.data());
    for (int i = 0; i < n; i++)
        order[size_t(i)] = parts[size_t(sorted[size_t(i)])];
    order[size_t(n)] = -1;
    // r is the ground-plane right, perpendicular to z's horizontal part; a vertical z has none, so
    // x is taken.
    float r[2] = {z[2], -z[0]};
    float length = std::sqrt(r[0] * r[0] + r[1] * r[1]);
    if (length > 0) {
        r[0] /= length;
        r[1] /= length;
    } else {
        r[0] = 1;
        r[1] = 0;
    }
    billboard_batch(order.data(), n, window, list.data(), camera, r);

    ksglUseProgram(ksgl_unlit);
    ksglDisable(gl_cull_face);
    ksglEnable(gl_blend);
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    // No depth writes, so a translucent sprite can't hide one drawn later; culling is off so quads
    // show from either side.
    ksglDepthMask(false);
    ksglActiveTexture(gl_texture0);
    frame_stats& stats = render_frame_stats();
    gl_uint bound = 0;
    bool open = false;
    for (int i = 0; i < n; i++) {
        const billboard_sprite& s = list[size_t(order[size_t(i)])];
        if (s.texture != bound) {
            if (open)
                ksglEnd();
            ksglBindTexture(gl_texture_2d, s.texture);
            stats.texture_changes++;
            bound = s.texture;
            ksglBegin(gl_quads);
            open = true;
        }
        float w = half_width(s);
        const float* p = s.position;
        ksglColor(s.colour[0] / 255.0f, s.colour[1] / 255.0f, s.colour[2] / 255.0f, s.colour[3] / 255.0f);
        // Corners run bottom left, bottom right, top right, top left, with the picture's top row
        // (t 0) at the sprite's top.
        ksglTexCoord(0, 1, 0, 1);
        ksglVertex(p[0] - w * r[0], p[1], p[2] - w * r[1]);
        ksglTexCoord(1, 1, 0, 1);
        ksglVertex(p[0] + w * r[0], p[1], p[2] + w * r[1]);
        ksglTexCoord(1, 0, 0, 1);
        ksglVertex(p[0] + w * r[0], p[1] + s.size, p[2] + w * r[1]);
        ksglTexCoord(0, 0, 0, 1);
        ksglVertex(p[0] - w * r[0], p[1] + s.size, p[2] - w * r[1]);
    }
    if (open)
        ksglEnd();
    ksglDepthMask(true);
    ksglEnable(gl_cull_face);
    ksglDisable(gl_blend);
    stats.billboards += n;
    // Sprites skipped above are dropped with the rest.
    frame_list.clear();
    return n;
}
