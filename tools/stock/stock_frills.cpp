// Harbor Arena's track script and what it uses: the scoreboard's digit
// sequence, the two-bone flag marshal, the crowd's loop and the cheer.
//
// The script colours the crowd's flags from ks.seed (never Math.random, so
// that a demo replays the same), waves the marshal's arm from a cached pose
// sequence, keeps a marker over the leader (moved every 32 tics), redraws the
// scoreboard with custom frames pasted from the digit sequence (the countdown
// to the gate drop, then the race clock and the leader's number), plays the
// crowd's loop and a cheer at landings within 60 ft of the camera, and greets
// the riders.
#include <cstdio>
#include <string>
#include <vector>

#include "stock/canvas.h"
#include "stock/glyphs.h"
#include "stock/mesh_kit.h"
#include "stock/stock_internal.h"
#include "stock/stock_skins.h"

namespace {

constexpr int cell_width = 16, board_cells = 8, board_height = 32;
constexpr int board_frames = 13; // digits 0..9, ':', a blank cell, the panel
constexpr int sound_rate = 22050;

bool write_bytes(const char* path, const void* data, size_t n)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, n, f) == n;
    return (fclose(f) == 0) && ok;
}

bool write_text(const char* path, const std::string& text) { return write_bytes(path, text.data(), text.size()); }

// Frame k of the scoreboard: the panel (12) fills the frame; a digit or the
// colon (0..10) sits in the first cell, amber on transparent; 11 is empty.
canvas board_frame(int k)
{
    canvas c(cell_width * board_cells, board_height, true);
    for (int y = 0; y < board_height; y++)
        for (int x = 0; x < c.width; x++) {
            if (k == 12) {
                bool rim = x < 2 || y < 2 || x >= c.width - 2 || y >= board_height - 2;
                c.set(x, y, rim ? rgb{90, 92, 98} : rgb{18, 20, 26}, 255);
            } else {
                c.set(x, y, {0, 0, 0}, 0);
            }
        }
    if (k <= 10) {
        const char text[2] = {k == 10 ? ':' : char('0' + k), 0};
        glyph_style style;
        style.pixel_size = 24;
        int width, ascent, descent;
        if (glyph_measure(text, style, width, ascent, descent))
            (void)glyph_paint(c, text, style, (cell_width - width) / 2, 26, {255, 176, 32});
    }
    return c;
}

// A post and a body on bone 0, and an arm holding a flag on bone 1, which
// turns about the shoulder at (0.5, 5.2, 0).
kit_model marshal()
{
    const kit_rect all = {0.05, 0.05, 0.95, 0.95};
    kit_submesh body;
    body.bind = kit_bone(0);
    body.shininess = 8;
    kit_capsule(body, kit_at({0, 0, 0}), 0.45, 1.0, 5.0, 10, 3, all);
    kit_box(body, kit_at({0, 6.0, 0}), {0.35, 0.4, 0.35}, all);
    kit_submesh arm;
    arm.bind = kit_bone(1);
    arm.shininess = 8;
    kit_box(arm, kit_at({0.55, 5.2 + 1.2, 0}), {0.12, 1.2, 0.12}, all);
    kit_box(arm, kit_at({0.55, 7.5 + 0.9, 0}), {0.04, 0.9, 0.04}, all);
    kit_box(arm, kit_at({1.35, 8.7, 0}), {0.8, 0.5, 0.02}, all);
    kit_model m;
    m.bones = 2;
    m.submeshes = {body, arm};
    return m;
}

// Integer noise: the same samples on every machine.
struct noise {
    uint32_t state;
    int next() // -32768 .. 32767
    {
        state = state * 1664525u + 1013904223u;
        return int(state >> 16) - 32768;
    }
};

bool write_samples(const char* path, const std::vector<int>& samples)
{
    std::vector<uint8_t> bytes;
    for (int s : samples) {
        int v = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
        bytes.push_back(uint8_t(uint16_t(v) & 0xff));
        bytes.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return write_bytes(path, bytes.data(), bytes.size());
}

// Two seconds of a murmuring crowd: low-passed noise whose loudness swells,
// faded at both ends into the loop.
bool make_crowd(const char* path)
{
    noise n{12345};
    std::vector<int> out;
    int low = 0, lower = 0;
    const int count = 2 * sound_rate;
    for (int k = 0; k < count; k++) {
        low += (n.next() - low) / 6;
        lower += (low - lower) / 3;
        int swell = 700 + isin(k * 1024 / (sound_rate / 2)) / 4; // 0.45 .. 0.95 in 1024ths
        int edge = std::min(std::min(k, count - k), 2048) * 1024 / 2048;
        out.push_back(int(int64_t(lower) * swell / 1024 * edge / 1024 / 2));
    }
    return write_samples(path, out);
}

// A second and a half of cheering: brighter noise rising fast and dying away.
bool make_cheer(const char* path)
{
    noise n{777};
    std::vector<int> out;
    int low = 0;
    const int count = sound_rate * 3 / 2, attack = sound_rate / 10;
    for (int k = 0; k < count; k++) {
        low += (n.next() - low) / 2;
        int envelope = k < attack ? k * 1024 / attack : (count - k) * 1024 / (count - attack);
        int waver = 900 + isin(k * 1024 / 2205) / 8;
        out.push_back(int(int64_t(low) * envelope / 1024 * waver / 1024));
    }
    return write_samples(path, out);
}

bool make_board_sequence(const char* path)
{
    // One step that shows the panel, forever: the script's custom frames
    // stay until the animation moves to another frame, which it never does.
    std::string text = "ANIM1 1 13 128 1\n12\n";
    for (int k = 0; k < board_frames; k++)
        text += "PNG @sprites/scoreboard/" + std::to_string(k) + ".png\n";
    return write_text(path, text);
}

const char* frills_text()
{
    return R"js(// Harbor Arena: the crowd, its flags, the flag marshal, the leader marker,
// the scoreboard and the cheering. Everything random comes from ks.seed, so
// that every rider of a race, and every replay of its demo, sees the same.
(function () {
var random_state = ks.seed;
function random() {
    random_state = (random_state * 69069 + 1) % 4294967296; // exact in doubles
    return random_state / 4294967296;
}
function hex(v) {
    var s = Math.floor(v * 255).toString(16);
    return s.length < 2 ? '0' + s : s;
}

// Flags along the stands on both long walls, coloured from the seed.
var palette = [[0.9, 0.1, 0.1], [0.1, 0.3, 0.9], [0.95, 0.8, 0.1], [0.1, 0.7, 0.2], [0.95, 0.45, 0.05]];
for (var i = 0; i < 24; i++) {
    var c = palette[Math.floor(random() * palette.length)];
    var tag = '#' + hex(c[0]) + hex(c[1]) + hex(c[2]) + '#';
    var x = 40 + i % 12 * 36 + random() * 10;
    var z = i < 12 ? 104 : 346;
    ks.add_billboard(x, 20 + random() * 2, z, 3, 1, tag + '@sprites/flag.seq');
}

// The flag marshal by the start straight, waving: sixteen frames of the arm
// swinging about the shoulder.
var marshal = ks.add_statue(240, 0, 132, 0, '@marshal.jm', '@colors/orange.png', 'null');
var wave = {frame_count: 16, bone_count: 2, rest_centers: [0, 0, 0, 0.55, 5.2, 0], poses: []};
for (var f = 0; f < 16; f++) {
    var a = 0.6 * Math.sin(f / 16 * 2 * Math.PI);
    var ca = Math.cos(a), sa = Math.sin(a);
    wave.poses.push({centers: [0, 0, 0, 0.55, 5.2, 0],
                     rotations: [1, 0, 0, 0, 1, 0, 0, 0, 1, ca, -sa, 0, sa, ca, 0, 0, 0, 1]});
}
var wave_sequence = ks.cache_pose_sequence(wave);

// The marker over the leader, and the scoreboard high on the end wall that
// the starting gate faces.
var marker = ks.add_billboard(0, -100, 0, 2, 1, '#ffd020#@colors/glow.j7');
var board = ks.read_texture('@sprites/scoreboard.seq');
ks.add_billboard(472, 26, 150, 16, 4, '@sprites/scoreboard.seq');
var board_text = '';

// The crowd's murmur under the stands, and the cheer.
var crowd = ks.add_sound('@sounds/crowd.raw');
if (crowd >= 0) {
    ks.set_sound_loop(crowd, 1);
    ks.set_sound_freq(crowd, 22050);
    ks.set_sound_vol(crowd, 0.6);
    ks.set_sound_pos(crowd, 250, 20, 225);
    ks.start_sound(crowd);
}
var cheer = ks.add_sound('@sounds/cheer.raw');
if (cheer >= 0) {
    ks.set_sound_freq(cheer, 22050);
    ks.set_sound_vol(cheer, 1);
}

ks.message('Welcome to Harbor Arena!');

// The gate drops 13 to 15 seconds in: the countdown runs to the earliest.
var earliest_drop = 13;
function two(n) {
    return n < 10 ? '0' + n : '' + n;
}
// Eight cells: before the drop "  SS    " counts down the seconds; then
// "M:SS  NN", the race clock and the leader's number.
function scoreboard_text(seconds) {
    var drop = ks.get_gate_drop_time();
    if (drop < 0) {
        var left = Math.max(0, Math.ceil(earliest_drop - seconds));
        return '  ' + two(Math.min(left, 99)) + '    ';
    }
    var t = Math.floor(seconds - drop);
    var m = Math.floor(t / 60) % 10;
    var number = '  ';
    if (ks.get_running_count() > 0) {
        var n = parseInt(ks.get_rider_number(ks.get_running_order_slot(0)), 10);
        if (n >= 0)
            number = two(n % 100);
    }
    return m + ':' + two(t % 60) + '  ' + number;
}
function redraw_board(text) {
    if (!ks.begin_custom_frame(board))
        return;
    ks.paste_custom_frame(board, 12, 0, 0, 0, 0, 1, 1);
    for (var i = 0; i < text.length; i++) {
        var ch = text.charAt(i);
        var frame = ch == ':' ? 10 : ch >= '0' && ch <= '9' ? ch.charCodeAt(0) - 48 : -1;
        if (frame >= 0)
            ks.paste_custom_frame(board, frame, 0, 0, i / 8, 0, 1 / 8, 1);
    }
    ks.end_custom_frame(board);
}

ks.frame_handler = function (seconds) {
    if (marshal >= 0 && wave_sequence >= 0)
        ks.pose_statue_from_sequence(marshal, wave_sequence, seconds * 12 % 15);
    var text = scoreboard_text(seconds);
    if (text != board_text) {
        board_text = text;
        redraw_board(text);
    }
};

var airborne = [];
var position = [0, 0, 0];
var camera = [0, 0, 0], turn = [0, 0, 0, 0, 0, 0, 0, 0, 0];
ks.tic_handler = function (seconds) {
    var tic = Math.round(seconds * ks.tics_per_second);
    if (tic % 32 == 0 && ks.get_running_count() > 0) {
        var leader = ks.get_position(ks.get_running_order_slot(0));
        if (leader)
            ks.move_billboard_absolute(marker, leader[0], leader[1] + 6, leader[2]);
    }
    ks.get_camera_location(camera, turn);
    for (var k = 0; k < ks.get_running_count(); k++) {
        var slot = ks.get_running_order_slot(k);
        var down = ks.get_rear_contact_depth(slot) > 0 || ks.get_front_contact_depth(slot) > 0;
        var flying = airborne[slot] || 0;
        airborne[slot] = down ? 0 : flying + 1;
        // A landing after half a second in the air, near the camera.
        if (down && flying > 64 && cheer >= 0 && ks.get_position_(slot, position)) {
            var dx = position[0] - camera[0], dy = position[1] - camera[1], dz = position[2] - camera[2];
            if (dx * dx + dy * dy + dz * dz < 60 * 60) {
                ks.set_sound_pos(cheer, position[0], position[1], position[2]);
                ks.start_sound(cheer);
            }
        }
    }
};
})();
)js";
}

} // namespace

void stock_add_script_items(std::vector<stock_item>& items)
{
    items.push_back({"tracks/harbor_arena/frills.js", [](const char* path) { return write_text(path, frills_text()); },
                     "arena.saf", false, false});
    items.push_back({"sprites/scoreboard.seq", make_board_sequence, nullptr, false, false});
    for (int k = 0; k < board_frames; k++)
        items.push_back({"sprites/scoreboard/" + std::to_string(k) + ".png",
                         [k](const char* path) { return stock_write_canvas(path, board_frame(k)); }, nullptr, false,
                         false});
    items.push_back({"marshal.jm", [](const char* path) { return kit_write_jm(path, marshal()); }, nullptr, false,
                     false});
    items.push_back({"sounds/crowd.raw", make_crowd, nullptr, false, false});
    items.push_back({"sounds/cheer.raw", make_cheer, nullptr, false, false});
}
