/*
 * capture_begin stores each axis's rest reading, scaled to about -1…1. capture_axes tracks each
 * axis's farthest excursion and binds the first one that has settled. capture_key binds a key once
 * the settle time has passed. Any result other than waiting turns the capture off.
 */
#include "menu/capture.h"

#include <algorithm>
#include <cmath>

void capture_begin(binding_capture& c, const int* readings, int count, int64_t now_us)
{
    c.on = true;
    c.start_us = now_us;
    c.axis_count = std::clamp(count, 0, capture_axis_limit);
    for (int i = 0; i < c.axis_count; i++) {
        // Dividing by 32768 maps the raw range onto -1 to just under 1, e.g. 16384 becomes 0.5.
        float r = float(readings[i]) / 32768;
        c.axes[i] = {r, r, now_us};
    }
}

capture_result capture_key(binding_capture& c, uint32_t code, int64_t now_us)
{
    capture_result r;
    if (!c.on || now_us - c.start_us < capture_settle_us)
        return r;
    r.kind = capture_result_kind::key;
    r.code = code;
    c.on = false;
    return r;
}

capture_result capture_axes(binding_capture& c, const int* readings, int count, int64_t now_us)
{
    capture_result r;
    if (!c.on)
        return r;
    // Axes beyond those read at the start are ignored.
    count = std::min(count, c.axis_count);
    for (int i = 0; i < count; i++) {
        capture_axis& a = c.axes[i];
        float v = float(readings[i]) / 32768;
        if (std::fabs(v - a.rest) > std::fabs(a.extreme - a.rest)) {
            a.extreme = v;
            a.grew_us = now_us;
        }
    }
    for (int i = 0; i < count; i++) {
        const capture_axis& a = c.axes[i];
        float travel = a.extreme - a.rest;
        if (now_us - a.grew_us >= capture_settle_us && std::fabs(travel) > capture_axis_threshold) {
            r.kind = capture_result_kind::axis;
            r.axis = i;
            // One sixteenth in from each end of the travel: rest 0 and extreme 0.8 give lo 0.05
            // and hi 0.75.
            r.lo = a.rest + travel / 16;
            r.hi = a.rest + 15 * travel / 16;
            c.on = false;
            return r;
        }
    }
    return r;
}

void capture_end(binding_capture& c) { c.on = false; }
