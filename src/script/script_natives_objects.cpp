/*
 * Natives that let a track script add, find, move and pose statues and billboards on the loaded
 * track. Each lookup goes through loaded_track, so with no track, or one not yet loaded, the
 * adders and finders return -1 and the setters 0. Adding is allowed only while script_host.loading
 * is set. Moving and posing work on any index the bounds checks accept. Scripts number billboards
 * from first_billboard: add_billboard subtracts that offset and billboard_at adds it back. Pose
 * sequences are kept in script_host.sequences; create_pose_sequence and pose_statue_from_sequence
 * pass through to script_pose.cpp, and the set functions here fill in a sequence's bone data.
 */
#include <cmath>
#include <cstring>
#include <strings.h>

#include "race/statues.h"
#include "race/track.h"
#include "script/script_internal.h"

namespace {

track* loaded_track()
{
    track* t = script_world_state().t;
    return t && t->loaded ? t : nullptr;
}

// Negative or past-the-end statue indices give nullptr, as does the absence of a loaded track.
statue* statue_at(int64_t i)
{
    track* t = loaded_track();
    if (!t || i < 0 || uint64_t(i) >= t->statues.items.count)
        return nullptr;
    return &t->statues.items[size_t(i)];
}

// Script billboards count from the first of the billboards file.
billboard* billboard_at(int64_t i)
{
    track* t = loaded_track();
    // With first_billboard 10 and 14 billboards, script indices 0 to 3 map to entries 10 to 13,
    // and index 4 gives nullptr.
    if (!t || i < 0 || uint64_t(i) >= t->billboards.count - size_t(t->first_billboard))
        return nullptr;
    return &t->billboards[size_t(t->first_billboard + i)];
}

// Gives 0 for an empty name or when no finder service is installed. Callers compare these handles
// rather than names, so two names that resolve to the same handle count as a match.
uint32_t find_texture(const char* name)
{
    const script_services& s = script_world_state().services;
    return s.texture_find && name[0] ? s.texture_find(name) : 0;
}

duk_ret_t add_statue(duk_context* ctx)
{
    track* t = loaded_track();
    // Statues can only be added while script_host.loading is set; at any other time the result is
    // -1.
    if (!t || !script_host.loading)
        return script_return_number(ctx, -1);
    float at[3] = {float(script_arg_number(ctx, 0)), float(script_arg_number(ctx, 1)), float(script_arg_number(ctx, 2))};
    // Script statues have no collision shape: the seventh argument is read
    // and ignored.
    int i = statue_add(t->statues, t->statue_files, t->ground, at, float(script_arg_number(ctx, 3)),
                       script_arg_text(ctx, 4), script_arg_text(ctx, 5), "");
    // Only successful adds are counted in the stats.
    if (i >= 0)
        script_host.stats.statues_added++;
    return script_return_number(ctx, i);
}

duk_ret_t find_statue(duk_context* ctx)
{
    track* t = loaded_track();
    if (!t)
        return script_return_number(ctx, -1);
    const script_services& s = script_world_state().services;
    const char* model = script_arg_text(ctx, 0);
    const char* texture = script_arg_text(ctx, 1);
    // The model filter applies only when a model name is given and the service reports it loaded;
    // otherwise every model passes.
    bool model_condition = model[0] && s.model_loaded && s.model_loaded(model);
    uint32_t handle = 0;
    // A texture name that resolves to no handle cannot match any statue, so the search ends at
    // once with -1.
    if (texture[0]) {
        handle = find_texture(texture);
        if (!handle)
            return script_return_number(ctx, -1);
    }
    int64_t start = script_arg_index(ctx, 2);
    // The search starts at argument 2, with negatives clamped to 0, so a caller can pass the last
    // result plus one to find the next match. statue_files is read at the same index as
    // statues.items.
    for (int64_t i = start < 0 ? 0 : start; uint64_t(i) < t->statues.items.count; i++) {
        const statue_names& n = t->statue_files[size_t(i)];
        if (model_condition && strcasecmp(n.model, model) != 0)
            continue;
        // Each candidate's texture name is resolved again and compared by handle.
        if (handle && find_texture(n.texture) != handle)
            continue;
        return script_return_number(ctx, double(i));
    }
    return script_return_number(ctx, -1);
}

// A statue the script may move: one without a collision shape.
statue* movable_statue(duk_context* ctx)
{
    statue* s = statue_at(script_arg_index(ctx, 0));
    return s && !s->collision ? s : nullptr;
}

duk_ret_t move_statue(duk_context* ctx)
{
    statue* s = movable_statue(ctx);
    if (!s)
        return script_return_number(ctx, 0);
    // Placement is left to statue_place, which gets the terrain along with three coordinates and a
    // float from arguments 1 to 4.
    statue_place(*s, loaded_track()->ground, script_arg_number(ctx, 1), script_arg_number(ctx, 2),
                 script_arg_number(ctx, 3), float(script_arg_number(ctx, 4)));
    return script_return_number(ctx, 1);
}

duk_ret_t move_statue_absolute(duk_context* ctx)
{
    statue* s = movable_statue(ctx);
    if (!s)
        return script_return_number(ctx, 0);
    for (int k = 0; k < 3; k++)
        s->position[k] = script_arg_number(ctx, 1 + k);
    // The script passes nine numbers row by row, but orientation has a stride of 4 per row, so
    // script element 5 (row 1, column 2) lands in orientation[6]. The fourth entry of each row is
    // left unchanged.
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            s->orientation[row * 4 + col] = script_array_number(ctx, 4, row * 3 + col);
    return script_return_number(ctx, 1);
}

duk_ret_t pose_statue(duk_context* ctx)
{
    statue* s = statue_at(script_arg_index(ctx, 0));
    int64_t bones = script_arg_index(ctx, 1);
    // The bone count must lie in 1 to statue_bone_limit, and statue_bones_take must succeed before
    // any bone array is written. On failure 0 is returned and nothing changes.
    if (!s || bones < 1 || bones > statue_bone_limit || !statue_bones_take(*s, int32_t(bones)))
        return script_return_number(ctx, 0);
    float* rest = statue_bone_rest(*s);
    float* centres = statue_bone_centres(*s);
    float* rotations = statue_bone_rotations(*s);
    // Rest positions and centres take 3 floats per bone from array arguments 2 and 3; rotations
    // take 9 per bone from argument 4.
    for (int k = 0; k < 3 * bones; k++) {
        rest[k] = float(script_array_number(ctx, 2, k));
        centres[k] = float(script_array_number(ctx, 3, k));
    }
    for (int k = 0; k < 9 * bones; k++)
        rotations[k] = float(script_array_number(ctx, 4, k));
    return script_return_number(ctx, 1);
}

duk_ret_t create_pose_sequence(duk_context* ctx)
{
    // Returns the new sequence's index, or -1 from script_pose_create.
    return script_return_number(ctx, script_pose_create(script_arg_index(ctx, 0), script_arg_index(ctx, 1)));
}

duk_ret_t set_pose_sequence_rest(duk_context* ctx)
{
    int64_t seq = script_arg_index(ctx, 0), bone = script_arg_index(ctx, 1);
    if (seq < 0 || uint64_t(seq) >= script_host.sequences.count)
        return script_return_number(ctx, 0);
    pose_sequence& p = script_host.sequences[size_t(seq)];
    // The bone is checked against this sequence's own bone count, not statue_bone_limit.
    if (bone < 0 || bone >= p.bones)
        return script_return_number(ctx, 0);
    for (int k = 0; k < 3; k++)
        p.rest[bone * 3 + k] = float(script_array_number(ctx, 2, k));
    return script_return_number(ctx, 1);
}

duk_ret_t set_pose_sequence_frame(duk_context* ctx)
{
    int64_t seq = script_arg_index(ctx, 0), frame = script_arg_index(ctx, 1), bone = script_arg_index(ctx, 2);
    if (seq < 0 || uint64_t(seq) >= script_host.sequences.count)
        return script_return_number(ctx, 0);
    pose_sequence& p = script_host.sequences[size_t(seq)];
    if (frame < 0 || frame >= p.frames || bone < 0 || bone >= p.bones)
        return script_return_number(ctx, 0);
    // Poses are stored frame by frame. With 4 bones, frame 2 bone 1 is pose 9, which fills centres
    // 27 to 29 and rotations 81 to 89.
    size_t at = size_t(frame) * size_t(p.bones) + size_t(bone);
    for (int k = 0; k < 3; k++)
        p.centres[at * 3 + k] = float(script_array_number(ctx, 3, k));
    for (int k = 0; k < 9; k++)
        p.rotations[at * 9 + k] = float(script_array_number(ctx, 4, k));
    return script_return_number(ctx, 1);
}

duk_ret_t pose_statue_from_sequence(duk_context* ctx)
{
    return script_return_number(ctx, script_pose_statue(script_arg_index(ctx, 0), script_arg_index(ctx, 1),
                                                        script_arg_number(ctx, 2)));
}

duk_ret_t add_billboard(duk_context* ctx)
{
    track* t = loaded_track();
    if (!t || !script_host.loading)
        return script_return_number(ctx, -1);
    float at[3] = {float(script_arg_number(ctx, 0)), float(script_arg_number(ctx, 1)), float(script_arg_number(ctx, 2))};
    int i = billboard_add_tagged(t->billboards, t->ground, at, float(script_arg_number(ctx, 3)),
                                 float(script_arg_number(ctx, 4)), script_arg_text(ctx, 5));
    // On failure, -1 is returned and nothing is counted.
    if (i < 0)
        return script_return_number(ctx, -1);
    script_host.stats.billboards_added++;
    // Converts the stored index to script numbering, which starts at first_billboard.
    return script_return_number(ctx, i - t->first_billboard);
}

duk_ret_t find_billboard(duk_context* ctx)
{
    track* t = loaded_track();
    if (!t)
        return script_return_number(ctx, -1);
    const char* texture = script_arg_text(ctx, 0);
    uint32_t handle = 0;
    if (texture[0]) {
        handle = find_texture(texture);
        if (!handle)
            return script_return_number(ctx, -1);
    }
    int64_t start = script_arg_index(ctx, 1);
    for (int64_t i = start < 0 ? 0 : start; billboard_at(i); i++) {
        const billboard& b = *billboard_at(i);
        // Given a texture, a billboard matches by resolved handle. Given an empty name, only
        // billboards with no texture match. The loop ends at the first index billboard_at rejects.
        if (handle ? find_texture(b.texture) == handle : b.texture[0] == 0)
            return script_return_number(ctx, double(i));
    }
    return script_return_number(ctx, -1);
}

duk_ret_t move_billboard(duk_context* ctx)
{
    billboard* b = billboard_at(script_arg_index(ctx, 0));
    if (!b)
        return script_return_number(ctx, 0);
    // The second argument goes to y_offset rather than position[1]; billboard_place then works
    // from these values and the terrain.
    b->position[0] = float(script_arg_number(ctx, 1));
    b->y_offset = float(script_arg_number(ctx, 2));
    b->position[2] = float(script_arg_number(ctx, 3));
    billboard_place(*b, loaded_track()->ground);
    return script_return_number(ctx, 1);
}

duk_ret_t move_billboard_absolute(duk_context* ctx)
{
    billboard* b = billboard_at(script_arg_index(ctx, 0));
    if (!b)
        return script_return_number(ctx, 0);
    // Unlike move_billboard, all three coordinates are written as given and billboard_place is not
    // called.
    for (int k = 0; k < 3; k++)
        b->position[k] = float(script_arg_number(ctx, 1 + k));
    return script_return_number(ctx, 1);
}

duk_ret_t size_billboard(duk_context* ctx)
{
    billboard* b = billboard_at(script_arg_index(ctx, 0));
    if (!b)
        return script_return_number(ctx, 0);
    b->size = float(script_arg_number(ctx, 1));
    return script_return_number(ctx, 1);
}

duk_ret_t color_billboard(duk_context* ctx)
{
    billboard* b = billboard_at(script_arg_index(ctx, 0));
    if (!b)
        return script_return_number(ctx, 0);
    for (int k = 0; k < 4; k++) {
        double v = script_arg_number(ctx, 1 + k);
        // Each channel is clamped to 0..1 and then scaled: 0.5 gives lround(127.5) = 128, -2 gives
        // 0 and 3 gives 255.
        v = v < 0 ? 0 : v > 1 ? 1 : v;
        b->colour[k] = uint8_t(std::lround(255 * v));
    }
    return script_return_number(ctx, 1);
}

// Script name, handler and argument count for the 15 object natives, as the assert below checks.
constexpr script_native natives[] = {
    {"add_statue", add_statue, 7},
    {"find_statue", find_statue, 3},
    {"move_statue", move_statue, 5},
    {"move_statue_absolute", move_statue_absolute, 5},
    {"pose_statue", pose_statue, 5},
    {"create_pose_sequence", create_pose_sequence, 2},
    {"set_pose_sequence_rest", set_pose_sequence_rest, 3},
    {"set_pose_sequence_frame", set_pose_sequence_frame, 5},
    {"pose_statue_from_sequence", pose_statue_from_sequence, 3},
    {"add_billboard", add_billboard, 6},
    {"find_billboard", find_billboard, 2},
    {"move_billboard", move_billboard, 4},
    {"move_billboard_absolute", move_billboard_absolute, 4},
    {"size_billboard", size_billboard, 2},
    {"color_billboard", color_billboard, 5},
};
static_assert(std::size(natives) == 15);

} // namespace

std::span<const script_native> script_object_natives() { return natives; }
