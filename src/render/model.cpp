// The model cache: names to models with their detail levels, the level
// settings, generations and the cleanup after a track load.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/file_index.h"
#include "platform/alloc.h"
#include "platform/messages.h"
#include "render/frame_stats.h"
#include "render/ksgl.h"
#include "render/model_internal.h"

// The one record of cache and settings shared through model_internal.h; its cache holds only
// full-detail models, each heading its own chain of coarser levels through next_level.
model_state models;

namespace {

// sizeof counts the terminator, hence the "- 1" wherever the mark's length is used.
constexpr char level_mark[] = "_lod";
constexpr size_t name_size = 1024;

// Compares in lower case and is true only when both strings end together, so "Bike.jm" matches
// "bike.jm" but "bike" does not match "bike.jm".
bool same_ignoring_case(const char* a, const char* b)
{
    for (; *a && *b; a++, b++)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

void free_levels(model* m)
{
    while (m) {
        // next is read first because model_free resets the whole record, next_level included.
        model* next = m->next_level;
        model_free(*m);
        free_tracked(m);
        m = next;
    }
}

model* read_level(const char* name)
{
    // The record is freed again when model_read fails, and only a successful read is uploaded.
    auto* m = static_cast<model*>(alloc_or_die(sizeof(model)));
    if (!model_read(name, *m)) {
        free_tracked(m);
        return nullptr;
    }
    model_upload(*m);
    return m;
}

// Inserts a level in ascending switch distance, before any of equal distance.
void insert_level(model* full, model* level)
{
    // The walk starts at the full model, so a level never goes before it. With levels at 8 and 32
    // feet, a 16-foot level goes between them; a second 16-foot level goes before the first, since
    // the walk stops at the first distance not strictly smaller.
    model* at = full;
    while (at->next_level && at->next_level->switch_distance < level->switch_distance)
        at = at->next_level;
    level->next_level = at->next_level;
    at->next_level = level;
}

bool has_level(const model* full, const char* name)
{
    // Compares the '@'-prefixed name exactly, so "bike_lod3.jm" and "bike_lod3.jm.gz", which both
    // become "@bike_lod3.jm", load once.
    for (const model* m = full->next_level; m; m = m->next_level)
        if (strcmp(m->name, name) == 0)
            return true;
    return false;
}

// Every listed name that is the stem, "_lod" and a number is a level of the
// model, switched to from 2^number feet.
void attach_levels(model* full, const char* name)
{
    // name + 1 skips the leading '@'; for "@bike.jm" the stem is "bike", 4 characters.
    const char* dot = strrchr(name + 1, '.');
    if (!dot)
        return;
    size_t stem = size_t(dot - (name + 1));
    for (const char* const* list = file_index_build(); list && *list; list++) {
        const char* listed = *list;
        // Keeps only names that begin with the stem followed by "_lod", compared with case, e.g.
        // "bike_lod5.jm".
        if (strncmp(listed, name + 1, stem) != 0 || strncmp(listed + stem, level_mark, sizeof level_mark - 1) != 0)
            continue;
        const char* number = listed + stem + sizeof level_mark - 1;
        char* end;
        // "bike_lod5.jm" gives 5, so a switch distance of 2^5 = 32 feet; with no number there, as
        // in "bike_lodx.jm", the name is skipped.
        double exponent = strtod(number, &end);
        if (end == number)
            continue;
        char level_name[name_size];
        size_t n = strlen(listed);
        if (n > 3 && strcmp(listed + n - 3, ".gz") == 0)
            n -= 3; // the file layer finds the compressed copy itself
        // snprintf returns the length it wanted, so names too long for the buffer are skipped
        // rather than cut short.
        if (snprintf(level_name, sizeof level_name, "@%.*s", int(n), listed) >= int(sizeof level_name) ||
            has_level(full, level_name))
            continue;
        model* level = read_level(level_name);
        if (!level)
            continue;
        level->switch_distance = float(std::pow(2.0, exponent));
        insert_level(full, level);
    }
}

void draw_submesh(const model_submesh& s)
{
    // Empty submeshes draw nothing and add nothing to the counts; otherwise indices span 0 to
    // vertex_count - 1, three per triangle.
    if (s.triangle_count == 0)
        return;
    ksglBindVertexArray(s.vao);
    ksglDrawRangeElements(gl_triangles, 0, gl_uint(s.vertex_count - 1), 3 * s.triangle_count, gl_unsigned_int,
                          nullptr);
    frame_stats& stats = render_frame_stats();
    stats.model_triangles += s.triangle_count;
    stats.model_vertices += s.vertex_count;
}

} // namespace

frame_stats& render_frame_stats()
{
    // A function-local static: created on the first call and shared by every caller.
    static frame_stats stats;
    return stats;
}

void model_lod_of_detail(int detail, float& scale, float& offset)
{
    // Detail 100 gives scale 0 and offset 0; 50 gives 1 and 0; 20 gives 1.6 cubed = 4.096 and 25;
    // 0 gives 2 cubed = 8 and 50. Lower detail thus reaches coarser levels nearer, the cube above
    // 1 making it grow fast.
    float m = float(detail);
    scale = clamp(100 - m, 0, 100) * 0.02f;
    if (scale > 1)
        scale = scale * scale * scale;
    offset = 50 - 50 * clamp((m - 10) * 0.05f, 0, 1);
}

void model_set_detail(int detail) { model_lod_of_detail(detail, models.lod_scale, models.lod_offset); }

void model_set_lod(float scale, float offset)
{
    models.lod_scale = scale;
    models.lod_offset = offset;
}

void model_set_reflections(bool on) { models.reflections = on; }
void model_set_verbosity(int level) { models.verbosity = level; }
void model_set_lighting(const model_lighting& light) { models.light = light; }

void model_set_viewer(const float camera[3])
{
    for (int k = 0; k < 3; k++)
        models.viewer[k] = camera[k];
    // Reset so a view that never calls model_set_view_pixels counts distances in feet as they are.
    models.distance_factor = 1;
}

void model_set_view_pixels(float pixels_per_radian)
{
    // A view zoomed to 448.2 pixels a radian gives 0.5, halving distances so finer levels are
    // drawn; zero or negative pixels give 1.
    models.distance_factor = pixels_per_radian > 0 ? model_lod_reference_pixels / pixels_per_radian : 1;
}

void model_new_generation() { models.generation++; }
uint32_t model_generation() { return models.generation; }

model* model_find(const char* name)
{
    // The first entry that matches with or without case wins, even if a later one matches exactly;
    // the match stamps it with the current generation so model_cleanup keeps it.
    for (model* m : models.cache) {
        bool exact = strcmp(m->name, name) == 0;
        if (!exact && !same_ignoring_case(m->name, name))
            continue;
        if (!exact)
            message_show("Warning: case mismatch on '%.900s'", name);
        m->generation = models.generation;
        return m;
    }
    return nullptr;
}

model* model_load(const char* name)
{
    if (model* found = model_find(name))
        return found;
    model* m = read_level(name);
    if (!m)
        return nullptr;
    m->generation = models.generation;
    // When the push fails the new model is freed and nullptr returned; levels are attached only
    // after it is cached.
    if (!table_push(models.cache, m)) {
        free_levels(m);
        return nullptr;
    }
    if (name[0] == '@')
        attach_levels(m, name);
    return m;
}

const model* model_level(const model* m, const float position[3])
{
    double d2 = 0;
    for (int k = 0; k < 3; k++) {
        double d = double(position[k]) - models.viewer[k];
        d2 += d * d;
    }
    // Levels compare squares to avoid a root. With scale 1, offset 0, factor 1 and levels at 8 and
    // 32 feet, an object 20 feet away gives reach 400: 8 squared is 64, taken; 32 squared is 1024,
    // stop, so the 8-foot level is drawn.
    d2 *= double(models.distance_factor) * models.distance_factor;
    double reach = d2 * double(models.lod_scale) * models.lod_scale;
    const model* level = m;
    for (const model* next = m->next_level; next; next = next->next_level) {
        double beyond = double(next->switch_distance) - models.lod_offset;
        // Levels whose switch distance is at or below the offset are always taken; the walk relies
        // on insert_level's ascending order.
        if (!(beyond <= 0 || beyond * beyond <= reach))
            break;
        level = next;
    }
    return level;
}

void model_draw_lit(const model* m, const float position[3], int bone_count, const float* centres,
                    const float* translations, const float* rotations)
{
    const model* level = model_level(m, position);
    ksglSetBones(bone_count, centres, translations, rotations);
    const model_lighting& l = models.light;
    for (int32_t i = 0; i < level->submesh_count; i++) {
        const model_submesh& s = level->submeshes[i];
        if (s.shininess == model_environment_material)
            break;
        // A self-coloured submesh carries its colour in ambient with no diffuse or specular, so it
        // shows as given under the scene's alpha.
        if (s.shininess == model_unlit_material) {
            ksglSetAmbient(s.rgb[0], s.rgb[1], s.rgb[2], l.alpha);
            ksglSetDiffuse(0, 0, 0);
            ksglSetSpecularColor(0, 0, 0);
            ksglSetShininess(1);
        } else {
            ksglSetAmbient(l.ambient[0], l.ambient[1], l.ambient[2], l.alpha);
            ksglSetDiffuse(l.diffuse[0], l.diffuse[1], l.diffuse[2]);
            // A bound specular map supplies the tint, so only the sun's colour is set; otherwise
            // the submesh colour tints it.
            if (l.specular_map)
                ksglSetSpecularColor(l.sun[0], l.sun[1], l.sun[2]);
            else
                ksglSetSpecularColor(l.sun[0] * s.rgb[0], l.sun[1] * s.rgb[1], l.sun[2] * s.rgb[2]);
            // Shininess is held at 0.125 or more.
            ksglSetShininess(s.shininess > 0.125f ? s.shininess : 0.125f);
        }
        draw_submesh(s);
    }
    ksglBindVertexArray(0);
}

void model_draw_env(const model* m, const float position[3], int bone_count, const float* centres,
                    const float* translations, const float* rotations)
{
    const model* level = model_level(m, position);
    ksglSetBones(bone_count, centres, translations, rotations);
    for (int32_t i = 0; i < level->submesh_count; i++) {
        const model_submesh& s = level->submeshes[i];
        if (s.shininess != model_environment_material)
            continue;
        // The reflection tint scaled by reflectivity: colour (1,1,1) with reflectivity 0.3 gives
        // 0.3 grey.
        float r = s.reflectivity;
        ksglSetSpecularColor(s.rgb[0] * r, s.rgb[1] * r, s.rgb[2] * r);
        draw_submesh(s);
    }
    ksglBindVertexArray(0);
}

// False for a null model as well.
bool model_needs_env_pass(const model* m) { return models.reflections && m && m->environment; }

void model_draw_wire(const model* m)
{
    // The last level in the chain is the coarsest.
    while (m->next_level)
        m = m->next_level;
    ksglBegin(gl_lines);
    for (int32_t i = 0; i < m->submesh_count; i++) {
        const model_submesh& s = m->submeshes[i];
        for (int32_t t = 0; t < s.triangle_count; t++) {
            const uint32_t* v = s.triangles + 3 * t;
            for (int k = 0; k < 3; k++) {
                const float* a = s.positions + 3 * v[k];
                const float* b = s.positions + 3 * v[(k + 1) % 3];
                ksglVertex(a[0], a[1], a[2]);
                ksglVertex(b[0], b[1], b[2]);
            }
        }
    }
    ksglEnd();
}

void model_free(model& m)
{
    for (int32_t i = 0; i < m.submesh_count; i++) {
        model_submesh& s = m.submeshes[i];
        // Only an uploaded submesh has a vertex array; one from model_read alone has none to
        // delete.
        if (s.vao) {
            ksglDeleteVertexArrays(1, &s.vao);
            ksglDeleteBuffers(1, &s.vbo);
            ksglDeleteBuffers(1, &s.ibo);
        }
        model_free_arrays(s);
    }
    free_tracked(m.submeshes);
    free_tracked(m.name);
    m = model{};
}

void model_cleanup(bool all)
{
    table<model*>& cache = models.cache;
    // Walks backwards so that shifting the later entries down over entry i never skips one.
    for (size_t i = cache.count; i-- > 0;) {
        model* m = cache[i];
        // Generation 0 and the current generation stay unless all is set.
        if (!all && (m->generation == 0 || m->generation == models.generation))
            continue;
        if (models.verbosity >= 1)
            message_show("deleting model %.900s", m->name);
        free_levels(m);
        memmove(&cache[i], cache.items + i + 1, (cache.count - i - 1) * sizeof(model*));
        cache.count--;
    }
    if (all) {
        table_free(cache);
        // After all, the generations restart from 0.
        models.generation = 0;
    }
}
