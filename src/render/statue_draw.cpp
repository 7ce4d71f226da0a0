/*
 * Finds the map files that go with a statue's texture or model, and draws the track's statues.
 * Names are built from the texture's or model's stem plus a kind, then tried against the content
 * index one extension at a time. Drawing runs a lit pass over every statue that has a model and a
 * texture. This pass binds colour, normal and specular maps on units 0 to 2, with default textures
 * in place of missing maps. If any model asks for it, an additive environment pass follows, and
 * the GL state is set back afterwards.
 */
#include "render/statue_draw.h"

#include <cstdio>
#include <cstring>

#include "bike/statue.h"
#include "content/file_index.h"
#include "render/frame_stats.h"
#include "render/ksgl.h"
#include "render/model.h"

namespace {

constexpr const char* map_extensions[] = {".seq", ".png", ".ppm"};

// A leading '@' is dropped, and a gzip copy of the name counts as present.
bool content_has(const char* name)
{
    const char* bare = name[0] == '@' ? name + 1 : name;
    char gz[1100];
    snprintf(gz, sizeof gz, "%s.gz", bare);
    return file_index_contains(bare) || file_index_contains(gz);
}

// base + kind + suffix + extension, the first that exists.
bool first_map(const char* base, size_t base_length, const char* kind, const char* suffix, char* out, size_t size)
{
    for (const char* e : map_extensions) {
        // A name that does not fit in out is skipped rather than tried truncated.
        if (size_t(snprintf(out, size, "%.*s%s%s%s", int(base_length), base, kind, suffix, e)) >= size)
            continue;
        if (content_has(out))
            return true;
    }
    return false;
}

bool map_after(const char* name, const char* kind, char* out, size_t size)
{
    if (!name || !name[0])
        return false;
    size_t n = strlen(name);
    for (const char* e : map_extensions) {
        char repeat[16];
        snprintf(repeat, sizeof repeat, "-repeat%s", e);
        size_t r = strlen(repeat);
        // A name ending in "-repeat" plus an extension keeps that marker after the kind:
        // "rock-repeat.png" tries rock, then the kind, then "-repeat", then each extension in
        // turn.
        if (n > r && strcmp(name + n - r, repeat) == 0)
            return first_map(name, n - r, kind, "-repeat", out, size);
    }
    const char* dot = strrchr(name, '.');
    const char* slash = strrchr(name, '/');
    // The stem ends at the last dot only if that dot follows the last slash, so a dot in a
    // directory name is kept.
    size_t stem = dot && (!slash || dot > slash) ? size_t(dot - name) : n;
    return first_map(name, stem, kind, "", out, size);
}

void bind(int unit, gl_uint texture, gl_uint& bound)
{
    // Rebinding the same texture is skipped and not counted.
    if (texture == bound)
        return;
    ksglActiveTexture(gl_texture0 + gl_enum(unit));
    ksglBindTexture(gl_texture_2d, texture);
    render_frame_stats().texture_changes++;
    bound = texture;
}

// One pass of a statue's model at its pose (its orientation is three rows of
// four, body to world).
void draw_pass(const statue& s, const model* m, bool environment)
{
    float matrix[16], position[3];
    // The three rows of four are transposed into a column-major 4x4 whose last column holds the
    // position.
    for (int col = 0; col < 3; col++) {
        for (int row = 0; row < 3; row++)
            matrix[col * 4 + row] = float(s.orientation[row * 4 + col]);
        matrix[col * 4 + 3] = 0;
        position[col] = float(s.position[col]);
        matrix[12 + col] = position[col];
    }
    matrix[15] = 1;
    // A statue posed by the track script: its rest centres, posed centres
    // and rotations (row by row there, column-major for the shader).
    int bones = s.bones ? s.bone_count : 0;
    float rotations[statue_bone_limit * 9];
    for (int b = 0; b < bones; b++)
        for (int row = 0; row < 3; row++)
            for (int col = 0; col < 3; col++)
                rotations[b * 9 + col * 3 + row] = statue_bone_rotations(s)[b * 9 + row * 3 + col];
    const float* rest = bones ? statue_bone_rest(s) : nullptr;
    const float* centres = bones ? statue_bone_centres(s) : nullptr;
    ksglPushMatrix();
    ksglMultMatrix(matrix);
    if (environment)
        model_draw_env(m, position, bones, rest, centres, bones ? rotations : nullptr);
    else
        model_draw_lit(m, position, bones, rest, centres, bones ? rotations : nullptr);
    ksglPopMatrix();
}

} // namespace

void statue_map_name(const char* texture, const char* model, const char* kind, char* out, size_t size)
{
    if (map_after(texture, kind, out, size))
        return;
    if (map_after(model, kind, out, size))
        return;
    out[0] = 0;
}

void statues_draw(const statue_set& s, const statue_art* art, const model_lighting& light, gl_uint environment)
{
    size_t n = s.items.count;
    if (n == 0)
        return;
    ksglEnable(gl_blend);
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    ksglUseProgram(ksgl_norm_spec_lit);
    gl_uint bound[3] = {0, 0, 0};
    const gl_uint flat = ksglDefaultTexture(ksgl_default_texture::flat_normal);
    const gl_uint white = ksglDefaultTexture(ksgl_default_texture::white);
    bool reflective = false;
    // A specular map of its own gives the sun's colour to its shine; the
    // white stand-in leaves the material's tint.
    model_lighting l = light;
    l.specular_map = false;
    model_set_lighting(l);
    for (size_t i = 0; i < n; i++) {
        const statue_art& a = art[i];
        // Statues without a model or texture are skipped in both passes.
        if (!a.m || !a.texture)
            continue;
        bind(0, a.texture, bound[0]);
        bind(1, a.normal_map ? a.normal_map : flat, bound[1]);
        bind(2, a.specular_map ? a.specular_map : white, bound[2]);
        // Lighting is reset only when this statue's having a specular map differs from the last
        // setting.
        if (l.specular_map != (a.specular_map != 0)) {
            l.specular_map = a.specular_map != 0;
            model_set_lighting(l);
        }
        draw_pass(s.items[i], a.m, false);
        reflective = reflective || model_needs_env_pass(a.m);
    }
    // The caller's lighting, with its own specular_map flag, is restored.
    model_set_lighting(light);
    if (reflective) {
        // The environment program reads the reflection at unit 0 and the
        // normal map at unit 1.
        ksglUseProgram(ksgl_norm_env);
        // With both factors one, the reflection is added onto the lit pass.
        ksglBlendFunc(1, 1);
        gl_uint env_bound[2] = {0, 0};
        bind(0, environment, env_bound[0]);
        for (size_t i = 0; i < n; i++) {
            const statue_art& a = art[i];
            if (!a.m || !a.texture || !model_needs_env_pass(a.m))
                continue;
            bind(1, a.normal_map ? a.normal_map : flat, env_bound[1]);
            draw_pass(s.items[i], a.m, true);
        }
    }
    // Units are cleared from 2 down, so unit 0 ends active.
    for (int unit = 2; unit >= 0; unit--) {
        ksglActiveTexture(gl_texture0 + gl_enum(unit));
        ksglBindTexture(gl_texture_2d, 0);
    }
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    ksglDisable(gl_blend);
    ksglUseProgram(ksgl_unlit);
}
