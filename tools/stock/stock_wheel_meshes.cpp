// The stock wheels: a knobby tyre as big as the catalogue's tyre torus, rim,
// laced spokes, hub, brake disc and (at the rear) the sprocket. Centred on
// the wheel, the axle along x. The coarser levels show the spokes, disc and
// sprocket through a cut-out picture instead of geometry.
#include <cmath>

#include "bike/catalogue.h"
#include "stock/bike_atlas.h"
#include "stock/stock_meshes.h"

namespace {

namespace at = wheel_atlas;

constexpr double knob_height = 0.05; // ft above the tyre's crown

struct wheel_size {
    double outer;   // tyre radius over the knobs: the catalogue torus's outer radius
    double rim;     // rim radius, ft (21 in front, 19 in rear)
    double half;    // half the tyre's width
    double disc;    // brake disc radius
    double disc_x;  // brake disc's side and distance from the middle
};

wheel_size size_of(bool front)
{
    const wheel_record& w = front ? bike_catalogue()[0].front_wheel : bike_catalogue()[0].rear_wheel;
    double outer = double(w.tyre_radius) + double(w.tube_radius);
    return front ? wheel_size{outer, 0.875, 0.14, 0.45, -0.2} : wheel_size{outer, 0.79, 0.18, 0.37, 0.2};
}

// Rings about the axle: local y of the place runs along x.
kit_place axle(double x) { return kit_along({x, 0, 0}, {1, 0, 0}, {0, 1, 0}); }

int pick(int detail, int full, int first, int second) { return detail == 0 ? full : detail == 1 ? first : second; }

void tyre(kit_submesh& s, const wheel_size& w, int detail)
{
    double crown = w.outer - (detail == 0 ? knob_height : 0), r = w.rim, h = w.half;
    std::vector<std::pair<double, double>> profile;
    if (detail == 2)
        profile = {{r + 0.05, -h}, {crown, 0}, {r + 0.05, h}};
    else if (detail == 1)
        profile = {{r + 0.05, -h}, {crown, -0.6 * h}, {crown, 0.6 * h}, {r + 0.05, h}};
    else
        profile = {{r + 0.01, -0.07},  {r + 0.1, -h},       {crown - 0.06, -h}, {crown, -0.45 * h},
                   {crown, 0.45 * h}, {crown - 0.06, h},   {r + 0.1, h},      {r + 0.01, 0.07}};
    // The profile runs from the left bead over the crown to the right one:
    // the rect's v goes across the tyre.
    kit_lathe(s, axle(0), profile, pick(detail, 20, 10, 6), at::sidewall);
    if (detail > 0)
        return;
    // Knob rows: a centre knob, then a pair on the shoulders, in turn.
    int rows = 20;
    for (int i = 0; i < rows; i++) {
        double c = kit_cos(2 * i + 1, 2 * rows), sn = kit_sin(2 * i + 1, 2 * rows);
        kit_vec radial = {0, c, sn};
        auto knob = [&](double x, double half_width, double radius) {
            kit_place p;
            p.origin = kit_vec{x, 0, 0} + radial * (radius + knob_height / 2 - 0.01);
            p.x = {1, 0, 0};
            p.y = radial;
            p.z = cross(p.x, p.y);
            kit_box(s, p, {half_width, knob_height / 2 + 0.01, 0.06}, at::knob, kit_no_bottom);
        };
        if (i % 2 == 0) {
            knob(0, 0.35 * h, crown);
        } else {
            knob(-0.72 * h, 0.22 * h, crown - 0.035);
            knob(0.72 * h, 0.22 * h, crown - 0.035);
        }
    }
}

void rim(kit_submesh& s, const wheel_size& w, int detail)
{
    double in = w.rim - 0.06, out = w.rim + 0.015;
    std::vector<std::pair<double, double>> profile = {{out, 0.1},  {in, 0.09},   {in, 0.09},
                                                      {in, -0.09}, {in, -0.09},  {out, -0.1}};
    if (detail > 0)
        profile = {{in, 0.09}, {in, -0.09}};
    kit_lathe(s, axle(0), profile, pick(detail, 20, 10, 6), at::rim);
}

// A flat ring seen from both sides, its picture a strip around it (u) and
// across it from the outside in (v), cut out by the picture's alpha.
void disc(kit_submesh& s, double x, double outer, double inner, double thickness, int sides, kit_rect uv)
{
    kit_lathe(s, axle(x - thickness / 2), {{inner, 0}, {outer, 0}}, sides, kit_rect{uv.u0, uv.v1, uv.u1, uv.v0});
    kit_lathe(s, axle(x + thickness / 2), {{outer, 0}, {inner, 0}}, sides, uv);
}

void spokes(kit_submesh& s, const wheel_size& w)
{
    constexpr int count = 24;
    double flange = 0.17, reach = w.rim - 0.055;
    for (int i = 0; i < count; i++) {
        double side = i % 2 ? 1 : -1;
        // Crossed lacing: each spoke leaves its flange tangentially, every
        // second one leaning the other way.
        int lean = (i / 2) % 2 ? 3 : -3;
        kit_vec from = {side * 0.15, flange * kit_cos(i * 4, count * 4), flange * kit_sin(i * 4, count * 4)};
        kit_vec to = {side * 0.04, reach * kit_cos(i * 4 + lean, count * 4), reach * kit_sin(i * 4 + lean, count * 4)};
        kit_tube(s, {{from, 0.012, 0.012}, {to, 0.012, 0.012}}, {1, 0, 0}, 3, at::spoke, false, false);
    }
}

void hub(kit_submesh& s)
{
    kit_lathe(s, axle(0),
              {{0.045, -0.32}, {0.1, -0.3}, {0.19, -0.18}, {0.12, -0.12}, {0.12, 0.12}, {0.19, 0.18}, {0.1, 0.3},
               {0.045, 0.32}},
              8, at::hub);
}

} // namespace

kit_model stock_wheel(bool front, int detail)
{
    wheel_size w = size_of(front);
    kit_submesh rubber, metal;
    rubber.shininess = 6;
    rubber.rgb[0] = rubber.rgb[1] = rubber.rgb[2] = 0.15;
    metal.shininess = 40;
    metal.rgb[0] = metal.rgb[1] = metal.rgb[2] = 0.6;
    tyre(rubber, w, detail);
    kit_model m;
    if (detail == 2) { // from far away the spokes are as good as gone
        m.submeshes = {rubber};
        return m;
    }
    rim(metal, w, detail);
    if (detail == 0) {
        spokes(metal, w);
        hub(metal);
        disc(metal, w.disc_x, w.disc, w.disc - 0.12, 0.015, 20, at::disc);
        if (!front)
            disc(metal, -0.24, 0.36, 0.12, 0.02, 20, at::sprocket);
    } else {
        // Rim to hub as one cut-out picture.
        disc(metal, 0, w.rim - 0.06, 0.05, 0.1, 10, at::spoke_disc);
    }
    m.submeshes = {rubber, metal};
    return m;
}
