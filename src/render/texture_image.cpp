// A texture's pixels on the CPU: resampling to powers of two, the mip chain,
// and the two reductions that decide which levels reach the GL.
#include <cstring>

#include "content/png_file.h"
#include "platform/alloc.h"
#include "platform/messages.h"
#include "render/texture_internal.h"

namespace {

constexpr int32_t first_drop_side = 128;   // the base must be larger on both sides for a first drop
constexpr int32_t later_drop_side = 258;   // the level two above the new top, for every later drop
constexpr int32_t untested_side = 16;      // textures this small on both sides keep every level
constexpr int32_t smallest_tested = 33;    // a level this small on both sides is never dropped
constexpr int detail_tolerance = 4;        // a channel this close to its prediction carries no detail

int32_t largest_power_of_two(int32_t n)
{
    int32_t p = 1;
    while (p <= n / 2)
        p *= 2;
    return p;
}

// Whether one row of a level lies within the tolerance of its prediction.
// vert holds the smaller level's vertical blend for the row (3 x nearer row +
// farther row, per channel); the horizontal blend weighs 3 : 1 again, so the
// prediction of a channel is its sum / 16. The centre of pixel x lies at
// x/2 - 1/4 in the smaller level: even pixels lean left, odd ones right.
template <int channels> bool row_predicted(const uint8_t* row, int32_t w, const int32_t* vert, int32_t sw)
{
    constexpr int limit = 16 * detail_tolerance;
    unsigned bad = 0;
    if (sw == w) { // one pixel wide: nothing to blend across
        for (int32_t i = 0; i < w * channels; i++)
            bad |= unsigned(16 * row[i] - 4 * vert[i] + limit) > unsigned(2 * limit);
        return bad == 0;
    }
    for (int32_t x = 0; x < sw; x++) {
        const int32_t* here = vert + x * channels;
        const int32_t* left = x > 0 ? here - channels : here;
        const int32_t* right = x + 1 < sw ? here + channels : here;
        const uint8_t* even = row + 2 * x * channels;
        const uint8_t* odd = even + channels;
        for (int c = 0; c < channels; c++) {
            int e0 = 16 * even[c] - (3 * here[c] + left[c]);
            int e1 = 16 * odd[c] - (3 * here[c] + right[c]);
            bad |= unsigned(e0 + limit) > unsigned(2 * limit);
            bad |= unsigned(e1 + limit) > unsigned(2 * limit);
        }
    }
    return bad == 0;
}

// True when every channel of level (w x h) lies within the tolerance of its
// bilinear prediction from the next smaller level. vert has room for a row
// of the smaller level.
bool predicted(const uint8_t* level, int32_t w, int32_t h, const uint8_t* smaller, int32_t channels, int32_t* vert)
{
    int32_t sw = w > 1 ? w / 2 : 1, sh = h > 1 ? h / 2 : 1;
    size_t stride = size_t(sw) * size_t(channels);
    for (int32_t y = 0; y < h; y++) {
        int32_t yn = y, yf = y;
        if (sh != h) {
            yn = y / 2;
            yf = y & 1 ? yn + 1 : yn - 1;
            yf = yf < 0 ? 0 : yf >= sh ? sh - 1 : yf;
        }
        const uint8_t* rn = smaller + size_t(yn) * stride;
        const uint8_t* rf = smaller + size_t(yf) * stride;
        for (size_t i = 0; i < stride; i++)
            vert[i] = sh == h ? 4 * rn[i] : 3 * rn[i] + rf[i];
        const uint8_t* row = level + size_t(y) * size_t(w) * size_t(channels);
        bool ok = channels == 4 ? row_predicted<4>(row, w, vert, sw) : row_predicted<3>(row, w, vert, sw);
        if (!ok)
            return false;
    }
    return true;
}

bool has_tag(const char* info, const char* tag) { return info && strstr(info, tag); }

} // namespace

uint32_t texture_name_flags(const char* name)
{
    if (strstr(name, "-repeat."))
        return texture_repeat_h | texture_repeat_v;
    uint32_t flags = 0;
    if (strstr(name, "-hrepeat."))
        flags |= texture_repeat_h;
    if (strstr(name, "-vrepeat."))
        flags |= texture_repeat_v;
    return flags;
}

bool is_power_of_two(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

bool texture_resample(image_pixels& base)
{
    int32_t w = largest_power_of_two(base.width), h = largest_power_of_two(base.height);
    if (w == base.width && h == base.height)
        return true;
    image_pixels out;
    if (!image_allocate(out, w, h, base.channels))
        return false;
    size_t px = size_t(base.channels);
    for (int32_t y = 0; y < h; y++) {
        int32_t sy = int32_t(int64_t(y) * base.height / h);
        const uint8_t* from = base.pixels + size_t(sy) * size_t(base.width) * px;
        uint8_t* to = out.pixels + size_t(y) * size_t(w) * px;
        for (int32_t x = 0; x < w; x++)
            memcpy(to + size_t(x) * px, from + size_t(int64_t(x) * base.width / w) * px, px);
    }
    image_free(base);
    base = out;
    return true;
}

void texture_build_mips(image_pixels& chain, bool max_alpha)
{
    if (chain.channels == 4)
        image_build_mips_rgba(chain.pixels, chain.width, chain.height, max_alpha);
    else
        image_build_mips_rgb(chain.pixels, chain.width, chain.height);
}

void texture_drop_levels(image_pixels& chain, int32_t level)
{
    if (level <= 0)
        return;
    int32_t w, h;
    image_level_size(chain.width, chain.height, level, w, h);
    size_t from = image_level_offset(chain.width, chain.height, chain.channels, level);
    memmove(chain.pixels, chain.pixels + from, image_chain_bytes(w, h, chain.channels));
    chain.width = w;
    chain.height = h;
}

int32_t texture_forced_drops(int32_t width, int32_t height, int32_t levels, int count)
{
    int32_t drops = 0;
    for (int32_t i = 1; i <= count && i < levels; i++) {
        int32_t w, h;
        if (i == 1) {
            w = width;
            h = height;
            if (w <= first_drop_side || h <= first_drop_side)
                break;
        } else {
            image_level_size(width, height, i - 2, w, h);
            if (w < later_drop_side || h < later_drop_side)
                break;
        }
        drops = i;
    }
    return drops;
}

int32_t texture_automatic_top(const image_pixels& chain, int32_t top)
{
    int32_t levels = image_level_count(chain.width, chain.height);
    int32_t w, h;
    image_level_size(chain.width, chain.height, top, w, h);
    if (w <= untested_side && h <= untested_side)
        return top;
    int32_t* vert = static_cast<int32_t*>(alloc(size_t(w) * size_t(chain.channels) * sizeof(int32_t)));
    if (!vert)
        return top;
    while (top + 1 < levels) {
        image_level_size(chain.width, chain.height, top, w, h);
        if (w <= smallest_tested && h <= smallest_tested)
            break;
        const uint8_t* level = chain.pixels + image_level_offset(chain.width, chain.height, chain.channels, top);
        const uint8_t* smaller =
            chain.pixels + image_level_offset(chain.width, chain.height, chain.channels, top + 1);
        if (!predicted(level, w, h, smaller, chain.channels, vert))
            break;
        top++;
    }
    free_tracked(vert);
    return top;
}

bool texture_finish_base(const char* name, texture_image& image, bool warn, bool max_alpha)
{
    image_pixels& base = image.chain;
    image.read_width = base.width;
    image.read_height = base.height;
    if (warn && (!is_power_of_two(base.width) || !is_power_of_two(base.height)))
        message_show("Warning: Non power of 2 texture '%.950s'", name);
    if (!texture_resample(base))
        return false;
    texture_build_mips(base, max_alpha);
    return true;
}

bool texture_read_png(const char* name, texture_image& out)
{
    image_pixels base;
    char* info = nullptr;
    if (png_read_image(name, base, &info) != png_result::read) {
        free_tracked(info);
        return false;
    }
    out.info = info;
    if (has_tag(info, "[mip_custom]")) {
        image_pixels whole = base;
        bool made = image_custom_mips(whole, name, out.chain);
        image_free(whole);
        if (!made)
            return false;
        out.read_width = out.chain.width;
        out.read_height = out.chain.height;
        if (is_power_of_two(out.chain.width) && is_power_of_two(out.chain.height))
            return true;
        // A custom chain needs a power-of-two base; without one its own
        // levels cannot be kept.
        message_show("Warning: Non power of 2 texture '%.950s'", name);
        if (!texture_resample(out.chain))
            return false;
        texture_build_mips(out.chain, false);
        return true;
    }
    out.chain = base;
    return texture_finish_base(name, out, true, has_tag(info, "[mip_max_alpha]"));
}
