// Smooth-edged shapes for the stock pictures: each pixel is covered by the
// share of its 4 x 4 sample points that fall inside the shape, and the
// colour is laid over the picture by that share. Coordinates are pixels,
// (0, 0) the top-left corner of the top-left pixel.
#pragma once

#include <vector>

#include "stock/canvas.h"

struct point2 {
    double x, y;
};

// Lays colour over every pixel of the box [x0, x1) x [y0, y1) by the share of
// its samples for which inside(x, y) holds.
template <typename Inside>
void fill_shape(canvas& c, int x0, int y0, int x1, int y1, rgb colour, int alpha, Inside inside);

void fill_disc(canvas& c, double cx, double cy, double radius, rgb colour, int alpha = 255);
void fill_ring(canvas& c, double cx, double cy, double inner, double outer, rgb colour, int alpha = 255);
// A stroke of the given width between two points, with round ends.
void fill_line(canvas& c, point2 a, point2 b, double width, rgb colour, int alpha = 255);
void fill_polygon(canvas& c, const std::vector<point2>& corners, rgb colour, int alpha = 255);
void fill_rounded_box(canvas& c, double x0, double y0, double x1, double y1, double radius, rgb colour,
                      int alpha = 255);

bool inside_polygon(const std::vector<point2>& corners, double x, double y);
// The point at `degrees` clockwise from straight up, `radius` from the centre
// (sine and cosine from their series: the same on every machine).
point2 on_dial(point2 centre, double radius, double degrees);

void blend_over(canvas& c, int x, int y, rgb colour, int a);

template <typename Inside>
void fill_shape(canvas& c, int x0, int y0, int x1, int y1, rgb colour, int alpha, Inside inside)
{
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > c.width ? c.width : x1;
    y1 = y1 > c.height ? c.height : y1;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            int count = 0;
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < 4; i++)
                    count += inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4) ? 1 : 0;
            if (count)
                blend_over(c, x, y, colour, alpha * count / 16);
        }
}
