// The gradient tools: placing a gradient's ends on the ground and editing its
// profile. The profile view maps the gradient's middle to the view centre,
// distance along x and height up the screen (against z).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/editor_internal.h"

namespace {

// Returns the selected gradient, or nullptr when the selection index is negative or not below the
// gradient count, so callers only need a null check.
gradient* selected(editor& e)
{
    if (e.selected_gradient < 0 || size_t(e.selected_gradient) >= e.gradients.count)
        return nullptr;
    return &e.gradients[size_t(e.selected_gradient)];
}

// Ground-plane distance test on (x, z) pairs; a point exactly `within` away still counts as near.
bool near(const float a[2], const float b[2], float within)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]) <= within;
}

// The cursor in the profile view: distance along the gradient and height.
void profile_cursor(const editor& e, const gradient& g, float& distance, float& height)
{
    // Adding half the length maps the view centre to the gradient's middle: with a length of 50
    // and the cursor on the centre, the distance is 25.
    distance = e.cursor[0] - e.centre[0] + gradient_length(g) * 0.5f;
    // Height grows as the cursor moves up the screen, which is towards lower cursor z.
    height = e.centre[1] - e.cursor[1];
}

void placement_status(editor& e, const gradient& g) { editor_set_status(e, "Length: %.2f", gradient_length(g)); }

void point_status(editor& e, const gradient& g, int k)
{
    // The slope shown is that of the segment leaving point k, so the last point always reports a
    // slope of 0.
    const gradient_point& p = g.points[size_t(k)];
    float slope = 0;
    if (size_t(k) + 1 < g.points.count) {
        const gradient_point& q = g.points[size_t(k) + 1];
        slope = (q.height - p.height) / (q.distance - p.distance);
    }
    editor_set_status(e, "Length: %.2f Slope: %.3f Height: %.2f", gradient_length(g), slope, p.height);
}

void new_gradient(editor& e)
{
    // A new gradient runs 50 units along +x from the view centre and starts with no points until
    // it is flattened.
    gradient g = {{e.centre[0], e.centre[1]}, {e.centre[0] + 50, e.centre[1]}, {}};
    // On either failure the point table is released before returning, so nothing is kept from a
    // half-built gradient.
    if (!gradient_flatten(g) || !table_push(e.gradients, g)) {
        table_free(g.points);
        return;
    }
    // The new gradient is the last entry, so it becomes the selection, and no profile point stays
    // selected on it.
    e.selected_gradient = int(e.gradients.count) - 1;
    e.selected_point = -1;
    placement_status(e, g);
}

void copy_gradient(editor& e)
{
    gradient* g = selected(e);
    if (!g) {
        editor_set_status(e, "No gradient selected");
        return;
    }
    gradient copy = *g;
    // The struct copy shares the original's point storage, so the points are emptied and refilled
    // one by one to give the copy its own table.
    copy.points = {};
    for (const gradient_point& p : g->points)
        if (!table_push(copy.points, p)) {
            table_free(copy.points);
            return;
        }
    float length = gradient_length(*g);
    // The copy is shifted 10 units to the gradient's left, along (-dz, dx): a gradient from (0,0)
    // to (50,0) gives sx = 0 and sz = 10.
    float sx = 0, sz = 10; // sideways of a gradient without a direction: along z
    if (length >= gradient_shortest) {
        sx = -(g->end[1] - g->start[1]) / length * 10;
        sz = (g->end[0] - g->start[0]) / length * 10;
    }
    copy.start[0] += sx;
    copy.end[0] += sx;
    copy.start[1] += sz;
    copy.end[1] += sz;
    if (!table_push(e.gradients, copy)) {
        table_free(copy.points);
        return;
    }
    e.selected_gradient = int(e.gradients.count) - 1;
    e.selected_point = -1;
}

} // namespace

void gradient_tools_widget(editor& e, editor_widget w)
{
    // New and copy work without a selection; every other widget below needs a selected gradient.
    if (w == editor_widget::new_gradient) {
        new_gradient(e);
        return;
    }
    if (w == editor_widget::copy_gradient) {
        copy_gradient(e);
        return;
    }
    gradient* g = selected(e);
    if (!g) {
        editor_set_status(e, "No gradient selected");
        return;
    }
    if (w == editor_widget::flatten) {
        (void)gradient_flatten(*g);
        // Flattening and taking heights from the terrain rebuild the point list, so an old point
        // index may no longer exist and is cleared.
        e.selected_point = -1;
    } else if (w == editor_widget::set_from_terrain) {
        (void)gradient_set_from_terrain(*g, editor_ground(e));
        e.selected_point = -1;
    } else if (w == editor_widget::segment_type && e.selected_point >= 0 &&
               size_t(e.selected_point) < g->points.count) {
        g->points[size_t(e.selected_point)].type = widget_index(e, editor_widget::segment_type);
    }
}

void gradient_tools_press(editor& e)
{
    // The pick radius is half a pick unit, for both the end markers and the profile points.
    float u = editor_pick_unit(e) * 0.5f;
    gradient* g = selected(e);
    if (e.tool == editor_tool::gradient_placement) {
        // The selected gradient's ends win; otherwise the first gradient in the list with an end
        // under the cursor becomes the selection.
        if (g && near(e.cursor, g->start, u)) {
            e.handle = editor_handle::gradient_start;
        } else if (g && near(e.cursor, g->end, u)) {
            e.handle = editor_handle::gradient_end;
        } else {
            for (size_t i = 0; i < e.gradients.count; i++) {
                gradient& c = e.gradients[i];
                bool start = near(e.cursor, c.start, u);
                if (start || near(e.cursor, c.end, u)) {
                    e.selected_gradient = int(i);
                    e.selected_point = -1;
                    e.handle = start ? editor_handle::gradient_start : editor_handle::gradient_end;
                    g = &c;
                    break;
                }
            }
        }
        if (g && e.handle != editor_handle::none) {
            // The distance of the last profile point is kept so that dragging an end of a shaped
            // profile can hold that length.
            e.grabbed_length = g->points.count ? g->points[g->points.count - 1].distance : 0;
            placement_status(e, *g);
        }
        return;
    }
    if (!g || g->points.count == 0)
        return;
    float d, h;
    profile_cursor(e, *g, d, h);
    for (size_t k = 0; k < g->points.count; k++)
        if (std::fabs(g->points[k].distance - d) <= u && std::fabs(g->points[k].height - h) <= u) {
            e.selected_point = int(k);
            // Loads the point's segment type into its widget so the widget shows the grabbed
            // point.
            e.values[int(editor_widget::segment_type)] = float(g->points[k].type);
            e.handle = editor_handle::profile_point;
            point_status(e, *g, int(k));
            return;
        }
    // A click outside the profile's first and last distances adds nothing.
    if (d <= g->points[0].distance || d >= g->points[g->points.count - 1].distance)
        return;
    size_t before = 0;
    // Finds the last point before d: with points at 0, 20 and 50 and d = 30 this stops at index 1,
    // whose segment type the new point takes.
    while (before + 1 < g->points.count && g->points[before + 1].distance < d)
        before++;
    int k = gradient_insert_point(*g, d, h, g->points[before].type);
    // A negative index means the insert failed, and the selection is left unchanged.
    if (k < 0)
        return;
    e.selected_point = k;
    e.values[int(editor_widget::segment_type)] = float(g->points[size_t(k)].type);
    e.handle = editor_handle::profile_point;
    point_status(e, *g, k);
}

void gradient_tools_drag(editor& e)
{
    gradient* g = selected(e);
    if (!g)
        return;
    if (e.handle == editor_handle::gradient_start) {
        // A shaped profile is carried along whole, keeping its length and direction; a flat one
        // only moves its start and is rebuilt on release.
        if (!gradient_profile_flat(*g)) {
            float dx = e.cursor[0] - g->start[0], dz = e.cursor[1] - g->start[1];
            g->end[0] += dx;
            g->end[1] += dz;
        }
        g->start[0] = e.cursor[0];
        g->start[1] = e.cursor[1];
        placement_status(e, *g);
    } else if (e.handle == editor_handle::gradient_end) {
        float dx = e.cursor[0] - g->start[0], dz = e.cursor[1] - g->start[1];
        float d = std::hypot(dx, dz);
        if (gradient_profile_flat(*g)) {
            g->end[0] = e.cursor[0];
            g->end[1] = e.cursor[1];
        } else if (d >= gradient_shortest) {
            // A shaped profile keeps its length: only the direction follows.
            g->end[0] = g->start[0] + dx / d * e.grabbed_length;
            g->end[1] = g->start[1] + dz / d * e.grabbed_length;
        }
        placement_status(e, *g);
    } else if (e.handle == editor_handle::profile_point && e.selected_point >= 0 &&
               size_t(e.selected_point) < g->points.count) {
        size_t k = size_t(e.selected_point);
        float d, h;
        profile_cursor(e, *g, d, h);
        // Height always follows the cursor, but only interior points move along the gradient; the
        // end points keep their distances.
        g->points[k].height = h;
        size_t last = g->points.count - 1;
        if (k > 0 && k < last) {
            float step = widget_value(e, editor_widget::granularity);
            if (step > 0)
                d = std::round(d / step) * step;
            if (!(d > g->points[k - 1].distance && d < g->points[k + 1].distance)) {
                // Dragged onto or past a neighbour: the point goes.
                memmove(&g->points[k], &g->points[k] + 1, (last - k) * sizeof(gradient_point));
                g->points.count--;
                e.selected_point = -1;
                e.handle = editor_handle::none;
                return;
            }
            g->points[k].distance = d;
        }
        point_status(e, *g, int(k));
    }
}

void gradient_tools_release(editor& e)
{
    gradient* g = selected(e);
    // After an end of a flat gradient moves, flattening again rebuilds its points for the new
    // length.
    if (g && (e.handle == editor_handle::gradient_start || e.handle == editor_handle::gradient_end) &&
        gradient_profile_flat(*g))
        (void)gradient_flatten(*g);
}
