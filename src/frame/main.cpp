/*
 * Creates the SDL host, runs frame_main with it, and destroys the host before returning the
 * status.
 */
#include <cstdio>

#include "frame/startup.h"
#include "platform/sdl/sdl_host.h"

int main(int argc, char** argv)
{
    host h;
    if (!sdl_host_create(h)) {
        fputs("Error: Out of virtual memory\n", stderr);
        return 1;
    }
    int status = frame_main(argc, argv, h);
    sdl_host_destroy(h);
    return status;
}
