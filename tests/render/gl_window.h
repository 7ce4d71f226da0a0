// A real GL context for tests: SDL's offscreen driver over Mesa, a desktop
// core context or an OpenGL ES one, with the GL command layer and its
// programs started and a small square viewport.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/sdl/sdl_host.h"
#include "render/ksgl.h"

struct gl_window {
    host h;
    int size = 0;
    // False (with the reason recorded by gtest) when no context can be made.
    void open(gl_dialect dialect, int side)
    {
        size = side;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(sdl_host_create(h));
        window_request r;
        r.title = "Kessrun test";
        r.width = r.height = side;
        r.colour_bits = 24;
        r.depth_bits = 24;
        r.dialect = dialect;
        r.gl_minor = dialect == gl_dialect::es ? 0 : 1;
        ASSERT_TRUE(h.ops->window_open(h, r));
        ASSERT_TRUE(ksglInit(h));
        ASSERT_EQ(ksglInfo().es, dialect == gl_dialect::es) << ksglInfo().version;
        ASSERT_TRUE(ksglInitShaders());
        ksglViewport(0, 0, side, side);
        ksglPixelStorei(gl_pack_alignment, 1);
        ksglPixelStorei(gl_unpack_alignment, 1);
    }
    void close()
    {
        ksglShutdown();
        sdl_host_destroy(h);
    }
    // The pixel at (x, y) from the bottom left, RGBA.
    std::vector<uint8_t> pixel(int x, int y)
    {
        std::vector<uint8_t> p(4);
        ksglReadPixels(x, y, 1, 1, gl_rgba, gl_unsigned_byte, p.data());
        return p;
    }
};
