// The object tools: timing gates, billboards, statues and decals. Every
// removal or insertion renumbers the selections and the decal group, so that
// no later edit lands on another object or one past the end.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "editor/editor_internal.h"
#include "platform/alloc.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Ground-plane distance from an (x, z) pair to the point (x, z).
float horizontal_distance(const float a[2], float x, float z) { return std::hypot(a[0] - x, a[1] - z); }
// Angles are measured from +z towards +x: bearing(1, 0) is pi / 2.
float bearing(float dx, float dz) { return std::atan2(dx, dz); } // (sin a, cos a) points along (dx, dz)

// --- timing gates ---

void gate_status(editor& e)
{
    // Counts how often the selected gate appears in both lap lists, as a plain entry and as its
    // pass-only form (index plus pass_only_entry); with no gate selected the status is left as it
    // was.
    const timing_gates& t = e.tr->timing;
    if (e.selected_gate < 0)
        return;
    int plain = 0, pass_only = 0;
    for (const table<int>* lap : {&t.first_lap, &t.normal_lap})
        for (int entry : *lap) {
            plain += entry == e.selected_gate;
            pass_only += entry == e.selected_gate + pass_only_entry;
        }
    // All plain entries report Yes, all pass-only entries report No, and a mix of both reports
    // Mixed.
    if (plain + pass_only == 0)
        editor_set_status(e, "Gate not referenced");
    else
        editor_set_status(e, pass_only == 0 ? "Switch Point: Yes" : plain == 0 ? "Switch Point: No"
                                                                               : "Switch Point: Mixed");
}

void gate_tip(const timing_gate& g, float out[2])
{
    // The tip lies radius away along the horizontal part of the direction: direction (3,0,4) with
    // radius 2 gives an offset of (1.2, 1.6); a direction with no horizontal part falls back to
    // +z.
    float length = std::hypot(g.direction[0], g.direction[2]);
    float ux = length > 0 ? g.direction[0] / length : 0, uz = length > 0 ? g.direction[2] / length : 1;
    out[0] = g.centre[0] + ux * g.radius;
    out[1] = g.centre[2] + uz * g.radius;
}

void gates_press(editor& e, float half)
{
    table<timing_gate>& gates = e.tr->timing.gates;
    for (size_t i = 0; i < gates.count; i++) {
        timing_gate& g = gates[i];
        float tip[2];
        gate_tip(g, tip);
        // For each gate the centre is tested before the tip, and the first gate in list order with
        // either one under the cursor wins.
        if (horizontal_distance(e.cursor, g.centre[0], g.centre[2]) <= half)
            e.handle = editor_handle::gate_centre;
        else if (horizontal_distance(tip, e.cursor[0], e.cursor[1]) <= half)
            e.handle = editor_handle::gate_tip;
        else
            continue;
        e.selected_gate = int(i);
        gate_status(e);
        return;
    }
    // Failing a handle hit, a gate is selected when the cursor is inside its circle on the half
    // the direction points to; the handle is not set here.
    for (size_t i = 0; i < gates.count; i++) {
        const timing_gate& g = gates[i];
        float dx = e.cursor[0] - g.centre[0], dz = e.cursor[1] - g.centre[2];
        if (std::hypot(dx, dz) <= g.radius && dx * g.direction[0] + dz * g.direction[2] >= 0) {
            e.selected_gate = int(i);
            gate_status(e);
            return;
        }
    }
}

void gates_drag(editor& e)
{
    if (e.read_only || e.selected_gate < 0 || size_t(e.selected_gate) >= e.tr->timing.gates.count)
        return;
    timing_gate& g = e.tr->timing.gates[size_t(e.selected_gate)];
    if (e.handle == editor_handle::gate_centre) {
        g.centre[0] = e.cursor[0];
        // A moved gate is put back at height 0.
        g.centre[1] = 0;
        g.centre[2] = e.cursor[1];
    } else if (e.handle == editor_handle::gate_tip) {
        float dx = e.cursor[0] - g.centre[0], dz = e.cursor[1] - g.centre[2];
        float r = std::hypot(dx, dz);
        if (r < gradient_shortest)
            return; // no direction
        // The direction becomes the unit horizontal vector towards the cursor and the radius its
        // distance, so the tip lands under the cursor.
        g.direction[0] = dx / r;
        g.direction[1] = 0;
        g.direction[2] = dz / r;
        g.radius = r;
    }
}

void gates_switch(editor& e, bool set)
{
    if (e.read_only || e.selected_gate < 0)
        return;
    timing_gates& t = e.tr->timing;
    // Setting turns the selected gate's pass-only entries into plain ones, and clearing does the
    // reverse: for gate 3, entries 3 + pass_only_entry become 3.
    int from = set ? e.selected_gate + pass_only_entry : e.selected_gate;
    int to = set ? e.selected_gate : e.selected_gate + pass_only_entry;
    for (table<int>* lap : {&t.first_lap, &t.normal_lap})
        for (int& entry : *lap)
            if (entry == from)
                entry = to;
    gate_status(e);
}

// --- billboards ---

bool billboard_editable(const editor& e, size_t i)
{
    // Only billboards at or after first_billboard that came from the file can be picked, copied or
    // removed.
    return i >= size_t(e.tr->first_billboard) && i < e.tr->billboards.count && e.tr->billboards[i].from_file;
}

int billboard_near(const editor& e, float within, int from)
{
    const table<billboard>& b = e.tr->billboards;
    size_t n = b.count;
    for (size_t k = 0; k < n; k++) {
        // The search wraps round from `from`, so presses at one spot step through overlapping
        // billboards: with 5 billboards and from = 3 the order is 3, 4, 0, 1, 2; with none, the
        // loop never runs, so there is no modulo by zero.
        size_t i = (size_t(from < 0 ? 0 : from) + k) % n;
        if (billboard_editable(e, i) && horizontal_distance(e.cursor, b[i].position[0], b[i].position[2]) < within)
            return int(i);
    }
    return -1;
}

void billboard_copy_at_cursor(editor& e)
{
    if (e.selected_billboard < 0 || !billboard_editable(e, size_t(e.selected_billboard)))
        return;
    // The new billboard is a copy of the selected one moved to the cursor's x and z; the selection
    // moves to it only if the push succeeds.
    billboard b = e.tr->billboards[size_t(e.selected_billboard)];
    b.position[0] = e.cursor[0];
    b.position[2] = e.cursor[1];
    billboard_place(b, e.tr->ground);
    if (table_push(e.tr->billboards, b))
        e.selected_billboard = int(e.tr->billboards.count) - 1;
}

void billboards_press(editor& e, float half)
{
    // Starting one past the current selection makes repeated clicks cycle through billboards under
    // the cursor.
    int found = billboard_near(e, half, e.selected_billboard + 1);
    if (found >= 0) {
        e.selected_billboard = found;
        // Loads the billboard's y_offset into the height widget, which objects_widget writes back.
        e.values[int(editor_widget::height)] = e.tr->billboards[size_t(found)].y_offset;
        return;
    }
    billboard_copy_at_cursor(e);
    // Painting starts even when nothing was copied; with no billboard selected, the drag then
    // returns at once.
    e.handle = editor_handle::painting;
}

void billboards_drag(editor& e)
{
    if (e.handle != editor_handle::painting || e.selected_billboard < 0)
        return;
    const billboard& s = e.tr->billboards[size_t(e.selected_billboard)];
    // A copy is laid only once no editable billboard is within size × aspect × spacing of the
    // cursor: size 4, aspect 0.5 and spacing 2 give 4 units.
    float spacing = s.size * s.aspect * widget_value(e, editor_widget::billboard_spacing);
    const table<billboard>& b = e.tr->billboards;
    for (size_t i = 0; i < b.count; i++)
        if (billboard_editable(e, i) && horizontal_distance(e.cursor, b[i].position[0], b[i].position[2]) < spacing)
            return;
    billboard_copy_at_cursor(e);
}

void billboard_remove(editor& e)
{
    // Removes the first editable billboard, from index 0, within half a pick unit, then renumbers
    // the selection to match the shifted tail.
    int i = billboard_near(e, editor_pick_unit(e) * 0.5f, 0);
    if (i < 0)
        return;
    table<billboard>& b = e.tr->billboards;
    memmove(&b[size_t(i)], &b[size_t(i)] + 1, (b.count - size_t(i) - 1) * sizeof(billboard));
    b.count--;
    if (e.selected_billboard == i)
        e.selected_billboard = -1;
    else if (e.selected_billboard > i)
        e.selected_billboard--;
}

// --- statues ---

bool statue_editable(const editor& e, size_t i)
{
    // Statue items and statue_files are parallel tables, so an index must be valid in both;
    // starting-gate statues are never edited.
    return i < e.tr->statues.items.count && i < e.tr->statue_files.count && !e.tr->statues.items[i].starting_gate;
}

void statue_handle(const editor& e, const statue& s, float out[2])
{
    // The angle handle sits 4 pick units out along (sin angle, cos angle), the same convention as
    // bearing.
    float reach = 4 * editor_pick_unit(e);
    out[0] = float(s.position[0]) + std::sin(s.angle) * reach;
    out[1] = float(s.position[2]) + std::cos(s.angle) * reach;
}

void statues_rebuild(editor& e) { (void)statue_grid_build(e.tr->statues, e.tr->ground.extent); }

void statue_move(editor& e, statue& s, double x, double z, float angle)
{
    // Each move re-places the statue on the ground at height 0; the spatial grid is rebuilt
    // separately, on release or after whole-statue edits.
    statue_place(s, e.tr->ground, x, 0, z, angle);
}

void statues_press(editor& e, float half)
{
    const table<statue>& items = e.tr->statues.items;
    for (size_t i = 0; i < items.count; i++) {
        if (!statue_editable(e, i))
            continue;
        float h[2];
        statue_handle(e, items[i], h);
        // The position handle is tested before the angle handle, and the first editable statue in
        // list order wins; a miss leaves the selection unchanged.
        if (horizontal_distance(e.cursor, float(items[i].position[0]), float(items[i].position[2])) <= half)
            e.handle = editor_handle::statue_position;
        else if (horizontal_distance(h, e.cursor[0], e.cursor[1]) <= half)
            e.handle = editor_handle::statue_angle;
        else
            continue;
        e.selected_statue = int(i);
        return;
    }
}

void statues_drag(editor& e)
{
    if (e.read_only || e.selected_statue < 0 || !statue_editable(e, size_t(e.selected_statue)))
        return;
    statue& s = e.tr->statues.items[size_t(e.selected_statue)];
    if (e.handle == editor_handle::statue_position) {
        statue_move(e, s, e.cursor[0], e.cursor[1], s.angle);
    } else if (e.handle == editor_handle::statue_angle && s.angle < statue_upright_angle) {
        float dx = e.cursor[0] - float(s.position[0]), dz = e.cursor[1] - float(s.position[2]);
        if (std::hypot(dx, dz) < gradient_shortest)
            return;
        float a = bearing(dx, dz);
        // An angle of -2 pi or less turns about the vertical only: keep it there.
        if (s.angle <= -2 * pi)
            a -= 4 * pi;
        statue_move(e, s, s.position[0], s.position[2], a);
    }
}

void statue_remove_at(editor& e, size_t i)
{
    track& t = *e.tr;
    // Frees the statue's bones before the entry is overwritten, then removes index i from both
    // parallel tables so they stay aligned.
    free_tracked(t.statues.items[i].bones);
    memmove(&t.statues.items[i], &t.statues.items[i] + 1, (t.statues.items.count - i - 1) * sizeof(statue));
    t.statues.items.count--;
    memmove(&t.statue_files[i], &t.statue_files[i] + 1, (t.statue_files.count - i - 1) * sizeof(statue_names));
    t.statue_files.count--;
    // Start positions refer to statues by index, so every reference above the removed one moves
    // down by one.
    for (start_position& p : t.timing.starts)
        if (p.statue > int(i))
            p.statue--;
    if (e.selected_statue == int(i))
        e.selected_statue = -1;
    else if (e.selected_statue > int(i))
        e.selected_statue--;
    statues_rebuild(e);
}

void statue_copy(editor& e)
{
    if (e.selected_statue < 0 || !statue_editable(e, size_t(e.selected_statue)))
        return;
    track& t = *e.tr;
    // The names are copied by value before statue_add adds to statue_files; the new statue keeps
    // the angle and is placed at the cursor.
    statue_names n = t.statue_files[size_t(e.selected_statue)];
    float angle = t.statues.items[size_t(e.selected_statue)].angle;
    float at[3] = {e.cursor[0], 0, e.cursor[1]};
    int i = statue_add(t.statues, t.statue_files, t.ground, at, angle, n.model, n.texture, n.shape);
    if (i >= 0)
        e.selected_statue = i;
    statues_rebuild(e);
}

void statues_interpolate(editor& e)
{
    track& t = *e.tr;
    // The range runs from the selected statue to the last editable statue in the list.
    int first = e.selected_statue, last = -1;
    for (size_t i = 0; i < t.statues.items.count; i++)
        if (statue_editable(e, i))
            last = int(i);
    // Interpolating needs at least three statues, each editable and sharing the first one's model
    // and texture; the loop stops at the first mismatch.
    bool ok = first >= 0 && statue_editable(e, size_t(first)) && last - first + 1 >= 3;
    for (int i = first; ok && i <= last; i++) {
        const statue_names& a = t.statue_files[size_t(first)];
        const statue_names& b = t.statue_files[size_t(i)];
        ok = statue_editable(e, size_t(i)) && strcmp(a.model, b.model) == 0 && strcmp(a.texture, b.texture) == 0;
    }
    if (!ok) {
        editor_set_status(e, "Bad match for interpolate!");
        return;
    }
    const statue& a = t.statues.items[size_t(first)];
    const statue& b = t.statues.items[size_t(last)];
    double x0 = a.position[0], z0 = a.position[2], x1 = b.position[0], z1 = b.position[2];
    for (int i = first; i <= last; i++) {
        // Spreads the statues evenly along the straight line between the first and last: with
        // first 2 and last 6, f is 0, 0.25, 0.5, 0.75 and 1, and the angles are kept.
        double f = double(i - first) / double(last - first);
        statue& s = t.statues.items[size_t(i)];
        statue_move(e, s, x0 + (x1 - x0) * f, z0 + (z1 - z0) * f, s.angle);
    }
    statues_rebuild(e);
}

void statue_snap_to_gradient(editor& e)
{
    if (e.read_only || e.selected_statue < 0 || !statue_editable(e, size_t(e.selected_statue)) ||
        e.selected_gradient < 0 || size_t(e.selected_gradient) >= e.gradients.count)
        return;
    const gradient& g = e.gradients[size_t(e.selected_gradient)];
    float length = gradient_length(g);
    if (length < gradient_shortest || g.points.count == 0)
        return;
    statue& s = e.tr->statues.items[size_t(e.selected_statue)];
    float ux = (g.end[0] - g.start[0]) / length, uz = (g.end[1] - g.start[1]) / length;
    float px = float(s.position[0]) - g.start[0], pz = float(s.position[2]) - g.start[1];
    float d = std::hypot(px, pz);
    // d is the statue's distance from the gradient start and p the profile-point distance closest
    // to it.
    float p = g.points[0].distance;
    for (const gradient_point& q : g.points)
        if (std::fabs(q.distance - d) < std::fabs(p - d))
            p = q.distance;
    float along = px * ux + pz * uz, off_line = std::fabs(px * uz - pz * ux);
    float x, z;
    // When p is further from d than the statue is from the line, the statue is projected onto the
    // line; otherwise it keeps its bearing from the start and moves to distance p. With a gradient
    // from (0,0) to (50,0) and points at 0, 25 and 50, a statue at (10,5) goes to (10,0) and one
    // at (24,1) to about (24.98, 1.04).
    if (std::fabs(p - d) > off_line || d < gradient_shortest) {
        x = g.start[0] + ux * along;
        z = g.start[1] + uz * along;
    } else {
        x = g.start[0] + px / d * p;
        z = g.start[1] + pz / d * p;
    }
    // A turnable statue faces along the gradient.
    float angle = s.angle < statue_upright_angle && s.angle > -2 * pi ? bearing(ux, uz) : s.angle;
    statue_move(e, s, x, z, angle);
    statues_rebuild(e);
}

// --- decals ---

bool decal_pickable(const editor& e, size_t i)
{
    const table<decal>& d = e.tr->ground.decals;
    // Decals without a name are never picked.
    if (i >= d.count || !d[i].name)
        return false; // treadmarks are not the editor's
    if (widget_index(e, editor_widget::hide_different) == 1 && e.selected_decal >= 0 &&
        size_t(e.selected_decal) < d.count)
        return d[size_t(e.selected_decal)].name == d[i].name;
    return true;
}

bool current_decal(const editor& e, decal& out)
{
    const table<decal>& d = e.tr->ground.decals;
    if (e.selected_decal < 0 || size_t(e.selected_decal) >= d.count)
        return false;
    // Returns a copy, so later inserts and replacements do not change what the caller holds.
    out = d[size_t(e.selected_decal)];
    return true;
}

// Maps the generator's unit value u to 2 pi u - pi.
float random_angle(editor& e) { return float(mt19937_unit(e.random)) * 2 * pi - pi; }

float new_decal_angle(editor& e, const decal& c, float x, float z)
{
    switch (widget_index(e, editor_widget::orientation)) {
    case orient_copy: return c.angle;
    case orient_random: return random_angle(e);
    // Flow points each new decal from the current one towards itself, so a painted stroke lines up
    // with its direction.
    case orient_flow: return bearing(x - c.x, z - c.z);
    case orient_flow2: {
        float back = 0.5f * widget_value(e, editor_widget::decal_spacing) * c.size;
        // Flow2 measures from a point half a spacing step behind the current decal along its
        // facing.
        return bearing(x - (c.x - c.sin * back), z - (c.z - c.cos * back));
    }
    default: {
        float n[3];
        terrain_normal(e.tr->ground, x, z, n);
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        float hx = -n[0] / length, hz = -n[2] / length;
        // The default takes the direction opposite the horizontal part of the terrain normal; on
        // near-flat ground, where that part is under 1/32 of the normal's length, the angle is
        // random.
        return std::hypot(hx, hz) < 1.0f / 32 ? random_angle(e) : bearing(hx, hz);
    }
    }
}

// Where a new decal goes in the list, by "Level".
int new_decal_index(const editor& e)
{
    const table<decal>& d = e.tr->ground.decals;
    int count = int(d.count), cur = e.selected_decal;
    int level = widget_index(e, editor_widget::level);
    if (level == level_bottom)
        return 0;
    // Bottom inserts at 0; top, or a missing or invalid selection, appends.
    if (level == level_top || cur < 0 || cur >= count)
        return count;
    const char* name = d[size_t(cur)].name;
    int i = cur;
    if (level == level_under_current) {
        // The levels work on the run of same-name decals around the current one: with names A A B
        // B B A and current 3, under gives 2 and above gives 5.
        while (i > 0 && d[size_t(i) - 1].name == name)
            i--;
        return i;
    }
    while (i < count && d[size_t(i)].name == name)
        i++;
    return i;
}

void decal_lay(editor& e, float x, float z)
{
    decal c;
    if (!current_decal(e, c))
        return;
    decal n = c;
    n.x = x;
    n.z = z;
    // The angle comes from the old current decal c, before the new decal becomes current.
    decal_set_angle(n, new_decal_angle(e, c, x, z));
    int at = new_decal_index(e);
    if (!decal_insert(e.tr->ground, at, n))
        return;
    // Renumbering must come before the selection is set, because it would otherwise shift the new
    // index; each painted decal then becomes the one the next spacing is measured from.
    decal_indices_inserted(e, at);
    e.selected_decal = at;
}

void decal_remove_within(editor& e, float within)
{
    table<decal>& d = e.tr->ground.decals;
    // Walks from the end so that each removal only shifts indices already visited, and renumbers
    // the selection and group after each successful removal.
    for (int i = int(d.count) - 1; i >= 0; i--)
        if (decal_pickable(e, size_t(i)) && horizontal_distance(e.cursor, d[size_t(i)].x, d[size_t(i)].z) <= within &&
            decal_remove(e.tr->ground, i))
            decal_indices_removed(e, i);
}

bool in_group(const editor& e, int i)
{
    for (int g : e.group)
        if (g == i)
            return true;
    return false;
}

void group_toggle(editor& e, float within, bool add_only)
{
    const table<decal>& d = e.tr->ground.decals;
    for (int i = 0; i < int(d.count); i++) {
        if (!decal_pickable(e, size_t(i)) || horizontal_distance(e.cursor, d[size_t(i)].x, d[size_t(i)].z) > within)
            continue;
        bool member = in_group(e, i);
        if (member && !add_only) {
            for (size_t k = 0; k < e.group.count; k++)
                if (e.group[k] == i)
                    e.group[k] = e.group[--e.group.count];
        } else if (!member) {
            (void)table_push(e.group, i);
        }
    }
}

// Moves the current decal and its group by (dx, dz) and turns them by turn about the current one.
void group_move(editor& e, float dx, float dz, float turn, float scale)
{
    decal c;
    if (!current_decal(e, c))
        return;
    terrain& t = e.tr->ground;
    float s = std::sin(turn), co = std::cos(turn);
    auto move = [&](int i) {
        decal d = t.decals[size_t(i)];
        // Offsets from the current decal are scaled, turned about it and moved by (dx, dz); c is a
        // copy taken first, so every member uses the original centre.
        float rx = (d.x - c.x) * scale, rz = (d.z - c.z) * scale;
        // Turning by `turn` about the vertical, in the angle's own sense: (sin a, cos a) -> (sin (a+t), cos (a+t)).
        d.x = c.x + dx + rx * co + rz * s;
        // A quarter turn takes an offset of (0,1) to (1,0), just as the facing at bearing 0 turns
        // to pi / 2.
        d.z = c.z + dz - rx * s + rz * co;
        decal_set_angle(d, d.angle + turn);
        (void)decal_replace(t, i, d);
    };
    for (int i : e.group)
        if (i != e.selected_decal && size_t(i) < t.decals.count)
            move(i);
    // The current decal moves last; the group loop skips it and any index past the end.
    move(e.selected_decal);
}

void decals_press(editor& e, float half)
{
    const table<decal>& d = e.tr->ground.decals;
    for (size_t i = 0; i < d.count; i++) {
        if (!decal_pickable(e, i))
            continue;
        // The angle handle lies 4 pick units out along the decal's facing; the centre is tested
        // first, and the first pickable decal in list order wins.
        float h[2] = {d[i].x + d[i].sin * 4 * editor_pick_unit(e), d[i].z + d[i].cos * 4 * editor_pick_unit(e)};
        if (horizontal_distance(e.cursor, d[i].x, d[i].z) <= half)
            e.handle = editor_handle::decal_centre;
        else if (horizontal_distance(h, e.cursor[0], e.cursor[1]) <= half)
            e.handle = editor_handle::decal_angle;
        else
            continue;
        if (int(i) != e.selected_decal)
            e.group.count = 0;
        e.selected_decal = int(i);
        return;
    }
    // A click on empty ground lays a copy of the current decal and starts painting; with none
    // current, nothing is laid and the drag then returns.
    decal_lay(e, e.cursor[0], e.cursor[1]);
    e.handle = editor_handle::painting;
}

void decals_drag(editor& e)
{
    decal c;
    if (!current_decal(e, c))
        return;
    if (e.handle == editor_handle::decal_centre) {
        // Moves the group by exactly the amount that brings the current decal under the cursor.
        group_move(e, e.cursor[0] - c.x, e.cursor[1] - c.z, 0, 1);
    } else if (e.handle == editor_handle::decal_angle) {
        float dx = e.cursor[0] - c.x, dz = e.cursor[1] - c.z;
        if (std::hypot(dx, dz) >= gradient_shortest)
            group_move(e, 0, 0, bearing(dx, dz) - c.angle, 1);
    } else if (e.handle == editor_handle::painting &&
               horizontal_distance(e.cursor, c.x, c.z) > widget_value(e, editor_widget::decal_spacing) * c.size) {
        decal_lay(e, e.cursor[0], e.cursor[1]);
    }
}

bool decals_key(editor& e, int key)
{
    float half = editor_pick_unit(e) * 0.5f, radius = editor_brush_radius(e);
    decal c;
    switch (key) {
    case 'd': {
        if (!current_decal(e, c))
            return true;
        float dx = e.cursor[0] - c.x, dz = e.cursor[1] - c.z, length = std::hypot(dx, dz);
        // With the cursor on the current decal, the step follows its facing (sin, cos) instead.
        if (length < gradient_shortest)
            dx = c.sin, dz = c.cos, length = 1;
        float step = widget_value(e, editor_widget::decal_spacing) * c.size;
        decal_lay(e, c.x + dx / length * step, c.z + dz / length * step);
        return true;
    }
    case 'x':
    case key_delete: decal_remove_within(e, half); return true;
    case 'X': decal_remove_within(e, radius); return true;
    case 'm': group_toggle(e, half, false); return true;
    case 'M': group_toggle(e, radius, true); return true;
    case '{':
    case '}': {
        // The two scale factors are about 15/16 and 16/15, so one press of each nearly cancels
        // out; only the group's positions about the current decal change, and the current decal
        // itself stays put.
        float scale = key == '{' ? 0.9375f : 1.0666667f;
        if (current_decal(e, c)) {
            int keep = e.selected_decal;
            for (int i : e.group)
                if (i != keep && size_t(i) < e.tr->ground.decals.count) {
                    decal d = e.tr->ground.decals[size_t(i)];
                    d.x = c.x + (d.x - c.x) * scale;
                    d.z = c.z + (d.z - c.z) * scale;
                    (void)decal_replace(e.tr->ground, i, d);
                }
        }
        return true;
    }
    // Returning false leaves the key unhandled.
    default: return false;
    }
}

} // namespace

void decal_indices_inserted(editor& e, int index)
{
    // Every index at or after the insertion point moves up one: inserting at 2 turns a selection
    // of 2 into 3.
    if (e.selected_decal >= index)
        e.selected_decal++;
    for (int& i : e.group)
        if (i >= index)
            i++;
}

void decal_indices_removed(editor& e, int index)
{
    if (e.selected_decal == index)
        e.selected_decal = -1;
    else if (e.selected_decal > index)
        e.selected_decal--;
    // Compacts the group in place and in order, dropping the removed index and moving higher ones
    // down: group {1,4,2} with 2 removed becomes {1,3}.
    size_t kept = 0;
    for (int i : e.group)
        if (i != index)
            e.group[kept++] = i > index ? i - 1 : i;
    e.group.count = kept;
}

void objects_press(editor& e)
{
    float half = editor_pick_unit(e) * 0.5f;
    switch (e.tool) {
    case editor_tool::timing_gate: gates_press(e, half); break;
    case editor_tool::billboards: billboards_press(e, half); break;
    case editor_tool::statues: statues_press(e, half); break;
    case editor_tool::decals: decals_press(e, half); break;
    default: break;
    }
}

void objects_drag(editor& e)
{
    switch (e.tool) {
    case editor_tool::timing_gate: gates_drag(e); break;
    case editor_tool::billboards: billboards_drag(e); break;
    case editor_tool::statues: statues_drag(e); break;
    case editor_tool::decals: decals_drag(e); break;
    default: break;
    }
}

void objects_release(editor& e)
{
    // Statue drags move statues without rebuilding the grid, so it is rebuilt once here.
    if (e.tool == editor_tool::statues && e.handle != editor_handle::none)
        statues_rebuild(e);
}

bool objects_key(editor& e, int key)
{
    bool remove = key == 'x' || key == key_delete;
    switch (e.tool) {
    case editor_tool::billboards:
        // Billboards consume only the removal keys.
        if (remove)
            billboard_remove(e);
        return remove;
    case editor_tool::statues:
        // In read-only mode no statue key is consumed.
        if (e.read_only)
            return false;
        if (key == 'd')
            statue_copy(e);
        else if (remove) {
            float half = editor_pick_unit(e) * 0.5f;
            const table<statue>& items = e.tr->statues.items;
            // Removes only the first editable statue within half a pick unit.
            for (size_t i = 0; i < items.count; i++)
                if (statue_editable(e, i) &&
                    horizontal_distance(e.cursor, float(items[i].position[0]), float(items[i].position[2])) <= half) {
                    statue_remove_at(e, i);
                    break;
                }
        } else if (key == 'i')
            statues_interpolate(e);
        else
            return false;
        return true;
    case editor_tool::decals: return decals_key(e, key);
    default: return false;
    }
}

void objects_widget(editor& e, editor_widget w)
{
    switch (w) {
    case editor_widget::set_ai_switch: gates_switch(e, true); break;
    case editor_widget::clear_ai_switch: gates_switch(e, false); break;
    case editor_widget::snap_to_gradient: statue_snap_to_gradient(e); break;
    case editor_widget::height:
        if (e.selected_billboard >= 0 && billboard_editable(e, size_t(e.selected_billboard))) {
            billboard& b = e.tr->billboards[size_t(e.selected_billboard)];
            // Writes the height widget into the selected editable billboard and places it on the
            // ground again.
            b.y_offset = widget_value(e, editor_widget::height);
            billboard_place(b, e.tr->ground);
        }
        break;
    default: break;
    }
}
