/*
 * Reads surface definitions from two text formats into surface records. Tileinfo lines are a
 * keyword and an argument; texturelist lines are an optional friction and two rolling resistances
 * followed by a texture name. tileinfo_begin points the reader at the caller's array and resets
 * the working surface. tileinfo_line trims each line and hands keyword and argument to
 * keyword_line, which edits r.working until an addtile line commits it, sorted and completed, to
 * the array. Roost and treadmark arguments are split into key=value tokens applied through
 * member-pointer tables. Bad or unknown input produces a warning.
 */
#include "terrain/surface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/messages.h"

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float tic_seconds = 1.0f / 128;
constexpr float largest_friction_speed = 1048575;

// Copies at most length characters of text, cut further to size - 1, and always terminates out.
void copy_cut(char* out, int size, const char* text, int length)
{
    snprintf(out, size_t(size), "%.*s", length, text);
}

void roost_defaults(roost_type& r)
{
    // mode stays as roost_type{} leaves it; keyword_line and texturelist_line set it for the slots
    // they fill.
    r = roost_type{};
    snprintf(r.texture, sizeof r.texture, "@roost.png");
    r.count = 10;
    r.dig = 1;
    r.slip_threshold = 4;
    r.slow_angle = pi / 2;
    r.fast_angle = pi / 16;
    r.slow_speed = 0;
    r.fast_speed = 64;
    r.size = 0.25f;
    r.grow = 4;
    r.drag = 0.5f;
    r.vscale = 1;
    r.randomize = 15;
    r.r = r.g = r.b = r.a = 255;
    // This is per tic, not per second: alpha 255 reaches 0 after 128 tics, one second.
    r.fade_a = -2;
}

void treadmark_defaults(treadmark_type& t)
{
    t = treadmark_type{};
    t.size = 8;
    t.aspect = 0.5f;
    t.spacing = 6;
    t.front = -1;
}

void erode_defaults(erode_record& e)
{
    e = erode_record{};
    e.depth = 1;
    e.lower = 50;
    e.upper = 150;
    e.displacement = 2;
    e.radius = 4;
    e.inner_depth = 0.125f;
    e.inner_radius = 2;
    e.min_slope = -0.5f;
    e.max_slope = 0.5f;
    e.off_speed = 10;
    e.on_speed = 15;
    e.slip_upper = 5;
    e.slip_base_scale = 1;
    e.slip_scale = 1.5f;
    e.project_to_ground = 1;
    e.lateral_scale = 1;
    e.front_scale = 1;
}

// Appends with no bound check. Callers first check that limit_count is below erode_limit_count, or
// that it is 0.
void add_erode_limit(erode_record& e, float depth, float value2, float value3)
{
    e.limit_depth[e.limit_count] = depth;
    e.limit_value2[e.limit_count] = value2;
    e.limit_value3[e.limit_count] = value3;
    e.limit_count++;
}

// The scalar erode keys and where they live.
struct erode_key {
    const char* keyword;
    float erode_record::*value;
};
// keyword_line looks up scalar erode keywords here by exact match and writes the value through the
// member pointer.
constexpr erode_key erode_keys[] = {
    {"erode_depth", &erode_record::depth},
    {"erode_lower", &erode_record::lower},
    {"erode_upper", &erode_record::upper},
    {"erode_displacement", &erode_record::displacement},
    {"erode_radius", &erode_record::radius},
    {"erode_inner_depth", &erode_record::inner_depth},
    {"erode_inner_radius", &erode_record::inner_radius},
    {"erode_min_slope", &erode_record::min_slope},
    {"erode_max_slope", &erode_record::max_slope},
    {"erode_off_speed", &erode_record::off_speed},
    {"erode_on_speed", &erode_record::on_speed},
    {"erode_slip_lower", &erode_record::slip_lower},
    {"erode_slip_upper", &erode_record::slip_upper},
    {"erode_slip_base_scale", &erode_record::slip_base_scale},
    {"erode_slip_scale", &erode_record::slip_scale},
    {"erode_downhill_scale", &erode_record::downhill_scale},
    {"erode_project_to_ground", &erode_record::project_to_ground},
    {"erode_lateral_scale", &erode_record::lateral_scale},
    {"erode_front_scale", &erode_record::front_scale},
};
// Pins the table's length, so adding a key means updating this count.
static_assert(std::size(erode_keys) == 19);

// Points given out of order are sorted by speed; insertion keeps equal speeds in order.
void sort_friction(surface& s)
{
    for (int i = 1; i < s.friction_count; i++)
        for (int j = i; j > 0 && s.friction_speed[j] < s.friction_speed[j - 1]; j--) {
            std::swap(s.friction_speed[j], s.friction_speed[j - 1]);
            std::swap(s.friction_coef[j], s.friction_coef[j - 1]);
        }
}

void sort_roll(surface& s)
{
    for (int i = 1; i < s.roll_count; i++)
        for (int j = i; j > 0 && s.roll_speed[j] < s.roll_speed[j - 1]; j--) {
            std::swap(s.roll_speed[j], s.roll_speed[j - 1]);
            std::swap(s.roll_resist[j], s.roll_resist[j - 1]);
        }
}

// Splits at runs of blanks, tabs, CR, LF, form feeds and backspaces; a double
// quote starts a run copied without its quotes, separators included.
// Returns the number of tokens; each is at most token_size - 1 characters.
constexpr int token_limit = 32;
constexpr int token_size = 256;
// Example: texture="a b.png" count=3 gives the two tokens texture=a b.png and count=3. Tokens past
// the 32nd are dropped, an unclosed quote runs to the end of the text, and a bare pair of quotes
// makes an empty token.
int split_tokens(const char* text, char tokens[token_limit][token_size])
{
    int count = 0;
    int length = 0;
    bool quoted = false, in_token = false;
    for (const char* p = text;; p++) {
        char c = *p;
        // The terminating NUL ends a token even inside quotes.
        bool separator = c == 0 || (!quoted && strchr(" \t\r\n\f\b", c));
        if (separator) {
            if (in_token && count < token_limit)
                tokens[count++][length] = 0;
            in_token = false;
            length = 0;
            if (c == 0)
                break;
            continue;
        }
        if (count >= token_limit)
            continue;
        in_token = true;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (length < token_size - 1)
            tokens[count][length++] = c;
    }
    return count;
}

// The number after a key: stored in any case, 0 when none could be read.
float token_number(const char* text, bool& read)
{
    char* end;
    // Text after the number is ignored: 3abc reads as 3.
    float v = strtof(text, &end);
    read = end != text;
    return read ? v : 0;
}

// Truncates and clamps to 0 .. 255: 300 gives 255, and 12.9 gives 12.
uint8_t byte_colour(float v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : int(v)); }

int8_t fade_per_tic(float per_second)
{
    // Example: -256 per second becomes -2 per tic. Any rate smaller than 128 per second in size
    // truncates to 0, meaning no fade.
    float v = per_second * tic_seconds;
    return int8_t(v < -128 ? -128 : v > 127 ? 127 : int(v));
}

enum class roost_field : unsigned char { texture, splash, number, colour, fade };

struct roost_key {
    const char* prefix;
    roost_field field;
    float roost_type::*number = nullptr;
    uint8_t roost_type::*colour = nullptr;
    int8_t roost_type::*fade = nullptr;
};
// Each prefix ends in '=', so a short key such as r= cannot match a longer one such as randomize=.
// The first matching entry is applied.
const roost_key roost_keys[] = {
    {"texture=", roost_field::texture},
    {"splash=", roost_field::splash},
    {"count=", roost_field::number, &roost_type::count},
    {"dig=", roost_field::number, &roost_type::dig},
    {"slip_threshold=", roost_field::number, &roost_type::slip_threshold},
    {"slow_angle=", roost_field::number, &roost_type::slow_angle},
    {"fast_angle=", roost_field::number, &roost_type::fast_angle},
    {"slow_speed=", roost_field::number, &roost_type::slow_speed},
    {"fast_speed=", roost_field::number, &roost_type::fast_speed},
    {"size=", roost_field::number, &roost_type::size},
    {"grow=", roost_field::number, &roost_type::grow},
    {"drag=", roost_field::number, &roost_type::drag},
    {"vscale=", roost_field::number, &roost_type::vscale},
    {"randomize=", roost_field::number, &roost_type::randomize},
    {"r=", roost_field::colour, nullptr, &roost_type::r},
    {"g=", roost_field::colour, nullptr, &roost_type::g},
    {"b=", roost_field::colour, nullptr, &roost_type::b},
    {"a=", roost_field::colour, nullptr, &roost_type::a},
    {"fade_r=", roost_field::fade, nullptr, nullptr, &roost_type::fade_r},
    {"fade_g=", roost_field::fade, nullptr, nullptr, &roost_type::fade_g},
    {"fade_b=", roost_field::fade, nullptr, nullptr, &roost_type::fade_b},
    {"fade_a=", roost_field::fade, nullptr, nullptr, &roost_type::fade_a},
};

void apply_roost_token(roost_type& r, const char* token)
{
    for (const roost_key& k : roost_keys) {
        size_t n = strlen(k.prefix);
        if (strncmp(token, k.prefix, n) != 0)
            continue;
        const char* value = token + n;
        bool read;
        switch (k.field) {
        case roost_field::texture:
            copy_cut(r.texture, surface_path_size, value, surface_path_size - 1);
            return;
        case roost_field::splash:
            // Any non-zero number makes the type a splash. A 0 or an unreadable value leaves the
            // mode unchanged, with no warning.
            if (token_number(value, read) != 0)
                r.mode = 2;
            return;
        case roost_field::number:
            r.*k.number = token_number(value, read);
            break;
        case roost_field::colour:
            r.*k.colour = byte_colour(token_number(value, read));
            break;
        case roost_field::fade:
            r.*k.fade = fade_per_tic(token_number(value, read));
            break;
        }
        // n - 1 drops the '=' from the key name shown in the warning.
        if (!read)
            message_show("tileinfo warning: bad %.*s\n", int(n - 1), k.prefix);
        return;
    }
    message_show("tileinfo warning: unknown roost parameter '%.40s'\n", token);
}

struct tread_key {
    const char* prefix;
    float treadmark_type::*value;
};
constexpr tread_key tread_keys[] = {
    {"size=", &treadmark_type::size},
    {"aspect=", &treadmark_type::aspect},
    {"spacing=", &treadmark_type::spacing},
    {"offset=", &treadmark_type::offset},
    {"slip_threshold=", &treadmark_type::slip_threshold},
    {"speed_threshold=", &treadmark_type::speed_threshold},
};

void apply_tread_token(treadmark_type& t, const char* token)
{
    // texture and front are not float fields, so they are handled before the table.
    if (strncmp(token, "texture=", 8) == 0) {
        copy_cut(t.texture_name, surface_path_size, token + 8, surface_path_size - 1);
        return;
    }
    if (strncmp(token, "front=", 6) == 0) {
        char* end;
        // front is a base-10 integer: 1.5 reads as 1, and an unreadable value stores 0 with a
        // warning.
        long v = strtol(token + 6, &end, 10);
        t.front = end != token + 6 ? int(v) : 0;
        if (end == token + 6)
            message_show("tileinfo warning: bad tread front\n");
        return;
    }
    for (const tread_key& k : tread_keys) {
        size_t n = strlen(k.prefix);
        if (strncmp(token, k.prefix, n) != 0)
            continue;
        bool read;
        t.*k.value = token_number(token + n, read);
        if (!read)
            message_show("tileinfo warning: bad tread %.*s\n", int(n - 1), k.prefix);
        return;
    }
    message_show("tileinfo warning: unknown tread parameter '%.40s'\n", token);
}

void commit(tileinfo_reader& r)
{
    surface& s = r.working;
    // An unnamed surface takes its texture path as its name.
    if (!s.name[0])
        copy_cut(s.name, surface_name_size, s.texture, surface_name_size - 1);
    sort_friction(s);
    sort_roll(s);
    // Every stored surface gets at least one erode limit: if none was given, depth 0 with both
    // values 1 is added.
    if (s.erode.limit_count == 0)
        add_erode_limit(s.erode, 0, 1, 1);
    // The caller's array must hold surface_limit records; full stops tileinfo_line before count
    // can pass that.
    r.surfaces[r.count++] = s;
    // The next surface starts from defaults, not from a copy of this one.
    surface_defaults(s);
    r.full = r.count >= surface_limit;
}

void keyword_line(tileinfo_reader& r, const char* keyword, const char* argument)
{
    surface& s = r.working;
    if (strcmp(keyword, "addtile") == 0) {
        commit(r);
    } else if (strcmp(keyword, "name") == 0) {
        copy_cut(s.name, surface_name_size, argument, surface_name_size - 1);
    } else if (strcmp(keyword, "texture") == 0) {
        copy_cut(s.texture, surface_path_size, argument, surface_path_size - 1);
    } else if (strcmp(keyword, "friction") == 0) {
        float coef, speed;
        if (s.friction_count >= surface_points) {
            message_show("tileinfo warning: too many friction points\n");
        } else if (sscanf(argument, "%f %f", &coef, &speed) != 2) {
            message_show("tileinfo warning: bad friction parameters\n");
        } else {
            // Negative coefficients become 0 and speeds are capped at 1048575. Points may arrive
            // in any order because commit sorts them.
            s.friction_coef[s.friction_count] = coef < 0 ? 0 : coef;
            s.friction_speed[s.friction_count] = speed > largest_friction_speed ? largest_friction_speed : speed;
            s.friction_count++;
        }
    } else if (strcmp(keyword, "slip_function") == 0) {
        int law;
        if (sscanf(argument, "%d", &law) != 1) {
            message_show("tileinfo warning: bad slip_function\n");
        } else {
            // An out-of-range law is still stored; it only draws a warning.
            s.slip_function = law;
            if (law < 0 || law > 2)
                message_show("tileinfo warning: bad slip_function\n");
        }
    } else if (strcmp(keyword, "roll_resist") == 0) {
        float v1, v2, speed;
        if (s.roll_count >= surface_points) {
            message_show("tileinfo warning: too many roll_resist points\n");
        } else if (sscanf(argument, "%f %f %f", &v1, &v2, &speed) != 3) {
            message_show("tileinfo warning: bad roll_resist parameters\n");
        } else {
            s.roll_resist[s.roll_count][0] = v1 < 0 ? 0 : v1;
            s.roll_resist[s.roll_count][1] = v2 < 0 ? 0 : v2;
            // Resistances below 0 become 0, and speeds are raised to least_roll_speed.
            s.roll_speed[s.roll_count] = speed < least_roll_speed ? least_roll_speed : speed;
            s.roll_count++;
        }
    } else if (strcmp(keyword, "roost") == 0 || strcmp(keyword, "treadmark") == 0) {
        // Only these two keywords reach here, so the first letter tells them apart.
        bool roost = keyword[0] == 'r';
        if (roost ? s.roost_count >= roost_type_limit : s.treadmark_count >= treadmark_type_limit) {
            message_show(roost ? "tileinfo warning: too many roost types\n" : "tileinfo warning: too many treadmark types\n");
            return;
        }
        char tokens[token_limit][token_size];
        int n = split_tokens(argument, tokens);
        if (roost) {
            // The slot keeps the defaults surface_defaults gave it, and tokens override only the
            // keys they name. mode 1 marks the slot as used; splash= may change it to 2.
            roost_type& t = s.roost_types[s.roost_count++];
            t.mode = 1;
            for (int i = 0; i < n; i++)
                apply_roost_token(t, tokens[i]);
        } else {
            treadmark_type& t = s.treadmark_types[s.treadmark_count++];
            t.defined = 1;
            for (int i = 0; i < n; i++)
                apply_tread_token(t, tokens[i]);
        }
    } else if (strcmp(keyword, "erode_limit") == 0) {
        float depth, v2, v3;
        erode_record& e = s.erode;
        // Erode limit depths must rise strictly; the negated comparison also rejects NaN.
        if (e.limit_count >= erode_limit_count)
            message_show("tileinfo warning: too many erode limits\n");
        else if (sscanf(argument, "%f %f %f", &depth, &v2, &v3) != 3)
            message_show("tileinfo warning: bad erode_limit\n");
        else if (e.limit_count > 0 && !(depth > e.limit_depth[e.limit_count - 1]))
            message_show("tileinfo warning: erode_limit depth <= prev depth\n");
        else
            add_erode_limit(e, depth, v2, v3);
    } else {
        for (const erode_key& k : erode_keys)
            if (strcmp(keyword, k.keyword) == 0) {
                float v;
                if (sscanf(argument, "%f", &v) == 1) {
                    // Both radii are capped at erode_radius_limit; !(v <= limit) also catches NaN.
                    bool radius = k.value == &erode_record::radius || k.value == &erode_record::inner_radius;
                    if (radius && !(v <= erode_radius_limit)) {
                        message_show("tileinfo warning: %s capped at %g\n", keyword, double(erode_radius_limit));
                        v = erode_radius_limit;
                    }
                    s.erode.*k.value = v;
                } else
                    message_show("tileinfo warning: bad %s\n", keyword);
                return;
            }
        // At most 950 characters of the keyword are shown.
        message_show("tileinfo warning: Unknown identifier '%.950s'\n", keyword);
    }
}

} // namespace

void surface_defaults(surface& s)
{
    s = surface{};
    // Every friction slot, used or not, gets empty_friction_speed; every roost and treadmark slot
    // gets its defaults.
    for (float& speed : s.friction_speed)
        speed = empty_friction_speed;
    for (roost_type& r : s.roost_types)
        roost_defaults(r);
    for (treadmark_type& t : s.treadmark_types)
        treadmark_defaults(t);
    erode_defaults(s.erode);
}

void surface_fallback(surface& s)
{
    surface_defaults(s);
    snprintf(s.name, sizeof s.name, "ground");
    // Every slot is filled, but the counts below make only the first friction and roll point
    // count.
    for (int i = 0; i < surface_points; i++) {
        s.friction_coef[i] = 1;
        s.roll_resist[i][0] = 5;
        s.roll_resist[i][1] = 15;
    }
    s.friction_speed[0] = 1;
    s.roll_speed[0] = 1;
    s.friction_count = s.roll_count = 1;
    add_erode_limit(s.erode, 0, 1, 1);
}

void tileinfo_begin(tileinfo_reader& r, surface* surfaces)
{
    r.surfaces = surfaces;
    r.count = 0;
    r.full = false;
    surface_defaults(r.working);
}

void tileinfo_line(tileinfo_reader& r, const char* line)
{
    // Once the array is full, later lines, addtile included, are ignored.
    if (r.full)
        return;
    line += strspn(line, " \t\r\n");
    if (!*line)
        return;
    // Keywords are cut at 1023 characters. The argument runs from the first non-blank to the end
    // of the line and is also cut at 1023.
    size_t keyword_length = strcspn(line, " \t\r\n");
    char keyword[1024];
    copy_cut(keyword, sizeof keyword, line, int(keyword_length));
    const char* argument = line + keyword_length;
    argument += strspn(argument, " \t");
    char text[1024];
    copy_cut(text, sizeof text, argument, int(strcspn(argument, "\r\n")));
    keyword_line(r, keyword, text);
}

bool texturelist_line(surface& s, const char* line)
{
    line += strspn(line, " \t\r\n");
    size_t length = strcspn(line, "\r\n");
    if (length == 0)
        return false;
    // Defaults used when the line does not start with three numbers: friction 1, resistances 5 and
    // 15.
    float friction = 1, roll1 = 5, roll2 = 15;
    int consumed = 0;
    const char* name = line;
    // Example: 0.8 4 12 grass.png gives friction 0.8, resistances 4 and 12, and texture
    // @grass.png. The format's trailing blank also skips CR and LF, so consumed can pass the
    // line's end; the bounded subtraction keeps length from wrapping.
    if (sscanf(line, "%f %f %f %n", &friction, &roll1, &roll2, &consumed) == 3 && consumed > 0) {
        name = line + consumed;
        length -= size_t(consumed) < length ? size_t(consumed) : length;
    } else {
        // A partial match may have written some of the numbers, so all three are reset and the
        // whole line becomes the name.
        friction = 1;
        roll1 = 5;
        roll2 = 15;
    }
    surface_defaults(s);
    // The '@' plus at most surface_path_size - 2 name characters fit with the terminator. Blanks
    // before the line end stay in the name.
    snprintf(s.texture, sizeof s.texture, "@%.*s", int(length < surface_path_size - 2 ? length : surface_path_size - 2), name);
    copy_cut(s.name, surface_name_size, s.texture, surface_name_size - 1);
    for (int i = 0; i < surface_points; i++) {
        s.friction_coef[i] = friction;
        s.roll_resist[i][0] = roll1;
        s.roll_resist[i][1] = roll2;
    }
    s.friction_speed[0] = 1;
    s.roll_speed[0] = 1;
    s.friction_count = s.roll_count = 1;
    // One roost type with default values, thrown off the tyre.
    s.roost_types[0].mode = 1;
    s.roost_count = 1;
    add_erode_limit(s.erode, 0, 1, 1);
    return true;
}
