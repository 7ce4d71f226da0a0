var s = ks.add_statue(2, 0, 2, 0, 'a.jm', 'b.png', 'null');
var q = ks.cache_pose_sequence({frame_count: 2, bone_count: 1, rest_centers: [0, 0, 0],
    poses: [{centers: [0, 0, 0], rotations: [1, 0, 0, 0, 1, 0, 0, 0, 1]},
            {centers: [1, 1, 1], rotations: [0, 1, 0, 1, 0, 0, 0, 0, 1]}]});
var b = ks.add_billboard(3, 1, 3, 2, 1, '#ff0000#flag.png');
ks.tic_handler = function (seconds) {
    ks.pose_statue_from_sequence(s, q, seconds);
    ks.move_billboard(b, seconds, 1, 3);
    ks.get_timing(0, ks.gate_from_timing_position(seconds * 10));
};
ks.frame_handler = function () { ks.begin_custom_frame(1); ks.end_custom_frame(1); };
ks.script_message_handler = function (m) { ks.message(m); };
