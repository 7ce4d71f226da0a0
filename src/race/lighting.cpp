/*
 * Builds a track's lighting in three steps, which lighting_load runs in order: defaults first,
 * then one lighting_line call per file line, then lighting_finish. The caller's building value
 * gathers flare_element lines until a flare_point or flare_vector line stores it in l.flares.
 * lighting_finish clamps the clip planes and refills empty sky names.
 */
#include "race/lighting.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "platform/log.h"
#include "terrain/terrain_load.h"

namespace {

// Keys and default names are indexed by the same side.
constexpr const char* sky_keys[sky_side_count] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u", "sky_env"};
constexpr const char* sky_defaults[sky_side_count] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                                      "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};

// Accepts "[x y z]" with optional spaces; on a parse failure out is left unchanged, so the
// previous value stays.
bool read_vector(const char* text, float out[3])
{
    float v[3];
    if (sscanf(text, " [ %f %f %f ] ", &v[0], &v[1], &v[2]) != 3)
        return false;
    memcpy(out, v, sizeof v);
    return true;
}

void set3(float out[3], float x, float y, float z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// A zero vector is left as it is rather than divided by zero.
void normalise(float v[3])
{
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (int i = 0; i < 3; i++)
            v[i] /= length;
}

} // namespace

void lighting_defaults(lighting& l)
{
    // Any earlier flares are freed first, because the reset below replaces the table wholesale.
    table_free(l.flares);
    l = lighting{};
    // (1, 1, 1) normalises to about (0.577, 0.577, 0.577).
    set3(l.sun_vector, 1, 1, 1);
    normalise(l.sun_vector);
    set3(l.sun_color, 1, 1, 1);
    set3(l.ambient, 0.5f, 0.5f, 0.5f);
    set3(l.global_ambient, 0.2f, 0.2f, 0.2f);
    for (int i = 0; i < sky_side_count; i++)
        snprintf(l.sky[i], lighting_name_size, "%s", sky_defaults[i]);
    l.near_plane = 0.25f;
    l.far_plane = 5000;
}

void lighting_line(lighting& l, flare& building, const char* line)
{
    line += strspn(line, " \t");
    size_t keyword_length = strcspn(line, " \t\r\n");
    if (keyword_length == 0)
        return;
    char keyword[1024];
    // The keyword is capped at 1023 characters; the argument is trimmed of trailing whitespace and
    // capped the same way.
    snprintf(keyword, sizeof keyword, "%.*s", int(keyword_length < 1023 ? keyword_length : 1023), line);
    const char* argument = line + keyword_length;
    argument += strspn(argument, " \t");
    char text[1024];
    size_t n = strlen(argument);
    while (n > 0 && strchr(" \t\r\n", argument[n - 1]))
        n--;
    snprintf(text, sizeof text, "%.*s", int(n < 1023 ? n : 1023), argument);

    if (strcmp(keyword, "sun_vector") == 0) {
        if (read_vector(text, l.sun_vector))
            normalise(l.sun_vector);
    } else if (strcmp(keyword, "sun_color") == 0) {
        read_vector(text, l.sun_color);
    } else if (strcmp(keyword, "ambient") == 0) {
        read_vector(text, l.ambient);
    } else if (strcmp(keyword, "global_ambient") == 0) {
        read_vector(text, l.global_ambient);
    } else if (strcmp(keyword, "flare_element") == 0) {
        flare_element e = {};
        // Elements past the eighth are dropped silently, as is any line that does not yield all
        // seven fields.
        if (building.count < flare_element_limit &&
            sscanf(text, " [ %f %f ] [ %f %f %f ] %f %255s", &e.a, &e.b, &e.colour[0], &e.colour[1], &e.colour[2],
                   &e.size, e.texture) == 7)
            building.elements[building.count++] = e;
    } else if (strcmp(keyword, "flare_point") == 0 || strcmp(keyword, "flare_vector") == 0) {
        // The flare is stored only when its vector parses, but building is reset either way, so a
        // bad line loses the gathered elements.
        building.at_point = strcmp(keyword, "flare_point") == 0;
        if (read_vector(text, building.where))
            (void)table_push(l.flares, building);
        building = flare{};
    } else if (strcmp(keyword, "fog") == 0) {
        float c[3], density;
        // Only a complete fog line turns fog on, and no keyword turns it off.
        if (sscanf(text, " [ %f %f %f ] %f ", &c[0], &c[1], &c[2], &density) == 4) {
            l.fog = true;
            memcpy(l.fog_colour, c, sizeof c);
            l.fog_density = density;
        }
    } else if (strcmp(keyword, "dynamic_lighting") == 0) {
        int v;
        if (sscanf(text, "%d", &v) == 1)
            l.dynamic_lighting = v > 0;
    } else if (strcmp(keyword, "near_plane") == 0) {
        sscanf(text, "%f", &l.near_plane);
    } else if (strcmp(keyword, "far_plane") == 0) {
        sscanf(text, "%f", &l.far_plane);
    } else {
        // Sky sides take the whole trimmed argument, cut to 255 characters.
        for (int i = 0; i < sky_side_count; i++)
            if (strcmp(keyword, sky_keys[i]) == 0) {
                snprintf(l.sky[i], lighting_name_size, "%.*s", lighting_name_size - 1, text);
                return;
            }
        log_printf("Error reading lighting: Unknown identifier '%.950s'\n", keyword);
    }
}

void lighting_finish(lighting& l)
{
    // The negated comparisons also catch NaN. A near plane of 0 or NaN becomes 1/1024, and one
    // above 0.875 becomes 0.875; a far plane below the near plane rises to it, and any far plane
    // is capped at 1048576.
    if (!(l.near_plane >= 1.0f / 1024))
        l.near_plane = 1.0f / 1024;
    if (l.near_plane > 0.875f)
        l.near_plane = 0.875f;
    if (!(l.far_plane >= l.near_plane))
        l.far_plane = l.near_plane;
    if (l.far_plane > 1048576)
        l.far_plane = 1048576;
    // An empty sky name, such as from a "sky_n" line with no argument, falls back to the default.
    for (int i = 0; i < sky_side_count; i++)
        if (!l.sky[i][0])
            snprintf(l.sky[i], lighting_name_size, "%s", sky_defaults[i]);
}

void lighting_load(lighting& l, const char* folder)
{
    lighting_defaults(l);
    char name[1100];
    // Without the file, the defaults still pass through lighting_finish.
    content_file* f = track_file_name(name, sizeof name, folder, "lighting") ? content_open(name, "rb") : nullptr;
    if (f) {
        flare building = {};
        char line[1024];
        while (content_gets(f, line, sizeof line))
            lighting_line(l, building, line);
        content_close(f);
    }
    lighting_finish(l);
}

void lighting_free(lighting& l) { table_free(l.flares); }
