// The stock rider: a body in riding gear whose limbs follow the bones of the
// rider pose (torso about the middle of the hips, upper arms, forearms,
// thighs and shins about the shoulder, elbow, hip and knee points), standing
// on the pegs with the hands on the grips; the first-person body (arms and
// legs only); the helmet; the number on the back. All in the rider body's
// coordinates at rest.
#include <cmath>

#include "bike/catalogue.h"
#include "stock/bike_atlas.h"
#include "stock/stock_meshes.h"

namespace {

namespace at = rider_atlas;

// Every part here is built from the first catalogue entry's pose, so the whole rider is shaped
// around that one model.
const rider_pose& pose() { return bike_catalogue()[0].pose; }
kit_vec point(const float p[3]) { return {p[0], p[1], p[2]}; }
// Index 1 for a positive side and 0 otherwise, so side -1 reads the first entry and +1 the second;
// the bone choices below use the same `side > 0` split.
kit_vec side_point(const float p[2][3], int side) { return point(p[side > 0 ? 1 : 0]); }
// Detail 0 gives `full` and 1 gives `first`; any other value gives `second`. For example, pick(2,
// 8, 4, 3) and pick(5, 8, 4, 3) both give 3.
int pick(int detail, int full, int first, int second) { return detail == 0 ? full : detail == 1 ? first : second; }
int bone(rider_bone b) { return int(b); }

// The grips and pegs in the rider body's coordinates at rest.
kit_vec grip(int side)
{
    const bike_model& m = bike_catalogue()[0];
    // The grip is stored relative to the fork's upper position, so adding that and subtracting the
    // rider position moves it into the rider body's frame.
    kit_vec g = side_point(m.pose.grips, side);
    return g + point(m.fork_upper_position) - point(m.rider_position);
}
kit_vec peg(int side)
{
    const bike_model& m = bike_catalogue()[0];
    // Pegs are stored relative to the frame position and shifted into the rider frame the same way
    // as the grips.
    return side_point(m.pose.pegs, side) + point(m.frame_position) - point(m.rider_position);
}

struct spine {
    kit_vec hips, shoulders, up, back; // middle points; up the spine and out of the back
};
spine spine_of()
{
    const rider_pose& p = pose();
    spine s;
    // The middle of the two hip points; the shoulders below are averaged the same way.
    s.hips = (point(p.hips[0]) + point(p.hips[1])) * 0.5;
    s.shoulders = (point(p.shoulders[0]) + point(p.shoulders[1])) * 0.5;
    s.up = unit(s.shoulders - s.hips);
    // With `up` straight along +y, cross((1,0,0), (0,1,0)) gives (0,0,1); a forward lean tilts it
    // with the spine.
    s.back = cross({1, 0, 0}, s.up);
    return s;
}

// Rings along a limb from `from` to `to`: (fraction along, radius, binding).
struct limb_ring {
    double t, radius;
    kit_binding bind;
};
// Each ring's t places a section by lerp from `from` to `to`, and its radius serves both axes, so
// the section is round. Bindings go one per ring, in ring order, and `caps` closes both ends or
// neither.
void limb(kit_submesh& s, kit_vec from, kit_vec to, const std::vector<limb_ring>& rings, int sides, kit_rect uv,
          bool caps)
{
    std::vector<kit_section> path;
    std::vector<kit_binding> binds;
    for (const limb_ring& r : rings) {
        path.push_back({lerp(from, to, r.t), r.radius, r.radius});
        binds.push_back(r.bind);
    }
    kit_tube(s, path, {0, 0, 1}, sides, uv, caps, caps, binds);
}

void arm(kit_submesh& cloth, kit_submesh& gloves, int side, int detail)
{
    const rider_pose& p = pose();
    kit_vec shoulder = side_point(p.shoulders, side), elbow = side_point(p.elbows, side), hand = grip(side);
    int upper = bone(side > 0 ? rider_bone::upper_arm_right : rider_bone::upper_arm_left);
    int fore = bone(side > 0 ? rider_bone::forearm_right : rider_bone::forearm_left);
    kit_binding u = kit_bone(upper), f = kit_bone(fore);
    int sides = pick(detail, 8, 4, 3);
    // The sleeve starts 0.12 beyond the shoulder, away from the elbow, so its open top sinks into
    // the torso.
    kit_vec past_shoulder = shoulder + unit(shoulder - elbow) * 0.12;
    if (detail == 2) { // one tube bent at the elbow
        // One uncapped tube of three sections, whose elbow section is bound half to each bone.
        kit_tube(cloth, {{past_shoulder, 0.2, 0.2}, {elbow, 0.16, 0.16}, {hand, 0.12, 0.12}}, {0, 0, 1}, sides,
                 at::sleeve, false, false, {u, kit_blend(upper, fore, 0.5), f});
        return;
    }
    if (detail == 1) {
        // Both halves share the elbow section (radius 0.16, a 0.5 blend), so they stay joined when
        // the elbow bends. The forearm stops at t 0.8, short of the grip.
        limb(cloth, past_shoulder, elbow, {{0, 0.2, u}, {1, 0.16, kit_blend(upper, fore, 0.5)}}, sides, at::sleeve,
             false);
        limb(cloth, elbow, hand, {{0, 0.16, kit_blend(upper, fore, 0.5)}, {0.8, 0.13, f}}, sides, at::sleeve, false);
    } else {
        // The weights ramp across the joint: 0.25 just before the elbow, 0.5 at it and 0.75 just
        // after, so the bend is spread instead of folding at one ring.
        limb(cloth, past_shoulder, elbow,
             {{0, 0.2, u},
              {0.15, 0.22, u},
              {0.55, 0.19, u},
              {0.88, 0.165, kit_blend(upper, fore, 0.25)},
              {1, 0.16, kit_blend(upper, fore, 0.5)}},
             sides, at::sleeve, true);
        limb(cloth, elbow, hand,
             {{0, 0.16, kit_blend(upper, fore, 0.5)},
              {0.1, 0.165, kit_blend(upper, fore, 0.75)},
              {0.5, 0.15, f},
              {0.8, 0.125, f}},
             sides, at::sleeve, true);
    }
    // The glove closes round the grip.
    kit_vec wrist = lerp(elbow, hand, 0.78), fist_end = hand + unit(hand - elbow) * 0.08;
    if (detail == 0)
        limb(gloves, wrist, fist_end, {{0, 0.13, f}, {0.45, 0.13, f}, {1, 0.1, f}}, sides, at::glove, true);
    else
        limb(gloves, wrist, fist_end, {{0, 0.13, f}, {1, 0.11, f}}, sides, at::glove, true);
}

void leg(kit_submesh& cloth, kit_submesh& boots, int side, int detail)
{
    const rider_pose& p = pose();
    kit_vec hip = side_point(p.hips, side), knee = side_point(p.knees, side), foot = peg(side);
    int thigh = bone(side > 0 ? rider_bone::thigh_right : rider_bone::thigh_left);
    int shin = bone(side > 0 ? rider_bone::shin_right : rider_bone::shin_left);
    kit_binding t = kit_bone(thigh), s = kit_bone(shin);
    int sides = pick(detail, 10, 5, 3);
    // The ankle above the ball of the foot, which stands on the peg.
    kit_vec ankle = foot + kit_vec{0, 0.24, 0.12};
    // The leg starts 0.1 above the hip, on the line from the knee, so the top of the pants hides
    // in the torso.
    kit_vec above_hip = hip + unit(hip - knee) * 0.1;
    if (detail == 2) {
        kit_tube(cloth, {{above_hip, 0.3, 0.3}, {knee, 0.23, 0.23}, {ankle, 0.18, 0.18}}, {0, 0, 1}, sides,
                 at::pants, false, false, {t, kit_blend(thigh, shin, 0.5), s});
    } else if (detail == 1) {
        limb(cloth, above_hip, knee, {{0, 0.3, t}, {1, 0.23, kit_blend(thigh, shin, 0.5)}}, sides, at::pants, false);
        // At this detail the whole shin is drawn in the boot material.
        limb(boots, knee, ankle, {{0, 0.23, kit_blend(thigh, shin, 0.5)}, {1, 0.18, s}}, sides, at::boot, false);
    } else {
        limb(cloth, above_hip, knee,
             {{0, 0.3, t},
              {0.3, 0.3, t},
              {0.7, 0.26, t},
              {0.9, 0.235, kit_blend(thigh, shin, 0.25)},
              {1, 0.23, kit_blend(thigh, shin, 0.5)}},
             sides, at::pants, true);
        // Knee guard under the pants, then the tall boot.
        limb(cloth, knee, ankle, {{0, 0.23, kit_blend(thigh, shin, 0.5)}, {0.12, 0.225, kit_blend(thigh, shin, 0.8)},
                                   {0.28, 0.21, s}},
             sides, at::pants, false);
        limb(boots, knee, ankle, {{0.25, 0.22, s}, {0.5, 0.21, s}, {0.85, 0.18, s}, {1, 0.17, s}}, sides, at::boot,
             true);
    }
    // The foot along the bike, its ball on the peg.
    boots.bind = s;
    kit_place f = kit_along(foot + kit_vec{0, 0.09, 0.04}, {0, 0, -1}, {1, 0, 0});
    // The lowest detail leaves off the bottom face.
    kit_box(boots, f, {0.14, 0.32, 0.11}, at::boot, detail == 2 ? kit_no_bottom : 0);
}

void torso(kit_submesh& jersey, kit_submesh& brace, bool first_person, int detail)
{
    spine sp = spine_of();
    // The rows' `along` values are fractions of this hip-to-shoulder length, from 0.28 below the
    // hips to 0.1 past the shoulders.
    double length = ::length(sp.shoulders - sp.hips);
    int sides = pick(detail, 12, 6, 4);
    kit_binding t = kit_bone(bone(rider_bone::torso));
    struct row {
        double along, rx, rz;
    };
    std::vector<row> rows = {{-0.28, 0.34, 0.27}, {0, 0.44, 0.34},   {0.3, 0.4, 0.32}, {0.6, 0.5, 0.4},
                             {0.85, 0.56, 0.38}, {1.0, 0.52, 0.32}, {1.1, 0.34, 0.24}};
    if (detail == 1)
        rows = {{-0.28, 0.34, 0.27}, {0, 0.44, 0.34}, {0.6, 0.5, 0.4}, {0.9, 0.56, 0.37}, {1.1, 0.34, 0.24}};
    if (detail == 2)
        rows = {{-0.28, 0.36, 0.28}, {0.6, 0.52, 0.4}, {1.1, 0.36, 0.26}};
    // First person replaces whatever rows the detail level chose.
    if (first_person) // the waist down: nothing that would stand in front of the eyes
        rows = {{-0.28, 0.34, 0.27}, {0, 0.44, 0.34}, {0.3, 0.4, 0.32}};
    std::vector<kit_section> path;
    std::vector<kit_binding> binds;
    for (const row& r : rows) {
        // Leaning forward, the chest sits a little ahead of the spine line.
        kit_vec centre = sp.hips + sp.up * (r.along * length) + sp.back * (r.along > 0.5 ? -0.03 : 0);
        path.push_back({centre, r.rx, r.rz});
        binds.push_back(t);
    }
    // Sections run from the lowest row up. The lower end is capped only below detail 2, and the
    // upper end always.
    kit_tube(jersey, path, {1, 0, 0}, sides, at::jersey, detail < 2, true, binds);
    // There is no neck brace in first person or at the lowest detail.
    if (first_person || detail == 2)
        return;
    // Neck brace and neck, up into the helmet.
    kit_vec base = sp.shoulders + sp.up * 0.1;
    brace.bind = t;
    kit_tube(brace,
             {{base, 0.33, 0.28}, {base + sp.up * 0.1, 0.31, 0.27}, {base + kit_vec{0, 0.24, 0.02}, 0.15, 0.15},
              {base + kit_vec{0, 0.42, 0.0}, 0.14, 0.14}},
             {1, 0, 0}, pick(detail, 10, 5, 4), at::brace, false, true);
}

// Dark grey with low shininess; the shared base for the jersey and the gear.
kit_submesh cloth_material()
{
    kit_submesh s;
    s.shininess = 6;
    s.rgb[0] = s.rgb[1] = s.rgb[2] = 0.12;
    return s;
}

} // namespace

kit_model stock_rider_body(bool first_person, int detail)
{
    kit_submesh jersey = cloth_material(), gear = cloth_material();
    // The gear submesh receives the brace, gloves, boots and feet.
    gear.shininess = 24;
    gear.rgb[0] = gear.rgb[1] = gear.rgb[2] = 0.35;
    // All calls append to the same two submeshes: the torso first, then the left arm and leg, then
    // the right.
    torso(jersey, gear, first_person, detail);
    for (int side = -1; side <= 1; side += 2) {
        arm(jersey, gear, side, detail);
        leg(jersey, gear, side, detail);
    }
    kit_model m;
    // The bone count matches the rider_bone indices used in the bindings.
    m.bones = rider_bone_count;
    m.submeshes = {jersey, gear};
    return m;
}

kit_model stock_rider_head(int detail)
{
    namespace ha = helmet_atlas;
    kit_vec centre = point(pose().head);
    kit_submesh shell;
    shell.shininess = 60;
    shell.rgb[0] = shell.rgb[1] = shell.rgb[2] = 0.6;
    // The shell: an egg a little longer than wide, its opening below.
    std::vector<kit_row> rows = {{0.27, 0.31, -0.3}, {0.33, 0.38, -0.15}, {0.35, 0.41, 0.0},  {0.33, 0.39, 0.13},
                                 {0.27, 0.32, 0.24}, {0.17, 0.2, 0.31},   {0.04, 0.05, 0.34}};
    if (detail == 1)
        rows = {{0.28, 0.32, -0.3}, {0.35, 0.41, -0.05}, {0.3, 0.35, 0.2}, {0.08, 0.1, 0.33}};
    if (detail == 2)
        rows = {{0.3, 0.34, -0.3}, {0.35, 0.41, 0.0}, {0.12, 0.14, 0.32}};
    kit_place head = kit_at(centre + kit_vec{0, 0, 0.03});
    // Rings per row come from pick: 14, 6 or 4. The top is always closed, and the opening below is
    // capped only above the lowest detail.
    kit_rings(shell, head, rows, pick(detail, 14, 6, 4), ha::shell, detail < 2, true);
    // Chin bar, peak and goggles in front.
    int arc = pick(detail, 6, 2, 2);
    std::vector<kit_section> chin;
    for (int i = 0; i <= arc; i++) {
        // Angles span −1.3 to 1.3 in `arc` steps; pick never gives 0, so the division is sound.
        // With arc 2, a = 0 gives the section (0, −0.26, −0.44) from the head centre, and a = 1.3
        // gives about (0.289, −0.216, −0.191).
        double a = -1.3 + 2.6 * i / arc;
        chin.push_back({centre + kit_vec{0.3 * std::sin(a), -0.2 - 0.06 * std::cos(a), -0.1 - 0.34 * std::cos(a)}, 0.07,
                        0.09});
    }
    // The chin sections are still computed at detail 2, but no tube is built from them.
    if (detail < 2)
        kit_tube(shell, chin, {0, 1, 0}, pick(detail, 6, 3, 3), ha::chin, detail == 0, detail == 0);
    kit_place peak;
    peak.origin = centre + kit_vec{0, 0.2, -0.28};
    peak.x = {1, 0, 0};
    peak.y = unit({0, 0.22, -1});
    // `y` has no x part, so it is perpendicular to `x`, and the cross product completes an
    // orthonormal frame.
    peak.z = cross(peak.x, peak.y);
    std::vector<std::pair<double, double>> outline = {{-0.3, -0.05}, {0.3, -0.05}, {0.24, 0.28}, {0, 0.33}, {-0.24, 0.28}};
    // Below full detail the rounded five-point peak becomes a four-point trapezoid.
    if (detail > 0)
        outline = {{-0.3, -0.05}, {0.3, -0.05}, {0.2, 0.3}, {-0.2, 0.3}};
    // At detail 2 the peak has thickness 0.
    kit_slab(shell, peak, outline, detail == 2 ? 0 : 0.02, ha::peak);
    if (detail < 2) {
        kit_submesh goggles;
        goggles.shininess = 90;
        goggles.rgb[0] = goggles.rgb[1] = goggles.rgb[2] = 0.9;
        kit_box(goggles, kit_at(centre + kit_vec{0, 0.02, -0.4}), {0.2, 0.075, 0.035}, ha::lens);
        // The strap rings (0.355, 0.415) sit just outside the shell's widest full-detail row
        // (0.35, 0.41), so they show round the outside.
        if (detail == 0)
            kit_rings(goggles, kit_at(centre + kit_vec{0, 0.02, 0.03}), {{0.355, 0.415, -0.03}, {0.355, 0.415, 0.03}},
                      14, ha::strap, false, false);
        kit_model m;
        m.submeshes = {shell, goggles};
        return m;
    }
    // At detail 2 the model holds the shell alone.
    kit_model m;
    m.submeshes = {shell};
    return m;
}

kit_model stock_rider_plate()
{
    spine sp = spine_of();
    kit_place p;
    p.x = {1, 0, 0};
    p.y = sp.up;
    // `z` comes out equal to the spine's `back` vector, since both are (1,0,0) crossed with the
    // spine direction.
    p.z = cross(p.x, p.y);
    // The plate sits 0.62 of the way up the spine and 0.3 out along the back vector.
    p.origin = sp.hips + sp.up * (0.62 * length(sp.shoulders - sp.hips)) + p.z * 0.3;
    kit_submesh plate;
    plate.shininess = 10;
    plate.rgb[0] = plate.rgb[1] = plate.rgb[2] = 0.2;
    // A 0.54 by 0.46 rectangle, 0.02 thick, with an empty texture rectangle.
    kit_slab(plate, p, {{-0.27, -0.22}, {0.27, -0.22}, {0.27, 0.24}, {-0.27, 0.24}}, 0.02, kit_rect{});
    kit_model m;
    m.submeshes = {plate};
    return m;
}
