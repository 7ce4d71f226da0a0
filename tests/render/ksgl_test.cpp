// The GL command layer against a recording GL table: what reaches the GL, in
// what order, with which vertices and indices.
#include <gtest/gtest.h>

#include "gl_recorder.h"
#include "render/ksgl.h"
#include "render/ksgl_internal.h"

namespace {

struct ksgl_recorded : ::testing::Test {
    void SetUp() override { start(false); }
    void TearDown() override { ksglShutdown(); }
    void start(bool es)
    {
        // The recorder is reset before init so that calls and the dialect flag from an earlier
        // start cannot leak into this one.
        recorder = {};
        recorder.es = es;
        ksglInitWithTable(gl_recorder_table());
        ASSERT_TRUE(ksglInitShaders());
        ksglUseProgram(ksgl_unlit);
        // Setup calls such as shader compilation and the first program selection are cleared, so
        // each test sees only the calls it makes itself.
        recorder.calls.clear();
    }
    // Vertex i at x = i, so that uploads show which vertices went where.
    static void vertices(int from, int to)
    {
        // Because vertex i sits at x = i, a run such as vertices(8190, 8193) can be recognised
        // later in an upload as the x values 8190, 8191, 8192.
        for (int i = from; i < to; i++)
            ksglVertex(float(i), 0, 0);
    }
};

// x of each vertex of an upload of batch vertices (12 floats each).
std::vector<int> uploaded_x(const gl_call& c)
{
    std::vector<int> x;
    // Each batch vertex is 12 floats and x is the first of them, so an upload of 36 floats gives
    // three x values.
    for (size_t i = 0; i < c.floats.size(); i += 12)
        x.push_back(int(c.floats[i]));
    return x;
}

gl_call last_upload(gl_enum target)
{
    // If no upload matched the target, the default call is returned; its float list is empty, so
    // uploaded_x gives an empty list.
    gl_call last;
    for (const gl_call& c : recorded("BufferSubData"))
        if (gl_enum(c.args[0]) == target)
            last = c;
    return last;
}

TEST_F(ksgl_recorded, primitives_become_draws_and_indexed_triangles)
{
    struct row {
        gl_enum mode;
        int count;
        std::vector<unsigned short> indices; // for indexed triangles
        int arrays_count;                    // for draw arrays; 0 for no draw at all
    };
    // Quads become two triangles each (0,1,3 and 3,1,2), quad strips keep an even count (7 becomes
    // 6, so two quads), and polygons become a fan around vertex 0. Fans, line loops and points go
    // to DrawArrays in their own mode.
    const row rows[] = {
        {gl_quads, 6, {0, 1, 3, 3, 1, 2}, 0},                            // the incomplete tail is dropped
        {gl_quads, 3, {}, 0},                                           // not even one quad
        {gl_quad_strip, 7, {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}, 0},    // an even count kept
        {gl_quad_strip, 3, {}, 0},
        {gl_polygon, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}, 0},
        {gl_polygon, 2, {}, 0},
        {gl_triangle_fan, 5, {}, 5},
        {gl_line_loop, 4, {}, 4},
        {gl_points, 1, {}, 1},
    };
    for (const row& r : rows) {
        recorder.calls.clear();
        ksglBegin(r.mode);
        vertices(0, r.count);
        ksglEnd();
        ksglExecute();
        std::vector<gl_call> ranges = recorded("DrawRangeElements"), arrays = recorded("DrawArrays");
        if (!r.indices.empty()) {
            ASSERT_EQ(ranges.size(), 1u) << r.mode;
            EXPECT_EQ(last_upload(gl_element_array_buffer).indices, r.indices) << r.mode;
            EXPECT_EQ(ranges[0].args[0], gl_triangles);
            // args[3] of DrawRangeElements is the index count, so it must equal the number of
            // indices uploaded.
            EXPECT_EQ(ranges[0].args[3], double(r.indices.size()));
        } else if (r.arrays_count > 0) {
            ASSERT_EQ(arrays.size(), 1u) << r.mode;
            EXPECT_EQ(arrays[0].args, (std::vector<double>{double(r.mode), 0, double(r.arrays_count)}));
        } else {
            EXPECT_TRUE(ranges.empty() && arrays.empty()) << r.mode;
        }
    }
}

TEST_F(ksgl_recorded, queued_commands_run_in_order_before_an_immediate_call)
{
    ksglEnable(gl_depth_test);
    ksglMatrixMode(gl_modelview);
    ksglTranslate(1, 2, 3);
    ksglBegin(gl_triangles);
    vertices(0, 3);
    ksglEnd();
    // Enable, the matrix change and the draw are only queued. The immediate Clear must flush them
    // ahead of itself, in the order they were issued.
    EXPECT_TRUE(recorder.calls.empty()) << "queued commands reached the GL early";
    ksglClear(gl_color_buffer_bit);

    std::vector<std::string> order;
    for (const gl_call& c : recorder.calls)
        if (c.name == "Enable" || c.name == "UniformMatrix4fv u_modelview" || c.name == "DrawArrays" ||
            c.name == "Clear")
            order.push_back(c.name);
    EXPECT_EQ(order, (std::vector<std::string>{"Enable", "UniformMatrix4fv u_modelview", "DrawArrays", "Clear"}));
    std::vector<gl_call> mv = recorded("UniformMatrix4fv u_modelview");
    ASSERT_FALSE(mv.empty());
    // Floats 12 to 15 of a column-major 4x4 matrix are the translation column, which holds (1, 2,
    // 3) from the ksglTranslate call.
    EXPECT_EQ(std::vector<float>(mv[0].floats.begin() + 12, mv[0].floats.end()), (std::vector<float>{1, 2, 3, 1}));
    // The batch buffers are re-specified without data before each upload.
    std::vector<gl_call> data = recorded("BufferData");
    ASSERT_EQ(data.size(), 2u);
    // 393216 bytes is 8192 vertices of 12 four-byte floats; 49152 bytes is 24576 unsigned shorts.
    EXPECT_EQ(data[0].args, (std::vector<double>{gl_array_buffer, 393216, gl_dynamic_draw}));
    EXPECT_EQ(data[1].args, (std::vector<double>{gl_element_array_buffer, 49152, gl_dynamic_draw}));
}

TEST_F(ksgl_recorded, a_triangle_list_filling_the_batch_carries_its_tail)
{
    ksglBegin(gl_triangles);
    vertices(0, 8192);
    std::vector<gl_call> draws = recorded("DrawArrays");
    // The draw happens while the primitive is still open: filling the batch flushes it at once,
    // without waiting for ksglEnd.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[2], 8190); // 2730 whole triangles
    vertices(8192, 8193);
    ksglEnd();
    ksglExecute();
    draws = recorded("DrawArrays");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].args[2], 3);
    // The two vertices left over from the split triangle (8190, 8191) are moved to the next batch,
    // where vertex 8192 completes them.
    EXPECT_EQ(uploaded_x(last_upload(gl_array_buffer)), (std::vector<int>{8190, 8191, 8192}));
}

TEST_F(ksgl_recorded, a_fan_across_a_split_keeps_its_centre)
{
    ksglBegin(gl_triangle_fan);
    vertices(0, 10000);
    ksglEnd();
    ksglExecute();
    std::vector<gl_call> draws = recorded("DrawArrays");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].args, (std::vector<double>{gl_triangle_fan, 0, 8192}));
    // The second part holds 1810 vertices: the centre, the last vertex already drawn, and vertices
    // 8192 to 9999.
    EXPECT_EQ(draws[1].args, (std::vector<double>{gl_triangle_fan, 0, 2 + 10000 - 8192}));
    std::vector<int> x = uploaded_x(last_upload(gl_array_buffer));
    ASSERT_EQ(x.size(), 2u + 10000 - 8192);
    EXPECT_EQ(x[0], 0);    // every triangle shares the first vertex
    EXPECT_EQ(x[1], 8191); // and the fan goes on from the last one drawn
    EXPECT_EQ(x.back(), 9999);
}

TEST_F(ksgl_recorded, a_split_line_loop_closes_on_its_first_vertex)
{
    ksglBegin(gl_line_loop);
    vertices(0, 9000);
    ksglEnd();
    ksglExecute();
    std::vector<gl_call> draws = recorded("DrawArrays");
    ASSERT_EQ(draws.size(), 2u);
    // The first part is an open strip: a loop there would draw a line back to vertex 0 too early.
    EXPECT_EQ(draws[0].args, (std::vector<double>{gl_line_strip, 0, 8192}));
    // The second part holds 810 vertices: 8191 to join the first part, the 808 vertices 8192 to
    // 8999, then vertex 0 to close the loop.
    EXPECT_EQ(draws[1].args, (std::vector<double>{gl_line_strip, 0, 1 + 9000 - 8192 + 1}));
    std::vector<int> x = uploaded_x(last_upload(gl_array_buffer));
    EXPECT_EQ(x.front(), 8191);
    EXPECT_EQ(x.back(), 0);
}

TEST_F(ksgl_recorded, a_full_batch_draws_what_it_holds_and_keeps_the_primitive_being_built)
{
    // 3000 triangles of their own: the batch fills in the middle of one.
    for (int t = 0; t < 3000; t++) {
        ksglBegin(gl_triangles);
        vertices(t * 3, t * 3 + 3);
        ksglEnd();
    }
    ksglExecute();
    std::vector<gl_call> draws = recorded("DrawArrays");
    ASSERT_EQ(draws.size(), 3000u);
    for (const gl_call& d : draws)
        ASSERT_EQ(d.args[2], 3);
    // Both uploads are of vertices only, because separate triangles are drawn as arrays and need
    // no indices.
    EXPECT_EQ(recorded("BufferSubData").size(), 2u); // two uploads of vertices, no indices
    EXPECT_EQ(uploaded_x(last_upload(gl_array_buffer)).front(), 8190); // the split triangle, moved to the start
}

TEST_F(ksgl_recorded, programs_compile_in_the_context_dialect)
{
    for (bool es : {false, true}) {
        ksglShutdown();
        recorder = {};
        recorder.es = es;
        ksglInitWithTable(gl_recorder_table());
        ASSERT_TRUE(ksglInitShaders());
        std::vector<gl_call> sources = recorded("ShaderSource");
        // Twelve sources in each dialect, and every one must start with the version line;
        // rfind(prefix, 0) == 0 is a starts-with test.
        ASSERT_EQ(sources.size(), 12u);
        for (const gl_call& s : sources)
            EXPECT_EQ(s.text.rfind(es ? "#version 300 es\n" : "#version 150\n", 0), 0u) << s.text.substr(0, 40);
        // After init, no program is current until ksglUseProgram is called.
        EXPECT_EQ(ksglCurrentProgram(), ksgl_no_program);
        std::vector<gl_call> heights = recorded("Uniform1i u_heights");
        ASSERT_EQ(heights.size(), 1u);
        // u_heights is set once, to 3, during init.
        EXPECT_EQ(heights[0].args[0], 3);
    }
}

TEST_F(ksgl_recorded, the_environment_matrix_is_stored_transposed_and_leaves_program_1_current)
{
    const float rotation[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ksglSetEnvMatrix(rotation);
    std::vector<gl_call> env = recorded("UniformMatrix3fv u_envmat");
    ASSERT_EQ(env.size(), 1u);
    // The row-major input 1 to 9 comes out as its columns (1, 4, 7 and so on).
    EXPECT_EQ(env[0].floats, (std::vector<float>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
    // The current program is still the one chosen in start.
    EXPECT_EQ(ksglCurrentProgram(), ksgl_unlit);
}

TEST_F(ksgl_recorded, a_program_switch_uploads_every_matrix_before_the_next_draw)
{
    ksglUseProgram(ksgl_terrain_normals);
    int switches = ksglProgramSwitches();
    ksglUseProgram(ksgl_terrain_normals); // already current: nothing
    // Selecting the program that is already current does not count as a switch.
    EXPECT_EQ(ksglProgramSwitches(), switches);
    ksglBegin(gl_triangles);
    vertices(0, 3);
    ksglEnd();
    ksglExecute();
    EXPECT_EQ(recorded("UniformMatrix4fv u_modelview").size(), 1u);
    EXPECT_EQ(recorded("UniformMatrix4fv u_projection").size(), 1u);
    // After the switch, each matrix is uploaded exactly once, before the draw.
    EXPECT_EQ(recorded("UniformMatrix4fv u_texture1").size(), 1u); // the only texture matrix it has
}

using ksgl_recorded_death = ksgl_recorded;

TEST_F(ksgl_recorded_death, an_unknown_command_ends_the_program)
{
    // EXPECT_EXIT runs the block in a child process. Command code 99 is queued raw, through the
    // internal reserve and put calls, so that execute meets a command it does not know.
    EXPECT_EXIT(
        {
            ksgl_reserve(1);
            ksgl_put(99);
            ksglExecute();
        },
        ::testing::ExitedWithCode(1), "Invalid GL command queued");
}

TEST_F(ksgl_recorded_death, drawing_without_a_program_ends_the_program)
{
    // With no program current, the draw itself ends the process when the queue runs.
    ksglUseProgram(ksgl_no_program);
    EXPECT_EXIT(
        {
            ksglBegin(gl_triangles);
            vertices(0, 3);
            ksglEnd();
            ksglExecute();
        },
        ::testing::ExitedWithCode(1), "Error: Fixed shader used");
}

} // namespace
