// The stock models as the game reads them from the built content: every
// ".jm" loads without a warning, each bike part covers the collision spheres
// of its body (a part built at a wrong offset would not), the rider's
// weights follow the bones of the pose, and a whole bike with its rider
// stays within its triangle budget at every detail level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bike/catalogue.h"
#include "bike/shape.h"
#include "content/file_index.h"
#include "platform/messages.h"
#include "render/model.h"
#include "support/content_roots.h"

namespace {

struct stock_models : ::testing::Test {
    static void SetUpTestSuite() { use_stock_content(); }
    static void TearDownTestSuite() { stop_using_content(); }
    std::vector<std::string> seen;
    void SetUp() override
    {
        static std::vector<std::string>* collecting;
        collecting = &seen;
        messages().listener = [](const char* text) { collecting->push_back(text); };
    }
    void TearDown() override { messages().listener = nullptr; }
    // A model read as the game reads it, which must be there.
    void read(const std::string& name, model& out)
    {
        ASSERT_TRUE(model_read(name.c_str(), out)) << name << ": " << model_error();
    }
};

int triangles(const model& m)
{
    int n = 0;
    for (int i = 0; i < m.submesh_count; i++)
        n += m.submeshes[i].triangle_count;
    return n;
}

TEST_F(stock_models, every_model_loads_without_a_warning)
{
    int count = 0;
    for (const char* const* name = file_index_build(); *name; name++) {
        std::string n = *name;
        if (n.size() > 3 && n.compare(n.size() - 3, 3, ".gz") == 0)
            n.resize(n.size() - 3);
        if (n.size() < 3 || n.compare(n.size() - 3, 3, ".jm") != 0)
            continue;
        model m;
        read("@" + n, m);
        EXPECT_TRUE(seen.empty()) << n << ": " << (seen.empty() ? "" : seen[0]);
        seen.clear();
        model_free(m);
        count++;
    }
    // 4 classes x 6 parts, 2 wheels, rider body and head at 3 levels each,
    // the first-person body, the rider's plate, the gate, 3 trees, the 4
    // track objects (bale, tuff block, banner, wall) and the arena's flag marshal.
    EXPECT_EQ(count, 4 * 6 * 3 + 2 * 3 + 2 * 3 + 1 + 1 + 1 + 3 + 4 + 1);
}

TEST_F(stock_models, each_part_covers_its_collision_spheres)
{
    const bike_model* models = bike_catalogue();
    std::vector<std::string> classes_done;
    for (int i = 0; i < bike_model_count; i++) {
        const bike_model& b = models[i];
        // Models of one class share their parts.
        if (std::find(classes_done.begin(), classes_done.end(), b.files[0]) != classes_done.end())
            continue;
        classes_done.push_back(b.files[0]);
        struct part {
            bike_file model, second, shape;
        } parts[] = {
            {bike_file::frame_model, bike_file::count, bike_file::frame_shape},
            {bike_file::fork_upper_model, bike_file::front_plate_model, bike_file::fork_upper_shape},
            {bike_file::fork_lower_model, bike_file::count, bike_file::fork_lower_shape},
            {bike_file::swingarm_model, bike_file::count, bike_file::swingarm_shape},
            {bike_file::front_wheel_model, bike_file::count, bike_file::front_wheel_shape},
            {bike_file::rear_wheel_model, bike_file::count, bike_file::rear_wheel_shape},
            {bike_file::rider_body_model, bike_file::rider_head_model, bike_file::rider_shape},
        };
        for (const part& p : parts) {
            // A part with a second model on its body (the front plate, the
            // head) covers its spheres together with it.
            float lo[3], hi[3];
            model m;
            read(b.files[int(p.model)], m);
            for (int k = 0; k < 3; k++) {
                lo[k] = m.bounds[k];
                hi[k] = m.bounds[3 + k];
            }
            model_free(m);
            if (p.second != bike_file::count) {
                read(b.files[int(p.second)], m);
                for (int k = 0; k < 3; k++) {
                    lo[k] = std::min(lo[k], m.bounds[k]);
                    hi[k] = std::max(hi[k], m.bounds[3 + k]);
                }
                model_free(m);
            }
            const shape* s = shape_load(b.files[int(p.shape)]);
            ASSERT_NE(s, nullptr) << b.files[int(p.shape)];
            for (int k = 0; k < s->count; k++)
                for (int axis = 0; axis < 3; axis++) {
                    double c = s->spheres[k].centre[axis];
                    EXPECT_TRUE(c >= lo[axis] && c <= hi[axis])
                        << b.name << " " << b.files[int(p.model)] << " sphere " << k << " axis " << axis << " at " << c
                        << " outside " << lo[axis] << " .. " << hi[axis];
                }
        }
    }
    EXPECT_EQ(classes_done.size(), 4u);
    shape_cache_free();
}

TEST_F(stock_models, the_rider_follows_the_bones_of_the_pose)
{
    const rider_pose& pose = bike_catalogue()[0].pose;
    model m;
    read("@rider_body.jm", m);
    ASSERT_EQ(m.bone_count, rider_bone_count);
    // Each limb bone's vertices lie along its limb: between the joint the
    // bone turns about and the next joint, give or take the limb's girth.
    struct limb {
        rider_bone bone;
        const float* from;
        const float* to;
        double length;
    } limbs[] = {
        {rider_bone::upper_arm_right, pose.shoulders[1], pose.elbows[1], pose.upper_arm},
        {rider_bone::thigh_left, pose.hips[0], pose.knees[0], pose.thigh},
    };
    for (const limb& l : limbs) {
        int held = 0;
        for (int s = 0; s < m.submesh_count; s++) {
            const model_submesh& sub = m.submeshes[s];
            for (int v = 0; v < sub.vertex_count; v++) {
                if (sub.bones[4 * v] != int(l.bone) || sub.weights[4 * v] < 0.99f)
                    continue;
                double along = 0, axis[3], len = 0;
                for (int k = 0; k < 3; k++) {
                    axis[k] = l.to[k] - l.from[k];
                    len += axis[k] * axis[k];
                }
                len = std::sqrt(len);
                for (int k = 0; k < 3; k++)
                    along += (sub.positions[3 * v + k] - l.from[k]) * axis[k] / len;
                EXPECT_GT(along, -0.45) << int(l.bone);
                EXPECT_LT(along, len + 0.1) << int(l.bone);
                held++;
            }
        }
        EXPECT_GT(held, 8) << int(l.bone);
        EXPECT_NEAR(std::sqrt(std::pow(l.to[0] - l.from[0], 2) + std::pow(l.to[1] - l.from[1], 2) +
                              std::pow(l.to[2] - l.from[2], 2)),
                    l.length, 0.01);
    }
    // Elbows and knees blend the two bones that meet there.
    int blended = 0;
    for (int s = 0; s < m.submesh_count; s++)
        for (int v = 0; v < m.submeshes[s].vertex_count; v++)
            blended += m.submeshes[s].weights[4 * v] > 0.1f && m.submeshes[s].weights[4 * v + 1] > 0.1f;
    EXPECT_GT(blended, 16);
    model_free(m);
}

TEST_F(stock_models, a_whole_bike_and_rider_keep_to_their_triangle_budget)
{
    const char* const classes[] = {"mini", "twostroke", "fourstroke250", "fourstroke450"};
    const char* const parts[] = {"frame", "fork_upper", "fork_lower", "swingarm", "side_plates", "front_plate"};
    const char* const shared[] = {"front_wheel", "rear_wheel", "rider_body", "rider_head"};
    const char* const levels[] = {"", "_lod5", "_lod7"};
    const int budget[] = {6000, 1500, 300};
    for (const char* c : classes)
        for (int l = 0; l < 3; l++) {
            int total = 0;
            model m;
            auto add = [&](const std::string& name) {
                read(name, m);
                total += triangles(m);
                model_free(m);
            };
            for (const char* p : parts)
                add(std::string("@") + c + "_" + p + levels[l] + ".jm");
            for (const char* p : shared)
                add(std::string("@") + p + levels[l] + ".jm");
            add("@rider_plate.jm");
            EXPECT_LE(total, budget[l]) << c << levels[l];
            EXPECT_GE(total, budget[l] / 5) << c << levels[l];
        }
}

} // namespace
