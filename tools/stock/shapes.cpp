/*
 * Draws onto a canvas. blend_over composites one straight-alpha pixel, and each filled shape
 * reduces to a pixel box plus an inside test on (x, y) handed to fill_shape. Discs are rings with
 * no hole, and on_dial turns an angle in degrees into a point around a centre.
 */
#include "stock/shapes.h"

#include <cmath>

#include "stock/track_builder.h"

namespace {

constexpr double degrees_to_radians = 3.14159265358979323846 / 180;

double distance_to_segment(point2 a, point2 b, double x, double y)
{
    double dx = b.x - a.x, dy = b.y - a.y, px = x - a.x, py = y - a.y;
    double length2 = dx * dx + dy * dy;
    // Projects the point onto the line and clamps t to the segment; a zero-length segment measures
    // to a. For a = (0,0), b = (10,0) and the point (15,3), t = 1.5 clamps to 1, giving a distance
    // of √34 ≈ 5.83.
    double t = length2 > 0 ? (px * dx + py * dy) / length2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    double ex = px - t * dx, ey = py - t * dy;
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace

void blend_over(canvas& c, int x, int y, rgb colour, int a)
{
    if (x < 0 || y < 0 || x >= c.width || y >= c.height || a <= 0)
        return;
    // Alpha above 255 is clamped, and alpha of 0 or below, or a pixel off the canvas, changes
    // nothing.
    a = a > 255 ? 255 : a;
    int old_a = c.get_alpha(x, y);
    rgb old = c.get(x, y);
    // "Over" with straight (not premultiplied) colours.
    int out_a = a + old_a * (255 - a) / 255;
    if (out_a <= 0)
        return;
    // For example, a = 128 over a pixel of alpha 255 gives out_a = 128 + 127 = 255, and white over
    // black gives a channel of 255·128/255 = 128. Over a fully transparent pixel the colour comes
    // through unchanged.
    auto channel = [&](int src, int dst) { return (src * a + dst * old_a * (255 - a) / 255) / out_a; };
    c.set(x, y, {channel(colour.r, old.r), channel(colour.g, old.g), channel(colour.b, old.b)}, out_a);
}

void fill_disc(canvas& c, double cx, double cy, double radius, rgb colour, int alpha)
{
    fill_ring(c, cx, cy, -1, radius, colour, alpha);
}

void fill_ring(canvas& c, double cx, double cy, double inner, double outer, rgb colour, int alpha)
{
    // A negative inner radius becomes -1, which no squared distance falls below, so fill_disc's -1
    // gives a solid disc.
    double inner2 = inner < 0 ? -1 : inner * inner, outer2 = outer * outer;
    // The box is padded by one pixel before and two after, since int() truncates.
    fill_shape(c, int(cx - outer) - 1, int(cy - outer) - 1, int(cx + outer) + 2, int(cy + outer) + 2, colour, alpha,
               [&](double x, double y) {
                   double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                   return d2 <= outer2 && d2 >= inner2;
               });
}

void fill_line(canvas& c, point2 a, point2 b, double width, rgb colour, int alpha)
{
    double r = width / 2;
    int x0 = int((a.x < b.x ? a.x : b.x) - r) - 1, x1 = int((a.x > b.x ? a.x : b.x) + r) + 2;
    int y0 = int((a.y < b.y ? a.y : b.y) - r) - 1, y1 = int((a.y > b.y ? a.y : b.y) + r) + 2;
    fill_shape(c, x0, y0, x1, y1, colour, alpha, [&](double x, double y) { return distance_to_segment(a, b, x, y) <= r; });
}

bool inside_polygon(const std::vector<point2>& corners, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const point2 &p = corners[i], &q = corners[j];
        // An even-odd crossing test along a ray toward +x. The first condition ensures that p.y
        // differs from q.y, so the division never sees zero.
        if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x)
            inside = !inside;
    }
    return inside;
}

void fill_polygon(canvas& c, const std::vector<point2>& corners, rgb colour, int alpha)
{
    if (corners.size() < 3)
        return;
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const point2& p : corners) {
        x0 = p.x < x0 ? p.x : x0;
        x1 = p.x > x1 ? p.x : x1;
        y0 = p.y < y0 ? p.y : y0;
        y1 = p.y > y1 ? p.y : y1;
    }
    fill_shape(c, int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2, colour, alpha,
               [&](double x, double y) { return inside_polygon(corners, x, y); });
}

void fill_rounded_box(canvas& c, double x0, double y0, double x1, double y1, double radius, rgb colour, int alpha)
{
    fill_shape(c, int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2, colour, alpha, [&](double x, double y) {
        if (x < x0 || x > x1 || y < y0 || y > y1)
            return false;
        // Clamps the point into the box shrunk by radius and tests its distance to that clamped
        // point. With a box of 0..10 and radius 2, (0.5, 0.5) is 2.12 from (2, 2), so it is
        // outside the corner, while (0.5, 5) is 1.5 from (2, 5), so it is inside.
        double cx = x < x0 + radius ? x0 + radius : x > x1 - radius ? x1 - radius : x;
        double cy = y < y0 + radius ? y0 + radius : y > y1 - radius ? y1 - radius : y;
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    });
}

point2 on_dial(point2 centre, double radius, double degrees)
{
    double a = degrees * degrees_to_radians;
    // The degrees are converted to radians first; x grows with series_sin and y falls with
    // series_cos.
    return {centre.x + radius * series_sin(a), centre.y - radius * series_cos(a)};
}
