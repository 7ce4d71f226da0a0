/*
 * Checks the static bike catalogue: one model's figures value by value, the figures that tell
 * several models apart, the rules every model has to keep, and name lookup with its fallbacks and
 * messages. model() resolves an exact name for the other tests, and expect_floats compares a run
 * of floats starting at a field, so one list can cover several fields laid out one after another.
 * The lookup test catches the messages listener's output in a vector and checks whether each
 * lookup is quiet or reports its fallback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bike/catalogue.h"
#include "platform/messages.h"

namespace {

// A name that is not found fails the expectation but still returns entry 0 through max(i, 0), so
// the checks after it run instead of indexing -1.
const bike_model& model(const char* name)
{
    int i = bike_model_find_exact(name);
    EXPECT_GE(i, 0) << name;
    return bike_catalogue()[std::max(i, 0)];
}

// Compares got[0] onwards against the list; as the "onwards" labels show, a list may run past the
// named field into the fields that follow it in the model.
void expect_floats(const float* got, std::vector<float> expected, const char* what)
{
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_FLOAT_EQ(got[i], expected[i]) << what << "[" << i << "]";
}

TEST(catalogue, yz250f_2017_as_quoted)
{
    const bike_model& m = model("yz250f(2017)");
    // yz250f(2017) is catalogue entry 49, and model() returns a reference into the catalogue
    // itself.
    EXPECT_EQ(&m, &bike_catalogue()[49]);
    EXPECT_STREQ(m.engine_class, "250f");
    expect_floats(m.front_wheel.centre, {0, 1.09f, 1.11f, 0.833333f, 0.333333f, 0.40625f, 0.5f, 0.15625f}, "front");
    expect_floats(m.rear_wheel.centre, {0, 1.04f, 6, 0.75f, 0.333333f, 0.46875f, 0.5f, 0.3125f}, "rear");
    expect_floats(m.frame_position, {0, 1.98f, 3.6f, 4.24f, 0.833333f, 1.666667f, 1.666667f, 0, 2.9f, 2.16f, 0, 1.34f,
                                     4.99f, 0, 1.6f, 4.08f, 0, 1.77f, 1.59f, 0.833333f, 3, 0.703125f, 335.98447f,
                                     873.55963f, 0, 0.0833333f, 0.4166667f, 0.25f, 60, 60, 30, 30, 1, 0.504375f,
                                     2217.4978f, 4905.3735f, 0, 0.333333f, 800, 200, 600, 150, 0.283652f, 0.413386f,
                                     0.530304f, 0.75f, 0.315039f, 0.460479f, 0.607049f, 3.35294f, 13, 50, 2.14286f, 1.75f,
                                     1.44444f, 1.22222f, 1.04167f, -1, 0.00488281f, 7500, 0.75f},
                  "frame_position onwards");
    expect_floats(m.torque_closed, {2, 2, 1, 0, -1, -1, -2, -2, -3}, "torque_closed");
    // A single entry beyond the listed prefix is checked by index.
    EXPECT_FLOAT_EQ(m.torque_closed[49], -23);
    expect_floats(m.torque_open, {5, 5, 5, 5, 5, 6.18f, 7.36f, 8.54f, 9.72f, 10.90f, 12.10f, 13.92f, 14.81f, 15.85f,
                                  16.81f, 17.89f, 18.53f, 19.14f, 19.35f, 19.18f, 18.61f, 17.91f, 17.34f, 16.90f,
                                  16.47f, 15.97f, 15.03f, 7.51f, 0, -13.5f, -14},
                  "torque_open");
    EXPECT_FLOAT_EQ(m.torque_open[49], -23.5f);
    // The first three values here, 8000, 12500 and 13250, are the shift_down, shift_up and max rpm
    // that telling_rows quotes for this model.
    expect_floats(&m.shift_down_rpm, {8000, 12500, 13250, 0, 0.0833333f, 0.0833333f, 0, 4.5f, 4.12f, -0.666667f, 0.5f,
                                      4.6875f},
                  "shift_down_rpm onwards");
    const char* files[] = {
        "@fourstroke250_frame.jm", "@generic_frame.shp", "@yz250fv2014.png", "@fourstroke250_fork_upper.jm",
        "@generic_fork_upper.shp", "@fourstroke250_fork_lower.jm", "@generic_fork_lower.shp",
        "@fourstroke250_swingarm.jm", "@generic_swingarm.shp", "@front_wheel.jm", "@front_wheel.shp",
        "@rear_wheel.jm", "@rear_wheel.shp", "@wheels.png", "@rider_head.jm", "@rider_head.png", "@rider_body.jm",
        "@rider_body_fp.jm", "@generic_rider.shp", "@rider_body.png", "@fourstroke250_side_plates.jm",
        "@fourstroke250_front_plate.jm", "@rider_plate.jm"};
    for (int i = 0; i < bike_file_count; i++)
        EXPECT_STREQ(m.files[i], files[i]);
    expect_floats(&m.pose.hands[0][0], {-0.556f, 0.580375f, -0.654514f, 0.556f, 0.580375f, -0.654514f, -1.097f,
                                        1.145f, 0.753f, 1.097f, 1.145f, 0.753f, -0.269f, -0.570887f, 0.670607f,
                                        0.269f, -0.570887f, 0.670607f, -0.6f, -0.557f, 0.584f, 0.6f, -0.557f, 0.584f,
                                        0.9f, 1.15f, 1.328f, 1.701f},
                  "pose");
    char prefix[bike_file_name_size];
    // For this model the prefix is the graphics file name "@yz250fv2014.png" without "@" and
    // ".png", followed by "-".
    bike_graphics_prefix(m, prefix);
    EXPECT_STREQ(prefix, "yz250fv2014-");
}

// The figures that set one model apart; gears is a vector because models carry five or six of
// them.
struct telling_row {
    const char* name;
    float frame_mass, rider_mass, primary, front, rear;
    std::vector<float> gears;
    float inertia, peak, peak_rpm, shift_down, shift_up, max_rpm, fork_min, fork_max, shock_min, shock_max;
};

TEST(catalogue, telling_rows)
{
    const telling_row rows[] = {
        {"cr125", 3.654f, 4.6875f, 3.15f, 13, 52, {2.357f, 1.867f, 1.579f, 1.294f, 1.133f}, 0.00488f, 15.97f, 10000,
         9400, 12000, 12750, 322.5f, 860.1f, 1814.3f, 4502.2f},
        {"yz250f(2017)", 4.24f, 4.6875f, 3.3529f, 13, 50, {2.143f, 1.75f, 1.444f, 1.222f, 1.042f}, 0.00488f, 19.35f,
         9000, 8000, 12500, 13250, 336.0f, 873.6f, 2217.5f, 4905.4f},
        {"cr250(2007)", 4.366f, 5.46875f, 3.0f, 13, 49, {1.8f, 1.471f, 1.211f, 1.0f, 0.87f}, 0.00684f, 32.84f, 7500,
         6000, 9000, 10500, 322.5f, 860.1f, 2083.1f, 4771.0f},
        {"crf450(2018)", 4.735f, 5.46875f, 2.3214f, 13, 49, {2.133f, 1.706f, 1.421f, 1.211f, 1.043f}, 0.00885f, 35.4f,
         7500, 6000, 10500, 12000, 376.3f, 913.9f, 2486.3f, 5174.2f},
        {"yz125", 3.654f, 4.6875f, 3.3684f, 13, 48, {2.385f, 1.933f, 1.588f, 1.353f, 1.2f, 1.095f}, 0.00488f, 15.86f,
         10000, 9400, 12000, 12750, 322.5f, 860.1f, 1814.3f, 4502.2f},
        {"rs50cr", 3.341f, 4.6875f, 3.7143f, 12, 55, {3.091f, 2.0f, 1.5f, 1.2f, 1.045f, 0.957f}, 0.00119f, 4.31f, 9500,
         9400, 12000, 12750, 309.1f, 846.7f, 1814.3f, 4502.2f},
    };
    // The quoted figures carry four or five significant digits.
    auto near = [](float got, float quoted) { return std::fabs(got - quoted) <= 0.0006f * std::fabs(quoted) + 1e-5f; };
    for (const telling_row& r : rows) {
        const bike_model& m = model(r.name);
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(near(m.frame_mass, r.frame_mass));
        EXPECT_TRUE(near(m.rider_mass, r.rider_mass));
        EXPECT_TRUE(near(m.primary_ratio, r.primary));
        EXPECT_EQ(m.front_sprocket, r.front);
        EXPECT_EQ(m.rear_sprocket, r.rear);
        EXPECT_EQ(bike_model_gear_count(m), int(r.gears.size()));
        for (size_t g = 0; g < r.gears.size(); g++)
            EXPECT_TRUE(near(m.gear_ratio[g], r.gears[g])) << "gear " << g + 1;
        EXPECT_TRUE(near(m.engine_inertia, r.inertia));
        // max_element returns the first of any equal maxima; for yz250f(2017) the peak 19.35 is
        // entry 18, and the quoted 9000 rpm makes that 18 steps of 500.
        const float* peak = std::max_element(m.torque_open, m.torque_open + torque_points);
        EXPECT_FLOAT_EQ(*peak, r.peak);
        EXPECT_EQ((peak - m.torque_open) * torque_rpm_step, r.peak_rpm);
        EXPECT_EQ(m.shift_down_rpm, r.shift_down);
        EXPECT_EQ(m.shift_up_rpm, r.shift_up);
        EXPECT_EQ(m.max_rpm, r.max_rpm);
        EXPECT_TRUE(near(m.fork_spring_min, r.fork_min) && near(m.fork_spring_max, r.fork_max));
        EXPECT_TRUE(near(m.shock_spring_min, r.shock_min) && near(m.shock_spring_max, r.shock_max));
    }
    // Pins the catalogue's order: its first three names and entry 79.
    const char* order[] = {"cr125", "crf250(2007)", "crf250(2008)"};
    for (int i = 0; i < 3; i++)
        EXPECT_STREQ(bike_catalogue()[i].name, order[i]);
    EXPECT_STREQ(bike_catalogue()[79].name, "rs50yz");
    // Part models come per class; the 50s wear the cr125's graphics.
    EXPECT_STREQ(model("rs50kx").files[0], "@mini_frame.jm");
    EXPECT_STREQ(model("rs50kx").files[2], "@cr125.png");
    EXPECT_STREQ(model("cr250(2007)").files[0], "@twostroke_frame.jm");
    EXPECT_STREQ(model("350sxf(2013)").files[0], "@fourstroke250_frame.jm");
    EXPECT_STREQ(model("450sxf(2013)").files[0], "@fourstroke450_frame.jm");
}

TEST(catalogue, every_model_is_sane_and_shares_the_chassis)
{
    const bike_model& reference = model("yz250f(2017)");
    const std::set<std::string> classes = {"50", "125", "250", "250f", "450f"};
    std::set<std::string> names;
    for (int i = 0; i < bike_model_count; i++) {
        const bike_model& m = bike_catalogue()[i];
        SCOPED_TRACE(m.name);
        names.insert(m.name);
        EXPECT_TRUE(classes.count(m.engine_class));
        // memcmp compares the bytes, so every model's wheels and fork position must be bit for bit
        // the reference's, not just close to it.
        EXPECT_EQ(memcmp(&m.front_wheel, &reference.front_wheel, sizeof m.front_wheel), 0);
        EXPECT_EQ(memcmp(&m.rear_wheel, &reference.rear_wheel, sizeof m.rear_wheel), 0);
        EXPECT_EQ(memcmp(m.fork_upper_position, reference.fork_upper_position, sizeof m.fork_upper_position), 0);
        EXPECT_EQ(m.fork_travel, 1);
        EXPECT_FLOAT_EQ(m.swingarm_max_angle, 0.530304f);
        // Every model names the reference's files for these seven collision shapes.
        for (bike_file f : {bike_file::frame_shape, bike_file::fork_upper_shape, bike_file::fork_lower_shape,
                            bike_file::swingarm_shape, bike_file::front_wheel_shape, bike_file::rear_wheel_shape,
                            bike_file::rider_shape})
            EXPECT_STREQ(m.files[int(f)], reference.files[int(f)]);
        EXPECT_GT(m.frame_mass, 0);
        EXPECT_GT(m.rider_mass, 0);
        EXPECT_GT(m.engine_inertia, 0);
        int gears = bike_model_gear_count(m);
        EXPECT_GE(gears, 5);
        // Ratios fall strictly from first gear upwards, and the slots past the gear count hold
        // zero or less.
        for (int g = 1; g < gears; g++)
            EXPECT_LT(m.gear_ratio[g], m.gear_ratio[g - 1]) << "gear " << g + 1;
        for (int g = gears; g < gear_slots; g++)
            EXPECT_LE(m.gear_ratio[g], 0);
        const float* peak = std::max_element(m.torque_open, m.torque_open + torque_points);
        float peak_rpm = float(peak - m.torque_open) * torque_rpm_step;
        EXPECT_GT(*peak, 0);
        EXPECT_GT(peak_rpm, 0);
        EXPECT_LT(peak_rpm, m.max_rpm);
        EXPECT_LT(m.shift_down_rpm, m.shift_up_rpm);
        EXPECT_LT(m.shift_up_rpm, m.max_rpm);
        // The index is shift_up_rpm / torque_rpm_step truncated: for yz250f(2017), 12500 / 500 is
        // 25, and torque_open[25] is 15.97.
        EXPECT_GT(m.torque_open[int(m.shift_up_rpm / torque_rpm_step)], 0) << "no pull at the up-shift";
        // Entry 40 of the closed-throttle curve has to be negative, which is engine braking.
        EXPECT_LT(m.torque_closed[40], 0) << "no engine braking";
        EXPECT_LT(m.fork_spring_min, m.fork_spring_max);
        EXPECT_LT(m.shock_spring_min, m.shock_spring_max);
    }
    // Catalogue names are unique, and the menu order lists exactly the same set, starting with
    // 450sxf(2018).
    EXPECT_EQ(names.size(), size_t(bike_model_count));
    std::set<std::string> menu(bike_menu_order, bike_menu_order + bike_model_count);
    EXPECT_EQ(menu, names);
    EXPECT_STREQ(bike_menu_order[0], "450sxf(2018)");
}

TEST(catalogue, lookups_and_fallbacks)
{
    std::vector<std::string> shown;
    // The listener lambda captures nothing, so it reaches this test's vector through a
    // function-static pointer that is set before the listener is installed.
    static std::vector<std::string>* sink;
    sink = &shown;
    messages().listener = [](const char* text) { sink->push_back(text); };
    struct row {
        const char* name;
        const char* found;
        const char* message; // "" when the lookup is quiet
    };
    // Exact names resolve as given, a bare name quietly picks its (2008) model, and a name that
    // differs only in case counts as not found; an unknown 125 falls back to cr125 instead of
    // kx250f(2007).
    const row rows[] = {
        {"yz250f(2017)", "yz250f(2017)", ""},
        {"yz250f", "yz250f(2008)", ""},
        {"crf250", "crf250(2008)", ""},
        {"rmz250", "rmz250(2008)", ""},
        {"kx250f", "kx250f(2008)", ""},
        {"YZ250F(2017)", "kx250f(2007)", "bike info for 'YZ250F(2017)' not found using 'kx250f(2007)' instead"},
        {"kx125(1999)", "cr125", "bike info for 'kx125(1999)' not found using 'cr125' instead"},
        {"foo", "kx250f(2007)", "bike info for 'foo' not found using 'kx250f(2007)' instead"},
        {"", "kx250f(2007)", "bike info for '' not found using 'kx250f(2007)' instead"},
    };
    for (const row& r : rows) {
        shown.clear();
        EXPECT_STREQ(bike_catalogue()[bike_model_find(r.name)].name, r.found) << r.name;
        if (*r.message) {
            // Each fallback is reported exactly once, word for word.
            ASSERT_EQ(shown.size(), 1u) << r.name;
            EXPECT_EQ(shown[0], r.message);
        } else {
            EXPECT_TRUE(shown.empty()) << r.name;
        }
    }
    // Removing the listener keeps later messages from reaching the vector once this test has
    // returned.
    messages().listener = nullptr;
}

} // namespace
