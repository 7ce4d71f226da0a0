// The ".jm" reader and the model cache on the CPU path: files in the test's
// own data roots, the GL a recorder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content_file.h"
#include "content/content_roots.h"
#include "gl_recorder.h"
#include "render/ksgl.h"
#include "render/model.h"
#include "support/content_roots.h"

namespace {

// A triangle in the xy plane whose texture runs along x, with one vertex
// line each: position, normal, uv, then weights.
std::string triangle(const std::string& header, const std::vector<std::string>& weights = {"", "", ""})
{
    return header + "\n0 0 0 0 0 1 0 0 " + weights[0] + "\n1 0 0 0 0 1 1 0 " + weights[1] + "\n0 1 0 0 0 1 0 1 " +
           weights[2] + "\n0 1 2\n";
}

// The reader and cache run on the CPU path: GL calls go to the recorder's table, so shaders and
// draws are recorded, not executed.
struct model_reader : content_roots_test {
    void SetUp() override
    {
        content_roots_test::SetUp();
        recorder = gl_recorder{};
        ksglInitWithTable(gl_recorder_table());
        ASSERT_TRUE(ksglInitShaders());
        // Detail 50 and a viewer at the origin make model_level compare the plain distance of the
        // point with each level's switch distance, as the detail test traces.
        model_set_detail(50);
        model_set_verbosity(0);
        const float origin[3] = {0, 0, 0};
        model_set_viewer(origin);
    }
    void TearDown() override
    {
        // The cache is emptied before ksglShutdown takes the recorder table away.
        model_cleanup(true);
        ksglShutdown();
        content_roots_test::TearDown();
    }
    void put(const std::string& name, const std::string& text) { write_file_text(game / name, text); }
};

TEST_F(model_reader, bone_weights_keep_four_influences_that_sum_to_one)
{
    struct row {
        const char* what;
        int bones;
        const char* weights;
        float kept[4];
        int bone[4];
    } rows[] = {
        {"three influences", 3, "0.2 0.3 0.5", {0.2f, 0.3f, 0.5f, 0}, {0, 1, 2, 0}},
        {"the fifth replaces the smallest", 5, "0.4 0.3 0.2 0.1 0.05",
         {0.4f / 0.95f, 0.3f / 0.95f, 0.2f / 0.95f, 0.05f / 0.95f}, {0, 1, 2, 4}},
        {"no weight at all", 2, "0 0", {0.25f, 0.25f, 0.25f, 0.25f}, {0, 0, 0, 0}},
        {"zeros keep no slot", 4, "0 2 0 2", {0.5f, 0.5f, 0, 0}, {1, 3, 0, 0}},
    };
    for (const row& r : rows) {
        put("rider.jm", triangle("JM2 " + std::to_string(r.bones) + " skeleton\n32 1 1 1 1 3 1",
                                 {r.weights, r.weights, r.weights}));
        messages_seen.clear();
        model m;
        ASSERT_TRUE(model_read("@rider.jm", m)) << r.what << ": " << model_error();
        EXPECT_EQ(m.version, 2);
        for (int v = 0; v < 3; v++)
            for (int k = 0; k < 4; k++) {
                EXPECT_NEAR(m.submeshes[0].weights[4 * v + k], r.kept[k], 1e-6) << r.what;
                EXPECT_EQ(m.submeshes[0].bones[4 * v + k], r.bone[k]) << r.what;
            }
        // Only the row with five influences warns, once for the model though all three vertices
        // have them.
        bool warned = r.bones == 5;
        EXPECT_EQ(joined(), warned ? "Warning: vertex with more than 4 bone influences in '@rider.jm'|" : "")
            << r.what;
        model_free(m);
    }
}

// The old form has no JM line: it reads as version 0, shininess 32 and white, and v becomes 1 - v,
// so vertex 0's v of 0 reads 1 and vertex 2's v of 1 reads 0.
TEST_F(model_reader, reads_every_form_and_repairs_tangents_and_degenerate_triangles)
{
    // Old form: one white submesh of shininess 32; v is flipped.
    put("old.jm", "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
    model m;
    ASSERT_TRUE(model_read("@old.jm", m)) << model_error();
    EXPECT_EQ(m.version, 0);
    ASSERT_EQ(m.submesh_count, 1);
    EXPECT_EQ(m.submeshes[0].shininess, 32);
    EXPECT_EQ(m.submeshes[0].rgb[2], 1);
    EXPECT_EQ(m.submeshes[0].texcoords[1], 1);
    EXPECT_EQ(m.submeshes[0].texcoords[5], 0);
    // The texture runs along x, so does every tangent.
    for (int v = 0; v < 3; v++)
        EXPECT_NEAR(m.submeshes[0].tangents[3 * v], 1, 1e-6);
    EXPECT_EQ(m.bone_count, 0);
    EXPECT_EQ(m.submeshes[0].weights, nullptr);
    model_free(m);

    // A collinear triangle and one that names a vertex past the end go, with
    // one message for the model; the environment submesh keeps its reflectivity.
    put("flat.jm", "JM1\n8 0.5 1 1 1 4 3\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n2 0 0 0 0 1 1 1\n0 1 0 0 0 1 0 1\n"
                   "0 1 2\n0 1 3\n0 1 9\n-1 0.5 0.8 0.9 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n"
                   "0 1 0 0 0 1 0 1\n0 1 2\n");
    messages_seen.clear();
    // Triangle 0 1 2 lies on the x axis and 0 1 9 names vertex 9 of four; both go under one
    // message counting 2, and the one left is 0 1 3.
    ASSERT_TRUE(model_read("@flat.jm", m)) << model_error();
    EXPECT_EQ(joined(), "2 degenerate triangles deleted in @flat.jm|");
    EXPECT_EQ(m.submeshes[0].triangle_count, 1);
    EXPECT_EQ(m.submeshes[0].triangles[2], 3u);
    EXPECT_EQ(m.submeshes[0].reflectivity, 1);
    EXPECT_EQ(m.submeshes[1].reflectivity, 0.5f);
    EXPECT_TRUE(m.environment);
    // Elements 3 and 4 equal the largest x and y, 2 and 1: the vertex at x 2, used only by a
    // deleted triangle, still counts.
    EXPECT_EQ(m.bounds[3], 2);
    EXPECT_EQ(m.bounds[4], 1);
    model_free(m);

    // Stored compressed: the file layer reads it as the plain name.
    write_file_text(game / "packed.jm.gz", gzip_bytes(triangle("JM1\n16 1 0.5 0.5 0.5 3 1")));
    // The name asked for has no .gz; the file layer finds packed.jm.gz and unpacks it.
    ASSERT_TRUE(model_read("@packed.jm", m)) << model_error();
    EXPECT_EQ(m.submeshes[0].shininess, 16);
    model_free(m);
}

// Each text overwrites the same file, and both the plain read and the cached load must fail;
// negative counts, 99999999 vertices, 33 or -1 bones and a JM2 file whose vertices lack weights
// are all refused, and a file that does not exist loads as null.
TEST_F(model_reader, broken_files_are_refused)
{
    struct row {
        const char* what;
        std::string text;
    } rows[] = {
        {"empty", ""},
        {"unknown version", triangle("JM3\n32 1 1 1 1 3 1")},
        {"no submesh", "JM1\n"},
        {"vertex cut short", "JM1\n32 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1\n"},
        {"triangles missing", "JM1\n32 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1\n"},
        {"negative vertex count", triangle("JM1\n32 1 1 1 1 -3 1")},
        {"negative triangle count", triangle("JM1\n32 1 1 1 1 3 -1")},
        {"vertex count past the limit", "JM1\n32 1 1 1 1 99999999 1\n0 0 0\n"},
        {"too many bones", triangle("JM2 33 skeleton\n32 1 1 1 1 3 1")},
        {"negative bones", triangle("JM2 -1 skeleton\n32 1 1 1 1 3 1")},
        {"weights missing", triangle("JM2 2 skeleton\n32 1 1 1 1 3 1")},
        {"old form with a bad count", "-3 1\n"},
        {"words, not numbers", "a model of a bike"},
    };
    for (const row& r : rows) {
        put("broken.jm", r.text);
        model m;
        EXPECT_FALSE(model_read("@broken.jm", m)) << r.what;
        EXPECT_EQ(model_load("@broken.jm"), nullptr) << r.what;
    }
    EXPECT_EQ(model_load("@missing.jm"), nullptr);
}

TEST_F(model_reader, detail_levels_come_from_the_file_list_and_are_chosen_by_distance)
{
    // Levels are files named with _lod and a number: lod3 switches at 8 ft, lod6 (stored
    // compressed) at 64, and the _lodx and _fp files are not taken as levels.
    put("tree.jm", triangle("JM1\n32 1 1 1 1 3 1"));
    put("tree_lod3.jm", triangle("JM1\n32 1 1 1 1 3 1"));
    write_file_text(game / "tree_lod6.jm.gz", gzip_bytes(triangle("JM1\n32 1 1 1 1 3 1")));
    put("tree_lodx.jm", triangle("JM1\n32 1 1 1 1 3 1"));
    put("tree_fp.jm", triangle("JM1\n32 1 1 1 1 3 1"));
    const model* m = model_load("@tree.jm");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->next_level, nullptr);
    EXPECT_STREQ(m->next_level->name, "@tree_lod3.jm");
    EXPECT_EQ(m->next_level->switch_distance, 8);
    ASSERT_NE(m->next_level->next_level, nullptr);
    EXPECT_STREQ(m->next_level->next_level->name, "@tree_lod6.jm");
    EXPECT_EQ(m->next_level->next_level->switch_distance, 64);
    EXPECT_EQ(m->next_level->next_level->next_level, nullptr);

    struct row {
        int detail;
        float distance;
        const model* drawn;
    } rows[] = {
        {50, 7.9f, m},
        {50, 8, m->next_level},
        {50, 64, m->next_level->next_level},
        {100, 1000, m},                     // scale 0: always the full model
        {0, 0, m->next_level},              // offset 50 passes 8 at once
        {0, 1.7f, m->next_level},           // scale 8: 64 - 50 needs 1.75 feet
        {0, 1.8f, m->next_level->next_level},
    };
    // At detail 50 the distance counts as it is: 7.9 stays on the full model, 8 and 64 reach the
    // next levels. The detail 0 rows fit distance times 8 plus 50: 0 gives 50, past 8; 1.7 gives
    // 63.6, under 64; 1.8 gives 64.4.
    for (const row& r : rows) {
        model_set_detail(r.detail);
        const float at[3] = {0, 0, r.distance};
        EXPECT_EQ(model_level(m, at), r.drawn) << r.detail << " " << r.distance;
    }
    // By size on screen: a view zoomed in four times shows a tree 20 ft away
    // as large as one 5 ft away in the reference view; one zoomed out, as one
    // 80 ft away. A new viewer counts feet as they are again.
    struct zoom_row {
        float pixels; // a radian
        const model* drawn;
    } zooms[] = {
        {model_lod_reference_pixels, m->next_level},
        {4 * model_lod_reference_pixels, m},
        {model_lod_reference_pixels / 4, m->next_level->next_level},
    };
    model_set_detail(50);
    const float viewer[3] = {}, at[3] = {0, 0, 20};
    // With four times the reference pixels the tree 20 ft away counts as 5 ft and gets the full
    // model; with a quarter, as 80 ft and lod6.
    for (const zoom_row& z : zooms) {
        model_set_viewer(viewer);
        model_set_view_pixels(z.pixels);
        EXPECT_EQ(model_level(m, at), z.drawn) << z.pixels;
    }
    // Setting the viewer again with no view size brings back plain feet: 20 ft gives lod3.
    model_set_viewer(viewer);
    EXPECT_EQ(model_level(m, at), m->next_level);
    messages_seen.clear();
    // A name differing only in case returns the cached model, with a warning.
    EXPECT_EQ(model_load("@Tree.jm"), m);
    EXPECT_EQ(joined(), "Warning: case mismatch on '@Tree.jm'|");
}

TEST_F(model_reader, the_lit_pass_stops_at_the_environment_submesh_and_the_env_pass_draws_only_it)
{
    // Three submeshes: a plain triangle, an environment square of two triangles marked -1, and a
    // -2 triangle after it.
    put("bike.jm", "JM1\n32 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
                   "-1 0.5 1 1 1 4 2\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n1 1 0 0 0 1 1 1\n0 1 2 1 3 2\n"
                   "-2 1 1 0 0 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
    const model* m = model_load("@bike.jm");
    ASSERT_NE(m, nullptr);
    const float at[3] = {0, 0, 0};
    ksglUseProgram(ksgl_norm_spec_lit);
    recorder.calls.clear();
    model_draw_lit(m, at, 0, nullptr, nullptr, nullptr);
    std::vector<gl_call> draws = recorded("DrawRangeElements");
    ASSERT_EQ(draws.size(), 1u);
    // args[3] is the index count: the lit pass draws the first submesh's three indices and stops
    // at the environment submesh, so the -2 triangle after it is not drawn either.
    EXPECT_EQ(draws[0].args[3], 3);
    ksglUseProgram(ksgl_norm_env);
    recorder.calls.clear();
    model_draw_env(m, at, 0, nullptr, nullptr, nullptr);
    draws = recorded("DrawRangeElements");
    ASSERT_EQ(draws.size(), 1u);
    // The env pass draws only the environment submesh's six indices.
    EXPECT_EQ(draws[0].args[3], 6);
    std::vector<gl_call> tint = recorded("Uniform3fv u_specular_color");
    ASSERT_FALSE(tint.empty());
    EXPECT_EQ(tint.back().floats, (std::vector<float>{0.5f, 0.5f, 0.5f}));
    // model_needs_env_pass follows the reflections setting, which is set back to true afterwards.
    model_set_reflections(true);
    EXPECT_TRUE(model_needs_env_pass(m));
    model_set_reflections(false);
    EXPECT_FALSE(model_needs_env_pass(m));
    model_set_reflections(true);
}

TEST_F(model_reader, the_wire_pass_draws_every_edge_of_the_coarsest_level)
{
    // post.jm has two submeshes but its one level, post_lod2, has one triangle, and that coarsest
    // level is what the wire pass draws.
    put("post.jm", triangle("JM1\n32 1 1 1 1 3 1") + triangle("16 1 1 1 1 3 1"));
    put("post_lod2.jm", triangle("JM1\n32 1 1 1 1 3 1"));
    const model* m = model_load("@post.jm");
    ASSERT_NE(m, nullptr);
    ksglUseProgram(ksgl_unlit);
    recorder.calls.clear();
    model_draw_wire(m);
    ksglExecute();
    std::vector<gl_call> lines = recorded("DrawArrays");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].args[0], double(gl_lines));
    EXPECT_EQ(lines[0].args[2], 6); // one triangle: three edges of two vertices
}

TEST_F(model_reader, exports_for_the_ray_tracer)
{
    // Two submeshes export as two mesh2 blocks inside one union, numbers printed with six decimals
    // and v written as 1 - v: vertex 0's uv (0,0) comes out as <0,1>.
    put("two.jm", triangle("JM1\n32 1 1 1 1 3 1") + triangle("16 1 1 1 1 3 1"));
    const model* m = model_load("@two.jm");
    ASSERT_NE(m, nullptr);
    std::string path = game / "two.pov";
    content_file* out = content_open(path.c_str(), "wb");
    ASSERT_TRUE(model_export_pov(m, out));
    content_close(out);
    std::string mesh = "mesh2 {\n\tvertex_vectors {\n\t\t3\n\t\t<0.000000,0.000000,0.000000>,\n"
                       "\t\t<1.000000,0.000000,0.000000>,\n\t\t<0.000000,1.000000,0.000000>\n\t}\n"
                       "\tnormal_vectors {\n\t\t3\n\t\t<0.000000,0.000000,1.000000>,\n"
                       "\t\t<0.000000,0.000000,1.000000>,\n\t\t<0.000000,0.000000,1.000000>\n\t}\n"
                       "\tuv_vectors {\n\t\t3\n\t\t<0.000000,1.000000>,\n\t\t<1.000000,1.000000>,\n"
                       "\t\t<0.000000,0.000000>\n\t}\n\tface_indices {\n\t\t1\n\t\t<0,1,2>\n\t}\n}\n";
    EXPECT_EQ(content_text(path.c_str()), "union {\n" + mesh + mesh + "}\n");
}

TEST_F(model_reader, cleanup_frees_what_the_new_track_did_not_ask_for)
{
    // early is loaded before the first new generation, old only in the second, kept in the second
    // and again in the third; cleanup then deletes only old, and verbosity 1 prints the deletion.
    for (const char* n : {"early.jm", "old.jm", "kept.jm"})
        put(n, triangle("JM1\n32 1 1 1 1 3 1"));
    model_set_verbosity(1);
    model* early = model_load("@early.jm");
    model_new_generation();
    ASSERT_NE(model_load("@old.jm"), nullptr);
    model* kept = model_load("@kept.jm");
    model_new_generation();
    EXPECT_EQ(model_load("@kept.jm"), kept);
    messages_seen.clear();
    model_cleanup(false);
    EXPECT_EQ(joined(), "deleting model @old.jm|");
    EXPECT_EQ(model_find("@early.jm"), early);
}

} // namespace
