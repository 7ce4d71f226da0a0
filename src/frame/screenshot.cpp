/*
 * Saves the GL back buffer as a numbered PNG in the first data root. screenshot_save reads the
 * pixels as RGBA, packs them to RGB in place, and names the file with screenshot_next_number.
 */
#include "frame/screenshot.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/data_roots.h"
#include "content/png_file.h"
#include "platform/alloc.h"
#include "platform/messages.h"
#include "render/ksgl.h"

int screenshot_next_number(const char* folder)
{
    // With no matching file, highest stays -1 and the first number is 0; a folder that cannot be
    // opened also gives 0.
    int highest = -1;
    DIR* d = opendir(folder);
    if (!d)
        return 0;
    while (dirent* e = readdir(d)) {
        unsigned number;
        char tail[8] = "";
        // Only the names this program writes count: "screenshot", digits, ".png".
        if (sscanf(e->d_name, "screenshot%u%7s", &number, tail) == 2 && strcmp(tail, ".png") == 0 &&
            number < 100000 && int(number) > highest)
            highest = int(number);
    }
    closedir(d);
    return highest + 1;
}

void screenshot_save(game& g, int width, int height)
{
    const char* home = data_root(0);
    if (!home || !g.gl)
        return;
    size_t pixels = size_t(width) * size_t(height);
    auto* rgba = static_cast<uint8_t*>(alloc(pixels * 4));
    if (!rgba) {
        message_show("Can't save a screenshot: out of memory");
        return;
    }
    ksglReadPixels(0, 0, width, height, gl_rgba, gl_unsigned_byte, rgba);
    // Works in place front to back: pixel i's bytes move to i * 3, never past i * 4, so no unread
    // pixel is overwritten.
    for (size_t i = 0; i < pixels; i++)
        memmove(rgba + i * 3, rgba + i * 4, 3);
    char name[64];
    // The leading '@' goes to png_write_rgb, and the messages skip it with name + 1.
    snprintf(name, sizeof name, "@screenshot%03d.png", screenshot_next_number(home));
    if (png_write_rgb(name, rgba, width, height))
        message_show("Saved \"%s\"", name + 1);
    else
        message_show("Can't save \"%s\"", name + 1);
    free_tracked(rgba);
}
