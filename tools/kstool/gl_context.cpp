/*
 * Opens and closes the drawing commands' offscreen GL context and holds game messages back.
 * kstool_gl_open starts the SDL host, opens a window through the host's ops, then starts the GL
 * layer and shaders. It sets created and open as each stage succeeds, so kstool_gl_close undoes
 * only what was made. Between kstool_hold_messages and either kstool_release_messages (which
 * prints them) or kstool_drop_messages (which keeps only the newest), messages collect in one
 * shared list.
 */
#include "kstool/gl_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/sdl/sdl_host.h"
#include "render/ksgl.h"
#include "render/model.h"
#include "render/texture.h"

namespace {

std::vector<std::string> held;
// Holds the string whose c_str kstool_drop_messages returns, so that pointer stays valid until the
// next drop.
std::string last;

void hold(const char* text)
{
    std::string line = text;
    // One trailing newline is removed because the release format adds its own.
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    held.push_back(line);
}

} // namespace

bool kstool_gl_open(kstool_gl& g, const kstool_command& c, int width, int height)
{
    // The drawing commands never show a window, whatever the desktop offers.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!sdl_host_create(g.h)) {
        kstool_fail(c, "can't start SDL's offscreen video");
        return false;
    }
    g.created = true;
    window_request r;
    r.title = "kstool";
    r.width = width;
    r.height = height;
    r.colour_bits = 24;
    r.depth_bits = 24;
    if (!g.h.ops->window_open(g.h, r) || !ksglInit(g.h)) {
        kstool_gl_close(g);
        kstool_fail(c, "can't make an offscreen OpenGL context");
        return false;
    }
    g.open = true;
    if (!ksglInitShaders()) {
        kstool_gl_close(g);
        kstool_fail(c, "can't initialize shaders");
        return false;
    }
    // Alignment 1 means pixel rows read back or uploaded carry no padding, so tightly packed rows
    // of any width, such as 3-byte RGB rows, line up.
    ksglPixelStorei(gl_pack_alignment, 1);
    ksglPixelStorei(gl_unpack_alignment, 1);
    return true;
}

void kstool_gl_close(kstool_gl& g)
{
    if (g.open) {
        model_cleanup(true);
        texture_cleanup(true);
        ksglShutdown();
    }
    if (g.created)
        sdl_host_destroy(g.h);
    // Both flags are cleared, so calling close a second time does nothing.
    g.open = g.created = false;
}

void kstool_hold_messages()
{
    held.clear();
    messages().listener = hold;
}

void kstool_release_messages(const kstool_command& c)
{
    messages().listener = nullptr;
    kstool_progress_end();
    for (const std::string& line : held)
        fprintf(stderr, "kstool %s: %s\n", c.name, line.c_str());
    held.clear();
}

const char* kstool_drop_messages()
{
    messages().listener = nullptr;
    last = held.empty() ? "" : held.back();
    held.clear();
    return last.c_str();
}
