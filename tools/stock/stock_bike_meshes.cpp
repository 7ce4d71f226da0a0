// The stock bike: frame (with tank, seat, shrouds, engine and exhaust),
// upper fork with clamps and bars, lower fork legs, swingarm, and the number
// plates, for each class of machine, at three levels of detail. Every part
// is built in its body's coordinates from the catalogue's rest positions
// (feet, y up, the bike facing -z), where its collision shapes are.
#include "stock/stock_meshes.h"

#include <algorithm>
#include <cmath>

#include "bike/catalogue.h"
#include "stock/bike_atlas.h"

namespace {

namespace at = bike_atlas;

// Per-class sizes read by the frame, the exhaust and the far models; every position still comes
// from the one shared catalogue layout.
struct mesh_class {
    const char* family;
    bool four_stroke;
    double engine;  // size of the engine, 1 for a 250 four-stroke
    double tank;    // width of the tank and shrouds
    double muffler; // silencer radius, ft
};
// Indexed by bike_class in stock_bike_part, in the same order as the names in stock_bike_classes.
constexpr mesh_class classes[] = {
    {"mini", false, 0.78, 0.86, 0.1},
    {"twostroke", false, 0.92, 0.96, 0.12},
    {"fourstroke250", true, 1.0, 1.0, 0.16},
    {"fourstroke450", true, 1.12, 1.05, 0.185},
};

// Every class places its parts from the first catalogue bike's rest positions, so classes differ
// only in the sizes from mesh_class.
const bike_model& shared() { return bike_catalogue()[0]; }
kit_vec rest(const float p[3]) { return {p[0], p[1], p[2]}; }

// Segment counts by detail level: full, first and second "_lod".
int pick(int detail, int full, int first, int second) { return detail == 0 ? full : detail == 1 ? first : second; }

// Body coordinates of a world point at rest.
struct body {
    // The part's rest position; subtracting it turns world rest points into that part's body
    // coordinates.
    kit_vec origin;
    kit_vec operator()(double x, double y, double z) const { return kit_vec{x, y, z} - origin; }
    kit_vec operator()(kit_vec p) const { return p - origin; }
};

// A flat panel standing on one side of the bike at x, its outline given as
// world (z, y) points, its front face looking away from the middle.
void side_panel(kit_submesh& s, const body& b, double x, std::vector<std::pair<double, double>> zy, double thickness,
                kit_rect uv)
{
    // The local x axis runs along the bike (toward -z on the right, +z on the left) and local z
    // points outward, so the panel's front face looks away from the middle.
    kit_place p;
    bool right = x > 0;
    p.origin = b(x, 0, 0);
    p.x = right ? kit_vec{0, 0, -1} : kit_vec{0, 0, 1};
    p.y = {0, 1, 0};
    p.z = right ? kit_vec{1, 0, 0} : kit_vec{-1, 0, 0};
    std::vector<std::pair<double, double>> outline;
    // On the right, local x is world -z, so z is negated to keep each point at its given world z.
    for (const auto& q : zy)
        outline.push_back({right ? -q.first : q.first, q.second});
    // Shoelace sum, twice the signed area: the square (0,0), (1,0), (1,1), (0,1) gives +2.
    double area = 0;
    for (size_t i = 0; i < outline.size(); i++) {
        const auto& a = outline[i];
        const auto& c = outline[(i + 1) % outline.size()];
        area += a.first * c.second - c.first * a.second;
    }
    // Mirroring on one side reverses the winding, so a negative area is flipped to hand kit_slab
    // the same winding on both sides.
    if (area < 0)
        std::reverse(outline.begin(), outline.end());
    kit_slab(s, p, outline, thickness, uv, false);
}

void tube(kit_submesh& s, const body& b, std::vector<kit_section> path, kit_vec across, int sides, kit_rect uv,
          bool caps = true)
{
    // Sections are given in world rest coordinates and moved into body coordinates here; caps
    // applies to both ends.
    for (kit_section& p : path)
        p.at = b(p.at);
    kit_tube(s, path, across, sides, uv, caps, caps);
}

// Both sides of a symmetric part: path given for the right side (x > 0).
void tube_pair(kit_submesh& s, const body& b, const std::vector<kit_section>& right, kit_vec across, int sides,
               kit_rect uv, bool caps = true)
{
    tube(s, b, right, across, sides, uv, caps);
    std::vector<kit_section> left = right;
    // The left copy is the right path mirrored across x = 0, section sizes unchanged.
    for (kit_section& p : left)
        p.at.x = -p.at.x;
    tube(s, b, left, across, sides, uv, caps);
}

kit_submesh material(double shininess, double specular)
{
    kit_submesh s;
    s.shininess = shininess;
    // The specular colour is a grey of the given strength.
    s.rgb[0] = s.rgb[1] = s.rgb[2] = specular;
    return s;
}

// The exhaust, whose copy is the environment-mapped submesh.
void exhaust(kit_submesh& s, const body& b, const mesh_class& c, int detail)
{
    int sides = pick(detail, 10, 3, 3);
    double e = c.engine;
    if (c.four_stroke) {
        // The four-stroke header keeps a near-constant radius and is left open, with the
        // silencer's capped tube closing its end.
        tube(s, b,
             {{{0.05, 2.32, 2.84}, 0.055, 0.055},
              {{0.18, 2.22, 2.66}, 0.055, 0.055},
              {{0.29, 1.92, 2.6}, 0.055, 0.055},
              {{0.34, 1.6, 2.82}, 0.058, 0.058},
              {{0.36, 1.52, 3.45}, 0.06, 0.06},
              {{0.34, 1.85, 4.1}, 0.065, 0.065},
              {{0.33, 2.28, 4.45}, 0.07, 0.07}},
             {1, 0, 0}, sides, at::header, false);
    } else {
        // An expansion chamber: a fat belly under the engine, a thin stinger.
        double k = e;
        // The chamber's first five sections scale with engine size, so the mini's belly peaks at
        // 0.16 × 0.78 ≈ 0.125 ft; the stinger's last two radii are fixed for every class.
        tube(s, b,
             {{{0.02, 2.0, 2.95}, 0.06 * k, 0.06 * k},
              {{0.1, 1.78, 2.62}, 0.1 * k, 0.1 * k},
              {{0.24, 1.45, 2.58}, 0.15 * k, 0.15 * k},
              {{0.32, 1.22, 3.0}, 0.16 * k, 0.16 * k},
              {{0.34, 1.25, 3.6}, 0.12 * k, 0.12 * k},
              {{0.34, 1.75, 4.15}, 0.06, 0.06},
              {{0.33, 2.25, 4.45}, 0.045, 0.045}},
             {1, 0, 0}, sides, at::header, false);
    }
    double r = c.muffler;
    // Starts at z 4.42, just before the header ends at 4.45, so the two overlap without a gap; it
    // narrows to 0.45 r at the inlet and 0.7 r at the tail.
    tube(s, b,
         {{{0.33, 2.3, 4.42}, r * 0.45, r * 0.45},
          {{0.33, 2.4, 4.6}, r, r},
          {{0.33, 2.88, 5.45}, r, r},
          {{0.33, 2.98, 5.68}, r * 0.7, r * 0.7}},
         {1, 0, 0}, pick(detail, 12, 4, 4), at::muffler, true);
}

kit_model frame_model(const mesh_class& c, int detail)
{
    const bike_model& m = shared();
    body b{rest(m.frame_position)};
    // Two submeshes with their own shine; every piece below goes into one of them, then the pipes
    // get a third.
    kit_submesh plastic = material(40, 0.5), metal = material(14, 0.35);
    int round = pick(detail, 10, 5, 4), small = pick(detail, 6, 3, 3);
    double w = c.tank, e = c.engine;

    // Tank between the spars, seat and rear fender along the top.
    tube(plastic, b,
         {{{0, 2.96, 2.4}, 0.16 * w, 0.13},
          {{0, 2.99, 2.6}, 0.28 * w, 0.19},
          {{0, 3.0, 2.95}, 0.31 * w, 0.2},
          {{0, 3.02, 3.28}, 0.26 * w, 0.17},
          {{0, 3.05, 3.45}, 0.15 * w, 0.11}},
         {1, 0, 0}, round, at::plastic);
    tube(plastic, b,
         {{{0, 3.2, 3.12}, 0.14, 0.06},
          {{0, 3.24, 3.42}, 0.2, 0.1},
          {{0, 3.26, 4.25}, 0.2, 0.1},
          {{0, 3.27, 5.05}, 0.19, 0.1},
          {{0, 3.24, 5.45}, 0.14, 0.07}},
         {1, 0, 0}, round, at::seat);
    tube(plastic, b,
         {{{0, 3.18, 5.05}, 0.24, 0.03},
          {{0, 3.17, 5.6}, 0.25, 0.035},
          {{0, 3.06, 6.05}, 0.2, 0.03},
          {{0, 2.92, 6.35}, 0.11, 0.02}},
         {1, 0, 0}, small, at::fender);
    // Shrouds over the radiators, with the graphics.
    std::vector<std::pair<double, double>> shroud = {{2.22, 2.32}, {2.42, 2.05}, {2.8, 2.2},  {3.15, 2.62},
                                                     {3.38, 2.98}, {3.2, 3.13},  {2.65, 3.17}, {2.25, 2.98}};
    // Shroud offset scales with tank width: 0.35 × 0.86 ≈ 0.30 ft out for the mini.
    side_panel(plastic, b, 0.35 * w, shroud, 0.03, at::graphics);
    side_panel(plastic, b, -0.35 * w, shroud, 0.03, at::graphics);
    if (detail == 0) {
        // Rear panels over the airbox, below the side number plates.
        std::vector<std::pair<double, double>> panel = {{3.55, 2.45}, {4.3, 2.5}, {5.15, 2.95}, {5.3, 3.15},
                                                        {3.65, 3.16}, {3.4, 2.8}};
        side_panel(plastic, b, 0.26, panel, 0.03, at::fender);
        side_panel(plastic, b, -0.26, panel, 0.03, at::fender);
    }

    // Frame: head tube, twin spars to the swingarm pivot, down tube and
    // cradle under the engine, subframe under the seat.
    kit_vec axis = unit(rest(m.fork_upper_position) - rest(m.fork_lower_position));
    kit_vec head = rest(m.fork_upper_position);
    kit_cylinder(metal, kit_along(b(head), axis), 0.085, -0.42, 0.06, small, at::frame_paint);
    tube_pair(metal, b,
              {{{0.1, 2.86, 2.26}, 0.045, 0.1},
               {{0.24, 2.74, 2.62}, 0.045, 0.11},
               {{0.28, 2.5, 3.2}, 0.045, 0.11},
               {{0.27, 2.05, 3.75}, 0.045, 0.1},
               {{0.24, 1.62, 4.02}, 0.05, 0.09}},
              {1, 0, 0}, small, at::frame_paint);
    if (detail == 0) {
        tube(metal, b,
             {{{0, 2.55, 2.0}, 0.05, 0.05}, {{0, 1.9, 2.33}, 0.05, 0.05}, {{0, 1.12, 2.72}, 0.05, 0.05}}, {1, 0, 0},
             small, at::frame_paint);
        tube_pair(metal, b,
                  {{{0.05, 1.1, 2.74}, 0.04, 0.04},
                   {{0.14, 0.93, 2.95}, 0.04, 0.04},
                   {{0.16, 0.9, 3.55}, 0.04, 0.04},
                   {{0.22, 1.3, 4.0}, 0.04, 0.04}},
                  {1, 0, 0}, small, at::frame_paint);
        tube_pair(metal, b, {{{0.26, 2.45, 3.5}, 0.035, 0.035}, {{0.2, 3.02, 4.6}, 0.03, 0.03}, {{0.16, 3.1, 5.3}, 0.03, 0.03}},
                  {1, 0, 0}, small, at::alloy);
        tube_pair(metal, b, {{{0.24, 1.85, 3.95}, 0.03, 0.03}, {{0.19, 2.9, 5.0}, 0.03, 0.03}}, {1, 0, 0}, small,
                  at::alloy);
    }

    // Engine: cases, cylinder and head, covers; airbox behind it.
    std::vector<std::pair<double, double>> case_outline = {
        {-0.45 * e, -0.22 * e}, {-0.18 * e, -0.42 * e}, {0.32 * e, -0.42 * e}, {0.55 * e, -0.18 * e},
        {0.55 * e, 0.18 * e},   {0.3 * e, 0.34 * e},    {-0.12 * e, 0.4 * e},  {-0.45 * e, 0.14 * e}};
    kit_place engine;
    // The crankcase slab stands in its own place, local x along the bike and local z pointing to
    // the left, its outline and thickness scaled by engine size.
    engine.origin = b(0, 1.48, 3.38);
    engine.x = {0, 0, 1};
    engine.y = {0, 1, 0};
    engine.z = {-1, 0, 0};
    kit_slab(metal, engine, case_outline, 0.46 * e, at::cases);
    // The barrel leans forward, toward -z, which is the front of the bike.
    kit_vec cylinder_axis = unit({0, 1, -0.28});
    double bore = c.four_stroke ? 0.2 : 0.17;
    if (detail == 0) {
        // Cooling fins: thin wide rings stacked up the barrel.
        std::vector<kit_row> barrel;
        // fins + 1 rows with odd rows wider: a four-stroke at e = 1 gives rows at 0, 0.1125,
        // 0.225, 0.3375 and 0.45 ft with radii 0.2, 0.25, 0.2, 0.25, 0.2.
        int fins = c.four_stroke ? 4 : 6;
        for (int i = 0; i <= fins; i++) {
            double y = 0.45 * e * i / fins;
            double r = i % 2 ? bore * e * 1.25 : bore * e;
            barrel.push_back({r, r * 0.95, y});
        }
        kit_rings(metal, kit_along(b(0, 1.8, 3.2), cylinder_axis), barrel, 8, at::fins, false, true);
    } else {
        kit_cylinder(metal, kit_along(b(0, 1.8, 3.2), cylinder_axis), bore * e, 0, 0.45 * e, small, at::fins);
    }
    // Only four-strokes get the head box, set 0.5 e up the barrel, just past its top at 0.45 e.
    if (c.four_stroke)
        kit_box(metal, kit_along(b(kit_vec{0, 1.8, 3.2} + cylinder_axis * (0.5 * e)), cylinder_axis),
                {0.24 * e, 0.11 * e, 0.2 * e}, at::fins);
    if (detail == 0) {
        kit_cylinder(metal, kit_along(b(0.25 * e, 1.42, 3.5), {1, 0, 0}), 0.27 * e, -0.04, 0.05, round, at::fins);
        kit_cylinder(metal, kit_along(b(-0.25 * e, 1.5, 3.12), {-1, 0, 0}), 0.19 * e, -0.04, 0.04, small, at::fins);
        kit_box(metal, kit_at(b(0, 2.75, 4.35)), {0.2, 0.3, 0.55}, at::black);
        // Radiators behind the shrouds.
        kit_box(metal, kit_at(b(0.27 * w, 2.42, 2.6)), {0.05, 0.33, 0.2}, at::radiator);
        kit_box(metal, kit_at(b(-0.27 * w, 2.42, 2.6)), {0.05, 0.33, 0.2}, at::radiator);
        // Shock spring and body between the frame and the linkage.
        kit_vec top = {0, 2.58, 4.05}, bottom = {0, 1.62, 4.32};
        kit_vec along = unit(bottom - top);
        kit_cylinder(metal, kit_along(b(top), along), 0.1, 0.15, 0.75, small, at::spring);
        kit_cylinder(metal, kit_along(b(top), along), 0.06, 0, 0.95, small, at::anodized);
    }
    // Footpegs with their cleats.
    for (int side = -1; side <= 1 && detail == 0; side += 2) {
        // side > 0 reads pegs[1] and side < 0 reads pegs[0]; the pose offset is added to the
        // frame's rest position to give a world point.
        kit_vec peg = rest(m.frame_position) + kit_vec{m.pose.pegs[side > 0][0], m.pose.pegs[side > 0][1],
                                                           m.pose.pegs[side > 0][2]};
        // The box is shifted 0.05 ft toward the middle on either side.
        kit_box(metal, kit_at(b(peg) + kit_vec{-0.05 * side, 0, 0}), {0.13, 0.035, 0.08}, at::anodized);
    }

    kit_submesh pipes = material(30, 0.6);
    exhaust(pipes, b, c, detail);
    // Copied after exhaust fills pipes, so the shine has the same triangles and differs only in
    // material.
    kit_submesh shine = pipes;
    shine.shininess = kit_environment;
    shine.reflectivity = 0.45;
    shine.rgb[0] = 0.9;
    shine.rgb[1] = 0.85;
    shine.rgb[2] = 0.8;
    kit_model out;
    out.submeshes = {plastic, metal, pipes};
    // Only the full model gets the environment-mapped copy; coarser levels keep three submeshes.
    if (detail == 0)
        out.submeshes.push_back(shine);
    return out;
}

// Along the fork: the steering axis a (up the fork) and f, across it and
// forward; fork tubes run parallel to a, `forward` ahead of it.
struct fork_axes {
    kit_vec a, f;
};
// f is the negated cross product of +x with a: for a straight up (0, 1, 0) it comes out as (0, 0,
// -1), the bike's forward direction.
fork_axes fork_of(const bike_model& m)
{
    kit_vec a = unit(rest(m.fork_upper_position) - rest(m.fork_lower_position));
    return {a, unit(cross({1, 0, 0}, a) * -1)};
}
constexpr double tube_forward = 0.1; // fork tubes ahead of the steering axis, ft

// Built directly in the part's own coordinates, with no body shift: the steering axis passes
// through the origin.
kit_model fork_upper_model(int detail)
{
    const bike_model& m = shared();
    fork_axes k = fork_of(m);
    kit_submesh metal = material(24, 0.5), plastic = material(40, 0.5);
    int round = pick(detail, 10, 4, 4), small = pick(detail, 6, 3, 3);
    // Half the spacing between the fork tubes, so the two tubes sit at ±x.
    double x = m.fork_tube_spacing / 2;
    for (int side = -1; side <= 1; side += 2) {
        kit_vec centre = kit_vec{side * x, 0, 0} + k.f * tube_forward;
        kit_cylinder(metal, kit_along(centre, k.a), 0.1, -0.84, 0.17, round, at::fork_tube, detail == 0);
        if (detail == 0)
            kit_cylinder(metal, kit_along(centre, k.a), 0.07, 0.17, 0.23, small, at::anodized);
    }
    // Triple clamps and the bar risers.
    kit_place clamp = kit_along(k.a * 0.08 + k.f * 0.04, k.a);
    kit_box(metal, clamp, {x + 0.13, 0.05, 0.16}, at::anodized);
    kit_box(metal, kit_along(k.a * -0.4 + k.f * 0.05, k.a), {x + 0.13, 0.07, 0.18}, at::anodized);
    // The bar: a high bend from the risers out to the grips.
    const float* g = m.pose.grips[1];
    kit_vec grip = {g[0], g[1], g[2]};
    std::vector<kit_section> bar = {{{-grip.x - 0.13, grip.y + 0.01, grip.z + 0.01}, 0.04, 0.04},
                                    {{-grip.x + 0.2, grip.y - 0.02, grip.z - 0.03}, 0.045, 0.045},
                                    {{-0.5, 1.03, 0.56}, 0.047, 0.047},
                                    {{0, 1.0, 0.5}, 0.047, 0.047},
                                    {{0.5, 1.03, 0.56}, 0.047, 0.047},
                                    {{grip.x - 0.2, grip.y - 0.02, grip.z - 0.03}, 0.045, 0.045},
                                    {{grip.x + 0.13, grip.y + 0.01, grip.z + 0.01}, 0.04, 0.04}};
    kit_tube(metal, bar, {0, 1, 0}, small, at::bar, true, true);
    for (int side = -1; side <= 1 && detail == 0; side += 2) {
        // Each riser runs from the top clamp up to where the bar crosses it at ±0.2.
        kit_vec low = kit_vec{side * 0.18, 0, 0} + k.a * 0.13 + k.f * 0.02, high = {side * 0.2, 0.98, 0.5};
        kit_cylinder(metal, kit_along(low, high - low), 0.045, 0, length(high - low), small, at::anodized);
        // Grip, lever and its perch.
        kit_vec end = {side * (grip.x + 0.12), grip.y + 0.01, grip.z + 0.01};
        kit_vec start = {side * (grip.x - 0.15), grip.y - 0.005, grip.z - 0.01};
        kit_cylinder(plastic, kit_along(start, end - start), 0.058, 0, length(end - start), small, at::grip);
        {
            kit_vec perch = {side * (grip.x - 0.22), grip.y - 0.01, grip.z - 0.03};
            kit_box(metal, kit_at(perch), {0.06, 0.05, 0.06}, at::anodized);
            // The lever reaches out and back from its perch on each side, turned by side.
            kit_vec tip = perch + kit_vec{side * 0.4, -0.05, -0.22};
            kit_place lever = kit_along((perch + tip) * 0.5, tip - perch, {0, 1, 0});
            kit_box(metal, lever, {0.012, 0.23, 0.025}, at::anodized);
        }
    }
    if (detail == 0)
        kit_cylinder(plastic, kit_along({-0.32, 1.02, 0.52}, {1, 0, 0}), 0.075, 0, 0.64, small, at::bar_pad);
    // Front fender under the bottom clamp, clear of the tyre at full reach.
    kit_vec fender_top = k.a * -0.45 + k.f * 0.12;
    std::vector<kit_section> fender = {{fender_top + k.f * 1.05 + k.a * 0.1, 0.19, 0.02},
                                       {fender_top + k.f * 0.6 + k.a * 0.02, 0.23, 0.03},
                                       {fender_top, 0.25, 0.03},
                                       {fender_top - k.f * 0.5 + k.a * 0.02, 0.22, 0.03},
                                       {fender_top - k.f * 0.8 - k.a * 0.1, 0.16, 0.02}};
    kit_tube(plastic, fender, {1, 0, 0}, pick(detail, 8, 3, 3), at::fender, detail == 0, detail == 0);
    kit_model out;
    out.submeshes = {metal, plastic};
    return out;
}

kit_model fork_lower_model(int detail)
{
    const bike_model& m = shared();
    fork_axes k = fork_of(m);
    // The axle relative to the lower fork's origin; axle_s is how far along the steering axis it
    // lies, and the inner tubes reach from 0.25 ft beyond it to 1.0.
    kit_vec axle = rest(m.front_wheel.centre) - rest(m.fork_lower_position);
    double axle_s = dot(axle, k.a);
    kit_submesh metal = material(60, 0.8), plastic = material(40, 0.5);
    int round = pick(detail, 10, 4, 4), small = pick(detail, 6, 4, 3);
    double x = m.fork_tube_spacing / 2;
    for (int side = -1; side <= 1; side += 2) {
        kit_vec centre = kit_vec{side * x, 0, 0} + k.f * tube_forward;
        // Inner tube, reaching up into the outer one at full extension.
        kit_cylinder(metal, kit_along(centre, k.a), 0.078, axle_s + 0.25, 1.0, round, at::stanchion, false);
        // Axle lug and its clamp.
        kit_vec lug = kit_vec{side * x, 0, 0} + k.a * (axle_s + 0.12) + k.f * ((tube_forward + dot(axle, k.f)) / 2);
        kit_cylinder(metal, kit_along(lug, k.a), 0.1, -0.2, 0.16, small, at::anodized, detail == 0);
        if (detail == 0) {
            // Fork guard ahead of the inner tube.
            kit_vec guard = centre + k.f * 0.12;
            kit_tube(plastic, {{guard + k.a * (axle_s + 0.2), 0.06, 0.025}, {guard + k.a * (axle_s + 0.75), 0.07, 0.03}},
                     {1, 0, 0}, 4, at::fender, true, true);
        }
    }
    if (detail == 0)
        kit_cylinder(metal, kit_along(axle + kit_vec{-x - 0.08, 0, 0}, {1, 0, 0}), 0.04, 0, 2 * x + 0.16, small,
                     at::anodized);
    if (detail == 0)
        kit_box(metal, kit_at(axle + kit_vec{-x + 0.1, 0.12, 0.28}), {0.04, 0.12, 0.08}, at::black);
    kit_model out;
    out.submeshes = {metal};
    // The plastic guards exist only at full detail, so coarser levels return the metal submesh
    // alone.
    if (!plastic.triangles.empty())
        out.submeshes.push_back(plastic);
    return out;
}

kit_model swingarm_model(int detail)
{
    const bike_model& m = shared();
    body b{rest(m.swingarm_position)};
    kit_vec pivot = rest(m.swingarm_pivot), axle = rest(m.rear_wheel.centre);
    kit_submesh metal = material(30, 0.6);
    int small = pick(detail, 6, 3, 3);
    // t = 0 is the pivot and t = 1 the axle, offset sideways by x; the last arm section at t =
    // 1.06 runs a little past the axle.
    auto at_fraction = [&](double t, double x) { return kit_vec{x, 0, 0} + lerp(pivot, axle, t); };
    for (int side = -1; side <= 1; side += 2) {
        std::vector<kit_section> arm = {{at_fraction(0.02, side * 0.28), 0.05, 0.11},
                                        {at_fraction(0.3, side * 0.34), 0.05, 0.1},
                                        {at_fraction(0.8, side * 0.35), 0.045, 0.075},
                                        {at_fraction(1.06, side * 0.35), 0.04, 0.06}};
        tube(metal, b, arm, {1, 0, 0}, small, at::swingarm, detail == 0);
        if (detail == 0)
            kit_box(metal, kit_at(b(axle + kit_vec{side * 0.36, 0, 0})), {0.04, 0.075, 0.1}, at::anodized);
    }
    if (detail == 0)
        kit_cylinder(metal, kit_along(b(pivot + kit_vec{-0.3, 0, 0}), {1, 0, 0}), 0.075, 0, 0.6, small, at::anodized);
    kit_box(metal, kit_at(b(lerp(pivot, axle, 0.2) + kit_vec{0, -0.02, 0})), {0.3, 0.05, 0.06}, at::swingarm);
    if (detail == 0) {
        kit_cylinder(metal, kit_along(b(axle + kit_vec{-0.45, 0, 0}), {1, 0, 0}), 0.035, 0, 0.9, small, at::anodized);
        // The chain's two runs on the left, from the gearbox to the rear sprocket.
        kit_vec front = pivot + kit_vec{-0.24, 0.02, -0.14};
        // Upper and lower chain runs: each goes from the gearbox side by the pivot to 0.33 ft
        // above or below the axle, around the sprocket.
        for (double r : {0.1, -0.1}) {
            kit_vec from = front + kit_vec{0, r, 0}, to = axle + kit_vec{-0.24, r > 0 ? 0.33 : -0.33, 0};
            kit_place run = kit_along(b((from + to) * 0.5), to - from, {1, 0, 0});
            kit_box(metal, run, {0.02, length(to - from) / 2, 0.025}, at::chain, 0);
        }
        kit_box(metal, kit_at(b(lerp(pivot, axle, 0.25) + kit_vec{-0.3, 0.1, 0})), {0.02, 0.04, 0.35}, at::black);
    }
    kit_model out;
    out.submeshes = {metal};
    return out;
}

// The number plates: their front faces map 0..1 of the number's picture.
kit_model side_plates_model()
{
    const bike_model& m = shared();
    body b{rest(m.frame_position)};
    kit_submesh plate = material(20, 0.3);
    // Both plates share one outline on the frame's body, ±0.3 ft out, with an empty rect for
    // texture coordinates.
    std::vector<std::pair<double, double>> outline = {{4.3, 2.6}, {5.15, 2.98}, {5.3, 3.18}, {4.2, 3.2}, {4.05, 2.85}};
    for (int side = -1; side <= 1; side += 2)
        side_panel(plate, b, side * 0.3, outline, 0.025, kit_rect{});
    kit_model out;
    out.submeshes = {plate};
    return out;
}

kit_model front_plate_model()
{
    const bike_model& m = shared();
    fork_axes k = fork_of(m);
    kit_submesh plate = material(20, 0.3);
    // Standing ahead of the clamps, leaning back with the fork, slightly curved.
    kit_place p;
    // Local y follows the steering axis, so the plate leans with the fork; with a straight up, z =
    // (-1,0,0) × (0,1,0) = (0,0,-1), so the face looks forward.
    p.origin = k.a * 0.2 + k.f * 0.48;
    p.x = {-1, 0, 0};
    p.y = k.a;
    p.z = cross(p.x, p.y);
    std::vector<std::pair<double, double>> outline = {{-0.36, -0.28}, {0.36, -0.28}, {0.4, 0.22},
                                                      {0.2, 0.34},    {-0.2, 0.34},  {-0.4, 0.22}};
    kit_slab(plate, p, outline, 0.025, kit_rect{}, true);
    kit_model out;
    out.submeshes = {plate};
    return out;
}

// From far away (the coarsest level), each part is a few boxes or cards.
kit_model far_part(const mesh_class& c, stock_bike_part_kind part)
{
    const bike_model& m = shared();
    fork_axes k = fork_of(m);
    // Every far part puts its boxes and cards into a single submesh.
    kit_submesh s = material(20, 0.3);
    body frame{rest(m.frame_position)};
    double w = c.tank, e = c.engine;
    switch (part) {
    case stock_bike_part_kind::frame:
        // Box sizes follow tank and engine width as the full frame does.
        kit_box(s, kit_at(frame(0, 2.72, 2.8)), {0.35 * w, 0.4, 0.5}, at::graphics);
        kit_box(s, kit_at(frame(0, 3.24, 4.3)), {0.2, 0.08, 1.1}, at::seat);
        kit_box(s, kit_at(frame(0, 3.08, 5.85)), {0.22, 0.03, 0.5}, at::fender);
        kit_box(s, kit_at(frame(0, 1.55, 3.3)), {0.24 * e, 0.45 * e, 0.5 * e}, at::cases);
        kit_box(s, kit_at(frame(0.33, 2.65, 5.05)), {0.13, 0.13, 0.6}, at::muffler);
        break;
    case stock_bike_part_kind::fork_upper: {
        double x = m.fork_tube_spacing / 2 + 0.1;
        kit_box(s, kit_along(k.a * -0.33 + k.f * tube_forward, k.a), {x, 0.5, 0.1}, at::fork_tube);
        kit_box(s, kit_at({0, 1.06, 0.62}), {double(m.pose.grips[1][0]) + 0.12, 0.05, 0.06}, at::bar);
        break;
    }
    case stock_bike_part_kind::fork_lower:
        kit_box(s, kit_along(k.a * -0.2 + k.f * tube_forward, k.a), {m.fork_tube_spacing / 2 + 0.08, 0.55, 0.08},
                at::stanchion);
        break;
    case stock_bike_part_kind::swingarm: {
        body b{rest(m.swingarm_position)};
        kit_vec pivot = rest(m.swingarm_pivot), axle = rest(m.rear_wheel.centre);
        kit_box(s, kit_along(b(lerp(pivot, axle, 0.5)), axle - pivot), {0.38, length(axle - pivot) / 2, 0.07},
                at::swingarm);
        break;
    }
    case stock_bike_part_kind::side_plates:
        for (int side = -1; side <= 1; side += 2)
            side_panel(s, frame, side * 0.3, {{4.2, 2.65}, {5.25, 2.98}, {5.25, 3.18}, {4.1, 3.2}}, 0, kit_rect{});
        break;
    case stock_bike_part_kind::front_plate: {
        kit_place p;
        p.origin = k.a * 0.2 + k.f * 0.48;
        p.x = {-1, 0, 0};
        p.y = k.a;
        p.z = cross(p.x, p.y);
        kit_slab(s, p, {{-0.36, -0.28}, {0.36, -0.28}, {0.38, 0.3}, {-0.38, 0.3}}, 0, kit_rect{}, true);
        break;
    }
    // count is not a real part: the model stays empty.
    case stock_bike_part_kind::count:
        break;
    }
    kit_model out;
    out.submeshes = {s};
    return out;
}

} // namespace

// Same order as classes, so a class's name and sizes share one index.
const char* const stock_bike_classes[stock_bike_class_count] = {"mini", "twostroke", "fourstroke250", "fourstroke450"};

kit_model stock_bike_part(int bike_class, stock_bike_part_kind part, int detail)
{
    // bike_class must index classes (four entries); it is not checked here.
    const mesh_class& c = classes[bike_class];
    // Level 2 always takes far_part. The built models serve levels 0 and 1, and inside them pick
    // treats any level other than 0 or 1 like the second.
    if (detail == 2)
        return far_part(c, part);
    switch (part) {
    case stock_bike_part_kind::frame:
        return frame_model(c, detail);
    case stock_bike_part_kind::fork_upper:
        return fork_upper_model(detail);
    case stock_bike_part_kind::fork_lower:
        return fork_lower_model(detail);
    case stock_bike_part_kind::swingarm:
        return swingarm_model(detail);
    case stock_bike_part_kind::side_plates:
        // Both plate models ignore class and detail, so each level above 2 gets the same plates.
        return side_plates_model();
    case stock_bike_part_kind::front_plate:
        return front_plate_model();
    case stock_bike_part_kind::count:
        break;
    }
    // Reached only for count, giving a model with no submeshes.
    return {};
}
