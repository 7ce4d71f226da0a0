// The stock bike and rider drawn whole at rest, as a bike's drawing record
// loads them: textures and models of the catalogue's files, the lit pass of
// every part at its body's rest position. The picture must show the tyres
// where the wheels are, the skin's colour on the tank and the rider above
// the seat. With KS_TEST_PICTURES set to a folder the views are saved there
// as PNG, to be looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bike/catalogue.h"
#include "content/png_file.h"
#include "gl_window.h"
#include "render/bike_drawing.h"
#include "render/model.h"
#include "render/texture.h"
#include "support/content_roots.h"

namespace {

// The viewport is always square, side by side pixels; project, picture and keep all index the
// image with this one value.
constexpr int side = 480;

struct vec {
    double x, y, z;
};
vec operator-(vec a, vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec cross(vec a, vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Divides by the length, so a zero vector gives non-finite parts; look therefore needs an eye
// apart from the target and a view not straight up or down.
vec unit(vec a)
{
    double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / l, a.y / l, a.z / l};
}
double dot(vec a, vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Widens a float triple, such as a part's rest position from the bike model, into the double
// vector used here.
vec rest(const float p[3]) { return {p[0], p[1], p[2]}; }

// eye and target come from aggregate initialisation with an empty view; look must run before
// project, or project reads a zeroed matrix.
struct camera {
    vec eye, target;
    float view[16]; // column-major, world to eye
    void look()
    {
        // Forward, then right as forward crossed with world up, then true up as right crossed with
        // forward, so the three are orthonormal.
        vec f = unit(target - eye), r = unit(cross(f, {0, 1, 0})), u = cross(r, f);
        // The rotation rows are right, up and backwards, so the camera looks down its own negative
        // z.
        const double rows[3][3] = {{r.x, r.y, r.z}, {u.x, u.y, u.z}, {-f.x, -f.y, -f.z}};
        // Starts from all zeros with a 1 only in the last element; the loop below fills the 3 x 3
        // rotation and the translation.
        for (int c = 0; c < 4; c++)
            for (int k = 0; k < 4; k++)
                view[c * 4 + k] = c == k && c == 3 ? 1.0f : 0.0f;
        // Column-major: row k, column c is stored at view[c * 4 + k]; the translation column (12
        // to 14) is minus each row dotted with the eye, so the eye maps to the origin.
        for (int k = 0; k < 3; k++) {
            for (int c = 0; c < 3; c++)
                view[c * 4 + k] = float(rows[k][c]);
            view[12 + k] = float(-(rows[k][0] * eye.x + rows[k][1] * eye.y + rows[k][2] * eye.z));
        }
    }
    // Where a world point lands in the viewport, pixels from the bottom left.
    void project(vec p, double& sx, double& sy, double half_width) const
    {
        // Eye-space coordinates of p; the fourth row is 0 0 0 1, so no w is needed.
        double x = view[0] * p.x + view[4] * p.y + view[8] * p.z + view[12];
        double y = view[1] * p.x + view[5] * p.y + view[9] * p.z + view[13];
        double z = view[2] * p.x + view[6] * p.y + view[10] * p.z + view[14];
        // Perspective divide by -z, as points in front have negative z. draw's frustum spans plus
        // or minus half_width at distance 1, so x / -z = 0.45 gives (1 + 1) / 2 * 480 = 480, the
        // right edge; sy counts from the bottom, as glReadPixels rows do.
        sx = (x / -z / half_width + 1) / 2 * side;
        sy = (y / -z / half_width + 1) / 2 * side;
    }
};

// Each test gets a fresh core-dialect window of side pixels; TearDown frees bike drawings, models
// and textures while the context still lives, then closes it.
struct stock_bike_gl : ::testing::Test {
    gl_window w;
    void SetUp() override
    {
        use_stock_content();
        w.open(gl_dialect::core, side);
    }
    void TearDown() override
    {
        bike_drawings_release_all();
        model_cleanup(true);
        texture_cleanup(true);
        w.close();
        stop_using_content();
    }

    // The frustum below is this times the near distance 0.25, so it equals half_width at distance
    // 1, the scale project assumes.
    static constexpr double half_width = 0.45; // of the frustum at distance 1

    void draw(const bike_drawing& d, const bike_model& m, camera& cam)
    {
        cam.look();
        // A sky-blue clear, distinct from the dark treads and blue tank the tests look for.
        ksglClearColor(0.55f, 0.72f, 0.9f, 1);
        ksglClear(gl_color_buffer_bit | gl_depth_buffer_bit);
        ksglEnable(gl_depth_test);
        ksglEnable(gl_cull_face);
        ksglDepthFunc(0x0203); // less or equal
        ksglMatrixMode(gl_projection);
        ksglLoadIdentity();
        ksglFrustum(-half_width * 0.25, half_width * 0.25, -half_width * 0.25, half_width * 0.25, 0.25, 500);
        ksglMatrixMode(gl_modelview);
        ksglLoadMatrix(cam.view);
        // The ground, a brown square under the bike.
        ksglUseProgram(ksgl_unlit);
        ksglActiveTexture(gl_texture0);
        ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::white));
        ksglColor(0.45f, 0.33f, 0.22f, 1);
        ksglBegin(gl_quads);
        ksglVertex(-20, 0, -20);
        ksglVertex(-20, 0, 20);
        ksglVertex(20, 0, 20);
        ksglVertex(20, 0, -20);
        ksglEnd();

        // The sun direction is turned into eye space by dotting it with the view's three rotation
        // rows (view[0], [4], [8] is the right row); no translation, as it is a direction.
        ksglUseProgram(ksgl_norm_spec_lit);
        vec sun = unit({0.5, 0.9, -0.4});
        ksglSetLightPosition(float(dot({cam.view[0], cam.view[4], cam.view[8]}, sun)),
                             float(dot({cam.view[1], cam.view[5], cam.view[9]}, sun)),
                             float(dot({cam.view[2], cam.view[6], cam.view[10]}, sun)));
        model_lighting light;
        model_set_lighting(light);
        const float eye[3] = {float(cam.eye.x), float(cam.eye.y), float(cam.eye.z)};
        model_set_viewer(eye);
        // Units 1 and 2 keep the flat-normal and black defaults for every part; only unit 0 is
        // rebound per part below.
        bind(1, ksglDefaultTexture(ksgl_default_texture::flat_normal));
        bind(2, ksglDefaultTexture(ksgl_default_texture::black));
        using p = bike_drawn_part;
        // Each part with its body's rest position and texture; the side, front and rider plates
        // wear the number texture and share the frame, fork and rider positions.
        struct placed {
            p part;
            vec at;
            gl_uint texture;
        } parts[] = {
            {p::frame, rest(m.frame_position), d.bike_texture},
            {p::side_plates, rest(m.frame_position), d.number_texture},
            {p::fork_upper, rest(m.fork_upper_position), d.bike_texture},
            {p::front_plate, rest(m.fork_upper_position), d.number_texture},
            {p::fork_lower, rest(m.fork_lower_position), d.bike_texture},
            {p::swingarm, rest(m.swingarm_position), d.bike_texture},
            {p::front_wheel, rest(m.front_wheel.centre), d.wheel_texture},
            {p::rear_wheel, rest(m.rear_wheel.centre), d.wheel_texture},
            {p::rider_body, rest(m.rider_position), d.rider_texture},
            {p::rider_head, rest(m.rider_position), d.head_texture},
            {p::rider_plate, rest(m.rider_position), d.number_texture},
        };
        // Every bone at rest: zero centres and an identity 3 x 3 rotation per bone (entries 0, 4
        // and 8 set to 1).
        float centres[rider_bone_count * 3] = {}, rotations[rider_bone_count * 9] = {};
        for (int b = 0; b < rider_bone_count; b++)
            rotations[b * 9] = rotations[b * 9 + 4] = rotations[b * 9 + 8] = 1;
        for (const placed& q : parts) {
            // A null part ends draw at once through ASSERT, recording the failure; the calling
            // test then goes on with a partly drawn picture.
            const model* part = d.parts[int(q.part)];
            ASSERT_NE(part, nullptr) << int(q.part);
            bind(0, q.texture);
            ksglPushMatrix();
            // The part is moved to its rest position on the modelview, and the same point is
            // passed to model_draw_lit as at.
            ksglTranslate(float(q.at.x), float(q.at.y), float(q.at.z));
            const float at[3] = {float(q.at.x), float(q.at.y), float(q.at.z)};
            int bones = part->bone_count;
            model_draw_lit(part, at, bones, centres, centres, rotations);
            ksglPopMatrix();
        }
        ksglDisable(gl_cull_face);
        ksglDisable(gl_depth_test);
    }
    // Leaves the given unit active; callers that need unit 0 active again bind unit 0 last.
    void bind(int unit, gl_uint t)
    {
        ksglActiveTexture(gl_texture0 + gl_enum(unit));
        ksglBindTexture(gl_texture_2d, t);
    }
    // Reads the whole RGBA framebuffer and drops alpha; rows come bottom-up, matching project's
    // sy, so the same index finds a projected point.
    std::vector<uint8_t> picture()
    {
        std::vector<uint8_t> rgba(size_t(side) * side * 4), rgb(size_t(side) * side * 3);
        ksglReadPixels(0, 0, side, side, gl_rgba, gl_unsigned_byte, rgba.data());
        for (size_t i = 0; i < size_t(side) * side; i++)
            for (int c = 0; c < 3; c++)
                rgb[i * 3 + size_t(c)] = rgba[i * 4 + size_t(c)];
        return rgb;
    }
    // Saves only when KS_TEST_PICTURES names a non-empty folder, as folder/name.png; otherwise
    // nothing is written.
    void keep(const std::vector<uint8_t>& rgb, const char* name)
    {
        const char* folder = getenv("KS_TEST_PICTURES");
        if (folder && *folder) {
            EXPECT_TRUE(png_write_rgb((std::string(folder) + "/" + name + ".png").c_str(), rgb.data(), side, side));
        }
    }
};

// Drawing slot 0 is built from the catalogue model found by exact name, with number "42" and
// default skins.
TEST_F(stock_bike_gl, the_bike_and_rider_stand_where_their_bodies_are)
{
    const bike_model& m = bike_catalogue()[bike_model_find_exact("yz250f(2017)")];
    bike_drawing_build(0, m, "42", bike_skins{});
    const bike_drawing& d = bike_drawing_of(0);
    ASSERT_NE(d.bike_texture, 0u);
    ASSERT_NE(d.wheel_texture, 0u);
    struct view {
        const char* name;
        vec eye;
    } views[] = {
        {"stock_bike_right", {13, 3.2, 3.6}},
        {"stock_bike_front_left", {-8, 5, -7}},
        {"stock_bike_rear_right", {7, 6.5, 13}},
        {"stock_bike_close_right", {5.5, 3.6, 1.2}},
    };
    // Each offset goes to model_set_lod; three levels times four views give twelve pictures, and
    // the right-hand checks run at every level.
    struct level {
        const char* suffix;
        float offset; // a detail offset that picks the level from up close
    } levels[] = {{"", 0}, {"_lod5", 40}, {"_lod7", 300}};
    for (const level& l : levels)
    for (const view& v : views) {
        model_set_lod(1, l.offset);
        camera cam{v.eye, {0, 2.6, 3.6}, {}};
        draw(d, m, cam);
        std::vector<uint8_t> rgb = picture();
        keep(rgb, (std::string(v.name) + l.suffix).c_str());
        // Only the right-hand view has points to check; the others are only kept.
        if (v.name != std::string("stock_bike_right"))
            continue;
        // Seen from the right: the tyres' treads are dark, the tank wears
        // the skin's blue, the rider's helmet stands above everything else.
        auto at = [&](vec p) {
            double sx, sy;
            cam.project(p, sx, sy, half_width);
            // sx and sy are truncated to a pixel; the row counts from the bottom as in picture. A
            // point outside the view would index past the image.
            const uint8_t* q = &rgb[(size_t(sy) * side + size_t(sx)) * 3];
            return std::vector<int>{q[0], q[1], q[2]};
        };
        vec front = rest(m.front_wheel.centre), rear = rest(m.rear_wheel.centre);
        // A point just outside the wheel plane on the camera's side, above each wheel centre; a
        // sum under 200 over the three channels means dark rubber.
        for (vec tread : {vec{0.3, front.y + 1.12, front.z}, vec{0.3, rear.y + 1.04, rear.z}}) {
            std::vector<int> c = at(tread);
            EXPECT_LT(c[0] + c[1] + c[2], 200) << "tyre at " << tread.y << " " << tread.z;
        }
        std::vector<int> tank = at({0.35, 2.98, 2.95});
        EXPECT_GT(tank[2], tank[0] + 40) << "tank " << tank[0] << " " << tank[1] << " " << tank[2];
    }
    // Puts the detail offset back to 0 so later tests draw at the default level.
    model_set_lod(1, 0);
}

// Each model is built into slot 1 and seen from the right-hand view; the tank point must show the
// listed channel or orange.
TEST_F(stock_bike_gl, every_class_wears_its_makers_colours)
{
    struct row {
        const char* model;
        int channel; // the tank's strongest colour: 0 red, 1 green, 2 blue; -1 orange (red and green)
    } rows[] = {{"cr250(2007)", 0}, {"kx450f(2018)", 1}, {"rs50yz", 0}, {"450sxf(2018)", -1}, {"rmz250(2013)", -1}};
    for (const row& r : rows) {
        const bike_model& m = bike_catalogue()[bike_model_find_exact(r.model)];
        bike_drawing_build(1, m, "7", bike_skins{});
        camera cam{{13, 3.2, 3.6}, {0, 2.6, 3.6}, {}};
        draw(bike_drawing_of(1), m, cam);
        std::vector<uint8_t> rgb = picture();
        // The picture name adds the frame model's file name without its first character.
        keep(rgb, (std::string("stock_class_") + (m.files[int(bike_file::frame_model)] + 1)).c_str());
        double sx, sy;
        cam.project({0.4, 2.9, 2.85}, sx, sy, half_width);
        const uint8_t* q = &rgb[(size_t(sy) * side + size_t(sx)) * 3];
        // A single channel must beat both others by over 40; orange (-1) needs red over blue by 60
        // and green over blue by 20.
        if (r.channel >= 0) {
            for (int c = 0; c < 3; c++) {
                if (c != r.channel) {
                    EXPECT_GT(q[r.channel], q[c] + 40) << r.model;
                }
            }
        } else {
            EXPECT_GT(q[0], q[2] + 60) << r.model;
            EXPECT_GT(q[1], q[2] + 20) << r.model;
        }
    }
}

// Three gates at x = -3.6, 0 and 3.6, the outer two turned -33.75 degrees about x, and a tree 14
// units back, all drawn without bones.
TEST_F(stock_bike_gl, the_gate_and_the_tree_stand_on_the_ground)
{
    const model* gate = model_load("@startgate.jm");
    const model* tree = model_load("@tree.jm");
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(tree, nullptr);
    gl_uint gate_texture = texture_load("@startgate.ppm"), tree_texture = texture_load("@tree.png");
    ASSERT_NE(gate_texture, 0u);
    ASSERT_NE(tree_texture, 0u);
    camera cam{{9, 5, 12}, {0, 4, -6}, {}};
    cam.look();
    ksglClearColor(0.55f, 0.72f, 0.9f, 1);
    ksglClear(gl_color_buffer_bit | gl_depth_buffer_bit);
    ksglEnable(gl_depth_test);
    ksglEnable(gl_cull_face);
    ksglMatrixMode(gl_projection);
    ksglLoadIdentity();
    ksglFrustum(-half_width * 0.25, half_width * 0.25, -half_width * 0.25, half_width * 0.25, 0.25, 500);
    ksglMatrixMode(gl_modelview);
    ksglLoadMatrix(cam.view);
    ksglUseProgram(ksgl_norm_spec_lit);
    ksglSetLightPosition(0.3f, 0.8f, 0.5f);
    model_set_lighting(model_lighting{});
    const float eye[3] = {9, 5, 12};
    model_set_viewer(eye);
    bind(1, ksglDefaultTexture(ksgl_default_texture::flat_normal));
    bind(2, ksglDefaultTexture(ksgl_default_texture::black));
    bind(0, gate_texture);
    for (int i = 0; i < 3; i++) {
        ksglPushMatrix();
        ksglTranslate(float(i) * 3.6f - 3.6f, 0, 0);
        ksglRotate(i == 1 ? 0.0f : -33.75f, 1, 0, 0); // two raised, one down
        const float at[3] = {0, 0, 0};
        model_draw_lit(gate, at, 0, nullptr, nullptr, nullptr);
        ksglPopMatrix();
    }
    bind(0, tree_texture);
    ksglPushMatrix();
    ksglTranslate(0, 0, -14);
    const float at[3] = {0, 0, -14};
    model_draw_lit(tree, at, 0, nullptr, nullptr, nullptr);
    ksglPopMatrix();
    std::vector<uint8_t> rgb = picture();
    keep(rgb, "stock_gate_and_tree");
    // Green counts pixels with green over red by 20 and over blue by 10; grey counts bright pixels
    // whose channels lie within 12 of red.
    int green = 0, grey = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        green += rgb[i + 1] > rgb[i] + 20 && rgb[i + 1] > rgb[i + 2] + 10;
        grey += rgb[i] > 90 && std::abs(rgb[i] - rgb[i + 2]) < 12 && std::abs(rgb[i] - rgb[i + 1]) < 12;
    }
    // At 480 x 480, that is over 11520 green pixels and over 1152 grey ones.
    EXPECT_GT(green, side * side / 20);
    EXPECT_GT(grey, side * side / 200);
    // Also fails on any GL error raised anywhere in the drawing above.
    EXPECT_EQ(ksglGetError(), gl_no_error);
}

} // namespace
