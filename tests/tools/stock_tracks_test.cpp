// The stock tracks are what a player meets first: each must load, its gates
// must stand across the track, its riders must start on the ground, its
// ground must be ridable, and its jumps must land where the design speed
// carries a rider.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "content/data_roots.h"
#include "content/file_index.h"
#include "platform/messages.h"
#include "race/track.h"
#include "stock/track_builder.h"
#include "support/content_roots.h"
#include "support/temp_folder.h"
#include "terrain/terrain_load.h"

namespace {

constexpr float ridable_slope = 1.43f; // rise over run: 55 degrees, the steepest face a rider takes

struct stock_track : ::testing::Test {
    static void SetUpTestSuite() { use_stock_content(); }
    static void TearDownTestSuite() { stop_using_content(); }
    std::unique_ptr<track> t{new track};
    std::unique_ptr<race_state> race{new race_state{}};
    float where_x = 0, where_z = 0; // of the steepest step
    void TearDown() override
    {
        track_unload(*t);
        race_free(*race);
    }
    void load(const char* folder)
    {
        mt19937 random;
        mt19937_seed(random, 1);
        static std::string* sink;
        std::string seen;
        sink = &seen;
        messages().listener = [](const char* text) { *sink += text; };
        bool loaded = track_load(*t, *race, folder, track_load_request{}, random);
        messages().listener = nullptr;
        ASSERT_TRUE(loaded) << folder << ": " << seen;
    }
    // The steepest step between neighbouring samples, walls aside.
    float steepest(int wall_surface)
    {
        const terrain& g = t->ground;
        int n = g.samples_per_side;
        float worst = 0;
        where_x = where_z = 0;
        for (int row = 0; row + 1 < n; row++)
            for (int col = 0; col + 1 < n; col++) {
                float x = col * g.spacing, z = row * g.spacing;
                bool wall = false;
                for (float dx : {-2.0f, 0.0f, 2.0f})
                    for (float dz : {-2.0f, 0.0f, 2.0f})
                        wall = wall || terrain_surface_at(g, x + dx * g.spacing, z + dz * g.spacing) == wall_surface;
                if (wall)
                    continue;
                float h = g.heights[row * n + col];
                float step = std::fmax(std::fabs(g.heights[row * n + col + 1] - h), std::fabs(g.heights[(row + 1) * n + col] - h)) / g.spacing;
                if (step > worst) {
                    worst = step;
                    where_x = x;
                    where_z = z;
                }
            }
        return worst;
    }
    void gates_across_the_track(const laid_track& laid, double width)
    {
        for (const timing_gate& gate : t->timing.gates) {
            // The nearest centre-line sample: the gate stands on it, facing along it.
            const path_sample* near = &laid.path[0];
            double best = 1e18;
            for (const path_sample& p : laid.path) {
                double dx = p.x - gate.centre[0], dz = p.z - gate.centre[2];
                if (dx * dx + dz * dz < best) {
                    best = dx * dx + dz * dz;
                    near = &p;
                }
            }
            EXPECT_LT(std::sqrt(best), 1.0) << "gate off the centre line";
            EXPECT_GT(gate.direction[0] * near->tx + gate.direction[2] * near->tz, 0.99) << "gate not across";
            EXPECT_GE(gate.radius, width / 2);
        }
    }
    // Every gate a camera takes exists; outdoors the camera stands ahead of
    // it, so that riders heading for that gate come towards the camera (a
    // stadium's cameras look across the lanes from the side).
    void cameras_watch_their_gates(bool ahead_of_them)
    {
        const track_cameras& c = t->cameras;
        ASSERT_GT(c.list.count, 0u);
        int mapped = 0;
        for (int gate = 0; gate < camera_gate_limit; gate++) {
            int camera = c.gate_camera[gate];
            if (camera < 0)
                continue;
            mapped++;
            ASSERT_LT(size_t(gate), t->timing.gates.count) << "camera " << camera << " takes a gate the track lacks";
            const timing_gate& g = t->timing.gates[size_t(gate)];
            const track_camera& cam = c.list[size_t(camera)];
            double ahead = (cam.position[0] - g.centre[0]) * g.direction[0] + (cam.position[2] - g.centre[2]) * g.direction[2];
            if (ahead_of_them) {
                EXPECT_GT(ahead, 0) << "camera " << camera << " stands behind gate " << gate;
            }
        }
        EXPECT_GE(mapped, int(c.list.count));
    }
    void starts_on_the_ground()
    {
        for (const start_position& s : t->timing.starts) {
            float n[3];
            terrain_normal(t->ground, s.position[0], s.position[2], n);
            float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            EXPECT_GT(n[1] / length, 0.99f) << "start position on a slope at " << s.position[0] << "," << s.position[2];
        }
    }
};

// Every jump of a laid track: the design take-off clears the landing's face
// and comes down on its down-slope (a step-up on its upper deck), and 3 %
// slower or faster still lands on the landing.
void jumps_land(const laid_track& laid)
{
    for (const jump_layout& j : laid.jumps) {
        double face = j.face_top_at - j.lip_at, top = j.land_top_at - j.lip_at, end = j.land_end_at - j.lip_at;
        for (double factor : {0.97, 1.0, 1.03}) {
            double v = j.speed * factor;
            SCOPED_TRACE(::testing::Message() << "jump at " << j.lip_at << " on leg " << j.leg << ", " << v << " ft/s");
            EXPECT_GE(flight_height(j, face, v), j.land_top_height) << "into the face";
            double x = face + 0.5;
            while (x <= end && flight_height(j, x, v) > jump_landing_height(j, x))
                x += 0.05;
            EXPECT_LE(x, end) << "past the landing";
            if (factor == 1.0 && j.land_slope > 0.3) { // a step-up lands on its deck
                EXPECT_GE(x, top) << "on the deck, not the down-slope";
            }
        }
    }
}

TEST_F(stock_track, copper_ridge)
{
    load("tracks/copper_ridge");
    EXPECT_GE(t->timing.starts.count, 40u);
    EXPECT_GE(t->timing.gates.count, 8u);
    const laid_track& laid = stock_copper_ridge_laid();
    gates_across_the_track(laid, stock_copper_ridge_shape().width);
    starts_on_the_ground();
    cameras_watch_their_gates(true);
    EXPECT_LE(steepest(-1), ridable_slope) << "at " << where_x << ", " << where_z;
    jumps_land(laid);
    // About 1.5 to 2 minutes for a 250 at 35 to 45 ft/s.
    EXPECT_GT(laid.length, 3500);
    EXPECT_LT(laid.length, 5500);
    EXPECT_STREQ(t->ground.surfaces[terrain_surface_at(t->ground, 20, 20)].name, "grass");
}

TEST_F(stock_track, harbor_arena)
{
    load("tracks/harbor_arena");
    EXPECT_GE(t->timing.starts.count, 10u);
    const laid_track& laid = stock_harbor_arena_laid();
    gates_across_the_track(laid, stock_harbor_arena_shape().width);
    starts_on_the_ground();
    cameras_watch_their_gates(false);
    EXPECT_LE(steepest(2), ridable_slope) << "at " << where_x << ", " << where_z;
    jumps_land(laid);
    // 45 to 60 seconds at about 25 to 30 ft/s.
    EXPECT_GT(laid.length, 1200);
    EXPECT_LT(laid.length, 1800);
    EXPECT_STREQ(t->ground.surfaces[terrain_surface_at(t->ground, 5, 5)].name, "wall");
    EXPECT_GT(terrain_height(t->ground, 5, 5), 15);
}

TEST_F(stock_track, practice_ground)
{
    load("tracks/practice");
    EXPECT_GE(t->timing.gates.count, 3u);
    starts_on_the_ground();
    EXPECT_LE(steepest(-1), ridable_slope) << "at " << where_x << ", " << where_z;
}

TEST(stock_track_list, three_tracks_in_menu_order)
{
    setenv("KS_HOME", KS_GAME_DIR, 1);
    data_roots_free();
    file_index_free();
    table<track_entry> list;
    ASSERT_TRUE(track_catalogue_build(list, 0));
    ASSERT_EQ(list.count, 3u);
    EXPECT_STREQ(list[0].display, "Copper Ridge");
    EXPECT_STREQ(list[1].display, "Harbor Arena");
    EXPECT_STREQ(list[2].display, "Practice Ground");
    table_free(list);
    file_index_free();
    data_roots_free();
}

} // namespace
