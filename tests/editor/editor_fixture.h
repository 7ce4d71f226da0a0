// A track of a flat 17 x 17 ground, one foot between samples, opened in the
// editor with a view of 16 x 16 pixels over it: one pixel is one foot and
// pixel (x, y) lies over world (x, y).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "support/content_roots.h"

struct editor_ground_test : content_roots_test {
    std::unique_ptr<track> tr{new track};
    std::unique_ptr<editor> e{new editor};
    std::vector<std::string> statuses;
    static editor_ground_test* current;

    void SetUp() override
    {
        content_roots_test::SetUp();
        current = this;
        ASSERT_TRUE(terrain_create(tr->ground, 3, 1));
        tr->ground.tile_count = 4;
        snprintf(tr->folder, sizeof tr->folder, "tracks/flat");
        open();
    }
    void TearDown() override
    {
        editor_free(*e);
        statue_set_free(tr->statues);
        table_free(tr->statue_files);
        table_free(tr->billboards);
        timing_gates_free(tr->timing);
        terrain_destroy(tr->ground);
        content_roots_test::TearDown();
    }
    // (Re)opens the editor on the heights as they stand, which become the loaded ones.
    void open()
    {
        terrain_keep_loaded(tr->ground);
        e->status_listener = [](const char* text) { current->statuses.push_back(text); };
        ASSERT_TRUE(editor_init(*e, *tr));
        e->window[0] = e->window[1] = 16;
        editor_set_view(*e, 8, 8, 0);
    }
    void cursor(float x, float z) { editor_mouse(*e, x, z); }
    void press(float x, float z)
    {
        cursor(x, z);
        editor_input(*e, key_mouse_left, true);
    }
    void release() { editor_input(*e, key_mouse_left, false); }
    void frames(int n)
    {
        for (int i = 0; i < n; i++)
            editor_frame(*e);
    }
    void key(int k)
    {
        editor_input(*e, k, true);
        editor_input(*e, k, false);
    }
    float& h(int col, int row) { return tr->ground.heights[row * tr->ground.samples_per_side + col]; }
    std::string last_status() const { return statuses.empty() ? "" : statuses.back(); }
};
