/*
 * Draws one frame of a track. A single file-level track_art caches the GL side of the track (sky
 * sides, statue models and maps, flare and billboard textures) and is rebuilt whenever art_is_for
 * finds a different track, folder or count. scene_draw sets the view and then draws in a fixed
 * order: sky, ground, opaque bikes, statues, billboards, fading ghost bikes, labels and lens
 * flares. The opaque_first option moves the opaque bikes before the ground and the sky after it.
 * The two draw_bikes passes share one fades array: the first pass fills it and the blended pass
 * reads it.
 */
#include "render/scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "race/riders.h"
#include "race/track.h"
#include "render/bike_draw.h"
#include "render/bike_drawing.h"
#include "render/billboard_draw.h"
#include "render/flare_draw.h"
#include "render/frame_stats.h"
#include "render/ground.h"
#include "render/ksgl.h"
#include "render/labels.h"
#include "render/model.h"
#include "render/sky.h"
#include "render/statue_draw.h"
#include "render/texture.h"
#include "render/view.h"

namespace {

// The clear colour used when the fugly option replaces the sky.
constexpr float fugly_colour[3] = {0.196078f, 0.6f, 0.8f};
constexpr int env_side = sky_side_count - 1; // the environment map's entry in the lighting's sky names

// The GL side of the track being drawn.
struct track_art {
    // The track pointer, folder and two counts together are what art_is_for compares to decide
    // whether this cache still fits.
    const track* t = nullptr;
    char folder[track_folder_size] = "";
    size_t statue_count = 0, billboard_count = 0;
    gl_uint sky[sky_side_count] = {};
    std::vector<statue_art> statues;
    // Flat storage: element e of flare i is at i x flare_element_limit + e.
    std::vector<gl_uint> flares;     // flare_element_limit per flare
    std::vector<gl_uint> billboards; // per billboard, for the texture name it had
    std::vector<std::string> billboard_names;
};

track_art art;

// A null or empty name gives 0 without a texture lookup.
gl_uint texture_or_none(const char* name) { return name && name[0] ? texture_load(name) : 0; }

bool art_is_for(const track& t)
{
    // Any difference, including a changed statue or billboard count on the same track object,
    // makes scene_draw reload all the art.
    return art.t == &t && strcmp(art.folder, t.folder) == 0 && art.statue_count == t.statues.items.count &&
           art.billboard_count == t.billboards.count;
}

// The texture of billboard i, loaded again only when its name changed (a
// flagger showing another frame), restarting the new texture's animation.
gl_uint billboard_texture(const track& t, size_t i, int32_t race_tic)
{
    const char* name = t.billboards[i].texture;
    // The comparison is against the name stored at the last lookup; right after load every entry
    // is an empty string, so a billboard with an empty name returns 0 here.
    if (art.billboard_names[i] == name)
        return art.billboards[i];
    gl_uint old = art.billboards[i];
    gl_uint now = texture_or_none(name);
    // The old texture pauses only when it is really replaced, and the new one restarts at the race
    // tic only when it differs, so swapping back and forth between two frames restarts each one.
    if (old && old != now)
        texture_pause_animation(old);
    if (now && now != old)
        texture_restart_animation(now, race_tic);
    art.billboard_names[i] = name;
    art.billboards[i] = now;
    return now;
}

void checkpoint(const scene_world& w, const char* name)
{
    if (w.checkpoint)
        w.checkpoint(name);
}

void normalise(float v[3])
{
    // A zero vector is left as it is instead of being divided by zero.
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (int k = 0; k < 3; k++)
            v[k] /= length;
}

void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The sun in eye space for the lit programs, the light colours, and the
// models' light.
model_lighting set_light(const lighting& light, const scene_camera& c)
{
    float sun[3] = {light.sun_vector[0], light.sun_vector[1], light.sun_vector[2]};
    normalise(sun);
    float eye[3];
    // Each row of the camera rotation is one camera axis, so eye[k] is the sun's component along
    // axis k.
    for (int k = 0; k < 3; k++)
        eye[k] = c.rotation[3 * k] * sun[0] + c.rotation[3 * k + 1] * sun[1] + c.rotation[3 * k + 2] * sun[2];
    // The same sun, colours and fog go to both lit programs; fog density 0 switches their fog off.
    for (int program : {ksgl_norm_spec_lit, ksgl_terrain}) {
        ksglUseProgram(program);
        ksglSetLightPosition(eye[0], eye[1], eye[2]);
        ksglSetAmbient(light.ambient[0], light.ambient[1], light.ambient[2], 1);
        ksglSetDiffuse(light.sun_color[0], light.sun_color[1], light.sun_color[2]);
        ksglSetSpecularColor(light.sun_color[0], light.sun_color[1], light.sun_color[2]);
        ksglSetFogColor(light.fog_colour[0], light.fog_colour[1], light.fog_colour[2]);
        ksglSetFogDensity(light.fog ? light.fog_density : 0);
    }
    model_lighting m;
    for (int k = 0; k < 3; k++) {
        // The models' ambient adds the global ambient to the track's ambient.
        m.ambient[k] = light.ambient[k] + light.global_ambient[k];
        m.sun[k] = light.sun_color[k];
        m.diffuse[k] = light.sun_color[k];
    }
    model_set_lighting(m);
    return m;
}

void set_unlit_fog(const lighting& light, bool on)
{
    ksglUseProgram(ksgl_unlit);
    ksglSetFogColor(light.fog_colour[0], light.fog_colour[1], light.fog_colour[2]);
    // Fog applies only when the caller asks for it and the track has fog.
    ksglSetFogDensity(on && light.fog ? light.fog_density : 0);
}

float distance_between(const bike& a, const bike& b)
{
    double p[3], q[3];
    bike_part_position(a, bike_part::frame, p);
    bike_part_position(b, bike_part::frame, q);
    double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Step 11 and 14: the opaque bikes now, the fading ones after the billboards.
void draw_bikes(const scene_world& w, const scene_camera& c, const model_lighting& light, float fades[], bool faded)
{
    const scene_riders& r = *w.riders;
    // With no reference bike, or an index outside the slots, no bike fades.
    const bike* reference = r.reference >= 0 && r.reference < scene_slot_count ? r.bikes[r.reference] : nullptr;
    for (int slot = 0; slot < scene_slot_count; slot++) {
        const bike* b = r.bikes[slot];
        // The opaque pass fills fades for every slot: 0 for an absent or hidden bike, the ghost
        // fade for a replayed bike near the reference, 1 otherwise. It draws only the bikes left
        // at 1.
        if (!faded) {
            fades[slot] = 1;
            if (!b || r.hidden[slot]) {
                fades[slot] = 0;
                continue;
            }
            if (reference && r.replayed[slot])
                fades[slot] = scene_ghost_fade(distance_between(*b, *reference), w.options.ghost_fade_distance);
            if (fades[slot] < 1)
                continue;
        } else if (!b || fades[slot] >= 1 || fades[slot] <= 0) {
            continue;
        }
        const bike_drawing& d = bike_drawing_of(slot);
        if (!d.built)
            continue;
        bike_draw_type type = bike_draw_type::normal;
        if (slot == c.rider_slot)
            type = w.options.hide_rider ? bike_draw_type::rider_hidden : bike_draw_type::rider_shown;
        model_lighting l = light;
        // The fade goes to the shader as the alpha of a copy, so the shared lighting keeps alpha
        // 1.
        l.alpha = faded ? fades[slot] : 1;
        if (faded) {
            ksglEnable(gl_blend);
            ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
        }
        bike_draw(*b, d, type, l, art.sky[env_side]);
        if (faded)
            ksglDisable(gl_blend);
    }
    // The shared lighting is set again after the bikes, for the statues drawn later.
    model_set_lighting(light);
}

void gather_billboards(track& t, int32_t race_tic)
{
    // The index starts at 0, so the roost pool's billboards are submitted here as well.
    for (size_t i = 0; i < t.billboards.count; i++) {
        const billboard& b = t.billboards[i];
        if (!b.texture[0] || b.colour[3] == 0)
            continue;
        gl_uint texture = billboard_texture(t, i, race_tic);
        if (!texture)
            continue;
        billboard_sprite s = {{b.position[0], b.position[1], b.position[2]}, b.size, b.aspect, texture,
                              {b.colour[0], b.colour[1], b.colour[2], b.colour[3]}};
        billboards_submit(s);
    }
}

// The sky after the opaque bikes and ground, before anything blended over
// it: drawn at the far plane and depth-tested, it shades only the pixels
// they left, and the picture is the one it would make drawn first. A
// projection whose depth row is its w row puts every point at the far plane.
void sky_behind(const scene_camera& c, const lighting& light)
{
    float p[16];
    ksglGetMatrix(gl_projection, p);
    // The matrix is column-major, so p[col * 4 + 2] is row 2; copying row 3 (w) into it makes clip
    // z equal w, which is depth 1 after the divide.
    for (int col = 0; col < 4; col++)
        p[col * 4 + 2] = p[col * 4 + 3];
    ksglMatrixMode(gl_projection);
    ksglPushMatrix();
    ksglLoadMatrix(p);
    ksglMatrixMode(gl_modelview);
    ksglPushMatrix();
    scene_view_rotation(c);
    ksglDepthFunc(gl_lequal);
    // Without depth writes the sky leaves the depth buffer as the ground and bikes left it, so
    // later blended passes still test against them.
    ksglDepthMask(false);
    ksglDisable(gl_blend);
    // The sky is drawn without fog, and fog is switched back on for the unlit passes that follow.
    set_unlit_fog(light, false);
    sky_draw(art.sky);
    set_unlit_fog(light, true);
    ksglDepthMask(true);
    ksglMatrixMode(gl_projection);
    ksglPopMatrix();
    ksglMatrixMode(gl_modelview);
    ksglPopMatrix();
}

// The sky first, under everything, leaving the depth buffer clear: every
// pixel of it is shaded, hidden or not.
void sky_first(const lighting& light)
{
    // Depth always with writes off paints the whole sky regardless of what the depth buffer holds
    // and leaves it unchanged for the geometry drawn after.
    ksglDepthFunc(gl_always);
    ksglDepthMask(false);
    ksglDisable(gl_blend);
    set_unlit_fog(light, false);
    ksglPushMatrix();
    sky_draw(art.sky);
    ksglPopMatrix();
    ksglDepthMask(true);
}

} // namespace

void scene_track_art_load(const track& t)
{
    // Starting from an empty cache leaves no texture or model from the previous track in it.
    scene_track_art_forget();
    art.t = &t;
    snprintf(art.folder, sizeof art.folder, "%s", t.folder);
    art.statue_count = t.statues.items.count;
    art.billboard_count = t.billboards.count;
    for (int i = 0; i < sky_side_count; i++)
        art.sky[i] = texture_or_none(t.light.sky[i]);
    art.statues.resize(t.statues.items.count);
    // Statues beyond the number of statue file entries keep default statue_art.
    for (size_t i = 0; i < t.statues.items.count && i < t.statue_files.count; i++) {
        const statue_names& n = t.statue_files[i];
        statue_art& a = art.statues[i];
        a.m = n.model[0] ? model_load(n.model) : nullptr;
        a.texture = texture_or_none(n.texture);
        char map[statue_name_size + 32];
        // The normal and specular map names are derived from the statue's texture and model names
        // with the "_norm" and "_spec" suffixes and looked up like any texture, so a missing map
        // gives 0.
        statue_map_name(n.texture, n.model, "_norm", map, sizeof map);
        a.normal_map = texture_or_none(map);
        statue_map_name(n.texture, n.model, "_spec", map, sizeof map);
        a.specular_map = texture_or_none(map);
    }
    art.flares.assign(t.light.flares.count * flare_element_limit, 0);
    for (size_t i = 0; i < t.light.flares.count; i++)
        for (int e = 0; e < t.light.flares[i].count && e < flare_element_limit; e++)
            art.flares[i * flare_element_limit + size_t(e)] = texture_or_none(t.light.flares[i].elements[e].texture);
    art.billboards.assign(t.billboards.count, 0);
    art.billboard_names.assign(t.billboards.count, std::string());
    for (size_t i = 0; i < t.billboards.count; i++)
        (void)billboard_texture(t, i, 0);
}

void scene_track_art_forget() { art = track_art{}; }

float scene_ghost_fade(float d, float f)
{
    // No fading at a distance of 0, which the setting's range allows.
    if (!(f > 0))
        return 1;
    // 0 up to half the fade distance, then linear to 1 at the full distance: with f = 10 and d =
    // 7.5 the fade is (7.5 - 5) / 5 = 0.5.
    float fade = (d - f / 2) / (f - f / 2);
    return fade < 0 ? 0 : fade > 1 ? 1 : fade;
}

void scene_camera_look_at(scene_camera& c, const float from[3], const float to[3])
{
    // z points from the target back to the eye, so the camera looks along -z.
    float z[3] = {from[0] - to[0], from[1] - to[1], from[2] - to[2]};
    normalise(z);
    const float up[3] = {0, 1, 0};
    float x[3];
    cross(up, z, x);
    // When looking straight up or down, up x z has no length, so x falls back to the world x axis.
    if (x[0] * x[0] + x[1] * x[1] + x[2] * x[2] < 1e-12f) {
        x[0] = 1;
        x[1] = x[2] = 0;
    }
    normalise(x);
    float y[3];
    cross(z, x, y);
    for (int k = 0; k < 3; k++) {
        c.position[k] = from[k];
        c.rotation[k] = x[k];
        c.rotation[3 + k] = y[k];
        c.rotation[6 + k] = z[k];
    }
}

// The rotation is orthonormal, so its transpose is its inverse: the matrix takes world directions
// into camera axes. Loading identity first makes this replace the current matrix.
void scene_view_rotation(const scene_camera& c)
{
    // The camera's axes as the rows of the matrix.
    float view[16] = {};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            view[col * 4 + row] = c.rotation[row * 3 + col];
    view[15] = 1;
    ksglLoadIdentity();
    ksglMultMatrix(view);
}

void scene_draw(track& t, const scene_camera& c, int width, int height, const scene_world& w)
{
    // The stats are reset before the size check, so a zero-sized frame reports nothing drawn.
    render_frame_stats() = frame_stats{};
    if (width <= 0 || height <= 0)
        return;
    if (!art_is_for(t))
        scene_track_art_load(t);
    if (w.race && w.world)
        flaggers_update(t, *w.race, *w.world);
    texture_update_animations(w.race_tic);
    terrain& ground = t.ground;
    const float* z = c.rotation + 6;
    for (int k = 0; k < 3; k++) {
        ground.view.camera[k] = c.position[k];
        ground.view.direction[k] = -z[k];
    }
    if (w.frame_handler)
        w.frame_handler();
    checkpoint(w, "js");
    ground_texture_update(ground);
    checkpoint(w, "rendertex");

    set_view(width, height, c.fov, t.light.near_plane, t.light.far_plane);
    scene_view_rotation(c);
    ksglSetEnvMatrix(c.rotation);
    ksglEnable(gl_depth_test);
    ksglDepthMask(true);
    // Without fugly the colour buffer is not cleared, because the sky covers every pixel: either
    // first, or through sky_behind for the pixels the ground and bikes left.
    if (w.options.fugly) {
        ksglClearColor(fugly_colour[0], fugly_colour[1], fugly_colour[2], 0);
        ksglClear(gl_color_buffer_bit | gl_depth_buffer_bit);
    } else {
        ksglClear(gl_depth_buffer_bit);
        if (!w.options.opaque_first)
            sky_first(t.light);
    }
    set_unlit_fog(t.light, true);

    // Applied after the rotation, so a world point p ends up at R x (p - camera position).
    ksglTranslate(-c.position[0], -c.position[1], -c.position[2]);
    ksglDepthFunc(gl_lequal);
    model_lighting light = set_light(t.light, c);
    model_set_viewer(c.position);
    if (w.options.detail_by_pixels)
        model_set_view_pixels(float(current_view().height_px) / 2 / current_view().half_height);
    // The opaque bikes go down before the ground: the ground they hide then
    // fails the depth test before it is shaded, and the picture is the same.
    static float fades[scene_slot_count];
    ksglEnable(gl_cull_face);
    if (w.riders && w.options.opaque_first)
        draw_bikes(w, c, light, fades, false);
    ground_draw(ground);
    checkpoint(w, "drawterrain");
    if (!w.options.fugly && w.options.opaque_first)
        sky_behind(c, t.light);
    ksglEnable(gl_cull_face);
    if (w.riders && !w.options.opaque_first)
        draw_bikes(w, c, light, fades, false);
    checkpoint(w, "drawbikes");
    if (!art.statues.empty())
        statues_draw(t.statues, art.statues.data(), light, art.sky[env_side]);
    checkpoint(w, "drawstatues");
    gather_billboards(t, w.race_tic);
    set_unlit_fog(t.light, true);
    billboards_draw(c.position, z, w.options.billboard_lookahead);
    checkpoint(w, "drawbillboards");
    if (w.riders)
        draw_bikes(w, c, light, fades, true);
    checkpoint(w, "drawghosts");
    // Labels are drawn without fog.
    set_unlit_fog(t.light, false);
    labels_draw(c.position, z);

    ksglLoadIdentity();
    // The flares are drawn with an identity modelview and depth always, over everything in the
    // frame.
    ksglDepthFunc(gl_always);
    if (w.options.lens_flare)
        flares_draw(t.light, art.flares.data(), c, width, height);
    ksglDisable(gl_cull_face);
}
