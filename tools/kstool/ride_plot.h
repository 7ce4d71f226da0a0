// The picture of a ride: speed, engine rpm and gear over time, one panel each.
#pragma once

#include "util/table.h"

struct ride_sample {
    float speed_mph, rpm;
    int gear; // from 1
};

struct ride_trace {
    table<ride_sample> samples; // one a tic
};

[[nodiscard]] bool ride_trace_add(ride_trace& t, double speed_mph, double rpm, int gear);
void ride_trace_free(ride_trace& t);

// An 8-bit RGB PNG at a host path: white panels with grey guide lines (every
// 10 mph, every 2000 rpm, every gear), the traces in blue, red and green.
[[nodiscard]] bool ride_plot_write(const ride_trace& t, const char* path);
