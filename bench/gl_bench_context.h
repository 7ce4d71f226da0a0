// The GL context of the render benchmarks: SDL's offscreen driver over
// Mesa's llvmpipe, one per benchmark program, made on first use.
#pragma once

#include <cstdlib>

#include "platform/sdl/sdl_host.h"
#include "render/ksgl.h"

struct gl_bench_context {
    host h;
    bool ready = false;
    int size = 0;
    explicit gl_bench_context(int side) : gl_bench_context(side, side) {}
    gl_bench_context(int width, int height) : size(width)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window_request r;
        r.width = width;
        r.height = height;
        r.colour_bits = 24;
        r.depth_bits = 24;
        ready = sdl_host_create(h) && h.ops->window_open(h, r) && ksglInit(h) && ksglInitShaders();
        if (ready) {
            ksglViewport(0, 0, width, height);
            ksglPixelStorei(gl_pack_alignment, 1);
            ksglPixelStorei(gl_unpack_alignment, 1);
        }
    }
    ~gl_bench_context()
    {
        ksglShutdown();
        sdl_host_destroy(h);
    }
};
