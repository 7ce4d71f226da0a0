/*
 * Builds the bike catalogue from catalogue_rows on the first call to bike_catalogue and answers
 * lookups into it. Each model is reset, given the values every machine shares (chassis, wheels,
 * suspension bases, rider pose), then the row's masses, springs and drivetrain. Its torque curves
 * are copied from the row when it supplies them, otherwise drawn from its engine class's traits.
 * Its file names come from the row's family, the class's part models and fixed shared names. Name
 * lookups map legacy names first, then match exactly, then fall back by substring with an
 * on-screen message.
 */
#include "bike/catalogue.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "bike/catalogue_rows.h"
#include "platform/messages.h"

namespace {

// How a class of engine draws its curves: torque at 0 rpm as a share of the
// peak, and engine braking relative to a 250 four-stroke.
// Part models come per class of machine ("@" class "_frame.jm"): the minis,
// the two-strokes, the 250 and 350 four-strokes and the 450s each share one
// set, whatever their maker's graphics.
struct engine_traits {
    const char* engine_class; // chooses the engine sound
    float low_rpm_share;
    float braking_scale;
    const char* mesh_class;   // the family name of the part models
};
// Indexed by int(r.kind), so the entries must stay in engine_kind order; the static_assert below
// only checks that the count matches.
constexpr engine_traits engine_table[] = {
    {"50", 0.30f, 0.2f, "mini"},            {"125", 0.22f, 0.45f, "twostroke"},
    {"250", 0.25f, 0.7f, "twostroke"},      {"250f", 0.26f, 1.0f, "fourstroke250"},
    {"450f", 0.30f, 1.2f, "fourstroke250"}, {"450f", 0.33f, 1.4f, "fourstroke450"},
};
static_assert(std::size(engine_table) == size_t(engine_kind::count));

// At the cut point the open curve has fallen to 82.5 % of peak torque.
constexpr float falloff_share = 0.825f; // torque left where the rev limiter starts cutting

// For example 12.3456 becomes 12.35.
float round_hundredths(float v) { return std::round(v * 100) / 100; }

// Full-throttle torque: a smooth rise to the peak, a gentle fall to the
// limiter 750 rpm below max_rpm, a cut to nothing over 1500 rpm, then engine
// braking as the revs run away.
void draw_open_curve(const catalogue_row& r, const engine_traits& e, float out[torque_points])
{
    // For example, a max_rpm of 12250 gives a cut at 11500 and a zero at 13000, which is point 26
    // exactly. Other limits can put the zero between two 500 rpm points.
    float cut = r.max_rpm - 750;
    float zero = cut + 1500;
    // Counts the points past the zero, so engine braking deepens by 0.5 × braking_scale per 500
    // rpm after its first value.
    int past_zero = 0;
    for (int i = 0; i < torque_points; i++) {
        float rpm = i * torque_rpm_step;
        float v;
        if (rpm <= r.peak_rpm) {
            // peak_rpm must be above 0, or the point at 0 rpm divides 0 by 0.
            float x = rpm / r.peak_rpm;
            // x²(3 − 2x) rises from 0 to 1 with zero slope at both ends. With a share of 0.25 at x
            // = 0.5 the torque is 0.25 + 0.75 × 0.5 = 0.625 of peak.
            v = r.peak_torque * (e.low_rpm_share + (1 - e.low_rpm_share) * x * x * (3 - 2 * x));
        } else if (rpm <= cut) {
            // A straight line from the peak down to falloff_share of it at the cut. This branch is
            // only reached when peak_rpm is below the cut, so its divisor is never 0.
            v = r.peak_torque * (1 - (1 - falloff_share) * (rpm - r.peak_rpm) / (cut - r.peak_rpm));
        } else if (rpm < zero) {
            // A straight line from 82.5 % of peak down to 0 across the 1500 rpm after the cut.
            v = r.peak_torque * falloff_share * (1 - (rpm - cut) / (zero - cut));
        } else if (rpm == zero) {
            v = 0;
        } else {
            // With braking_scale 1.0 the first points past the zero give −13.5, −14, −14.5.
            v = -e.braking_scale * (13.5f + 0.5f * float(past_zero++));
        }
        out[i] = round_hundredths(v);
    }
}

// Closed throttle: a little torque at idle, then pumping and friction losses
// that grow by one unit every 1000 rpm.
void draw_closed_curve(const engine_traits& e, float out[torque_points])
{
    for (int i = 0; i < torque_points; i++) {
        // Points 0 and 1 (0 and 500 rpm) give 2, then 1 at 1000 rpm and 0 at 1500 rpm. From 2000
        // rpm the values run −1, −1, −2, −2 … down to −23 at 24 500 rpm, before scaling by
        // braking_scale.
        float v = i < 2 ? 2.0f : i == 2 ? 1.0f : i == 3 ? 0.0f : -(1.0f + float((i - 4) / 2));
        out[i] = round_hundredths(v * e.braking_scale);
    }
}

void set3(float out[3], float x, float y, float z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Writes the left point at −x and then the right at +x, the left-then-right order that rider_pose
// expects.
void set_pair(float out[2][3], float x, float y, float z)
{
    set3(out[0], -x, y, z);
    set3(out[1], x, y, z);
}

// What every model shares: the chassis, wheels, suspension travel and damping
// bases, the rider's place and pose, the collision shapes.
void fill_shared(bike_model& m)
{
    // Fields in wheel_record order: centre, tyre radius, tube radius, tyre mass, hub radius, hub
    // mass.
    m.front_wheel = {{0, 1.09f, 1.11f}, 0.833333f, 0.333333f, 0.40625f, 0.5f, 0.15625f};
    m.rear_wheel = {{0, 1.04f, 6}, 0.75f, 0.333333f, 0.46875f, 0.5f, 0.3125f};
    set3(m.frame_position, 0, 1.98f, 3.6f);
    set3(m.frame_box, 0.833333f, 1.666667f, 1.666667f);
    set3(m.fork_upper_position, 0, 2.9f, 2.16f);
    set3(m.swingarm_position, 0, 1.34f, 4.99f);
    set3(m.swingarm_pivot, 0, 1.6f, 4.08f);
    set3(m.fork_lower_position, 0, 1.77f, 1.59f);
    m.fork_tube_spacing = 0.833333f;
    m.fork_tube_length = 3;
    m.fork_mass = 0.703125f;
    m.fork_preload_min = 0;
    m.fork_preload_max = 0.0833333f;
    m.fork_air_gap_min_oil = 0.4166667f;
    m.fork_air_gap_max_oil = 0.25f;
    m.fork_hs_compression = 60;
    m.fork_ls_compression = 60;
    m.fork_hs_rebound = 30;
    m.fork_ls_rebound = 30;
    m.fork_travel = 1;
    m.swingarm_arm_mass = 0.504375f;
    m.shock_preload_min = 0;
    m.shock_preload_max = 0.333333f;
    m.shock_hs_compression = 800;
    m.shock_ls_compression = 200;
    m.shock_hs_rebound = 600;
    m.shock_ls_rebound = 150;
    m.linkage_mid_stroke = 0.283652f;
    m.linkage_full_stroke = 0.413386f;
    m.swingarm_max_angle = 0.530304f;
    m.linkage_break = 0.75f;
    m.linkage_slope_start = 0.315039f;
    m.linkage_slope_break = 0.460479f;
    m.linkage_slope_end = 0.607049f;
    m.driveline_stiffness = 7500;
    m.driveline_damping = 0.75f;
    set3(m.rider_offset_direction, 0, 0.0833333f, 0.0833333f);
    set3(m.rider_position, 0, 4.5f, 4.12f);
    m.rider_offset_min = -0.666667f;
    m.rider_offset_max = 0.5f;

    rider_pose& p = m.pose;
    set_pair(p.hands, 0.556f, 0.580375f, -0.654514f);
    set_pair(p.grips, 1.097f, 1.145f, 0.753f);
    set_pair(p.feet, 0.269f, -0.570887f, 0.670607f);
    set_pair(p.pegs, 0.6f, -0.557f, 0.584f);
    p.upper_arm = 0.9f;
    p.forearm = 1.15f;
    p.thigh = 1.328f;
    p.shin = 1.701f;
    set_pair(p.shoulders, 0.62f, 1.02f, -0.28f);
    set_pair(p.hips, 0.38f, -0.42f, 0.3f);
    // Elbows and knees where the limbs reach the grips and pegs at rest (the
    // rider models' bones are centred on these points).
    set_pair(p.knees, 0.605f, -1.467f, -0.485f);
    set_pair(p.elbows, 1.149f, 0.294f, -0.336f);
    set3(p.head, 0, 1.62f, -0.32f);
    p.neck = 0.35f;
    p.spine = 1.44f;
}

// Three naming sources: the family names only the bike texture, the mesh class names the frame,
// fork, swingarm and plate models, and the rest are fixed. snprintf cuts a name at 63 characters.
void fill_files(bike_model& m, const char* family, const char* mesh_class)
{
    auto family_file = [&](bike_file f, const char* part) {
        snprintf(m.files[int(f)], bike_file_name_size, "@%s%s", family, part);
    };
    auto class_file = [&](bike_file f, const char* part) {
        snprintf(m.files[int(f)], bike_file_name_size, "@%s%s", mesh_class, part);
    };
    auto shared_file = [&](bike_file f, const char* name) {
        snprintf(m.files[int(f)], bike_file_name_size, "%s", name);
    };
    class_file(bike_file::frame_model, "_frame.jm");
    shared_file(bike_file::frame_shape, "@generic_frame.shp");
    family_file(bike_file::bike_texture, ".png");
    class_file(bike_file::fork_upper_model, "_fork_upper.jm");
    shared_file(bike_file::fork_upper_shape, "@generic_fork_upper.shp");
    class_file(bike_file::fork_lower_model, "_fork_lower.jm");
    shared_file(bike_file::fork_lower_shape, "@generic_fork_lower.shp");
    class_file(bike_file::swingarm_model, "_swingarm.jm");
    shared_file(bike_file::swingarm_shape, "@generic_swingarm.shp");
    shared_file(bike_file::front_wheel_model, "@front_wheel.jm");
    shared_file(bike_file::front_wheel_shape, "@front_wheel.shp");
    shared_file(bike_file::rear_wheel_model, "@rear_wheel.jm");
    shared_file(bike_file::rear_wheel_shape, "@rear_wheel.shp");
    shared_file(bike_file::wheel_texture, "@wheels.png");
    shared_file(bike_file::rider_head_model, "@rider_head.jm");
    shared_file(bike_file::rider_head_texture, "@rider_head.png");
    shared_file(bike_file::rider_body_model, "@rider_body.jm");
    shared_file(bike_file::rider_body_fp_model, "@rider_body_fp.jm");
    shared_file(bike_file::rider_shape, "@generic_rider.shp");
    shared_file(bike_file::rider_body_texture, "@rider_body.png");
    class_file(bike_file::side_plates_model, "_side_plates.jm");
    class_file(bike_file::front_plate_model, "_front_plate.jm");
    shared_file(bike_file::rider_plate_model, "@rider_plate.jm");
}

void build_model(bike_model& m, const catalogue_row& r)
{
    // Resetting first leaves every field that the shared values and the row do not set at zero.
    m = bike_model{};
    const engine_traits& e = engine_table[int(r.kind)];
    // Copies at most 15 characters and always ends the name with a terminating zero.
    snprintf(m.name, sizeof m.name, "%s", r.name);
    snprintf(m.engine_class, sizeof m.engine_class, "%s", e.engine_class);
    fill_shared(m);
    m.frame_mass = r.frame_mass;
    m.rider_mass = r.rider_mass;
    m.fork_spring_min = r.fork_spring.min;
    m.fork_spring_max = r.fork_spring.max;
    m.shock_spring_min = r.shock_spring.min;
    m.shock_spring_max = r.shock_spring.max;
    m.primary_ratio = r.primary_ratio;
    m.front_sprocket = r.front_sprocket;
    m.rear_sprocket = r.rear_sprocket;
    // Copies all six slots. Gears a model lacks keep a ratio of 0 or less, which is where
    // bike_model_gear_count stops.
    memcpy(m.gear_ratio, r.gear_ratio, sizeof m.gear_ratio);
    m.engine_inertia = r.engine_inertia;
    // A null table pointer means the row has no measured curve, so one is drawn from the engine
    // class; otherwise torque_points values are copied.
    if (r.torque_open)
        memcpy(m.torque_open, r.torque_open, sizeof m.torque_open);
    else
        draw_open_curve(r, e, m.torque_open);
    if (r.torque_closed)
        memcpy(m.torque_closed, r.torque_closed, sizeof m.torque_closed);
    else
        draw_closed_curve(e, m.torque_closed);
    m.shift_down_rpm = r.shift_down_rpm;
    m.shift_up_rpm = r.shift_up_rpm;
    m.max_rpm = r.max_rpm;
    fill_files(m, r.family, e.mesh_class);
}

struct legacy_name {
    const char* old_name;
    const char* name;
};
constexpr legacy_name legacy_names[] = {
    {"crf250", "crf250(2008)"},
    {"kx250f", "kx250f(2008)"},
    {"rmz250", "rmz250(2008)"},
    {"yz250f", "yz250f(2008)"},
};

// Names without a year stand for the 2008 models. Any other name is returned unchanged.
const char* without_legacy_name(const char* name)
{
    for (const legacy_name& l : legacy_names)
        if (strcmp(name, l.old_name) == 0)
            return l.name;
    return name;
}

// Gives index 0 when no model name contains the text. Because it calls bike_catalogue, the
// catalogue is built first if it does not exist yet.
int first_containing(const char* text)
{
    const bike_model* models = bike_catalogue();
    for (int i = 0; i < bike_model_count; i++)
        if (strstr(models[i].name, text))
            return i;
    return 0;
}

} // namespace

// The models are built on the first call and the same static array is returned afterwards, in the
// order of catalogue_rows.
const bike_model* bike_catalogue()
{
    static bike_model models[bike_model_count];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < bike_model_count; i++)
            build_model(models[i], catalogue_rows[i]);
        built = true;
    }
    return models;
}

int bike_model_find_exact(const char* name)
{
    name = without_legacy_name(name);
    const bike_model* models = bike_catalogue();
    for (int i = 0; i < bike_model_count; i++)
        if (strcmp(models[i].name, name) == 0)
            return i;
    return -1;
}

int bike_model_find(const char* name)
{
    int i = bike_model_find_exact(name);
    if (i >= 0)
        return i;
    // For example, a missing "yz250fx" contains no "125", so it falls back to the first model with
    // "250f" in its name. %.20s keeps both names in the message to 20 characters.
    i = strstr(name, "125") ? first_containing("125") : first_containing("250f");
    message_show("bike info for '%.20s' not found using '%.20s' instead", name, bike_catalogue()[i].name);
    return i;
}

// Stops at the first ratio of 0 or less even when later slots are positive, so the result lies
// between 0 and 6.
int bike_model_gear_count(const bike_model& m)
{
    int n = 0;
    while (n < gear_slots && m.gear_ratio[n] > 0)
        n++;
    return n;
}

void bike_graphics_prefix(const bike_model& m, char out[bike_file_name_size])
{
    // The bike texture is "@" family ".png"; skins are named family "-" ...
    const char* texture = m.files[int(bike_file::bike_texture)] + 1;
    // Relies on the texture name that fill_files wrote ("@" family ".png"). A family "abc" gives
    // the texture "abc.png" after the "@", so n = 3 and the prefix is "abc-".
    size_t n = strlen(texture) - strlen(".png");
    snprintf(out, bike_file_name_size, "%.*s-", int(n), texture);
}

// Display order only: catalogue indices still follow the row order.
const char* const bike_menu_order[bike_model_count] = {
    "450sxf(2018)", "crf450(2018)", "fc450(2018)",  "kx450f(2018)", "rmz450(2018)", "yz450f(2018)",
    "450sxf(2017)", "crf450(2017)", "fc450(2017)",  "kx450f(2017)", "rmz450(2017)", "yz450f(2017)",
    "450sxf(2016)", "crf450(2016)", "kx450f(2016)", "rmz450(2016)", "yz450f(2016)", "450sxf(2013)",
    "crf450(2013)", "kx450f(2013)", "rmz450(2013)", "yz450f(2013)", "450sxf(2011)", "crf450(2011)",
    "kx450f(2011)", "rmz450(2011)", "yz450f(2011)", "350sxf(2017)", "350sxf(2013)", "350sxf(2011)",
    "250sx(2012)",  "yz250(2012)",  "rm250(2008)",  "cr250(2007)",  "kx250(2006)",  "250sxf(2018)",
    "crf250(2018)", "fc250(2018)",  "kx250f(2018)", "rmz250(2018)", "yz250f(2018)", "250sxf(2017)",
    "crf250(2017)", "fc250(2017)",  "kx250f(2017)", "rmz250(2017)", "yz250f(2017)", "250sxf(2016)",
    "crf250(2016)", "kx250f(2016)", "rmz250(2016)", "yz250f(2016)", "250sxf(2013)", "crf250(2013)",
    "kx250f(2013)", "rmz250(2013)", "yz250f(2013)", "250sxf(2009)", "crf250(2009)", "kx250f(2009)",
    "rmz250(2009)", "yz250f(2009)", "crf250(2008)", "kx250f(2008)", "rmz250(2008)", "yz250f(2008)",
    "crf250(2007)", "kx250f(2007)", "rmz250(2007)", "yz250f(2007)", "yz250f_se(2006)", "125sx",
    "cr125",        "kx125",        "rm125",        "yz125",        "rs50cr",       "rs50kx",
    "rs50rm",       "rs50yz",
};
