/*
 * Draws a ride trace as an 800-by-512 RGB picture of three stacked panels (speed, rpm and gear)
 * and hands it to the PNG writer. ride_plot_write fills the backdrop, then draw_panel paints each
 * panel's white area, guide lines, frame and trace through canvas, whose set clips every pixel to
 * the image. Each panel scales from zero up to its own scale_top, and the samples are spread
 * evenly across the width. ride_trace_add and ride_trace_free fill and release the sample table
 * that the plot reads.
 */
#include "kstool/ride_plot.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "content/png_file.h"
#include "platform/alloc.h"

namespace {

constexpr int width = 800;
constexpr int panel_height = 160;
constexpr int panel_gap = 8;
constexpr int panels = 3;
// The three panels and the four gaps around them: 3 * 160 + 4 * 8 = 512 rows.
constexpr int height = panels * panel_height + (panels + 1) * panel_gap;

struct rgb {
    uint8_t r, g, b;
};
constexpr rgb white = {255, 255, 255}, guide = {214, 214, 214}, frame = {96, 96, 96}, backdrop = {240, 240, 240};
constexpr rgb trace_colour[panels] = {{40, 80, 200}, {200, 40, 40}, {30, 150, 60}};

struct canvas {
    uint8_t* pixels; // rows from the top here; the writer takes them bottom-up
    void set(int x, int y, rgb c)
    {
        if (x < 0 || x >= width || y < 0 || y >= height)
            return;
        // Row y is stored at row height - 1 - y, so y = 0 lands in the last stored row, with 3
        // bytes per pixel.
        uint8_t* p = pixels + (size_t(height - 1 - y) * width + size_t(x)) * 3;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    void line(int x0, int y0, int x1, int y1, rgb c)
    {
        // Integer line stepping with one error term: each pass steps in x, in y or in both, and
        // both ends are drawn.
        int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        for (int e = dx + dy;;) {
            set(x0, y0, c);
            if (x0 == x1 && y0 == y1)
                return;
            int e2 = 2 * e;
            if (e2 >= dy) {
                e += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                e += dx;
                y0 += sy;
            }
        }
    }
};

double value_of(const ride_sample& s, int panel)
{
    // Panel 0 is speed and panel 1 is rpm; every other panel number gives the gear.
    return panel == 0 ? s.speed_mph : panel == 1 ? s.rpm : s.gear;
}

// The top of a panel's scale: the largest value rounded up to a guide line.
double scale_top(const ride_trace& t, int panel, double guide_step)
{
    // Starting at one step keeps the top at least one step, so an empty or all-zero trace never
    // divides by zero in y_of. A top speed of 37 with steps of 10 gives ceil(3.7) * 10 = 40.
    double most = guide_step;
    for (const ride_sample& s : t.samples)
        most = std::fmax(most, value_of(s, panel));
    return std::ceil(most / guide_step) * guide_step;
}

void draw_panel(canvas& c, const ride_trace& t, int panel)
{
    const double guide_steps[panels] = {10, 2000, 1};
    int top = panel_gap + panel * (panel_height + panel_gap), bottom = top + panel_height - 1;
    for (int y = top; y <= bottom; y++)
        for (int x = panel_gap; x < width - panel_gap; x++)
            c.set(x, y, white);
    double high = scale_top(t, panel, guide_steps[panel]);
    // Negative values are drawn at the bottom line and high at the top line. With high 40, a value
    // of 20 gives lround(79.5) = 80 rows above the bottom.
    auto y_of = [&](double v) { return bottom - int(std::lround(std::fmax(0, v) / high * (panel_height - 1))); };
    // Only guides below high are drawn, so none covers the top edge.
    for (double g = guide_steps[panel]; g < high; g += guide_steps[panel])
        c.line(panel_gap, y_of(g), width - panel_gap - 1, y_of(g), guide);
    c.line(panel_gap, top, panel_gap, bottom, frame);
    c.line(panel_gap, bottom, width - panel_gap - 1, bottom, frame);
    size_t n = t.samples.count;
    // span is 783, so the last sample falls on x = 791, the panel's last white column.
    int span = width - 2 * panel_gap - 1;
    int last_x = -1, last_y = 0;
    for (size_t i = 0; i < n; i++) {
        // A single sample sits at the left edge. The product i * span is taken in size_t before
        // dividing.
        int x = panel_gap + (n > 1 ? int(i * size_t(span) / (n - 1)) : 0);
        int y = y_of(value_of(t.samples[i], panel));
        // The first sample is drawn as one dot, and each later one is joined to the one before it.
        if (last_x >= 0)
            c.line(last_x, last_y, x, y, trace_colour[panel]);
        else
            c.set(x, y, trace_colour[panel]);
        last_x = x;
        last_y = y;
    }
}

} // namespace

bool ride_trace_add(ride_trace& t, double speed_mph, double rpm, int gear)
{
    // A speed or rpm that is NaN or infinite is stored as 0.
    ride_sample s = {float(std::isfinite(speed_mph) ? speed_mph : 0), float(std::isfinite(rpm) ? rpm : 0), gear};
    return table_push(t.samples, s);
}

void ride_trace_free(ride_trace& t) { table_free(t.samples); }

bool ride_plot_write(const ride_trace& t, const char* path)
{
    // One buffer holds the whole picture. The plot is false when it can't be allocated.
    canvas c = {static_cast<uint8_t*>(alloc(size_t(width) * height * 3))};
    if (!c.pixels)
        return false;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            c.set(x, y, backdrop);
    for (int p = 0; p < panels; p++)
        draw_panel(c, t, p);
    bool ok = png_write_rgb(path, c.pixels, width, height);
    // The buffer is freed whether or not the write worked.
    free_tracked(c.pixels);
    return ok;
}
