// What one frame drew, for the render statistics display: zeroed by the scene
// at the start of each frame, added to by every pass.
#pragma once

struct frame_stats {
    int texture_changes = 0;
    int shader_changes = 0;
    int model_triangles = 0;
    int model_vertices = 0;
    int ground_triangles = 0;
    int billboards = 0;
    int decals = 0;
};

frame_stats& render_frame_stats();
