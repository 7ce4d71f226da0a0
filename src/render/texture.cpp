// The texture cache and loader: names to GL textures, the format chosen by a
// file's first word, aliases, generations and the cleanup after a track load.
#include "render/texture.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "content/content_file.h"
#include "platform/alloc.h"
#include "platform/messages.h"
#include "render/ksgl.h"
#include "render/texture_internal.h"

// The one cache holding records, aliases, animations, generation, memory count and the settings
// below.
texture_state textures;

namespace {

// The alias points here until its target loads.
constexpr const char* missing_alias_target = "@colors/white.png";
constexpr size_t link_target_size = 1024;

// In texture_format order; the assertion keeps the count in step with the enum.
constexpr const char* format_names[] = {"PNG", "J6", "J7", "PPM", "ANIM1", "LINK"};
static_assert(std::size(format_names) == size_t(texture_format::count));

// Case-insensitive per byte, and true only when both strings end together.
bool same_ignoring_case(const char* a, const char* b)
{
    for (; *a && *b; a++, b++)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// Handle 0 never matches, so the lookups below return nullptr for it.
texture_record* record_of(gl_uint handle)
{
    if (!handle)
        return nullptr;
    for (texture_record& r : textures.textures)
        if (r.handle == handle)
            return &r;
    return nullptr;
}

texture_alias* alias_of(const char* name)
{
    for (texture_alias& a : textures.aliases)
        if (same_ignoring_case(a.alias, name))
            return &a;
    return nullptr;
}

// Frees only the strings; the GL texture is deleted by the caller.
void free_record(texture_record& r)
{
    free_tracked(r.name);
    free_tracked(r.info);
}

void free_animation(texture_animation& a)
{
    for (int32_t i = 0; i < a.frames; i++)
        image_free(a.frame_images[i]);
    free_tracked(a.frame_images);
    free_tracked(a.step_table);
}

// The rest of a "LINK" file, trimmed, names the target. The alias stands for
// the white texture until the target has loaded, so that a loop of aliases
// ends there.
gl_uint load_link(const char* name, content_file* f, bool forced_off)
{
    char target[link_target_size + 1];
    // At most 1023 bytes are read, and a failed read leaves an empty target.
    int32_t n = content_read(f, target, int32_t(link_target_size - 1));
    content_close(f);
    target[n > 0 ? n : 0] = 0;
    char* start = target;
    while (*start && isspace(static_cast<unsigned char>(*start)))
        start++;
    char* end = start + strlen(start);
    while (end > start && isspace(static_cast<unsigned char>(end[-1])))
        *--end = 0;
    // The alias is pushed before its target loads, so a loop such as A to B to A finds A already
    // standing for the white texture and stops there.
    texture_alias a = {strdup_or_die(name), strdup_or_die(missing_alias_target)};
    if (!table_push(textures.aliases, a)) {
        free_tracked(a.alias);
        free_tracked(a.target);
        return 0;
    }
    // The index is kept instead of a reference because the nested load can push more aliases and
    // move the table.
    size_t index = textures.aliases.count - 1;
    char asked[link_target_size + 2];
    // A leading '!' is passed on, so the target also skips forced reduction.
    snprintf(asked, sizeof asked, "%s%s", forced_off ? "!" : "", start);
    gl_uint handle = start[0] ? texture_load(asked) : 0;
    if (handle) {
        texture_alias& made = textures.aliases[index];
        free_tracked(made.target);
        // The alias then names the target's record directly; when the target fails it keeps
        // pointing at the white texture and 0 is returned.
        made.target = strdup_or_die(texture_name(handle));
    }
    return handle;
}

// An image file of any of the still formats, reduced and uploaded.
gl_uint load_image(const char* name, texture_format format, texture_image& image, bool forced_off)
{
    uint32_t flags = texture_name_flags(name);
    // PNG images are compressed only when the hardware allows it: mode 1 when the image's info
    // holds "[compress]", mode 2 always.
    if (format == texture_format::png && texture_can_compress() &&
        ((textures.compression == 1 && image.info && strstr(image.info, "[compress]")) || textures.compression == 2))
        flags |= texture_compress;
    image_pixels& chain = image.chain;
    int32_t levels = image_level_count(chain.width, chain.height);
    // A '!' name skips the forced drops; the automatic top can drop further, and only then is the
    // message shown, with the size after forced drops as the original.
    int32_t top = forced_off ? 0 : texture_forced_drops(chain.width, chain.height, levels, textures.forced_reduction);
    int32_t before_w, before_h;
    image_level_size(chain.width, chain.height, top, before_w, before_h);
    int32_t automatic = texture_automatic_top(chain, top);
    int32_t w, h;
    image_level_size(chain.width, chain.height, automatic, w, h);
    if (automatic > top)
        message_show("%.64s reduced to %dx%d (originally %dx%d)", name, int(w), int(h), int(before_w), int(before_h));
    texture_details d = {};
    d.format = format;
    d.read_width = image.read_width;
    d.read_height = image.read_height;
    d.upload_width = w;
    d.upload_height = h;
    // Levels count from the uploaded top; a texture with texture_no_mipmaps has just one.
    d.levels = flags & texture_no_mipmaps ? 1 : levels - automatic;
    d.flags = flags;
    gl_uint handle = texture_upload_chain(chain, automatic, flags, d.bytes);
    // The pixels are freed either way; on success the info passes to the record.
    image_free(chain);
    if (!handle) {
        free_tracked(image.info);
        return 0;
    }
    texture_remember(name, handle, image.info, d);
    return handle;
}

// J6, J7 and PPM from after their magic word; false leaves the file to be
// tried as PNG.
bool read_by_word(const char* name, const char* word, content_file* f, texture_image& out, texture_format& format)
{
    bool read = false;
    if (strcmp(word, "J6") == 0 || strcmp(word, "J7") == 0) {
        format = word[1] == '7' ? texture_format::j7 : texture_format::j6;
        read = predictive_read(f, word[1] == '7' ? 4 : 3, out.chain);
    } else if (strcmp(word, "P6") == 0 || strcmp(word, "P3") == 0) {
        format = texture_format::ppm;
        read = ppm_read(f, word[1] == '6', out.chain);
    }
    // An unknown word, a failed read or a failed finish returns false.
    return read && texture_finish_base(name, out, true, false);
}

} // namespace

const char* texture_format_name(texture_format f) { return format_names[int(f)]; }

void texture_set_forced_reduction(int count)
{
    // Clamped to 0..texture_forced_reduction_limit.
    textures.forced_reduction = count < 0 ? 0 : count > texture_forced_reduction_limit ? texture_forced_reduction_limit
                                                                                        : count;
}

// Detail equal to the limit drops nothing; detail 0 drops the most.
void texture_set_detail(int detail) { texture_set_forced_reduction(texture_forced_reduction_limit - detail); }

void texture_set_compression(int mode) { textures.compression = mode < 0 ? 0 : mode > 2 ? 2 : mode; }

void texture_set_verbosity(int level) { textures.verbosity = level; }

// The memory count restarts; textures touched by texture_find in the new generation are counted
// again.
void texture_new_generation()
{
    textures.generation++;
    textures.memory = 0;
}

uint32_t texture_generation() { return textures.generation; }

uint64_t texture_memory() { return textures.memory; }
void texture_memory_add(uint64_t bytes) { textures.memory += bytes; }

// The record owns info. If the push fails, the GL texture is deleted, the strings are freed and
// nullptr is returned. The pointer lasts until the next push.
texture_record* texture_remember(const char* name, gl_uint handle, char* info, const texture_details& d)
{
    texture_record r = {handle, textures.generation, strdup_or_die(name), info, d};
    if (!table_push(textures.textures, r)) {
        free_record(r);
        ksglDeleteTextures(1, &handle);
        return nullptr;
    }
    return &textures.textures[textures.textures.count - 1];
}

gl_uint texture_find(const char* name)
{
    for (texture_record& r : textures.textures) {
        // The first record matching exactly or ignoring case wins; a case-only match is warned
        // about.
        bool exact = strcmp(r.name, name) == 0;
        if (!exact && !same_ignoring_case(r.name, name))
            continue;
        if (!exact)
            message_show("Warning: case mismatch on '%.900s'", name);
        // A record from an older generation moves to the current one and adds its bytes, which
        // keeps texture_cleanup(false) from deleting it.
        if (r.generation != textures.generation) {
            r.generation = textures.generation;
            textures.memory += r.details.bytes;
        }
        return r.handle;
    }
    return 0;
}

gl_uint texture_load(const char* name)
{
    bool forced_off = name[0] == '!';
    if (forced_off)
        name++;
    // Aliases are resolved once; a target being loaded reads as the white texture.
    if (const texture_alias* a = alias_of(name))
        name = a->target;
    if (gl_uint found = texture_find(name))
        return found;
    content_file* f = content_open(name, "rb");
    if (!f) {
        if (textures.verbosity >= 1)
            message_show("Can't open texture \"%.900s\"", name);
        return 0;
    }
    char word[16] = "";
    // The first whitespace-delimited word, up to 15 characters, selects the reader.
    if (content_scanf(f, "%15s", word) != 1)
        word[0] = 0;
    if (strcmp(word, "ANIM1") == 0) {
        gl_uint handle = texture_load_seq(name, f);
        content_close(f);
        return handle;
    }
    // load_link closes the file itself.
    if (strcmp(word, "LINK") == 0)
        return load_link(name, f, forced_off);
    texture_image image;
    texture_format format = texture_format::png;
    bool read = read_by_word(name, word, f, image, format);
    content_close(f);
    // The PNG reader starts again by name after any partial image is freed and reset.
    if (!read) {
        image_free(image.chain);
        image = texture_image{};
        format = texture_format::png;
        if (!texture_read_png(name, image)) {
            image_free(image.chain);
            free_tracked(image.info);
            return 0;
        }
    }
    return load_image(name, format, image, forced_off);
}

const char* texture_name(gl_uint handle)
{
    const texture_record* r = record_of(handle);
    return r ? r->name : nullptr;
}

const char* texture_info(gl_uint handle)
{
    const texture_record* r = record_of(handle);
    return r ? r->info : nullptr;
}

bool texture_details_of(gl_uint handle, texture_details& out)
{
    const texture_record* r = record_of(handle);
    if (r)
        out = r->details;
    return r != nullptr;
}

const char* texture_alias_target(const char* name)
{
    if (name[0] == '!')
        name++;
    const texture_alias* a = alias_of(name);
    return a ? a->target : nullptr;
}

void texture_pause_animation(gl_uint handle)
{
    for (texture_animation& a : textures.animations)
        if (a.handle == handle)
            a.paused = true;
}

void texture_restart_animation(gl_uint handle, int32_t tic)
{
    for (texture_animation& a : textures.animations) {
        if (a.handle == handle) {
            a.paused = false;
            a.start_tic = tic;
        }
    }
}

// frames becomes the animation's frame count, or 0 when the handle has none; an out-of-range frame
// gives nullptr.
const image_pixels* texture_animation_frame(gl_uint handle, int32_t frame, int32_t& frames)
{
    for (const texture_animation& a : textures.animations) {
        if (a.handle != handle)
            continue;
        frames = a.frames;
        return frame >= 0 && frame < a.frames ? &a.frame_images[frame] : nullptr;
    }
    frames = 0;
    return nullptr;
}

// The picture must match frame 0 in width, height and channels. shown is left alone, so the
// picture stays until the step reaches a different frame, or while paused.
bool texture_show_custom_frame(gl_uint handle, const image_pixels& chain)
{
    for (const texture_animation& a : textures.animations) {
        if (a.handle != handle)
            continue;
        const image_pixels& shape = a.frame_images[0];
        if (chain.width != shape.width || chain.height != shape.height || chain.channels != shape.channels)
            return false;
        texture_upload_frame(handle, chain);
        return true;
    }
    return false;
}

void texture_update_animations(int32_t tic)
{
    for (texture_animation& a : textures.animations) {
        if (a.paused)
            continue;
        // From start 100 at tic 130 with 10 tics a step, step is 3: looping over 2 steps it
        // becomes 1, otherwise it stops at the last step, 1. Tics before the start give step 0.
        int32_t step = (tic > a.start_tic ? tic - a.start_tic : 0) / a.tics_per_step;
        step = a.loop ? step % a.steps : step < a.steps ? step : a.steps - 1;
        int32_t frame = a.step_table[step];
        // A frame is uploaded only when it differs from the one shown.
        if (frame == a.shown)
            continue;
        texture_upload_frame(a.handle, a.frame_images[frame]);
        a.shown = frame;
    }
}

void texture_cleanup(bool all)
{
    table<texture_record>& list = textures.textures;
    // Walking backwards keeps the indexes not yet visited valid as entries are moved down.
    // Generation 0 records and those of the current generation survive unless all is set.
    for (size_t i = list.count; i-- > 0;) {
        texture_record& r = list[i];
        if (!all && (r.generation == 0 || r.generation == textures.generation))
            continue;
        if (textures.verbosity >= 1)
            message_show("deleting tid %d (%.900s)", int(r.handle), r.name);
        ksglDeleteTextures(1, &r.handle);
        free_record(r);
        memmove(&list[i], list.items + i + 1, (list.count - i - 1) * sizeof(texture_record));
        list.count--;
    }
    table<texture_animation>& anims = textures.animations;
    for (size_t i = anims.count; i-- > 0;) {
        texture_animation& a = anims[i];
        // Animations whose texture record is gone are freed with it.
        if (record_of(a.handle))
            continue;
        if (textures.verbosity >= 1)
            message_show("deleting anim %d for tid %d", int(i), int(a.handle));
        free_animation(a);
        memmove(&anims[i], anims.items + i + 1, (anims.count - i - 1) * sizeof(texture_animation));
        anims.count--;
    }
    if (!all)
        return;
    // Only a full cleanup drops aliases and returns to generation 0.
    for (texture_alias& a : textures.aliases) {
        free_tracked(a.alias);
        free_tracked(a.target);
    }
    table_free(textures.aliases);
    table_free(textures.textures);
    table_free(textures.animations);
    textures.memory = 0;
    textures.generation = 0;
}
