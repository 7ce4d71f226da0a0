/*
 * Keeps the single HUD state and draws the HUD over the view with unlit, alpha-blended quads.
 * hud_begin sets the GL state the helpers rely on: no depth test, no culling, texture unit 0,
 * modelview matrix mode. hud_draw_view then picks what to draw from the view mode and always
 * finishes with the text lines. hud_sample_suspension writes one column of fork and shock readings
 * per call into the graph rings, which hud_toggle_graph and hud_graph_on switch on and query.
 */
#include "render/hud.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "bike/suspension.h"
#include "bike/world.h"
#include "render/hud_internal.h"
#include "render/ksgl.h"
#include "render/texture.h"
#include "render/text.h"
#include "render/view.h"

namespace {

hud_state the_hud;

constexpr float tan35_over_3 = 0.23340251273656992f;

// A damper's blend between its low-speed (1) and high-speed (0) regimes.
float blend(double speed, double high, double low)
{
    double d = std::fabs(speed) * high + low;
    return d > 0 ? float(low / d) : 1;
}

} // namespace

hud_state& hud() { return the_hud; }

void hud_start(const char* version)
{
    hud_state& h = the_hud;
    h.version = version;
    h.tach = texture_load("!@tach.png");
    h.shifter = texture_load("!@shifter.png");
    h.pitboard = texture_load("!@pitboard.png");
    h.title = texture_load("!@title.png");
}

// Only the largest step seen is kept; nothing here lowers it again.
void hud_note_frame_step(double dt) { the_hud.longest_step = std::max(the_hud.longest_step, dt); }

const bike* hud_bike(const hud_input& in, int slot)
{
    // Null for a missing world, a slot outside 0 to bike_slot_count - 1, or a slot whose bike has
    // no world.
    if (!in.world || slot < 0 || slot >= bike_slot_count || !in.world->bikes[slot].world)
        return nullptr;
    return &in.world->bikes[slot];
}

// Gauge sizes scale with the view's half height, so they keep their screen share when the view
// changes.
float gauge_unit() { return tan35_over_3 * current_view().half_height; }

float view_aspect_lines(float lines)
{
    const view_extents& v = current_view();
    return lines * v.half_width / v.half_height;
}

void hud_begin()
{
    ksglUseProgram(ksgl_unlit);
    ksglActiveTexture(gl_texture0);
    ksglDisable(gl_depth_test);
    ksglDisable(gl_cull_face);
    ksglMatrixMode(gl_modelview);
}

void hud_bind_white() { ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::white)); }

void hud_rect(float x0, float y0, float x1, float y1, float r, float g, float b, float a)
{
    hud_bind_white();
    ksglEnable(gl_blend);
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    ksglBegin(gl_quads);
    ksglColor(r, g, b, a);
    ksglVertex(x0, y0, 0);
    ksglVertex(x1, y0, 0);
    ksglVertex(x1, y1, 0);
    ksglVertex(x0, y1, 0);
    ksglEnd();
}

// t runs from t1 at y0 to t0 at y1, so the picture's t axis is flipped against y. A zero texture
// draws plain white.
void hud_picture(gl_uint texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
{
    ksglBindTexture(gl_texture_2d, texture ? texture : ksglDefaultTexture(ksgl_default_texture::white));
    ksglEnable(gl_blend);
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    ksglBegin(gl_quads);
    ksglColor(1, 1, 1, 1);
    ksglTexCoord(s0, t1, 0, 1);
    ksglVertex(x0, y0, 0);
    ksglTexCoord(s1, t1, 0, 1);
    ksglVertex(x1, y0, 0);
    ksglTexCoord(s1, t0, 0, 1);
    ksglVertex(x1, y1, 0);
    ksglTexCoord(s0, t0, 0, 1);
    ksglVertex(x0, y1, 0);
    ksglEnd();
}

void hud_draw_view(int view_mode, const hud_input& in)
{
    hud_begin();
    int slot = in.watched_slot;
    float top_lines = 0;
    switch (view_mode) {
    case 0:
    case 3:
        hud_draw_gauges(in, slot);
        break;
    case 4:
        // The ticker's height is passed to hud_draw_text as top_lines, so the text starts below
        // the ticker.
        if (in.track_camera_in_use) {
            hud_draw_ticker(in);
            top_lines = hud_ticker_height_lines;
        }
        if (in.auto_camera)
            hud_draw_name_line(in, slot);
        break;
    case 5:
        title_screen_draw("");
        break;
    default:
        break;
    }
    hud_draw_text(in, slot, top_lines);
    ksglDisable(gl_blend);
}

void hud_toggle_graph() { the_hud.graph_on = !the_hud.graph_on; }
bool hud_graph_on() { return the_hud.graph_on; }

void hud_sample_suspension(const physics_world& w, int slot)
{
    hud_state& h = the_hud;
    if (slot < 0 || slot >= bike_slot_count || !w.bikes[slot].world)
        return;
    const bike& b = w.bikes[slot];
    const bike_model& m = *b.m;
    // The rings are zeroed only on the first sample, so the graph starts from zero rather than
    // from leftover values.
    if (!h.graph_started) {
        for (auto& ring : h.graph)
            std::fill(std::begin(ring), std::end(ring), 0.0f);
        h.graph_started = true;
    }
    dJointID fork = b.joint[int(bike_joint::fork_slider)], arm = b.joint[int(bike_joint::swingarm_joint)];
    double u = dJointGetSliderPosition(fork), du = dJointGetSliderPositionRate(fork);
    double theta = dJointGetHingeAngle(arm), dtheta = dJointGetHingeAngleRate(arm);
    // Swingarm position as a fraction of its maximum angle, clamped to 0..1 before the linkage
    // lookup.
    double x = std::clamp(-theta / m.swingarm_max_angle, 0.0, 1.0);
    double stroke, slope;
    linkage(m, x, stroke, slope);
    // Shock speed is the linkage slope at that position times the hinge's angular rate.
    double shock_speed = slope * dtheta;
    int i = h.graph_index;
    h.graph[0][i] = float(-u / m.fork_travel);
    h.graph[1][i] = float(du);
    // A negative fork speed is compression and uses the compression settings; zero or positive
    // speed uses the rebound settings.
    h.graph[2][i] = du < 0 ? blend(du, m.fork_hs_compression, m.fork_ls_compression)
                           : blend(du, m.fork_hs_rebound, m.fork_ls_rebound);
    h.graph[3][i] = float(x);
    h.graph[4][i] = float(shock_speed);
    h.graph[5][i] = shock_speed < 0 ? blend(shock_speed, m.shock_hs_compression, m.shock_ls_compression)
                                    : blend(shock_speed, m.shock_hs_rebound, m.shock_ls_rebound);
    // The index wraps, so the oldest column is overwritten next.
    h.graph_index = (i + 1) % graph_samples;
}

void hud_render_stats_on()
{
    the_hud.stats_on = true;
    // Switching stats on also resets every recorded maximum to zero.
    std::fill(std::begin(the_hud.stats_max), std::end(the_hud.stats_max), 0);
}
