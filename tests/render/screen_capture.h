// A real GL window for the screens' tests: SDL's offscreen driver over
// Mesa, the stock fonts and HUD pictures loaded, frames read back as RGB
// rows from the top, compared, and kept as PNG in the folder that
// KS_TEST_PICTURES names (to be looked at).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "content/png_file.h"
#include "platform/sdl/sdl_host.h"
#include "render/font.h"
#include "render/hud.h"
#include "render/ksgl.h"
#include "render/texture.h"
#include "render/view.h"

constexpr char screen_version[] = "2024-07-24-1671 snapshot";

// Where two frames differ: a box in pixels from the top left, empty when none.
struct frame_box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};

struct gl_screen {
    host h;
    int width = 0, height = 0;
    bool open(int w, int hgt)
    {
        width = w;
        height = hgt;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!sdl_host_create(h))
            return false;
        window_request r;
        r.title = "Kessrun test";
        r.width = w;
        r.height = hgt;
        r.colour_bits = 24;
        r.depth_bits = 24;
        r.dialect = gl_dialect::core;
        if (!h.ops->window_open(h, r) || !ksglInit(h) || !ksglInitShaders())
            return false;
        ksglPixelStorei(gl_pack_alignment, 1);
        ksglPixelStorei(gl_unpack_alignment, 1);
        fonts_load();
        hud_start(screen_version);
        return true;
    }
    void close()
    {
        fonts_free();
        texture_cleanup(true);
        ksglShutdown();
        sdl_host_destroy(h);
    }
    // Rows from the top, RGB.
    std::vector<uint8_t> frame(const std::function<void()>& draw)
    {
        set_view(width, height, 90);
        ksglClearColor(0.25f, 0.45f, 0.6f, 1);
        ksglClear(gl_color_buffer_bit | gl_depth_buffer_bit);
        draw();
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4), rgb(size_t(width) * size_t(height) * 3);
        ksglReadPixels(0, 0, width, height, gl_rgba, gl_unsigned_byte, rgba.data());
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                for (int c = 0; c < 3; c++)
                    rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] =
                        rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4 + size_t(c)];
        return rgb;
    }
    frame_box difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const
    {
        frame_box d;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
                if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24) {
                    d.x0 = std::min(d.x0, x);
                    d.y0 = std::min(d.y0, y);
                    d.x1 = std::max(d.x1, x);
                    d.y1 = std::max(d.y1, y);
                }
            }
        return d;
    }
    void keep(const std::vector<uint8_t>& rgb, const std::string& name) const
    {
        const char* folder = getenv("KS_TEST_PICTURES");
        if (!folder || !*folder)
            return;
        // The RGB writer takes its rows bottom-up.
        std::vector<uint8_t> flipped(rgb.size());
        size_t row = size_t(width) * 3;
        for (int y = 0; y < height; y++)
            std::copy_n(rgb.begin() + long(size_t(y) * row), row, flipped.begin() + long(size_t(height - 1 - y) * row));
        std::string path = std::string(folder) + "/" + name + "_" + std::to_string(width) + "x" +
                           std::to_string(height) + ".png";
        EXPECT_TRUE(png_write_rgb(path.c_str(), flipped.data(), width, height));
    }
};

