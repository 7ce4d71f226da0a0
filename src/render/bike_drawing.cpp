/*
 * Keeps one drawing record per rider slot and fills it from a catalogue bike model and the rider's
 * skins. For each skin group, load_group loads the skin picture and, when the skin's name selects
 * a variant, the group's models with the variant in their names. It falls back to the model's
 * default texture and plain models when the picture or the group's first model fails. The number
 * plate picture is rendered with colours read from the bike texture's info text, and it is the
 * only resource the record owns and deletes.
 */
#include "render/bike_drawing.h"

#include <cstdio>
#include <cstring>

#include "platform/messages.h"
#include "render/ksgl.h"
#include "render/model.h"
#include "render/plate.h"
#include "render/texture.h"

namespace {

constexpr size_t name_size = 1024;

bike_drawing drawings[bike_drawing_slots];

// A group of parts drawn with one skin, and the catalogue files it falls back to.
struct part_group {
    // parts and files are parallel arrays of count entries; entry 0 decides between variant and
    // plain models for the whole group.
    const bike_drawn_part* parts;
    const bike_file* files;
    int count;
    bike_file default_texture;
};

const char* base_of(const char* name)
{
    const char* slash = strrchr(name, '/');
    // Example: "@skins/a-b-c.png" gives "a-b-c.png" and "@frame.jm" gives "frame.jm"; a name with
    // neither keeps every character.
    return slash ? slash + 1 : name[0] == '@' ? name + 1 : name;
}

// The variant a skin selects: from its first hyphen up to its second, or "".
void variant_of(const char* skin, char* out, size_t size)
{
    out[0] = 0;
    if (!skin || !skin[0])
        return;
    const char* base = base_of(skin);
    const char* first = strchr(base, '-');
    const char* second = first ? strchr(first + 1, '-') : nullptr;
    // Example: "@skins/yz-tall-blue.png" gives "-tall", hyphen included; a name with only one
    // hyphen gives "".
    if (second)
        snprintf(out, size, "%.*s", int(second - first), first);
}

// The variant's file name of a part model: the name up to its extension (or
// its own first hyphen), the variant, ".jm".
bool variant_name(const char* model_name, const char* variant, char* out, size_t size)
{
    const char* base = base_of(model_name);
    const char* stop = strchr(base, '-');
    if (!stop)
        stop = strrchr(base, '.');
    if (!stop)
        stop = base + strlen(base);
    // The copy runs from the start of model_name, so its folder is kept; false means the result
    // was cut short. Example: "@fourstroke250_frame.jm" with "-tall" stops at the dot and gives
    // "@fourstroke250_frame-tall.jm".
    return size_t(snprintf(out, size, "%.*s%s.jm", int(stop - model_name), model_name, variant)) < size;
}

// The same file name in the skin's folder.
bool in_skin_folder(const char* skin, const char* name, char* out, size_t size)
{
    const char* base = base_of(skin);
    const char* start = skin[0] == '@' ? "" : "@";
    // Example: skin "@skins/x-tall-blue.png" with "@frame-tall.jm" gives "@skins/frame-tall.jm"; a
    // skin without a leading @ gets one added.
    return size_t(snprintf(out, size, "%s%.*s%s", start, int(base - skin), skin, base_of(name))) < size;
}

const model* load_plain(const char* name)
{
    const model* m = model_load(name);
    if (!m)
        message_show("Warning: Can't load %.900s", name);
    return m;
}

const model* load_variant(const char* name, const char* variant, const char* skin)
{
    if (!variant[0])
        return load_plain(name);
    char first[name_size], second[name_size];
    // A name too long for its buffer gives nullptr without a warning.
    if (!variant_name(name, variant, first, sizeof first) || !in_skin_folder(skin, first, second, sizeof second))
        return nullptr;
    if (const model* m = model_load(first))
        return m;
    if (const model* m = model_load(second))
        return m;
    message_show("Warning: Can't load %.450s or %.450s", first, second);
    return nullptr;
}

gl_uint texture_or_none(const char* name) { return name && name[0] ? texture_load(name) : 0; }

// The skin's texture and the variant models; without the texture or the
// group's first model, the default texture and the plain models.
gl_uint load_group(bike_drawing& d, const bike_model& m, const part_group& g, const char* skin)
{
    char variant[name_size];
    variant_of(skin, variant, sizeof variant);
    gl_uint texture = texture_or_none(skin);
    const char* first = m.files[int(g.files[0])];
    const model* first_model = texture ? load_variant(first, variant, skin) : nullptr;
    bool asked_plain = texture && !variant[0]; // and was told when it is missing
    bool plain = !texture || !first_model;
    // Example: a variant skin whose first variant model fails gives the default texture and plain
    // models for the whole group; a plain skin whose first model failed is neither retried nor
    // warned about again, so that part stays null.
    if (plain) {
        texture = texture_or_none(m.files[int(g.default_texture)]);
        if (!asked_plain)
            first_model = load_plain(first);
    }
    d.parts[int(g.parts[0])] = first_model;
    for (int i = 1; i < g.count; i++) {
        const char* name = m.files[int(g.files[i])];
        d.parts[int(g.parts[i])] = plain ? load_plain(name) : load_variant(name, variant, skin);
    }
    return texture;
}

int channel(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

void read_colour(const char* info, const char* key, float out[3])
{
    const char* at = info ? strstr(info, key) : nullptr;
    int r, g, b;
    // %*[ ,] needs at least one space or comma between numbers; text that doesn't parse leaves out
    // unchanged. Example: "[numberbackground:255, 128,0]" gives 1, about 0.5 and 0, and values
    // beyond 0..255 are clamped.
    if (!at || sscanf(at + strlen(key), "%d%*[ ,]%d%*[ ,]%d", &r, &g, &b) != 3)
        return;
    out[0] = float(channel(r)) / 255;
    out[1] = float(channel(g)) / 255;
    out[2] = float(channel(b)) / 255;
}

} // namespace

// No range check here: slot must lie in 0..159.
bike_drawing& bike_drawing_of(int slot) { return drawings[slot]; }

void bike_plate_colours(const char* info, float background[3], float foreground[3])
{
    read_colour(info, "[numberbackground:", background);
    read_colour(info, "[numberforeground:", foreground);
}

void bike_drawing_build(int slot, const bike_model& m, const char* number, const bike_skins& skins)
{
    if (slot < 0 || slot >= bike_drawing_slots)
        return;
    // Releasing first deletes the number texture of an earlier build and resets the record, so
    // plate colours start white on black.
    bike_drawing_release(slot);
    bike_drawing& d = drawings[slot];
    using p = bike_drawn_part;
    using f = bike_file;
    static const p bike_parts[] = {p::frame, p::fork_upper, p::fork_lower, p::swingarm, p::side_plates, p::front_plate};
    static const f bike_files[] = {f::frame_model,    f::fork_upper_model,  f::fork_lower_model,
                                   f::swingarm_model, f::side_plates_model, f::front_plate_model};
    static const p wheel_parts[] = {p::front_wheel, p::rear_wheel};
    static const f wheel_files[] = {f::front_wheel_model, f::rear_wheel_model};
    static const p rider_parts[] = {p::rider_body, p::rider_body_fp};
    static const f rider_files[] = {f::rider_body_model, f::rider_body_fp_model};
    static const p head_parts[] = {p::rider_head};
    static const f head_files[] = {f::rider_head_model};
    d.bike_texture = load_group(d, m, {bike_parts, bike_files, 6, f::bike_texture}, skins.bike);
    d.wheel_texture = load_group(d, m, {wheel_parts, wheel_files, 2, f::wheel_texture}, skins.wheel);
    d.rider_texture = load_group(d, m, {rider_parts, rider_files, 2, f::rider_body_texture}, skins.rider);
    d.head_texture = load_group(d, m, {head_parts, head_files, 1, f::rider_head_texture}, skins.helmet);
    d.parts[int(p::rider_plate)] = load_plain(m.files[int(f::rider_plate_model)]);
    // The bike group loads before this, since the colours come from the bike texture's info text,
    // and the colours precede the plate picture that uses them.
    bike_plate_colours(texture_info(d.bike_texture), d.plate_background, d.plate_foreground);
    // The number is cut to seven characters plus its terminator; a null number gives an empty
    // plate.
    snprintf(d.number, sizeof d.number, "%s", number ? number : "");
    d.number_texture = number_plate_render(d.number, number_texture_side, number_texture_side, d.plate_background,
                                           d.plate_foreground);
    d.built = true;
}

void bike_drawing_release(int slot)
{
    if (slot < 0 || slot >= bike_drawing_slots)
        return;
    bike_drawing& d = drawings[slot];
    // Only the number texture is owned, so it alone is deleted.
    if (d.number_texture)
        ksglDeleteTextures(1, &d.number_texture);
    d = bike_drawing{};
}

void bike_drawings_release_all()
{
    for (int slot = 0; slot < bike_drawing_slots; slot++)
        bike_drawing_release(slot);
}
