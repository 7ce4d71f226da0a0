// The editor's view: the ground from straight above through an orthographic
// camera (x to the right, z down the screen), its texture levels centred on
// the cursor, the tools' overlays in world feet, then the panel and the
// status line in window pixels.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/editor_draw.h"
#include "bike/shape.h"
#include "render/ground.h"
#include "render/ksgl.h"
#include "render/model.h"
#include "render/text.h"
#include "render/view.h"

namespace {

// Each call to editor_draw builds one frame in three stages, and the order matters. First the
// ground is drawn from above through an orthographic camera, after its texture levels have been
// stepped around the cursor. Next come the tool overlays, drawn as lines in world feet at
// overlay_y, which draw_ground sets. Last come the panel and status line in window pixels. The
// current tool and the widget values choose which overlays appear, and editor_upload_tilemap_rows
// copies edited tile-map rows into their texture.
constexpr int texture_steps = 8; // the ground's texture work per frame
constexpr float pi = 3.14159265f;

struct colour {
    float r, g, b, a;
};
constexpr colour white = {1, 1, 1, 1}, yellow = {1, 0.9f, 0.2f, 1}, cyan = {0.3f, 0.9f, 1, 1},
                 red = {1, 0.3f, 0.2f, 1}, green = {0.3f, 1, 0.4f, 1};

// draw_ground sets this each frame to five feet above the highest ground, which is still five feet
// below the camera, so the overlay lines stay inside the depth range.
float overlay_y = 0; // world height the overlays are drawn at: above everything

// Opens a line batch in one colour; callers add pairs with line and close the batch with ksglEnd.
void begin_lines(const colour& c)
{
    ksglBegin(gl_lines);
    ksglColor(c.r, c.g, c.b, c.a);
}

// Must be called inside begin_lines and ksglEnd; x and z are in world feet, and y is the shared
// overlay height.
void line(float x0, float z0, float x1, float z1)
{
    ksglVertex(x0, overlay_y, z0);
    ksglVertex(x1, overlay_y, z1);
}

void circle(float x, float z, float radius, const colour& c)
{
    // The circle is approximated by 48 chords, each emitted as a separate line pair.
    constexpr int segments = 48;
    begin_lines(c);
    for (int i = 0; i < segments; i++) {
        float a0 = 2 * pi * float(i) / segments, a1 = 2 * pi * float(i + 1) / segments;
        line(x + radius * std::cos(a0), z + radius * std::sin(a0), x + radius * std::cos(a1),
             z + radius * std::sin(a1));
    }
    ksglEnd();
}

void square(float x, float z, float half, const colour& c)
{
    begin_lines(c);
    line(x - half, z - half, x + half, z - half);
    line(x + half, z - half, x + half, z + half);
    line(x + half, z + half, x - half, z + half);
    line(x - half, z + half, x - half, z - half);
    ksglEnd();
}

// The camera: world (x, y, z) to eye (x, -z, y - top), looking down.
void top_view(const editor& e, int width, int height, float top, float depth)
{
    // Half-extents in world feet are the window's pixel counts times editor_pixel_size, so zooming
    // changes only that factor.
    float p = editor_pixel_size(e);
    float half_w = float(width) * 0.5f * p, half_h = float(height) * 0.5f * p;
    ksglViewport(0, 0, width, height);
    ksglMatrixMode(gl_projection);
    ksglLoadIdentity();
    // Because eye y is -z, the top of the screen is world z = centre - half_h: with centre z 100
    // and half_h 50, the top shows z 50 and the bottom z 150.
    ksglOrtho(e.centre[0] - half_w, e.centre[0] + half_w, -(e.centre[1] + half_h), -(e.centre[1] - half_h), 0, depth);
    ksglMatrixMode(gl_modelview);
    float m[16] = {};
    m[0] = 1;
    m[9] = -1;
    m[6] = 1;
    // Eye z is y - top, and with near 0 and far depth the visible band is world y in [top - depth,
    // top]; draw_ground's values give min_height - 10 to max_height + 10.
    m[14] = -top;
    m[15] = 1;
    ksglLoadMatrix(m);
}

void draw_ground(editor& e, int width, int height)
{
    terrain& t = e.tr->ground;
    float top = t.max_height + 10;
    // The texture levels and the level of detail centre on the cursor.
    t.view.camera[0] = e.cursor[0];
    t.view.camera[1] = top;
    t.view.camera[2] = e.cursor[1];
    t.view.direction[0] = 0;
    t.view.direction[1] = -1;
    t.view.direction[2] = 0;
    // A fixed number of update calls bounds the ground's texture work per frame.
    for (int i = 0; i < texture_steps; i++)
        ground_texture_update(t);
    top_view(e, width, height, top, t.max_height - t.min_height + 20);
    const lighting& l = e.tr->light;
    float sun[3] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2]};
    float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    // A sun vector of zero length is replaced by straight up with length 1, so the division below
    // never divides by zero.
    if (!(length > 0))
        sun[1] = length = 1;
    ksglUseProgram(ksgl_terrain);
    // The sun in eye space: (x, y, z) -> (x, -z, y).
    ksglSetLightPosition(sun[0] / length, -sun[2] / length, sun[1] / length);
    ksglSetAmbient(l.ambient[0], l.ambient[1], l.ambient[2], 1);
    ksglSetDiffuse(l.sun_color[0], l.sun_color[1], l.sun_color[2]);
    ksglSetSpecularColor(0, 0, 0); // no shine seen from straight above
    ksglSetFogDensity(0);
    ksglClearColor(0.1f, 0.1f, 0.12f, 1);
    ksglClear(gl_color_buffer_bit | gl_depth_buffer_bit);
    ksglEnable(gl_depth_test);
    ksglDepthFunc(gl_lequal);
    ksglDepthMask(true);
    ksglDisable(gl_cull_face);
    ground_draw(t);
    // Set only after the ground is drawn; every overlay drawn later reads it.
    overlay_y = t.max_height + 5;
}

void draw_gradients(const editor& e)
{
    for (size_t i = 0; i < e.gradients.count; i++) {
        const gradient& g = e.gradients[i];
        colour c = int(i) == e.selected_gradient ? yellow : white;
        begin_lines(c);
        line(g.start[0], g.start[1], g.end[0], g.end[1]);
        ksglEnd();
        // Markers are half a pick unit wide: a green square at the start, a red square at the end,
        // and the line itself turns yellow when selected.
        float u = editor_pick_unit(e) * 0.5f;
        square(g.start[0], g.start[1], u, green);
        square(g.end[0], g.end[1], u, red);
    }
}

// The selected gradient's profile: distance across from the view centre
// less half the length, height up the screen.
void draw_profile(const editor& e)
{
    // Nothing is drawn unless the selection indexes an existing gradient.
    if (e.selected_gradient < 0 || size_t(e.selected_gradient) >= e.gradients.count)
        return;
    const gradient& g = e.gradients[size_t(e.selected_gradient)];
    float length = gradient_length(g);
    // The left end of the profile sits half its length left of the view centre, so the profile is
    // centred; because z runs down the screen, at subtracts height to draw it upwards.
    float x0 = e.centre[0] - length * 0.5f, z0 = e.centre[1];
    auto at = [&](float d, float h, float& x, float& z) {
        x = x0 + d;
        z = z0 - h;
    };
    // The world height of the whole window; the grids span that distance on each side of the
    // profile origin, enough to cover the screen.
    float view = editor_pixel_size(e) * float(e.window[1]);
    colour grid = {1, 1, 1, 0.25f}, fine = {1, 1, 1, 0.1f};
    ksglEnable(gl_blend);
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    for (float step : {2.5f, 10.0f}) {
        begin_lines(step < 5 ? fine : grid);
        // Rounds down to a multiple of the step, so the lines fall on whole multiples from the
        // origin: view 37 with step 10 starts at -40.
        float from = std::floor(-view / step) * step;
        for (float v = from; v <= view; v += step) {
            line(x0 + v, z0 - view, x0 + v, z0 + view);
            line(x0 - view, z0 - v, x0 + view, z0 - v);
        }
        ksglEnd();
    }
    begin_lines(cyan);
    // At most 256 segments, and never finer than a pixel: a length of 512 at 0.5 ft per pixel
    // gives a step of 2 and 256 segments.
    float step = std::max(length / 256, editor_pixel_size(e));
    for (float d = 0; d < length && step > 0; d += step) {
        float xa, za, xb, zb;
        at(d, gradient_value(g, d), xa, za);
        // The last segment is clamped to the length, so the curve ends exactly at the gradient's
        // end.
        at(std::min(d + step, length), gradient_value(g, std::min(d + step, length)), xb, zb);
        line(xa, za, xb, zb);
    }
    ksglEnd();
    for (size_t k = 0; k < g.points.count; k++) {
        float x, z;
        at(g.points[k].distance, g.points[k].height, x, z);
        square(x, z, editor_pick_unit(e) * 0.5f, int(k) == e.selected_point ? yellow : white);
    }
}

void draw_gates(const editor& e)
{
    const table<timing_gate>& gates = e.tr->timing.gates;
    for (size_t i = 0; i < gates.count; i++) {
        const timing_gate& g = gates[i];
        colour c = int(i) == e.selected_gate ? yellow : cyan;
        circle(g.centre[0], g.centre[2], g.radius, c);
        // Only the direction's ground-plane part is drawn, as a stroke one radius long; a
        // direction with no x or z gets no stroke.
        float length = std::hypot(g.direction[0], g.direction[2]);
        if (length > 0) {
            begin_lines(c);
            line(g.centre[0], g.centre[2], g.centre[0] + g.direction[0] / length * g.radius,
                 g.centre[2] + g.direction[2] / length * g.radius);
            ksglEnd();
        }
    }
}

void draw_statues(const editor& e)
{
    const track& t = *e.tr;
    float u = editor_pick_unit(e);
    bool wire = int(e.values[int(editor_widget::show_wireframe)]) == 1;
    for (size_t i = 0; i < t.statues.items.count; i++) {
        const statue& s = t.statues.items[i];
        float x = float(s.position[0]), z = float(s.position[2]);
        colour c = int(i) == e.selected_statue ? yellow : s.starting_gate ? white : red;
        square(x, z, u * 0.5f, c);
        begin_lines(c);
        // The heading stroke is four pick units long, with sin on x and cos on z, so an angle of 0
        // points along +z.
        line(x, z, x + std::sin(s.angle) * 4 * u, z + std::cos(s.angle) * 4 * u);
        ksglEnd();
        // A model is loaded only when the wireframe is shown and the statue's file names a model.
        const model* m = wire && i < t.statue_files.count && t.statue_files[i].model[0]
                             ? model_load(t.statue_files[i].model)
                             : nullptr;
        if (m) {
            const double* o = s.orientation;
            // The orientation is read as rows of four, giving world x from o[0..2] and z from
            // o[8..10]; the matrix places those rows as columns for OpenGL's column-major order,
            // the same transform the sphere centres use below.
            float mat[16] = {float(o[0]), float(o[4]), float(o[8]), 0, float(o[1]), float(o[5]), float(o[9]), 0,
                             float(o[2]), float(o[6]), float(o[10]), 0, float(s.position[0]), float(s.position[1]),
                             float(s.position[2]), 1};
            ksglPushMatrix();
            ksglMultMatrix(mat);
            ksglColor(c.r, c.g, c.b, c.a);
            model_draw_wire(m);
            ksglPopMatrix();
        }
        // Collision spheres appear only with the statues tool and show_collidable set to 1, each
        // as a centre square plus its radius on the ground plane.
        if (e.tool == editor_tool::statues && int(e.values[int(editor_widget::show_collidable)]) == 1 &&
            s.collision)
            for (int k = 0; k < s.collision->count; k++) {
                // Each sphere of the shape where the statue's turn and place put it.
                const double* c = s.collision->spheres[k].centre;
                const double* o = s.orientation;
                float wx = float(o[0] * c[0] + o[1] * c[1] + o[2] * c[2] + s.position[0]);
                float wz = float(o[8] * c[0] + o[9] * c[1] + o[10] * c[2] + s.position[2]);
                square(wx, wz, u * 0.25f, green);
                circle(wx, wz, float(s.collision->spheres[k].radius), green);
            }
    }
}

void draw_billboards(const editor& e)
{
    const table<billboard>& b = e.tr->billboards;
    // Listing starts at first_billboard and skips billboards not from a file; the half size is at
    // least 0.25 ft, so small ones stay visible.
    for (size_t i = size_t(e.tr->first_billboard); i < b.count; i++)
        if (b[i].from_file)
            square(b[i].position[0], b[i].position[2], std::max(b[i].size * b[i].aspect * 0.5f, 0.25f),
                   int(i) == e.selected_billboard ? yellow : green);
}

void draw_decals(const editor& e)
{
    const table<decal>& d = e.tr->ground.decals;
    for (size_t i = 0; i < d.count; i++) {
        // Decals without a name are not outlined.
        if (!d[i].name)
            continue;
        bool grouped = false;
        for (int k : e.group)
            grouped = grouped || k == int(i);
        colour c = int(i) == e.selected_decal ? yellow : grouped ? cyan : white;
        // w is half the size and l is half the size times the aspect; at angle 0 (sin 0, cos 1)
        // the corners are (x ∓ w, z ∓ l), so the width lies along x and the length along z.
        float w = d[i].size * 0.5f, l = d[i].size * d[i].aspect * 0.5f, s = d[i].sin, co = d[i].cos;
        // Corners of the turned rectangle: across is (cos, -sin), along is (sin, cos).
        float cx[4], cz[4];
        // The sign pairs go round the rectangle in order, so joining each corner to the next
        // traces its four edges.
        const float sx[4] = {-1, 1, 1, -1}, sz[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; k++) {
            cx[k] = d[i].x + sx[k] * w * co + sz[k] * l * s;
            cz[k] = d[i].z - sx[k] * w * s + sz[k] * l * co;
        }
        begin_lines(c);
        for (int k = 0; k < 4; k++)
            line(cx[k], cz[k], cx[(k + 1) % 4], cz[(k + 1) % 4]);
        ksglEnd();
    }
}

void draw_overlays(const editor& e)
{
    ksglUseProgram(ksgl_unlit);
    ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::white));
    // Depth testing is off, so overlays show over the ground whatever their height.
    ksglDisable(gl_depth_test);
    ksglEnable(gl_blend);
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    if (e.tool == editor_tool::gradient_edit) {
        draw_profile(e);
        return;
    }
    // This range test depends on the order of the editor_tool enumerators.
    if (e.tool >= editor_tool::linear_paint && e.tool <= editor_tool::gradient_placement)
        draw_gradients(e);
    if (e.tool == editor_tool::timing_gate)
        draw_gates(e);
    if (e.tool == editor_tool::billboards)
        draw_billboards(e);
    if (e.tool == editor_tool::statues || int(e.values[int(editor_widget::show_wireframe)]) == 1)
        draw_statues(e);
    if (e.tool == editor_tool::decals)
        draw_decals(e);
    if (e.tool <= editor_tool::radial_add || e.tool == editor_tool::tilemap || e.tool == editor_tool::decals) {
        // The radius widget counts pixels; multiplying by the pixel size keeps the brush the same
        // size on screen at any zoom, and the focus value scales the inner circle.
        float radius = e.values[int(editor_widget::radius)] * editor_pixel_size(e);
        circle(e.cursor[0], e.cursor[1], radius, white);
        circle(e.cursor[0], e.cursor[1], radius * e.values[int(editor_widget::focus)], yellow);
    }
    if (e.has_mark)
        square(e.mark[0], e.mark[1], editor_pick_unit(e), red);
}

// Window pixels (y down) in the view units the text is laid out in.
struct pixel_frame {
    float half_width, half_height, width, height;
    // Pixel 0 maps to -half_width and the full width to +half_width: width 800 with half_width 1.2
    // takes pixel 200 to -0.6.
    float x(float px) const { return -half_width + 2 * half_width * px / width; }
    // The y axis is flipped, since pixel rows run down from +half_height at row 0.
    float y(float py) const { return half_height - 2 * half_height * py / height; }
};

void panel_rect(const pixel_frame& f, float x0, float y0, float x1, float y1, const colour& c)
{
    ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::white));
    ksglBegin(gl_quads);
    ksglColor(c.r, c.g, c.b, c.a);
    ksglVertex(f.x(x0), f.y(y0), -1);
    ksglVertex(f.x(x1), f.y(y0), -1);
    ksglVertex(f.x(x1), f.y(y1), -1);
    ksglVertex(f.x(x0), f.y(y1), -1);
    ksglEnd();
}

// Text with its baseline at pixel row y, from pixel x.
void panel_text(const pixel_frame& f, float x, float y, float height, const colour& c, const char* text)
{
    text_frame(f.height / height);
    // x and y are divided by the text height, so the translation is measured in text heights, with
    // the baseline placed y pixels down from the top.
    ksglTranslate(x / height, 1 - y / height, 0);
    text_draw_shadowed(c.r, c.g, c.b, c.a, text);
    text_frame_end();
}

void draw_panel(const editor& e, int width, int height)
{
    set_view(width, height, 90);
    const view_extents& v = current_view();
    pixel_frame f = {v.half_width, v.half_height, float(width), float(height)};
    ksglMatrixMode(gl_modelview);
    ksglLoadIdentity();
    ksglUseProgram(ksgl_unlit);
    ksglDisable(gl_depth_test);
    ksglEnable(gl_blend);
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    float left = editor_panel_left(e);
    // Darkened background from the panel's left edge to the right side of the window.
    panel_rect(f, left, 0, float(width), float(height), {0, 0, 0, 0.55f});
    panel_row_entry rows[panel_row_limit];
    int n = editor_panel_rows(e, rows);
    for (int i = 0; i < n; i++) {
        const panel_row_entry& r = rows[i];
        char text[160];
        colour c = white;
        if (r.is_tool) {
            snprintf(text, sizeof text, "%s", editor_tool_labels[r.index]);
            if (r.index == int(e.tool)) {
                c = yellow;
                // The current tool's row is shown in yellow with a light band behind it.
                panel_rect(f, left, r.y, float(width), r.y + panel_row, {1, 1, 1, 0.15f});
            }
        } else {
            const editor_widget_def& d = editor_widgets[r.index];
            if (d.kind == widget_kind::number)
                snprintf(text, sizeof text, "%s: %g", d.label, double(e.values[r.index]));
            else if (d.kind == widget_kind::choice)
                snprintf(text, sizeof text, "%s: %s", d.label, editor_choice_text(e, editor_widget(r.index)));
            else
                snprintf(text, sizeof text, "[%s]", d.label);
            c = d.kind == widget_kind::button ? cyan : white;
        }
        // The baseline sits 3 pixels above the bottom of its row.
        panel_text(f, left + 6, r.y + panel_row - 3, panel_row, c, text);
    }
    // The status line gets a 22-pixel strip along the bottom, to the left of the panel.
    panel_rect(f, 0, float(height) - 22, left, float(height), {0, 0, 0, 0.55f});
    char line[256];
    snprintf(line, sizeof line, "%s   (%.1f, %.1f)   %s", editor_tool_labels[int(e.tool)], double(e.cursor[0]),
             double(e.cursor[1]), e.status);
    panel_text(f, 6, float(height) - 5, 18, white, line);
    ksglEnable(gl_depth_test);
}

} // namespace

void editor_draw(editor& e, int width, int height)
{
    // With no track, or with a window of zero width or height, nothing is drawn and the stored
    // window size is left unchanged.
    if (!e.tr || width <= 0 || height <= 0)
        return;
    // Stored before drawing because draw_profile reads the window height through e.window.
    e.window[0] = width;
    e.window[1] = height;
    draw_ground(e, width, height);
    draw_overlays(e);
    draw_panel(e, width, height);
}

void editor_upload_tilemap_rows(terrain& t, int row0, int row1)
{
    if (!t.tilemap_texture || row0 > row1)
        return;
    ksglBindTexture(gl_texture_2d, t.tilemap_texture);
    // One byte per tile, with alignment 1, because tiles_per_side need not be a multiple of 4.
    ksglPixelStorei(gl_unpack_alignment, 1);
    // Rows row0 to row1 are inclusive: row0 2 and row1 5 upload 4 rows starting at byte 2 *
    // tiles_per_side of the tile map.
    ksglTexSubImage2D(gl_texture_2d, 0, 0, row0, t.tiles_per_side, row1 - row0 + 1, gl_red, gl_unsigned_byte,
                      t.tilemap + size_t(row0) * size_t(t.tiles_per_side));
    ksglBindTexture(gl_texture_2d, 0);
}
