/*
 * Storage for pose sequences that scripts fill and later apply to statues. Each sequence holds
 * rest centres per bone, plus a centre and a rotation for every frame and bone, all in tracked
 * allocations. script_pose_create checks the counts, allocates the arrays, sets every rotation to
 * identity and appends the sequence to script_host.sequences. script_pose_statue copies one
 * sequence's interpolated frame into a statue's bone arrays. script_poses_free releases every
 * sequence and then the table.
 */
#include <cmath>
#include <cstring>

#include "platform/alloc.h"
#include "race/track.h"
#include "script/script_internal.h"

namespace {

constexpr int64_t frame_limit = 65536;

void free_sequence(pose_sequence& p)
{
    free_tracked(p.rest);
    free_tracked(p.centres);
    free_tracked(p.rotations);
    // Resetting leaves the struct with zero counts and no pointers to released memory.
    p = pose_sequence{};
}

} // namespace

// Counts are bounded before any size is computed: 65,536 frames of 32 bones
// of 9 floats stay far below what a 64-bit size holds.
int script_pose_create(int64_t frames, int64_t bones)
{
    table<pose_sequence>& list = script_host.sequences;
    // Fails with -1 once the sequence table is full, or for frame counts outside 1 to 65536 or
    // bone counts outside 1 to statue_bone_limit.
    if (list.count >= size_t(script_sequence_limit) || frames < 1 || frames > frame_limit || bones < 1 ||
        bones > statue_bone_limit)
        return -1;
    size_t poses = size_t(frames) * size_t(bones);
    pose_sequence p;
    p.frames = int32_t(frames);
    p.bones = int32_t(bones);
    p.rest = static_cast<float*>(alloc_zeroed(size_t(bones) * 3, sizeof(float)));
    p.centres = static_cast<float*>(alloc_zeroed(poses * 3, sizeof(float)));
    p.rotations = static_cast<float*>(alloc(poses * 9 * sizeof(float)));
    // If any allocation or the push fails, whatever was allocated is released and -1 returned.
    if (!p.rest || !p.centres || !p.rotations || !table_push(list, p)) {
        free_sequence(p);
        return -1;
    }
    // Rest and centres are zeroed on allocation; each 3×3 rotation starts as identity, with
    // entries 0, 4 and 8 on the diagonal.
    for (size_t k = 0; k < poses; k++) {
        float* r = p.rotations + k * 9;
        memset(r, 0, 9 * sizeof(float));
        r[0] = r[4] = r[8] = 1;
    }
    script_host.stats.sequences++;
    return int(list.count) - 1;
}

void script_poses_free()
{
    for (pose_sequence& p : script_host.sequences)
        free_sequence(p);
    table_free(script_host.sequences);
}

// Time is a frame position: clamped to the first and last frames, and
// between two frames every centre and rotation entry is mixed linearly.
bool script_pose_statue(int64_t statue_number, int64_t sequence, double time)
{
    track* t = script_world_state().t;
    if (!t || !t->loaded || statue_number < 0 || uint64_t(statue_number) >= t->statues.items.count || sequence < 0 ||
        uint64_t(sequence) >= script_host.sequences.count)
        return false;
    statue& s = t->statues.items[size_t(statue_number)];
    const pose_sequence& p = script_host.sequences[size_t(sequence)];
    if (!statue_bones_take(s, p.bones))
        return false;
    int32_t f = 0;
    double u = 0;
    // With 5 frames, time 2.25 gives f 2, g 3 and u 0.25; time 7 gives f 4, g 4 and u 0; and time
    // -1 gives f 0 and u 0.
    if (time >= p.frames - 1) {
        f = p.frames - 1;
    } else if (time > 0) {
        f = int32_t(std::floor(time));
        u = time - f;
    }
    int32_t g = f + 1 < p.frames ? f + 1 : f;
    float* rest = statue_bone_rest(s);
    float* centres = statue_bone_centres(s);
    float* rotations = statue_bone_rotations(s);
    memcpy(rest, p.rest, size_t(p.bones) * 3 * sizeof(float));
    // When u is 0 the first frame's value is returned exactly, without any arithmetic.
    auto mix = [u](float a, float b) { return u == 0 ? a : float(a + (b - a) * u); };
    for (int32_t b = 0; b < p.bones; b++) {
        size_t at = size_t(f) * size_t(p.bones) + size_t(b), next = size_t(g) * size_t(p.bones) + size_t(b);
        for (int k = 0; k < 3; k++)
            centres[b * 3 + k] = mix(p.centres[at * 3 + k], p.centres[next * 3 + k]);
        for (int k = 0; k < 9; k++)
            rotations[b * 9 + k] = mix(p.rotations[at * 9 + k], p.rotations[next * 9 + k]);
    }
    return true;
}
