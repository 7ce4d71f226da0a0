// Animated sequences (".seq"): after the word "ANIM1", the step count, frame
// count, tics per step and loop flag; one frame index per step; then the
// frames, each "J6" or "J7" with an inline predictive image, or "PNG" and the
// name of a PNG file on the rest of its line. All frames share the first
// one's size and depth; each is kept with its mip chain, at most 512 x 512.
#include <cctype>
#include <cstring>

#include "content/content_file.h"
#include "content/png_file.h"
#include "platform/alloc.h"
#include "platform/messages.h"
#include "render/texture_internal.h"

namespace {

constexpr int32_t png_name_size = 1024;

bool fail(const char* message)
{
    message_show("%s", message);
    return false;
}

// A frame's name on the rest of the line, trimmed; false when there is none.
bool frame_file_name(content_file* f, char (&name)[png_name_size])
{
    if (!content_gets(f, name, png_name_size))
        return false;
    char* start = name;
    while (*start && isspace(static_cast<unsigned char>(*start)))
        start++;
    char* end = start + strlen(start);
    while (end > start && isspace(static_cast<unsigned char>(end[-1])))
        end--;
    *end = 0;
    memmove(name, start, size_t(end - start) + 1);
    return name[0] != 0;
}

// One frame as stored: base level only, in a buffer with room for its chain.
bool read_frame(content_file* f, int32_t index, image_pixels& out, bool& max_alpha)
{
    char word[16];
    if (content_scanf(f, "%15s", word) != 1)
        return fail("EOF while reading .seq");
    max_alpha = false;
    if (strcmp(word, "J6") == 0 || strcmp(word, "J7") == 0) {
        if (predictive_read(f, word[1] == '7' ? 4 : 3, out))
            return true;
        message_show("Error reading .seq frame %d", int(index));
        return false;
    }
    if (strcmp(word, "PNG") != 0) {
        message_show("Error reading .seq frame %d", int(index));
        return false;
    }
    char name[png_name_size];
    if (!frame_file_name(f, name))
        return fail("EOF while reading .seq");
    char* info = nullptr;
    bool read = png_read_image(name, out, &info) == png_result::read;
    max_alpha = info && strstr(info, "[mip_max_alpha]");
    free_tracked(info);
    if (!read)
        message_show("Can't read %.900s", name);
    return read;
}

bool count_in_range(int32_t n) { return n >= 1 && n <= seq_count_limit; }

} // namespace

void seq_free(seq_contents& s)
{
    for (int32_t i = 0; s.frame_images && i < s.frames; i++)
        image_free(s.frame_images[i]);
    free_tracked(s.frame_images);
    free_tracked(s.step_table);
    s = seq_contents{};
}

bool seq_read(content_file* f, seq_contents& out)
{
    out = seq_contents{};
    int32_t steps, frames, tics, loop;
    // Counts that are not positive would divide by zero or index nothing;
    // absurd ones would only tie up memory.
    if (content_scanf(f, "%d %d %d %d", &steps, &frames, &tics, &loop) != 4 || !count_in_range(steps) ||
        !count_in_range(frames) || tics < 1)
        return fail("Error reading .seq header");
    out.step_table = static_cast<int32_t*>(alloc(size_t(steps) * sizeof(int32_t)));
    out.frame_images = static_cast<image_pixels*>(alloc_zeroed(size_t(frames), sizeof(image_pixels)));
    if (!out.step_table || !out.frame_images) {
        seq_free(out);
        return fail("Error reading .seq header");
    }
    out.steps = steps;
    out.frames = frames;
    out.tics_per_step = tics;
    out.loop = loop != 0;
    for (int32_t i = 0; i < steps; i++) {
        int32_t frame = content_read_int(f);
        if (frame == content_read_int_none || frame < 0 || frame >= frames) {
            message_show("Error reading .seq step %d", int(i));
            seq_free(out);
            return false;
        }
        out.step_table[i] = frame;
    }
    int32_t first_w = 0, first_h = 0, first_channels = 0;
    for (int32_t i = 0; i < frames; i++) {
        image_pixels& frame = out.frame_images[i];
        bool max_alpha;
        if (!read_frame(f, i, frame, max_alpha)) {
            seq_free(out);
            return false;
        }
        if (i == 0) {
            first_w = frame.width;
            first_h = frame.height;
            first_channels = frame.channels;
            out.read_width = first_w;
            out.read_height = first_h;
        } else if (frame.width != first_w || frame.height != first_h) {
            seq_free(out);
            return fail("Width/height mismatch reading .seq");
        } else if (frame.channels != first_channels) {
            seq_free(out);
            return fail("Depth mismatch reading .seq");
        }
        if (!texture_resample(frame)) {
            seq_free(out);
            return fail("Error reading .seq header");
        }
        texture_build_mips(frame, max_alpha);
        int32_t drop = 0, w = frame.width, h = frame.height;
        while (int64_t(w) * h > seq_frame_pixel_limit) {
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            drop++;
        }
        texture_drop_levels(frame, drop);
    }
    return true;
}

gl_uint texture_load_seq(const char* name, content_file* f)
{
    seq_contents s;
    if (!seq_read(f, s))
        return 0;
    const image_pixels& first = s.frame_images[0];
    texture_details d = {};
    d.format = texture_format::anim1;
    d.read_width = s.read_width;
    d.read_height = s.read_height;
    d.upload_width = first.width;
    d.upload_height = first.height;
    d.levels = image_level_count(first.width, first.height);
    d.flags = texture_name_flags(name);
    gl_uint handle = texture_upload_chain(first, 0, d.flags, d.bytes);
    if (!handle || !texture_remember(name, handle, nullptr, d)) {
        seq_free(s);
        return 0;
    }
    texture_animation a = {};
    a.handle = handle;
    a.steps = s.steps;
    a.frames = s.frames;
    a.shown = 0;
    a.tics_per_step = s.tics_per_step;
    a.loop = s.loop;
    a.frame_images = s.frame_images;
    a.step_table = s.step_table;
    if (!table_push(textures.animations, a))
        seq_free(s);
    return handle;
}
