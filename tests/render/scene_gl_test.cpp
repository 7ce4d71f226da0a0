// Whole scenes of the stock practice ground on a real context: a bike on the
// starting gate seen through its rider's eyes, from behind, and a lens flare
// with the starting gate in front of the sun. With KS_TEST_PICTURES set to
// a folder the frames are saved there as PNG, to be looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/world.h"
#include "content/png_file.h"
#include "gl_window.h"
#include "race/riders.h"
#include "race/track.h"
#include "render/bike_drawing.h"
#include "render/cameras.h"
#include "render/ground.h"
#include "render/model.h"
#include "render/scene.h"
#include "render/texture.h"
#include "support/content_roots.h"

namespace {

constexpr int side = 256;
const uint8_t magenta[3] = {255, 0, 255};

struct scene_gl : ::testing::Test {
    gl_window w;
    static inline physics_world world; // large
    track t;
    race_state race;
    scene_riders riders;
    gl_uint marker = 0;

    void SetUp() override
    {
        use_stock_content();
        w.open(gl_dialect::core, side);
        ground_config() = ground_settings{};
        ground_gpu_install();
        ASSERT_TRUE(physics_world_create(world));
        rider_plan plan = {0, rider_role::local, "yz250f(2017)", "7", nullptr};
        track_load_request request;
        request.world = &world;
        request.riders = &plan;
        request.rider_count = 1;
        mt19937 random;
        mt19937_seed(random, 1);
        ASSERT_TRUE(track_load(t, race, "@tracks/practice", request, random));
        const bike* b = world_bike(world, 0);
        ASSERT_NE(b, nullptr);
        bike_drawing_build(0, *b->m, b->number, bike_skins{});
        riders.bikes[0] = b;
        riders.reference = 0;
        // A texture of one colour that no stock picture holds.
        uint8_t pixel[3] = {magenta[0], magenta[1], magenta[2]};
        marker = texture_upload(pixel, 1, 1, 3);
    }
    void TearDown() override
    {
        ksglDeleteTextures(1, &marker);
        bike_drawings_release_all();
        scene_track_art_forget();
        race_release_world(world);
        track_unload(t);
        race_free(race);
        physics_world_destroy(world);
        ground_gpu_uninstall();
        model_cleanup(true);
        texture_cleanup(true);
        w.close();
        stop_using_content();
    }

    std::vector<uint8_t> draw(const scene_camera& c, const scene_options& o, const char* name)
    {
        scene_world sw;
        sw.riders = &riders;
        sw.options = o;
        // The ground's levels take a few frames to paint.
        for (int frame = 0; frame < 4; frame++)
            scene_draw(t, c, side, side, sw);
        std::vector<uint8_t> rgba(size_t(side) * side * 4), rgb(size_t(side) * side * 3);
        ksglReadPixels(0, 0, side, side, gl_rgba, gl_unsigned_byte, rgba.data());
        for (size_t i = 0; i < size_t(side) * side; i++)
            for (int k = 0; k < 3; k++)
                rgb[i * 3 + size_t(k)] = rgba[i * 4 + size_t(k)];
        const char* folder = getenv("KS_TEST_PICTURES");
        if (folder && *folder) {
            EXPECT_TRUE(png_write_rgb((std::string(folder) + "/" + name + ".png").c_str(), rgb.data(), side, side));
        }
        return rgb;
    }

    // The pixels (rows from the bottom) of the marker colour, and their box.
    static int marked(const std::vector<uint8_t>& rgb, int box[4])
    {
        int n = 0;
        box[0] = box[1] = side;
        box[2] = box[3] = -1;
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                const uint8_t* p = &rgb[(size_t(y) * side + size_t(x)) * 3];
                if (p[0] > 200 && p[1] < 60 && p[2] > 200) {
                    n++;
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                }
            }
        return n;
    }
};

TEST_F(scene_gl, the_rider_camera_shows_no_rider_when_it_is_hidden)
{
    bike_drawing& d = bike_drawing_of(0);
    d.rider_texture = d.head_texture = marker;
    const bike& b = *riders.bikes[0];
    double at[3], axes[3][3];
    bike_part_position(b, bike_part::rider, at);
    for (int k = 0; k < 3; k++)
        bike_part_axis(b, bike_part::rider, k, axes[k]);
    rider_camera_settings s;
    s.angle_degrees = 50; // looking down at the bars and the arms
    rider_gimbal g;
    scene_camera c;
    rider_camera_build(at, axes, s, 0, g, c);
    c.rider_slot = 0;
    c.fov = 110;
    scene_options o;
    o.lens_flare = false;
    o.hide_rider = true;
    int box[4];
    EXPECT_EQ(marked(draw(c, o, "scene_rider_hidden"), box), 0);
    o.hide_rider = false;
    EXPECT_GT(marked(draw(c, o, "scene_rider_shown"), box), 50) << "the first-person arms reach the grips";
}

TEST_F(scene_gl, the_chase_camera_shows_the_whole_bike)
{
    bike_drawing& d = bike_drawing_of(0);
    d.bike_texture = d.wheel_texture = d.rider_texture = d.head_texture = d.number_texture = marker;
    const bike& b = *riders.bikes[0];
    double at[3], forward[3];
    bike_part_position(b, bike_part::frame, at);
    bike_part_axis(b, bike_part::frame, 2, forward);
    const float from[3] = {float(at[0] + forward[0] * 10), float(at[1] + 5), float(at[2] + forward[2] * 10)};
    const float to[3] = {float(at[0]), float(at[1] + 1), float(at[2])};
    scene_camera c;
    scene_camera_look_at(c, from, to);
    scene_options o;
    o.lens_flare = false;
    int box[4];
    EXPECT_GT(marked(draw(c, o, "scene_chase"), box), 500);
    EXPECT_GT(box[0], 0);
    EXPECT_GT(box[1], 0);
    EXPECT_LT(box[2], side - 1);
    EXPECT_LT(box[3], side - 1);
    EXPECT_GT(box[3] - box[1], side / 5) << "wheels to helmet";
}

TEST_F(scene_gl, a_flare_is_drawn_against_the_sky_and_not_behind_the_starting_gate)
{
    ASSERT_EQ(t.light.flares.count, 1u);
    const flare& f = t.light.flares[0];
    ASSERT_FALSE(f.at_point);
    // Straight at the sun from above the ground: the flare shows.
    const float high[3] = {500, 300, 500};
    const float toward[3] = {high[0] + f.where[0], high[1] + f.where[1], high[2] + f.where[2]};
    scene_camera open;
    scene_camera_look_at(open, high, toward);
    scene_options on, off;
    off.lens_flare = false;
    EXPECT_NE(draw(open, on, "scene_flare"), draw(open, off, "scene_flare_off"));
    // The first gate statue right in front of the camera, the sun behind it.
    ASSERT_GT(t.statues.items.count, 0u);
    const statue& s = t.statues.items[t.statues.items.count - 1];
    ASSERT_TRUE(s.starting_gate);
    const model* gate = model_load("@startgate.jm");
    ASSERT_NE(gate, nullptr);
    double middle[3];
    for (int k = 0; k < 3; k++) {
        double local[3] = {(gate->bounds[0] + gate->bounds[3]) / 2, (gate->bounds[1] + gate->bounds[4]) / 2,
                           (gate->bounds[2] + gate->bounds[5]) / 2};
        middle[k] = s.position[k] + s.orientation[k * 4] * local[0] + s.orientation[k * 4 + 1] * local[1] +
                    s.orientation[k * 4 + 2] * local[2];
    }
    const float behind[3] = {float(middle[0] - f.where[0] * 1.5), float(middle[1] - f.where[1] * 1.5),
                             float(middle[2] - f.where[2] * 1.5)};
    const float at_gate[3] = {float(middle[0]), float(middle[1]), float(middle[2])};
    scene_camera blocked;
    scene_camera_look_at(blocked, behind, at_gate);
    // The ground's levels finish painting for this camera first: whether
    // they are fresh is known only once a frame has stood at this camera
    // (before, it answers for the open view's), and from then on a still
    // camera draws the same frame every time.
    int frames = 0;
    do
        (void)draw(blocked, on, "scene_flare_settle");
    while (!ground_levels_fresh(t.ground) && ++frames < 40);
    ASSERT_TRUE(ground_levels_fresh(t.ground));
    std::vector<uint8_t> settled = draw(blocked, on, "scene_flare_blocked");
    EXPECT_EQ(draw(blocked, on, "scene_flare_blocked_again"), settled);
    EXPECT_EQ(draw(blocked, off, "scene_flare_blocked_off"), settled);
}

} // namespace
