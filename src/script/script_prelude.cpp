/*
 * Holds the JavaScript prelude as one raw string literal: an immediately invoked function that
 * takes ks from its this value, caches constants read from the natives, and defines wrappers that
 * turn natives with output arrays or tic counts into plain script values.
 */
#include "script/script_internal.h"

// The members the prelude adds to `ks`, after the natives and before the
// track script. The handlers' "_" forms convert the host's tic counts into
// seconds and call what the script put in place of the empty defaults.
const char* script_prelude_text()
{
    // The constants are read once, when the prelude runs. With 3 first-lap gates and 4 normal-lap
    // gates, lap_to_index(2) is 3 + 4 - 1 = 6, and index_to_lap(6) is 1 + floor(3 / 4) = 1.
    // cache_pose_sequence passes a negative result from create_pose_sequence straight through, and
    // expects flat arrays with 3 numbers per bone for centres and 9 per bone for rotations.
    return R"js((function () {
var ks = this.ks;
ks.max_slots = ks.get_max_slots();
ks.first_lap_length = ks.get_first_lap_length();
ks.normal_lap_length = ks.get_normal_lap_length();
ks.seconds_per_tic = ks.get_seconds_per_tic();
ks.tics_per_second = 1 / ks.seconds_per_tic;
ks.seed = ks.get_seed();
ks.get_running_order = function () {
    var order = [];
    var count = ks.get_running_count();
    for (var i = 0; i < count; i++)
        order.push({slot: ks.get_running_order_slot(i), position: ks.get_running_order_position(i),
                    time: ks.get_running_order_time(i) * ks.seconds_per_tic});
    return order;
};
ks.frame_handler = function (seconds) {};
ks.frame_handler_ = function (tics) {
    ks.seconds = tics * ks.seconds_per_tic;
    if (ks.frame_handler)
        ks.frame_handler(ks.seconds);
};
ks.tic_handler = function (seconds) {};
ks.tic_handler_ = function (tics) {
    ks.seconds = tics * ks.seconds_per_tic;
    if (ks.tic_handler)
        ks.tic_handler(ks.seconds);
};
ks.script_message_handler = function (msg) {};
ks.script_message_handler_ = function (msg) {
    if (ks.script_message_handler)
        ks.script_message_handler(msg);
};
ks.lap_to_index = function (lap) {
    if (lap == 0)
        return 0;
    return ks.first_lap_length + ks.normal_lap_length * (lap - 1) - 1;
};
ks.index_to_lap = function (index) {
    if (ks.normal_lap_length == 0 || index < ks.first_lap_length)
        return 0;
    return 1 + Math.floor((index - ks.first_lap_length) / ks.normal_lap_length);
};
ks.get_position = function (slot) {
    var out = [0, 0, 0];
    return ks.get_position_(slot, out) ? out : null;
};
ks.get_velocity = function (slot) {
    var out = [0, 0, 0];
    return ks.get_velocity_(slot, out) ? out : null;
};
ks.cache_pose_sequence = function (anim) {
    var seq = ks.create_pose_sequence(anim.frame_count, anim.bone_count);
    if (seq < 0)
        return seq;
    for (var b = 0; b < anim.bone_count; b++)
        ks.set_pose_sequence_rest(seq, b, anim.rest_centers.slice(3 * b, 3 * b + 3));
    for (var f = 0; f < anim.frame_count; f++) {
        var pose = anim.poses[f];
        for (var b = 0; b < anim.bone_count; b++)
            ks.set_pose_sequence_frame(seq, f, b, pose.centers.slice(3 * b, 3 * b + 3),
                                       pose.rotations.slice(9 * b, 9 * b + 9));
    }
    return seq;
};
})();
)js";
}
