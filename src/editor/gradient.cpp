// Gradients: a line on the ground from start to end with a height profile
// along it, and the edinfo file that keeps them between sessions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "editor/editor_internal.h"

namespace {

// Two profile points closer than this are one point.
constexpr float same_distance = 1.0f / 1024;

// Gives the rise over run of the segment from point k to point k + 1, in feet per foot, so k + 1
// must be below the count.
float segment_slope(const gradient& g, size_t k)
{
    const gradient_point& a = g.points[k];
    const gradient_point& b = g.points[k + 1];
    return (b.height - a.height) / (b.distance - a.distance);
}

// The tangent slope at point k for Hermite segments.
float point_slope(const gradient& g, size_t k)
{
    // The end points use the slope of their only segment. A point that follows a line segment
    // takes that line's slope, so a curve leaving it starts in the same direction. A point between
    // two curves takes the average, for example 0.5 * (0.2 + 0.6) = 0.4.
    size_t last = g.points.count - 1;
    if (k == 0)
        return segment_slope(g, 0);
    if (k == last)
        return segment_slope(g, last - 1);
    if (g.points[k - 1].type != segment_curve)
        return segment_slope(g, k - 1);
    if (g.points[k].type == segment_curve)
        return 0.5f * (segment_slope(g, k - 1) + segment_slope(g, k));
    return segment_slope(g, k);
}

// Height of the point that a straight line through a and c has at b's distance.
float line_height(const gradient_point& a, const gradient_point& b, const gradient_point& c)
{
    // Example: a at (0, 0), c at (10, 5) and b at distance 4 gives 0 + 5 * 4 / 10 = 2.
    return a.height + (c.height - a.height) * (b.distance - a.distance) / (c.distance - a.distance);
}

void remove_point(gradient& g, size_t k)
{
    // Shifts the tail down by one place, so the points keep their sorted order.
    memmove(&g.points[k], &g.points[k] + 1, (g.points.count - k - 1) * sizeof(gradient_point));
    g.points.count--;
}

} // namespace

float gradient_length(const gradient& g)
{
    return std::hypot(g.end[0] - g.start[0], g.end[1] - g.start[1]);
}

bool gradient_profile_flat(const gradient& g)
{
    for (const gradient_point& p : g.points)
        if (p.height != 0)
            return false;
    return true;
}

// Gives the profile's height at distance d feet along the gradient. Before the first point it
// takes the first point's height, and at or after the last point it takes the last point's height.
// Between points it uses the segment's type: a straight blend for a line, and a Hermite curve for
// a curve. The test is written as !(d > first) so that a NaN distance also falls into the first
// case.
float gradient_value(const gradient& g, float d)
{
    if (g.points.count == 0)
        return 0; // no profile: flat
    if (!(d > g.points[0].distance))
        return g.points[0].height;
    size_t last = g.points.count - 1;
    if (d >= g.points[last].distance)
        return g.points[last].height;
    size_t k = 0;
    // A linear scan that stops at segment last - 1. The clamps above mean d always lies inside
    // some segment.
    while (k + 1 < last && d >= g.points[k + 1].distance)
        k++;
    const gradient_point& a = g.points[k];
    const gradient_point& b = g.points[k + 1];
    float span = b.distance - a.distance;
    float t = (d - a.distance) / span;
    if (a.type != segment_curve)
        return a.height + t * (b.height - a.height);
    float t2 = t * t, t3 = t2 * t;
    // These are the cubic Hermite basis functions in t, which runs from 0 to 1. The slopes are in
    // feet per foot, so multiplying them by span gives height change per unit of t.
    return (2 * t3 - 3 * t2 + 1) * a.height + (t3 - 2 * t2 + t) * point_slope(g, k) * span +
           (-2 * t3 + 3 * t2) * b.height + (t3 - t2) * point_slope(g, k + 1) * span;
}

float gradient_linear_distance(const gradient& g, float x, float z)
{
    float dx = g.end[0] - g.start[0], dz = g.end[1] - g.start[1];
    float length = std::hypot(dx, dz);
    if (length < gradient_shortest)
        return 0;
    // Projects onto the start-to-end direction. The result is negative behind the start and
    // greater than the length past the end.
    return ((x - g.start[0]) * dx + (z - g.start[1]) * dz) / length;
}

float gradient_radial_distance(const gradient& g, float x, float z)
{
    float px = x - g.start[0], pz = z - g.start[1];
    float dx = g.end[0] - g.start[0], dz = g.end[1] - g.start[1];
    float along = px * dx + pz * dz;
    float length = std::hypot(dx, dz);
    // In front of the start this is the plain distance from the start. Behind it, the part along
    // the axis is removed. Example: start (0, 0), end (10, 0) and point (-3, 4) give along = -30
    // and a = -0.3, so px becomes 0 and the result is 4.
    if (along < 0 && length >= gradient_shortest) {
        // Behind the start only the sideways part counts.
        float a = along / (length * length);
        px -= a * dx;
        pz -= a * dz;
    }
    return std::hypot(px, pz);
}

int gradient_insert_point(gradient& g, float distance, float height, int type)
{
    if (!std::isfinite(distance) || !std::isfinite(height))
        return -1;
    size_t k = 0;
    // Finds the first point that is not more than same_distance before the new distance.
    while (k < g.points.count && g.points[k].distance < distance - same_distance)
        k++;
    gradient_point p = {distance, height, type == segment_curve ? segment_curve : segment_line};
    // A point within same_distance is overwritten, type included. This keeps the points free of
    // near duplicates.
    if (k < g.points.count && std::fabs(g.points[k].distance - distance) <= same_distance) {
        g.points[k] = p;
        return int(k);
    }
    if (!table_push(g.points, p))
        return -1;
    // table_push has already appended p at the end. The tail from k moves up by one place and p is
    // written into slot k.
    memmove(&g.points[k] + 1, &g.points[k], (g.points.count - 1 - k) * sizeof(gradient_point));
    g.points[k] = p;
    return int(k);
}

bool gradient_flatten(gradient& g)
{
    // If the length is within same_distance of 0, the second insert replaces the first, leaving a
    // single point.
    g.points.count = 0;
    return gradient_insert_point(g, 0, 0, segment_line) >= 0 &&
           gradient_insert_point(g, gradient_length(g), 0, segment_line) >= 0;
}

bool gradient_set_from_terrain(gradient& g, const terrain& t)
{
    float length = gradient_length(g);
    g.points.count = 0;
    if (length < gradient_shortest)
        return gradient_insert_point(g, 0, terrain_height(t, g.start[0], g.start[1]), segment_curve) >= 0;
    float ux = (g.end[0] - g.start[0]) / length, uz = (g.end[1] - g.start[1]) / length;
    // Samples at every terrain spacing. A final sample lying within same_distance of the length is
    // replaced by the end sample below.
    for (float d = 0; d < length; d += t.spacing)
        if (gradient_insert_point(g, d, terrain_height(t, g.start[0] + ux * d, g.start[1] + uz * d), segment_curve) < 0)
            return false;
    if (gradient_insert_point(g, length, terrain_height(t, g.end[0], g.end[1]), segment_curve) < 0)
        return false;
    // Interior points on a straight line with their neighbours go first.
    for (size_t k = 1; k + 1 < g.points.count;) {
        if (std::fabs(segment_slope(g, k) - segment_slope(g, k - 1)) < 1.0f / 8192)
            remove_point(g, k);
        else
            k++;
    }
    float tolerance = 1.0f / 128;
    // Six rounds with tolerances of 1/128, 1/64, 1/32, 1/16, 1/8 and 1/4 foot. Each round removes
    // interior points lying that close to the line through their neighbours.
    for (int round = 0; round < 6; round++, tolerance *= 2)
        for (size_t k = 1; k + 1 < g.points.count;) {
            if (std::fabs(g.points[k].height - line_height(g.points[k - 1], g.points[k], g.points[k + 1])) <= tolerance)
                remove_point(g, k);
            else
                k++;
        }
    return true;
}

void gradients_free(table<gradient>& list)
{
    for (gradient& g : list)
        table_free(g.points);
    table_free(list);
}

void edinfo_parse(table<gradient>& list, const char* text)
{
    char line[1001];
    bool open = false; // the last add_gradient made a gradient: points go to it
    while (*text) {
        size_t n = strcspn(text, "\n");
        // Lines longer than 1000 characters are cut short. The text pointer still skips the whole
        // line and its newline.
        size_t kept = std::min(n, sizeof line - 1);
        memcpy(line, text, kept);
        line[kept] = 0;
        text += n + (text[n] == '\n');
        char word[16];
        float a, b, c, d;
        int type;
        if (sscanf(line, "%15s", word) != 1)
            continue;
        if (strcmp(word, "add_gradient") == 0 && sscanf(line, "%*s %f %f %f %f", &a, &b, &c, &d) == 4) {
            // A gradient with a non-finite coordinate is not added and closes the current one, so
            // the add_point lines after it are dropped.
            open = std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
            gradient g = {{a, b}, {c, d}, {}};
            // If an append fails, parsing stops and the gradients already read are kept.
            if (open && !table_push(list, g))
                return;
        } else if (strcmp(word, "add_point") == 0 && sscanf(line, "%*s %d %f %f", &type, &a, &b) == 3) {
            // A point before any gradient, or after a broken one, belongs to none.
            if (open)
                (void)gradient_insert_point(list[list.count - 1], a, b, type);
        }
    }
}

bool edinfo_write(const table<gradient>& list, const char* name)
{
    content_file* f = content_open(name, "wb");
    bool ok = f != nullptr;
    for (const gradient& g : list) {
        // Once one write fails, ok short-circuits and nothing more is written.
        ok = ok && content_printf(f, "add_gradient %f %f %f %f\n", double(g.start[0]), double(g.start[1]),
                                  double(g.end[0]), double(g.end[1])) > 0;
        for (const gradient_point& p : g.points)
            ok = ok && content_printf(f, "add_point %d %f %f\n", p.type, double(p.distance), double(p.height)) > 0;
    }
    ok = ok && content_flush(f);
    // The file is closed even after a failed write.
    if (f)
        content_close(f);
    return ok;
}
