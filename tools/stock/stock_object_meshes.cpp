// Track objects: the starting gate's panel and a conifer.
#include "stock/stock_meshes.h"

namespace {

int pick(int detail, int full, int first, int second) { return detail == 0 ? full : detail == 1 ? first : second; }

} // namespace

// The panel lies towards +z from its hinge along x, as wide as its collision
// spheres, with a lip at the far edge. Boxes only: the gate is a statue, and
// statue models go into a track's fingerprint, so its bytes must never
// depend on a maths library.
kit_model stock_start_gate()
{
    const kit_rect plate = {0.01, 0.01, 0.99, 0.49}, hazard = {0.01, 0.51, 0.49, 0.99}, steel = {0.51, 0.51, 0.99, 0.99};
    kit_submesh s;
    s.shininess = 30;
    s.rgb[0] = s.rgb[1] = s.rgb[2] = 0.5;
    kit_box(s, kit_at({0, 0.11, -0.08}), {1.78, 0.11, 0.12}, hazard);     // the hinge beam
    kit_box(s, kit_at({0, 0.09, 0.97}), {1.64, 0.05, 0.94}, plate);       // the grate
    kit_box(s, kit_at({0, 0.15, 1.88}), {1.64, 0.11, 0.05}, hazard);      // the lip the front wheel rests on
    for (double x : {-1.1, 0.0, 1.1})
        kit_box(s, kit_at({x, 0.05, 0.97}), {0.04, 0.05, 0.92}, steel);   // ribs under the grate
    for (double x : {-1.72, 1.72})
        kit_box(s, kit_at({x, 0.15, -0.08}), {0.06, 0.15, 0.16}, steel);  // hinge blocks
    kit_model m;
    m.submeshes = {s};
    return m;
}

// A spruce about 26 ft tall: a tapering trunk and skirts of needles, their
// ragged edges cut out by the picture's alpha; from far away two crossed
// cards with the whole tree drawn on them.
kit_model stock_tree(int detail)
{
    const kit_rect needles = {0.004, 0.004, 0.996, 0.496}, bark = {0.004, 0.504, 0.246, 0.996},
                   card = {0.504, 0.504, 0.996, 0.996};
    kit_submesh s;
    s.shininess = 4;
    s.rgb[0] = s.rgb[1] = s.rgb[2] = 0.05;
    if (detail == 2) {
        for (int k = 0; k < 2; k++) {
            kit_place p;
            p.x = k == 0 ? kit_vec{1, 0, 0} : kit_vec{0, 0, 1};
            p.y = {0, 1, 0};
            p.z = cross(p.x, p.y);
            kit_slab(s, p, {{-6.5, 0}, {6.5, 0}, {6.5, 26}, {-6.5, 26}}, 0.02, card);
        }
        kit_model m;
        m.submeshes = {s};
        return m;
    }
    kit_lathe(s, kit_at({0, 0, 0}), {{0.75, -0.5}, {0.55, 3}, {0.3, 14}, {0.08, 25}}, pick(detail, 8, 5, 3), bark,
              false, true);
    int skirts = pick(detail, 5, 3, 0), sides = pick(detail, 12, 8, 0);
    for (int i = 0; i < skirts; i++) {
        double f = double(i) / skirts;
        double base = 3.5 + f * 17, radius = 7.2 * (1 - 0.75 * f), height = 8.5 - 3 * f;
        // From the trunk out and down to the skirt's edge, then up to its tip:
        // the picture's v runs from the trunk (0) over the edge (1/2) to the tip.
        kit_lathe(s, kit_at({0, 0, 0}), {{0.4, base + 1.2}, {radius, base}, {0.15, base + height}}, sides, needles);
    }
    kit_model m;
    m.submeshes = {s};
    return m;
}
