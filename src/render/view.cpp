/*
 * Turns a window size and vertical field of view into view extents and keeps the latest ones in a
 * file-level value that set_view replaces. set_view also sets the viewport and the perspective
 * frustum from those extents, and current_view reads them; before the first set_view, current_view
 * holds the defaults.
 */
#include "render/view.h"

#include <cmath>

#include "render/ksgl.h"

namespace {

view_extents the_view;

} // namespace

view_extents view_extents_for(int width_px, int height_px, float fov_degrees, const view_extents& previous)
{
    // A zero-area window keeps the old extents, so the layout never divides by a zero height.
    if (width_px <= 0 || height_px <= 0)
        return previous;
    // Degrees times pi/360 is half the angle in radians, so f is the tangent of the half field of
    // view; a 90 degree field gives f = 1.
    float f = std::tan(fov_degrees * 3.14159265358979f / 360);
    float aspect = float(width_px) / float(height_px);
    view_extents v;
    // For 1600x900 at 90 degrees, the aspect is 1.78, so H = 0.75 and W = 1.33. For 800x600, W = 1
    // and H = 0.75.
    if (aspect > 4.0f / 3) {
        v.half_height = 0.75f * f;
        v.half_width = v.half_height * aspect;
    } else {
        v.half_width = f;
        v.half_height = f / aspect;
    }
    v.width_px = width_px;
    v.height_px = height_px;
    return v;
}

void set_view(int width_px, int height_px, float fov_degrees, float near_plane, float far_plane)
{
    the_view = view_extents_for(width_px, height_px, fov_degrees, the_view);
    if (width_px > 0 && height_px > 0)
        ksglViewport(0, 0, width_px, height_px);
    float w = the_view.half_width, h = the_view.half_height, n = near_plane;
    ksglMatrixMode(gl_projection);
    ksglLoadIdentity();
    // The extents are measured at distance 1, so they are scaled by n to give the frustum's sides
    // at the near plane.
    ksglFrustum(-w * n, w * n, -h * n, h * n, n, far_plane);
    ksglMatrixMode(gl_modelview);
}

const view_extents& current_view() { return the_view; }
