// The ground benchmarks' set-up: an offscreen window, the stock content and
// the stock Copper Ridge (1025 x 1025 samples, level textures of 1024
// texels) loaded with every level painted, and a camera above its start.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>

#include "content/data_roots.h"
#include "content/file_index.h"
#include "gl_bench_context.h"
#include "render/ground.h"
#include "render/ksgl.h"
#include "render/scene.h"
#include "render/view.h"
#include "render/texture.h"
#include "terrain/terrain_load.h"

constexpr int window_width = 1280, window_height = 720;

// The window, the stock content and the loaded ground, made on first use.
struct ground_bench {
    gl_bench_context gl{window_width, window_height};
    terrain t;
    bool ready = false;
    scene_camera camera;
    ground_bench()
    {
        // llvmpipe allocates and frees large vertex buffers in every draw;
        // whether malloc hands the pages back to the system in between
        // depends on what else lies on the heap, which would make the same
        // drawing cost twice as much in one benchmark as in the next.
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        if (!gl.ready)
            return;
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", "/nonexistent-kessrun-bench", 1);
        (void)file_index_build();
        ground_config() = ground_settings{};
        ground_gpu_install();
        ready = terrain_load(t, "tracks/copper_ridge");
        // Above the start straight, looking along it.
        const float from[3] = {300, terrain_height(t, 300, 1100) + 6, 1100};
        const float to[3] = {300, terrain_height(t, 300, 1000), 1000};
        scene_camera_look_at(camera, from, to);
        camera.fov = 90;
        for (int k = 0; k < 3; k++) {
            t.view.camera[k] = camera.position[k];
            t.view.direction[k] = -camera.rotation[6 + k];
        }
        if (ready)
            ground_texture_update(t); // the first frame paints every level
    }
    ~ground_bench()
    {
        terrain_destroy(t);
        ground_gpu_uninstall();
        texture_cleanup(true);
    }
    // The projection and view of the camera for a viewport, as the scene sets them.
    void view(int width, int height)
    {
        set_view(width, height, camera.fov, 0.25f, 6000);
        scene_view_rotation(camera);
        ksglTranslate(-camera.position[0], -camera.position[1], -camera.position[2]);
        ksglEnable(gl_depth_test);
        ksglDepthFunc(gl_lequal);
        ksglUseProgram(ksgl_terrain);
        ksglSetAmbient(0.45f, 0.45f, 0.5f, 1);
        ksglSetDiffuse(1, 1, 1);
        ksglSetLightPosition(0, 1, 0);
    }
};

inline ground_bench& bench()
{
    static ground_bench b;
    return b;
}

inline bool skip_unless_ready(benchmark::State& state)
{
    if (bench().ready)
        return false;
    state.SkipWithError("no GL context or no stock ground");
    return true;
}

