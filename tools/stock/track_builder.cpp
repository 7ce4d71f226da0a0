#include "stock/track_builder.h"

#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double step = 0.5;        // feet between centre-line samples
constexpr double bucket_size = 16;  // feet: the grid that finds the nearest centre-line sample
constexpr double bank_ease = 15;    // feet over which a berm's slope comes and goes
constexpr double start_widening = 20; // feet over which the start area widens out of the corner before it
constexpr double back_slope = 0.9;  // a jump's back side and a landing's face: 42 degrees

struct vec2 {
    double x, z;
};
vec2 operator+(vec2 a, vec2 b) { return {a.x + b.x, a.z + b.z}; }
vec2 operator-(vec2 a, vec2 b) { return {a.x - b.x, a.z - b.z}; }
vec2 operator*(vec2 a, double s) { return {a.x * s, a.z * s}; }
double dot(vec2 a, vec2 b) { return a.x * b.x + a.z * b.z; }
double cross(vec2 a, vec2 b) { return a.x * b.z - a.z * b.x; } // > 0: b turns right of a
double length(vec2 a) { return std::sqrt(dot(a, a)); }
vec2 unit(vec2 a) { return a * (1 / length(a)); }
vec2 right_of(vec2 heading) { return {-heading.z, heading.x}; } // the rider's right

double smooth(double v)
{
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    return v * v * (3 - 2 * v);
}

double bump(double t) { return t <= 0 || t >= 1 ? 0 : 16 * t * t * (1 - t) * (1 - t); }

void add_sample(laid_track& out, vec2 p, vec2 heading, int leg, bool corner, double turn)
{
    double s = 0;
    if (!out.path.empty()) {
        const path_sample& last = out.path.back();
        s = last.s + length(p - vec2{last.x, last.z});
    }
    out.path.push_back({p.x, p.z, heading.x, heading.z, s, leg, corner, turn});
}

void add_straight(laid_track& out, vec2 from, vec2 to, int leg)
{
    vec2 heading = unit(to - from);
    double l = length(to - from);
    int steps = int(std::ceil(l / step));
    for (int k = 0; k < steps; k++)
        add_sample(out, from + (to - from) * (double(k) / steps), heading, leg, false, 0);
}

// The arc from p1 (heading a) to p2 (heading b) about centre c.
void add_arc(laid_track& out, vec2 c, vec2 p1, vec2 p2, double radius, double turn, int leg)
{
    double delta = step / radius * turn; // rotation per sample; a right turn rotates north towards east
    double cd = series_cos(delta), sd = series_sin(delta);
    vec2 v = p1 - c, target = p2 - c;
    for (int guard = 0; guard < 100000; guard++) {
        vec2 heading = right_of(v * (1 / radius)) * turn; // the tangent along the turn
        add_sample(out, c + v, heading, leg, true, turn);
        vec2 next = {v.x * cd - v.z * sd, v.x * sd + v.z * cd};
        // Stop once the next step would reach or pass the end of the arc.
        if (cross(next, target) * turn <= 0)
            break;
        v = next;
    }
}

double jump_width_at(const track_shape& shape, const laid_track& laid, double s)
{
    if (laid.leg_start.empty())
        return shape.width;
    double start = laid.leg_start[0];
    double u = s - start;
    if (shape.start_width <= shape.width || u < 0 || u > shape.start_taper_at + 60)
        return shape.width;
    if (u < start_widening)
        return shape.width + (shape.start_width - shape.width) * smooth(u / start_widening);
    if (u <= shape.start_taper_at)
        return shape.start_width;
    return shape.start_width + (shape.width - shape.start_width) * smooth((u - shape.start_taper_at) / 60);
}

// Distance past the lip where a take-off at `speed` comes down to `target` height.
double landing_distance(double lip_height, double slope, double speed, double target)
{
    double k = 16 * (1 + slope * slope) / (speed * speed);
    double discriminant = slope * slope - 4 * k * (target - lip_height);
    if (discriminant < 0)
        discriminant = 0;
    return (slope + std::sqrt(discriminant)) / (2 * k);
}

void lay_jumps(const track_shape& shape, laid_track& laid)
{
    for (const feature& f : shape.features)
        if (f.kind == feature_kind::kicker_double || f.kind == feature_kind::table_top || f.kind == feature_kind::step_up) {
            jump_layout j = jump_design(f.kind, f.at, f.speed, f.lip_slope, f.height, f.land_height);
            j.leg = f.leg;
            laid.jumps.push_back(j);
        }
}

} // namespace

jump_layout jump_design(feature_kind kind, double at, double speed, double lip_slope, double height, double land_height)
{
    jump_layout j = {};
    j.lip_height = height;
    j.lip_slope = lip_slope;
    j.speed = speed;
    double ramp = 2 * height / lip_slope; // a quadratic ramp ends at the lip's slope
    j.lip_at = at + ramp;
    double k = 16 * (1 + lip_slope * lip_slope) / (speed * speed);
    if (kind == feature_kind::step_up) {
        // Land on the upper deck, 8 ft past its edge; the deck runs 30 ft.
        double reach = landing_distance(height, lip_slope, speed, land_height);
        j.land_top_height = land_height;
        j.face_top_at = j.lip_at + reach - 8;
        j.land_top_at = j.face_top_at + 30;
        j.land_slope = 0.3;
        j.land_end_at = j.land_top_at + land_height / j.land_slope;
        return j;
    }
    // The design flight comes down a quarter of the way along the
    // down-slope, which is gentler than the flight there: a little short
    // still clears the top, a little long still lands on the slope.
    double top = kind == feature_kind::table_top ? height : land_height;
    double reach = landing_distance(height, lip_slope, speed, top * 0.75);
    double descent = 0.6 * (2 * k * reach - lip_slope);
    j.land_slope = descent < 0.35 ? 0.35 : descent > 0.8 ? 0.8 : descent;
    double down = top / j.land_slope;
    j.land_top_height = top;
    j.land_top_at = j.lip_at + reach - 0.25 * down;
    j.land_end_at = j.land_top_at + down;
    double deck = reach * 0.1 < 4 ? 4 : reach * 0.1;
    j.face_top_at = kind == feature_kind::table_top ? j.lip_at : j.land_top_at - deck;
    return j;
}

double jump_height(const jump_layout& j, feature_kind kind, double at, double u)
{
    double h = 0;
    if (u >= at && u <= j.lip_at) {
        double t = (u - at) / (j.lip_at - at);
        h = j.lip_height * t * t;
    } else if (u > j.lip_at && kind != feature_kind::table_top) {
        h = std::fmax(0, j.lip_height - (u - j.lip_at) * back_slope); // the take-off's back side
    }
    double x = u - j.lip_at;
    double landing = 0;
    double face_start = j.face_top_at - j.land_top_height / back_slope;
    if (kind != feature_kind::table_top && u >= face_start && u < j.face_top_at)
        landing = std::fmax(0, j.land_top_height - (j.face_top_at - u) * back_slope);
    else if (u >= j.face_top_at && u <= j.land_end_at)
        landing = jump_landing_height(j, x);
    return std::fmax(h, landing);
}

namespace {

double ground_height(const track_shape& shape, double x, double z)
{
    double h = 0;
    for (const auto& hill : shape.hills) {
        double dx = x - hill[0], dz = z - hill[1];
        double r2 = (dx * dx + dz * dz) / (hill[2] * hill[2]);
        if (r2 < 1)
            h += hill[3] * (1 - r2) * (1 - r2);
    }
    return h;
}

double bank_at(const track_shape& shape, const laid_track& laid, size_t i, double& turn)
{
    // The nearest corner's bank, eased in and out over bank_ease feet.
    const path_sample& p = laid.path[i];
    int corner = p.corner ? p.leg : -1;
    double distance = 0;
    if (corner < 0) {
        // The straight part of leg p.leg: the corners at its two ends.
        double into = p.s - laid.leg_start[size_t(p.leg)];
        double out_of = laid.leg_start[size_t(p.leg)] + laid.leg_length[size_t(p.leg)] - p.s;
        if (into < out_of) {
            corner = (p.leg + int(shape.corners.size()) - 1) % int(shape.corners.size());
            distance = into;
        } else {
            corner = p.leg;
            distance = out_of;
        }
    }
    // Corner c rounds waypoint c + 1, between leg c and leg c + 1.
    const waypoint& w = shape.corners[size_t((corner + 1) % int(shape.corners.size()))];
    vec2 a = unit(vec2{w.x, w.z} - vec2{shape.corners[size_t(corner)].x, shape.corners[size_t(corner)].z});
    const waypoint& after = shape.corners[size_t((corner + 2) % int(shape.corners.size()))];
    vec2 b = unit(vec2{after.x, after.z} - vec2{w.x, w.z});
    turn = cross(a, b) > 0 ? 1 : -1;
    return w.bank * (1 - smooth(distance / bank_ease));
}

} // namespace

double series_sin(double x)
{
    while (x > pi)
        x -= 2 * pi;
    while (x < -pi)
        x += 2 * pi;
    double term = x, sum = x;
    for (int n = 1; n < 14; n++) {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double series_cos(double x) { return series_sin(x + pi / 2); }

double jump_landing_height(const jump_layout& j, double x)
{
    double u = j.lip_at + x;
    if (u < j.face_top_at)
        return 0;
    if (u <= j.land_top_at)
        return j.land_top_height;
    if (u >= j.land_end_at)
        return 0;
    return j.land_top_height - (u - j.land_top_at) * j.land_slope;
}

double flight_height(const jump_layout& j, double x, double speed)
{
    return j.lip_height + j.lip_slope * x - 16 * (1 + j.lip_slope * j.lip_slope) * x * x / (speed * speed);
}

double track_profile(const track_shape& shape, const laid_track& laid, double s, bool bumps)
{
    double h = 0;
    size_t jump = 0;
    for (const feature& f : shape.features) {
        double u = s - laid.leg_start[size_t(f.leg)];
        switch (f.kind) {
        case feature_kind::kicker_double:
        case feature_kind::table_top:
        case feature_kind::step_up:
            h = std::fmax(h, jump_height(laid.jumps[jump++], f.kind, f.at, u));
            break;
        case feature_kind::whoops:
        case feature_kind::rollers: {
            double v = u - f.at;
            if (bumps && v > 0 && v < f.count * f.spacing) {
                double t = v / f.spacing;
                h += f.height * bump(t - double(int(t)));
            }
            break;
        }
        case feature_kind::hill:
            h += f.height * bump((u - f.at) / f.spacing);
            break;
        }
    }
    return h;
}

bool track_lay(const track_shape& shape, laid_track& out)
{
    out = laid_track{};
    size_t n = shape.corners.size();
    if (n < 3)
        return false;
    // The rounded corner at every waypoint: where its arc starts and ends.
    std::vector<vec2> arc_in(n), arc_out(n), centre(n);
    std::vector<double> turn(n);
    for (size_t i = 0; i < n; i++) {
        vec2 prev = {shape.corners[(i + n - 1) % n].x, shape.corners[(i + n - 1) % n].z};
        vec2 w = {shape.corners[i].x, shape.corners[i].z};
        vec2 next = {shape.corners[(i + 1) % n].x, shape.corners[(i + 1) % n].z};
        vec2 a = unit(w - prev), b = unit(next - w);
        double r = shape.corners[i].radius;
        double tangent = r * std::fabs(cross(a, b)) / (1 + dot(a, b)); // r tan(half the turn)
        turn[i] = cross(a, b) > 0 ? 1 : -1;
        arc_in[i] = w - a * tangent;
        arc_out[i] = w + b * tangent;
        centre[i] = arc_in[i] + right_of(a) * (r * turn[i]);
    }
    // Leg i runs from the end of corner i to the start of corner i + 1; the
    // loop starts at the end of corner 0.
    for (size_t i = 0; i < n; i++) {
        size_t j = (i + 1) % n;
        size_t first = out.path.size();
        add_straight(out, arc_out[i], arc_in[j], int(i));
        out.leg_start.push_back(first < out.path.size() ? out.path[first].s : 0);
        out.leg_length.push_back(length(arc_in[j] - arc_out[i]));
        add_arc(out, centre[j], arc_in[j], arc_out[j], shape.corners[j].radius, turn[j], int(i));
    }
    out.length = out.path.back().s + length(vec2{out.path[0].x, out.path[0].z} - vec2{out.path.back().x, out.path.back().z});
    lay_jumps(shape, out);

    // Every centre-line sample in the buckets of a coarse grid.
    int side = (1 << (shape.size_shift + 1)) + 1;
    double extent = double(shape.spacing) * (side - 1);
    int buckets = int(extent / bucket_size) + 1;
    std::vector<std::vector<int>> bucket(size_t(buckets) * size_t(buckets));
    auto bucket_of = [&](double v) { int b = int(v / bucket_size); return b < 0 ? 0 : b >= buckets ? buckets - 1 : b; };
    for (size_t i = 0; i < out.path.size(); i++)
        bucket[size_t(bucket_of(out.path[i].z)) * size_t(buckets) + size_t(bucket_of(out.path[i].x))].push_back(int(i));

    double reach = std::fmax(shape.width, shape.start_width) / 2 + shape.shoulder;
    int span = int(std::ceil(reach / bucket_size));
    out.heights.assign(size_t(side) * size_t(side), 0);
    out.lateral.assign(size_t(side) * size_t(side), 1e9f);
    out.along.assign(size_t(side) * size_t(side), 0);
    std::vector<double> profile(out.path.size()), bumps(out.path.size()), bank(out.path.size()),
        bank_turn(out.path.size());
    for (size_t i = 0; i < out.path.size(); i++) {
        profile[i] = track_profile(shape, out, out.path[i].s);
        bumps[i] = profile[i] - track_profile(shape, out, out.path[i].s, false);
        bank[i] = bank_at(shape, out, i, bank_turn[i]);
    }
    for (int row = 0; row < side; row++)
        for (int col = 0; col < side; col++) {
            double x = col * double(shape.spacing), z = row * double(shape.spacing);
            double ground = ground_height(shape, x, z);
            size_t at = size_t(row) * size_t(side) + size_t(col);
            out.heights[at] = float(ground);
            int best = -1;
            double best_d2 = reach * reach;
            int bx = bucket_of(x), bz = bucket_of(z);
            for (int dz = -span; dz <= span; dz++)
                for (int dx = -span; dx <= span; dx++) {
                    int cx = bx + dx, cz = bz + dz;
                    if (cx < 0 || cz < 0 || cx >= buckets || cz >= buckets)
                        continue;
                    for (int i : bucket[size_t(cz) * size_t(buckets) + size_t(cx)]) {
                        double ex = x - out.path[size_t(i)].x, ez = z - out.path[size_t(i)].z;
                        double d2 = ex * ex + ez * ez;
                        if (d2 < best_d2) {
                            best_d2 = d2;
                            best = i;
                        }
                    }
                }
            if (best < 0)
                continue;
            const path_sample& p = out.path[size_t(best)];
            double d = dot(vec2{x - p.x, z - p.z}, right_of(vec2{p.tx, p.tz}));
            double half = jump_width_at(shape, out, p.s) / 2;
            out.lateral[at] = float(d);
            out.along[at] = float(p.s);
            double centre_height = ground_height(shape, p.x, p.z) + profile[size_t(best)];
            // A berm rises across the plain track width only; the wide start
            // area beside it stays at the centre's height.
            double plain = shape.width / 2;
            auto surface_at = [&](double lateral) {
                double across = lateral < -plain ? -plain : lateral > plain ? plain : lateral;
                return centre_height + bank[size_t(best)] * (bank_turn[size_t(best)] * -across + plain);
            };
            double edge = std::fabs(d) - half;
            if (edge <= 0) {
                out.heights[at] = float(surface_at(d));
            } else if (edge < shape.shoulder) {
                // Whoops and rollers end at the lane's edge: they die out
                // over the shoulder's first third, while the rest of the
                // rim slopes down to the ground over all of it.
                double t = smooth(edge / shape.shoulder);
                double fade = smooth(std::fmin(edge * 3 / shape.shoulder, 1.0));
                double rim = surface_at(d > 0 ? half : -half) - bumps[size_t(best)] * fade;
                out.heights[at] = float(rim * (1 - t) + ground * t);
            }
        }
    return true;
}
