// The gauges over the riding and orbit views, in their drawing order.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/engine.h"
#include "bike/world.h"
#include "race/track.h"
#include "render/hud.h"
#include "render/hud_internal.h"
#include "render/hud_results.h"
#include "render/ksgl.h"
#include "render/text.h"
#include "render/texture.h"
#include "render/view.h"

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float lap_board_scale = 0.6227179039811686f; // of H

// Identity, then a move to the screen point (x, y) at depth 1 and a scale.
void frame_at(float x, float y, float scale)
{
    // Loading the identity drops whatever transform was current, so each caller brackets this with
    // a push and a pop to get its own matrix back.
    ksglLoadIdentity();
    ksglTranslate(x, y, -1);
    ksglScale(scale, scale, 1);
}

void text_at(float x, float y, float scale, const char* text)
{
    ksglPushMatrix();
    ksglTranslate(x, y, 0);
    ksglScale(scale, scale, 1);
    text_draw(0, 0, 0, 1, text);
    ksglPopMatrix();
}

// --- Suspension graph ---

void graph_box(float cx, const float* position, const float* speed, const float* blend, float speed_scale,
               const char* const labels[3])
{
    // Draws one graph in a box two units wide centred on cx and two units high from y 0, with a
    // midline at 1; each trace is clamped, so values past ±1 flatten on the box edges.
    const hud_state& h = hud();
    hud_bind_white();
    ksglEnable(gl_blend);
    ksglBegin(gl_line_loop);
    ksglColor(1, 1, 1, 1);
    ksglVertex(cx - 1, 0, 0);
    ksglVertex(cx + 1, 0, 0);
    ksglVertex(cx + 1, 2, 0);
    ksglVertex(cx - 1, 2, 0);
    ksglEnd();
    ksglBegin(gl_lines);
    ksglVertex(cx - 1, 1, 0);
    ksglVertex(cx + 1, 1, 0);
    ksglEnd();
    ksglBegin(gl_line_strip);
    // The ring is read starting at graph_index, so that sample lands on the left edge (cx - 1) and
    // the one just before it on the right edge, each step 2/1024 of a unit.
    for (int i = 0; i < graph_samples; i++) {
        int at = (h.graph_index + i) % graph_samples;
        ksglVertex(cx + float(i) * 2 / graph_samples - 1, 1 + std::clamp(position[at], -1.0f, 1.0f), 0);
    }
    ksglEnd();
    ksglBegin(gl_line_strip);
    for (int i = 0; i < graph_samples; i++) {
        int at = (h.graph_index + i) % graph_samples;
        ksglColor(blend[at], 1 - blend[at], 0, 1);
        // Speed is negated and multiplied by speed_scale before clamping: with the fork's 0.25 a
        // fork speed of 4 reaches the box edge. Its colour runs from green at blend 0 to red at
        // blend 1, the colours of the labels below.
        ksglVertex(cx + float(i) * 2 / graph_samples - 1, 1 + std::clamp(-speed_scale * speed[at], -1.0f, 1.0f), 0);
    }
    ksglEnd();
    const float colours[3][3] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}};
    for (int k = 0; k < 3; k++) {
        ksglPushMatrix();
        ksglTranslate(cx + 1, 2 - float(2 * k + 1) / 12, 0);
        ksglScale(1.0f / 12, 1.0f / 12, 1);
        text_draw(colours[k][0], colours[k][1], colours[k][2], 1, labels[k]);
        ksglPopMatrix();
    }
}

void draw_graph()
{
    const hud_state& h = hud();
    const view_extents& v = current_view();
    ksglPushMatrix();
    // Both graphs hang from the bottom-right corner in gauge units: the shock box spans x -5..-3
    // and the fork box -8..-6, left of the dial at -2..0.
    frame_at(v.half_width, -v.half_height, gauge_unit());
    static const char* const shock_labels[3] = {" Swingarm Position", " Shock Speed (High)", " Shock Speed (Low)"};
    static const char* const fork_labels[3] = {" Fork Position", " Fork Speed (High)", " Fork Speed (Low)"};
    graph_box(-4, h.graph[3], h.graph[4], h.graph[5], 1, shock_labels);
    graph_box(-7, h.graph[0], h.graph[1], h.graph[2], 0.25f, fork_labels);
    ksglPopMatrix();
}

// --- Tachometer and gear ---

void draw_tach(const bike& b)
{
    const hud_state& h = hud();
    const view_extents& v = current_view();
    ksglPushMatrix();
    frame_at(v.half_width, -v.half_height, gauge_unit());
    ksglTranslate(-1, 1, 0);
    hud_picture(h.tach, -1, -1, 1, 1, 0, 0, 1, 1);
    ksglPushMatrix();
    // The needle points along +y before rotating; the angle is zero at 8000 rpm (8000 × 4.6875e-5
    // = 0.375), 135 degrees at 0 rpm, and changes 16.875 degrees per 1000 rpm.
    ksglRotate(-float(bike_rpm(b) * 4.6875e-5 - 0.375) * 360, 0, 0, 1);
    hud_bind_white();
    ksglBegin(gl_triangles);
    ksglColor(0.75f, 0, 0, 1);
    ksglVertex(0, 0.75f, 0);
    ksglVertex(-0.1f, 0.25f, 0);
    ksglVertex(0.1f, 0.25f, 0);
    ksglEnd();
    ksglPopMatrix();
    // The shifter picture is a three-by-three sheet: gear g takes column g % 3 and row (g / 3) %
    // 3, so gear 4 uses s = t = 1/3, a negative gear cell 0, and gears past 8 wrap.
    int g = std::max(b.gear, 0);
    float s = float(g % 3) / 3, t = float((g / 3) % 3) / 3, third = 1.0f / 3;
    hud_picture(h.shifter, -third, -third, third, third, s, t, s + third, t + third);
    ksglPopMatrix();
}

// --- Lap board ---

int order_index(const race_state& race, int slot)
{
    for (size_t i = 0; i < race.order.count; i++)
        if (race.order[i].slot == slot)
            return int(i);
    return -1;
}

void lap_time_text(char* out, size_t size, const char* label, double seconds, const char* end)
{
    // Truncates to tenths rather than rounding: 83.47 s gives 834 tenths, printed as "1:23.4"
    // between label and end.
    int tenths = int(seconds * 10);
    snprintf(out, size, "%s - %d:%02d.%d%s", label, tenths / 600, tenths / 10 % 60, tenths % 10, end);
}

void draw_lap_board(const hud_input& in, const bike& b, int slot)
{
    const view_extents& v = current_view();
    const race_state& race = *in.race;
    const timing_gates& t = in.loaded->timing;
    ksglPushMatrix();
    // Anchored at the bottom-left corner and sized as a fraction of the half height, so the board
    // keeps its proportion on any aspect; dereferences in.race and in.loaded, which the caller
    // checks.
    frame_at(-v.half_width, -v.half_height, lap_board_scale * v.half_height);
    hud_picture(hud().pitboard, 0, 0.125f, 1, 0.8125f, 0, 0.1875f, 1, 0.875f);
    constexpr float x = 0.37109375f, top = 0.6796875f, small = 0.0703125f, large = small * 1.25f;
    text_at(x, top, small, b.number);
    float y = top - 2 * small;
    char line[64];
    // Without a place the position line is skipped, but y still drops a line below so the gap
    // keeps its row.
    int at = order_index(race, slot);
    if (at >= 0) {
        // Practice shows only the place ("P3"); a race adds the lap being ridden, one more than
        // those completed ("L2 P3").
        if (in.practice)
            snprintf(line, sizeof line, "P%d", at + 1);
        else
            snprintf(line, sizeof line, "L%d P%d", timing_laps(race, t, slot) + 1, at + 1);
        text_at(x, y, large, line);
    }
    y -= large;
    // The sign reads from the watched rider's side: the leader gets the positive gap to the
    // second, anyone else the negated gap to the rider ahead, so trailing by 1.2 s shows "-1.2";
    // unplaced or alone prints "+0.0".
    double gap = 0;
    if (race.order.count >= 2 && at > 0)
        gap = -results_gap(race, race.order[size_t(at - 1)].slot, slot);
    else if (race.order.count >= 2 && at == 0)
        gap = results_gap(race, slot, race.order[1].slot);
    results_gap_text(gap, line, sizeof line);
    text_at(x, y, large, line);
    double last, best;
    const rider_timing& r = race.riders[slot];
    if (in.practice) {
        last = r.last_practice_lap;
        best = r.best_practice_lap;
    } else {
        // A race's last-lap line waits until two laps are completed; until then last stays 0 and,
        // like a zero best, its line is left out without reserving a row.
        last = timing_laps(race, t, slot) >= 2 ? timing_lap_time(race, t, slot, -1) : 0;
        best = timing_best_lap(race, t, slot);
    }
    float left = x - 2 * large;
    if (last > 0) {
        y -= large;
        lap_time_text(line, sizeof line, "Last", last, " ");
        text_at(left, y, large, line);
    }
    if (best > 0) {
        y -= large;
        lap_time_text(line, sizeof line, "Best", best, "");
        text_at(left, y, large, line);
    }
    ksglPopMatrix();
}

// --- Lapping warning ---

void draw_lapping_warning(const hud_input& in, int slot)
{
    char text[lapping_text_size];
    if (!results_lapping_text(*in.race, in.loaded->timing, *in.world, slot, text, sizeof text))
        return;
    const view_extents& v = current_view();
    ksglPushMatrix();
    // Units of 1/15 of the half height make the screen 30 units tall, so the bar is one thirtieth
    // of the screen high, and width works out to the full screen width.
    frame_at(-v.half_width, -v.half_height, v.half_height / 15);
    float width = 30 * v.half_width / v.half_height;
    hud_rect(0, 0, width, 1, 0, 0.5f, 1, 0.5f);
    text_draw_centred(1, 1, 1, 1, 0, width, text);
    ksglPopMatrix();
}

// --- Lean indicator ---

void draw_lean(const hud_input& in, const bike& b)
{
    // nx and ny are the terrain normal's components along frame axes 0 and 1, so a is 0 when the
    // normal runs along axis 1; without a height map the normal stays straight up.
    const terrain& ground = in.loaded->ground;
    double p[3], ax[3], ay[3];
    bike_part_position(b, bike_part::frame, p);
    bike_part_axis(b, bike_part::frame, 0, ax);
    bike_part_axis(b, bike_part::frame, 1, ay);
    float n[3] = {0, 1, 0};
    if (ground.heights)
        terrain_normal(ground, float(p[0]), float(p[2]), n);
    double nx = n[0] * ax[0] + n[1] * ax[1] + n[2] * ax[2];
    double ny = n[0] * ay[0] + n[1] * ay[1] + n[2] * ay[2];
    float a = float(std::atan2(nx, ny));
    // The arc sweeps |a| radians, ending at -pi/2 when a is positive and starting at pi/2 when
    // negative: a = 0.3 runs from -1.27 to -1.57, a = -0.3 from 1.57 to 1.27.
    float start = a >= 0 ? a - pi / 2 : pi / 2, end = a >= 0 ? -pi / 2 : pi / 2 + a;
    // k + 1 quads, about one per pi/31 of sweep: a = 0.5 gives k = floor(4.93) = 4 and five quads;
    // a = 0 still emits one empty quad.
    int k = int(std::floor(std::fabs(end - start) * 31 / pi));
    // Past that tilt the arc turns red, otherwise black; alpha runs from 0 at the inner radius 0.5
    // to 0.25 at the outer radius 1, around the screen centre.
    float c = std::fabs(a) > 0.6283185307179586f ? 1.0f : 0.0f;
    ksglPushMatrix();
    frame_at(0, 0, 4 * gauge_unit());
    hud_bind_white();
    ksglEnable(gl_blend);
    ksglBegin(gl_quad_strip);
    for (int i = 0; i <= k + 1; i++) {
        float angle = start + (end - start) * float(i) / float(k + 1);
        float cs = std::cos(angle), sn = std::sin(angle);
        ksglColor(c, 0, 0, 0);
        ksglVertex(0.5f * cs, 0.5f * sn, 0);
        ksglColor(c, 0, 0, 0.25f);
        ksglVertex(cs, sn, 0);
    }
    ksglEnd();
    ksglPopMatrix();
}

// --- Track map ---

void map_square(float x, float z, float half, float r, float g, float b)
{
    ksglColor(r, g, b, 1);
    ksglVertex(x - half, 0, z - half);
    ksglVertex(x + half, 0, z - half);
    ksglVertex(x + half, 0, z + half);
    ksglVertex(x - half, 0, z + half);
}

// Divides world x and z by the ground extent, so a bike at x = 250 on a 1000-wide ground sits a
// quarter of the way across the unit map square.
void position_on_map(const bike& b, float extent, float& x, float& z)
{
    double p[3];
    bike_part_position(b, bike_part::frame, p);
    x = float(p[0]) / extent;
    z = float(p[2]) / extent;
}

// Draws the arrow turned by the frame's axes 0 and 2 flattened onto the ground plane: a black
// triangle pair first and a smaller red pair over it, leaving a black rim, its point towards
// -along.
void draw_marker(const bike& b, float extent, float scale)
{
    float x, z;
    position_on_map(b, extent, x, z);
    double ax[3], az[3];
    bike_part_axis(b, bike_part::frame, 0, ax);
    bike_part_axis(b, bike_part::frame, 2, az);
    float rx = float(ax[0]), rz = float(ax[2]), bx = float(az[0]), bz = float(az[2]);
    float lr = std::sqrt(rx * rx + rz * rz), lb = std::sqrt(bx * bx + bz * bz);
    if (lr < 1e-6f || lb < 1e-6f) {
        rx = 1, rz = 0, bx = 0, bz = 1;
    } else {
        rx /= lr, rz /= lr, bx /= lb, bz /= lb;
    }
    // (across, along) in the marker's frame, +along pointing backwards.
    auto vertex = [&](float across, float along) {
        // Offsets are divided by scale because the map's frame is multiplied by it, keeping the
        // arrow the same size on screen at any map_scale.
        ksglVertex(x + (across * rx + along * bx) / scale, 0, z + (across * rz + along * bz) / scale);
    };
    constexpr float l = 0.03515625f, m = 0.0234375f, e = 0.01171875f;
    hud_bind_white();
    ksglBegin(gl_triangles);
    ksglColor(0, 0, 0, 1);
    vertex(0, -l), vertex(-l, l), vertex(l, l);
    vertex(0, -l), vertex(-m / 2 - e, 2 * m + e), vertex(m / 2 + e, 2 * m + e);
    ksglColor(1, 0, 0, 1);
    vertex(0, -m), vertex(-m, m), vertex(m, m);
    vertex(0, -m), vertex(-m / 2, 2 * m), vertex(m / 2, 2 * m);
    ksglEnd();
}

void draw_map(const hud_input& in, int slot)
{
    // Nothing is drawn when the track has no map picture name or a non-positive extent, which
    // position_on_map divides by.
    const track& t = *in.loaded;
    float extent = t.ground.extent;
    if (!t.map[0] || extent <= 0)
        return;
    gl_uint picture = texture_load(t.map);
    const view_extents& v = current_view();
    float scale = std::clamp(in.map_scale, 0.125f, 8.0f);
    ksglPushMatrix();
    frame_at(v.half_width, v.half_height, 2 * gauge_unit() * scale);
    ksglTranslate(-1, 0, 0);
    ksglRotate(90, 1, 0, 0);
    // A picture that fails to load (0) is replaced by the white default texture, so the square and
    // the dots still show.
    ksglBindTexture(gl_texture_2d, picture ? picture : ksglDefaultTexture(ksgl_default_texture::white));
    ksglEnable(gl_blend);
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    ksglBegin(gl_quads);
    ksglColor(1, 1, 1, 1);
    ksglTexCoord(0, 0, 0, 1);
    ksglVertex(0, 0, 0);
    ksglTexCoord(0, 1, 0, 1);
    ksglVertex(0, 0, 1);
    ksglTexCoord(1, 1, 0, 1);
    ksglVertex(1, 0, 1);
    ksglTexCoord(1, 0, 0, 1);
    ksglVertex(1, 0, 0);
    ksglEnd();
    hud_bind_white();
    ksglBegin(gl_quads);
    // First pass: a black square under every present non-ghost bike, so riders outside the running
    // order still show.
    for (int s = 0; s < hud_slot_count; s++) {
        const bike* b = hud_bike(in, s);
        if (!b || (in.ghosts && in.ghosts[s]))
            continue;
        float x, z;
        position_on_map(*b, extent, x, z);
        map_square(x, z, 1.0f / 64 / scale, 0, 0, 0);
    }
    if (in.race) {
        const race_state& race = *in.race;
        // Second pass: running-order riders from last to first, so the leader lands on top, each a
        // square half as wide inside its black one, grey once finished, green for the leader,
        // white otherwise.
        for (size_t i = race.order.count; i-- > 0;) {
            int s = race.order[i].slot;
            const bike* b = hud_bike(in, s);
            if (!b || (in.ghosts && in.ghosts[s]))
                continue;
            float x, z;
            position_on_map(*b, extent, x, z);
            if (race.riders[s].finished)
                map_square(x, z, 1.0f / 128 / scale, 0.25f, 0.25f, 0.25f);
            else if (i == 0)
                map_square(x, z, 1.0f / 128 / scale, 0, 1, 0);
            else
                map_square(x, z, 1.0f / 128 / scale, 1, 1, 1);
        }
    }
    ksglEnd();
    if (const bike* b = hud_bike(in, slot))
        draw_marker(*b, extent, scale);
    ksglPopMatrix();
}

// --- Race intro ---

void draw_intro(const hud_input& in)
{
    // Shown only in the first three seconds of race_tic: alpha stays 1 until 2 s, then falls
    // linearly to 0 at 3 s, e.g. 0.5 at 2.5 s.
    double seconds = in.race_tic * tic_length;
    if (seconds >= 3)
        return;
    float alpha = float(std::clamp(3 - seconds, 0.0, 1.0));
    char length[64];
    // An event title replaces the track name and leaves the second line empty; otherwise that line
    // is "Practice" or the race format.
    const char* first = in.event_title ? in.event_title : in.track_name;
    if (in.event_title)
        length[0] = 0;
    else if (in.practice)
        snprintf(length, sizeof length, "Practice");
    else
        race_format_text(in.race_duration, in.extra_laps, length, sizeof length);
    ksglPushMatrix();
    frame_at(0, 0, 0.1f);
    text_draw_centred_shadowed(1, 1, 1, alpha, -10, 10, first ? first : "");
    ksglTranslate(0, -1, 0);
    text_draw_centred_shadowed(1, 1, 1, alpha, -10, 10, length);
    ksglPopMatrix();
}

} // namespace

void hud_draw_name_line(const hud_input& in, int slot)
{
    hud_begin();
    // Only a replayed slot (mode 1) with a non-empty name gets the line; hud_begin has run
    // already, so the screen-space state is set either way.
    if (slot < 0 || slot >= hud_slot_count || !in.slot_modes || in.slot_modes[slot] != 1 || !in.names ||
        !in.names[slot] || !in.names[slot][0])
        return;
    text_frame(30);
    ksglTranslate(0, -28, 0);
    text_draw_centred_shadowed(1, 1, 1, 1, 0, view_aspect_lines(30), in.names[slot]);
    text_frame_end();
}

void hud_draw_gauges(const hud_input& in, int slot)
{
    // Later gauges draw over earlier ones; the map and intro need the track but not a watched
    // bike, so they show for any slot.
    hud_begin();
    if (!in.has_track || !in.loaded)
        return;
    if (const bike* b = hud_bike(in, slot)) {
        if (hud().graph_on)
            draw_graph();
        draw_tach(*b);
        if (in.race) {
            draw_lap_board(in, *b, slot);
            draw_lapping_warning(in, slot);
        }
        hud_draw_name_line(in, slot);
        if (in.lean_indicator)
            draw_lean(in, *b);
    }
    draw_map(in, slot);
    draw_intro(in);
}
