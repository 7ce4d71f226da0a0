#include "frame/main_loop.h"

#include "frame/net_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/console_frame.h"
#include "frame/demos.h"
#include "frame/setup_report.h"
#include "frame/editor_view.h"
#include "frame/ground_frame.h"
#include "frame/menus.h"
#include "frame/screens.h"
#include "frame/screenshot.h"
#include "frame/sound.h"
#include "frame/time_trial.h"
#include "frame/track_script.h"
#include "frame/track_start.h"
#include "frame/version.h"
#include "frame/view_camera.h"
#include "platform/messages.h"
#include "platform/log.h"
#include "platform/stop_signal.h"
#include "platform/stutter.h"
#include "race/riders.h"
#include "render/ground.h"
#include "render/hud.h"
#include "render/ksgl.h"
#include "render/scene.h"
#include "render/texture.h"
#include "script/script.h"

namespace {

constexpr double tic_us = tic_seconds * 1e6; // 7812.5
constexpr double frame_dt_limit = tics_per_frame_limit * tic_seconds;

constexpr uint32_t key_tab = key_code_of_scan(0x0F);
constexpr uint32_t key_digit_1 = key_code_of_scan(0x02); // 1..9 then 0 at 0x0B
constexpr uint32_t key_digit_0 = key_code_of_scan(0x0B);

view_mode next_view_mode(const game& g)
{
    switch (g.view) {
    case view_mode::rider:
        return g.settings.editor ? view_mode::editor : view_mode::orbit;
    case view_mode::editor:
        return view_mode::orbit;
    case view_mode::orbit:
        return view_mode::track_cameras;
    case view_mode::track_cameras:
        return view_mode::rider;
    case view_mode::no_track:
        break;
    }
    return g.view;
}

// An unbound key has code 0, which no event of a key carries.
bool is_key(const input_event& e, uint32_t key) { return key != 0 && e.code == key; }

// Watching the previous or next rider in the running order; not while the
// player rides the watched bike (unless only spectating).
void watch_step(game& g, int direction)
{
    if (!g.race || g.race->order.count == 0)
        return;
    bool riding = g.watched_slot < slot_count && g.slots[g.watched_slot].mode == slot_mode::local;
    if (riding && !g.spectating)
        return;
    const table<running_order_entry>& order = g.race->order;
    int n = int(order.count), at = -1;
    for (int i = 0; i < n && at < 0; i++)
        if (order[size_t(i)].slot == g.watched_slot)
            at = i;
    int next = at < 0 ? (direction > 0 ? 0 : n - 1) : ((at + direction) % n + n) % n;
    g.watched_slot = order[size_t(next)].slot;
}

void handle_event(game& g, const input_event& e)
{
    if (game_console_event(g, e))
        return; // typing into the console line rides nothing
    controls_key(g.controls, e.code, e.pressed);
    if (e.pressed && e.code == event_close) {
        g.close_seen = true;
        return;
    }
    if (game_menu_event(g, e))
        return;
    if (!g.menu_open && game_editor_event(g, e))
        return;
    if (!e.pressed)
        return;
    // Under the menu only pausing, stepping and screenshots act.
    if (g.menu_open && !is_key(e, g.keys.pause) && !is_key(e, g.keys.step) && !is_key(e, g.keys.screenshot))
        return;
    if (is_key(e, g.keys.pause)) {
        if (!g.online)
            g.paused = !g.paused;
    } else if (is_key(e, g.keys.step)) {
        if (g.paused && g.view != view_mode::no_track)
            g.tic_step(g);
    } else if (is_key(e, g.keys.rewind) || is_key(e, g.keys.skip)) {
        (void)game_demo_seek(g, is_key(e, g.keys.rewind) ? -1 : 1);
    } else if (is_key(e, g.keys.prev)) {
        watch_step(g, -1);
    } else if (is_key(e, g.keys.next)) {
        watch_step(g, 1);
    } else if (e.code == key_tab) {
        g.view = next_view_mode(g);
    } else if (e.code >= key_digit_1 && e.code <= key_digit_0) {
        int digit = e.code == key_digit_0 ? 0 : int(e.code - key_digit_1) + 1;
        g.track_camera = std::min(digit, g.camera_count) - 1;
    } else if (is_key(e, g.keys.screenshot)) {
        g.screenshot_requested = true;
    }
}

// Mode 3 without a rider on the watched bike: steer turns the camera round
// it, throttle and front brake move it in and out, the shift request raises
// and lowers it.
void orbit_by_controls(orbit_camera& o, const float* v)
{
    constexpr float turn = 2 * 3.14159265f / 1024; // radians a tic
    constexpr float reach = 1.0f / 64;             // ft a tic
    constexpr float least_distance = 0.25f;
    o.yaw += v[int(control::steer)] * turn;
    if (v[int(control::throttle)] > 0.5f)
        o.distance -= reach;
    if (v[int(control::front_brake)] > 0.5f)
        o.distance += reach;
    o.distance = std::max(o.distance, least_distance);
    o.height += v[int(control::shift)] * float(tic_seconds);
}

void aim_track_camera(game& g, const float* v);
void fly_free_camera(game& g, const float* v);

// Mode 4: the dab's rise toggles the automatic camera choice; while it is on
// a track camera follows the gate the watched rider heads for, when the
// cameras file gives that gate one. Then the camera in use is aimed for the
// tic, and the free camera flies along its view.
void track_cameras_by_controls(game& g, const float* v)
{
    float dab = v[int(control::dab)];
    if (dab > 0.5f && g.last_dab <= 0.5f)
        g.auto_camera = !g.auto_camera;
    g.last_dab = dab;
    g.camera_cut = false;
    if (!g.loaded)
        return;
    const timing_gates& t = g.loaded->timing;
    bool gated = t.gates.count > 0 && t.first_lap.count > 0 && t.normal_lap.count > 0;
    if (g.auto_camera && g.track_camera >= 0 && g.race && g.watched_slot < slot_count && gated) {
        int gate = timing_entry_gate(t, g.race->riders[g.watched_slot].position);
        int camera = gate < camera_gate_limit ? g.loaded->cameras.gate_camera[gate] : -1;
        if (camera >= 0 && camera != g.track_camera && size_t(camera) < g.loaded->cameras.list.count) {
            g.track_camera = camera;
            g.camera_cut = true;
        }
    }
    if (!g.loaded->loaded)
        return;
    aim_track_camera(g, v);
    fly_free_camera(g, v);
}


// The camera in use, at the watched bike's frame while the automatic choice
// is on (a paused bike stands still for it), by steer and shift otherwise.
void aim_track_camera(game& g, const float* v)
{
    float target[3] = {}, velocity[3] = {};
    const bike* watched = g.watched_slot < slot_count ? g.slots[g.watched_slot].bike : nullptr;
    if (watched) {
        double at[3], speed[3];
        bike_part_position(*watched, bike_part::frame, at);
        bike_part_velocity(*watched, bike_part::frame, speed);
        for (int k = 0; k < 3; k++) {
            target[k] = float(at[k]);
            velocity[k] = g.paused ? 0 : float(speed[k]);
        }
    }
    track_camera_aim(*selected_track_camera(g), v, g.auto_camera && watched, target, velocity, g.camera_cut);
}

// Throttle and front brake speed the free camera up and down its view; the
// speed decays by itself, and the camera keeps above the ground.
void fly_free_camera(game& g, const float* v)
{
    constexpr float push = 80, decay = 60, top_speed = 100; // ft/s^2, ft/s^2, ft/s
    constexpr float least_height = 2;                       // ft above the ground
    constexpr float h = float(tic_seconds);
    float& speed = g.free_camera_speed;
    if (v[int(control::throttle)] > 0.5f)
        speed += push * h;
    if (v[int(control::front_brake)] > 0.5f)
        speed -= push * h;
    speed = std::clamp(speed, -top_speed, top_speed);
    speed = speed > 0 ? std::max(speed - decay * h, 0.0f) : std::min(speed + decay * h, 0.0f);
    track_camera& c = g.free_camera;
    scene_camera view;
    track_camera_view(c, view);
    for (int k = 0; k < 3; k++)
        c.position[k] -= view.rotation[6 + k] * speed * h;
    float ground = terrain_height(g.loaded->ground, c.position[0], c.position[2]);
    c.position[1] = std::max(c.position[1], ground + least_height);
    c.fov = float(g.config.fov.value);
}

void hand_controls_to_watched(game& g)
{
    if (g.view == view_mode::no_track || g.watched_slot >= slot_count)
        return;
    rider_slot& s = g.slots[g.watched_slot];
    bool riding = s.mode == slot_mode::local;
    // With a menu open the rider lets go of everything: a throttle held when
    // Esc was pressed does not ride on under the menu.
    if (g.menu_open) {
        if (riding)
            std::fill(s.controls, s.controls + control_count, 0.0f);
        return;
    }
    if (riding) {
        time_trial_controls(g); // the abort rule comes first
        std::copy(g.control_vector, g.control_vector + control_count, s.controls);
    } else if (g.view == view_mode::orbit) {
        orbit_by_controls(g.orbit, g.control_vector);
    } else if (g.view == view_mode::track_cameras) {
        track_cameras_by_controls(g, g.control_vector);
    }
}

// The race is over when the rider first in the running order has completed
// its laps; --warp then starts it again.
bool race_over(const game& g)
{
    if (!g.has_track || !g.race || !g.loaded || g.race->order.count == 0 || g.race->total_laps >= laps_unknown)
        return false;
    return timing_laps_at(g.loaded->timing, g.race->order[0].position) >= g.race->total_laps;
}

void record_frame_time(tic_clock& c, double dt)
{
    if (c.frame_times.count == 0 || dt < c.dt_min)
        c.dt_min = dt;
    if (c.frame_times.count == 0 || dt > c.dt_max)
        c.dt_max = dt;
    double tics = dt * tics_per_second;
    int bucket = 0;
    for (double bound = 1; bucket < frame_histogram_buckets - 1 && tics >= bound; bound *= 2)
        bucket++;
    c.histogram[bucket]++;
    if (c.frame_times.count < frame_time_limit)
        (void)table_push(c.frame_times, float(dt)); // a full memory only shortens the frame-time file
}

// Who the scene draws: every slot's bike; online while only watching, the
// other local-mode slots are not; a replayed bike whose history holds no
// snapshots near the race tic is not either.
void fill_riders(const game& g, scene_riders& r)
{
    r.reference = -1;
    for (int s = 0; s < slot_count; s++) {
        const rider_slot& slot = g.slots[s];
        r.bikes[s] = slot.bike;
        r.replayed[s] = slot.mode == slot_mode::replayed;
        bool hidden = !slot.bike || slot.bike->ghost;
        if (g.online && g.spectating && slot.mode == slot_mode::local && s != g.watched_slot)
            hidden = true;
        if (slot.bike && slot.mode == slot_mode::replayed && g.history) {
            const state_history& h = g.history->slot[s];
            int older, newer;
            constexpr int32_t stale = 128; // tics
            if (!history_bracket(h, g.race_tic, older, newer) || h.tic[older] > g.race_tic + stale ||
                h.tic[newer] < g.race_tic - stale)
                hidden = true;
        }
        r.hidden[s] = hidden;
        if (!g.online && r.reference < 0 && slot.bike && slot.mode == slot_mode::local)
            r.reference = s;
    }
}

void draw_frame(game& g, int width, int height)
{
    g.window_width = width;
    g.window_height = height;
    // The camera is placed without a GL too: the sound hears from it.
    scene_camera camera;
    g.camera_drawn = view_camera(g, camera);
    if (g.camera_drawn)
        g.camera = camera;
    if (!g.gl) {
        if (g.camera_drawn)
            game_script_frame(g);
        return;
    }
    screens_set_view(g, width, height);
    if (game_editor_draw(g, width, height)) {
        screens_set_view(g, width, height);
    } else if (g.camera_drawn) {
        static scene_riders riders;
        fill_riders(g, riders);
        scene_world w;
        w.riders = &riders;
        w.race = g.race;
        w.world = g.world;
        w.race_tic = g.race_tic;
        w.options.fugly = g.settings.fugly;
        w.options.lens_flare = g.config.lens_flare.index == 1;
        w.options.hide_rider = g.config.hide_rider.index == 1;
        w.options.ghost_fade_distance = float(g.config.ghost_fade_distance.value);
        w.options.billboard_lookahead = g.config.billboard_optimize_lookahead;
        w.checkpoint = stutter_checkpoint;
        if (script_loaded()) {
            game_script_sync(g);
            w.frame_handler = script_frame;
        }
        game_roost_billboards(g);
        scene_draw(*g.loaded, camera, width, height, w);
        screens_set_view(g, width, height); // the HUD's extents, whatever the camera's field of view
    } else {
        texture_update_animations(g.race_tic);
        ksglClear(gl_color_buffer_bit | gl_depth_buffer_bit);
    }
    if (g.settings.debug_ground_textures && g.has_track && g.loaded)
        ground_draw_levels_overlay(g.loaded->ground, width, height);
    screens_draw(g);
}

// The ground's upkeep after the tics: changed heights to the GPU within the
// resync budget and a share of the level of detail; in the editor, whose
// brushes must show at once, all of both.
void ground_work(game& g)
{
    if (!g.gl || !g.has_track || !g.loaded || !g.loaded->loaded)
        return;
    if (g.view == view_mode::editor)
        terrain_resync_all(g.loaded->ground);
    else
        terrain_update(g.loaded->ground, int(std::pow(2.0, g.config.terrain_resync_rate.value)));
}

} // namespace

double main_loop_wait(game& g)
{
    host& h = *g.h;
    tic_clock& c = g.clock;
    if (g.settings.warp) {
        c.last_us = host_time_now_us(h);
        return warp_tics * tic_seconds;
    }
    if (g.settings.lock_fps > 0) {
        host_sleep_until(h, c.last_us + llround(1e6 / g.settings.lock_fps));
        c.last_us = host_time_now_us(h);
        return 1 / g.settings.lock_fps;
    }
    int64_t now = host_time_now_us(h);
    while (double(now - c.last_us) < tic_us) {
        host_sleep_until(h, c.last_us + int64_t(std::ceil(tic_us)));
        now = host_time_now_us(h);
    }
    double dt = std::min(double(now - c.last_us) * 1e-6, frame_dt_limit);
    c.last_us = now;
    return dt;
}

int main_loop_tics(game& g, double dt, int64_t now_us)
{
    tic_clock& c = g.clock;
    c.target_time += dt;
    int tics = 0;
    while (c.simulated_time < c.target_time) {
        if (stop_requested())
            break; // between tics: the run ends the normal way
        c.simulated_time += tic_seconds;
        // The frame's last tic belongs to the moment of measurement; earlier
        // tics lie one tic apart before it.
        int64_t deadline = now_us - llround((c.target_time - c.simulated_time) * 1e6);
        input_event e;
        while (host_event_next_until(*g.h, deadline, e)) {
            stutter_checkpoint("getmessage");
            handle_event(g, e);
        }
        stutter_checkpoint("processmessage");
        controls_read_axes(g.controls);
        controls_build(g.controls, g.control_vector);
        hand_controls_to_watched(g);
        stutter_checkpoint("action");
        game_net_pump(g);
        if (!g.paused && g.view != view_mode::no_track && !game_net_waiting(g))
            g.tic_step(g);
        stutter_checkpoint("tic");
        game_sound_tic(g);
        tics++;
    }
    return tics;
}

// --record-video: the frame as a binary PPM on standard output, top row first.
// The GL gives rows from the bottom up, and OpenGL ES reads only RGBA.
void game_record_video_frame(game& g, int width, int height)
{
    size_t pixels = size_t(width) * size_t(height), size = pixels * 4;
    if (size > g.video_frame_size) {
        free_tracked(g.video_frame);
        g.video_frame = static_cast<uint8_t*>(alloc_or_die(size));
        g.video_frame_size = size;
    }
    ksglReadPixels(0, 0, width, height, gl_rgba, gl_unsigned_byte, g.video_frame);
    // RGBA to RGB in place: each pixel moves to an offset no later than its own.
    for (size_t i = 0; i < pixels; i++)
        memmove(g.video_frame + i * 3, g.video_frame + i * 4, 3);
    printf("P6\n%d %d\n255\n", width, height);
    size_t row = size_t(width) * 3;
    for (int y = height - 1; y >= 0; y--)
        fwrite(g.video_frame + size_t(y) * row, 1, row, stdout);
    if (fflush(stdout) != 0)
        log_printf("Can't write the video frame\n");
}

bool main_loop_frame(game& g)
{
    if (g.close_seen || stop_requested())
        return false;
    host& h = *g.h;
    g.view = view_mode_settle(g);

    int width, height;
    if (h.ops->window_begin_frame(h, width, height)) {
        draw_frame(g, width, height);
        if (g.gl && g.settings.record_video)
            game_record_video_frame(g, width, height);
        if (g.screenshot_requested)
            screenshot_save(g, width, height);
        g.screenshot_requested = false;
    }
    stutter_checkpoint("draw");
    // The queue runs before the swap, so that everything drawn is in the frame.
    if (g.gl && g.settings.glfinish)
        ksglFinish();
    else if (g.gl)
        ksglFlush();
    if (!h.ops->window_swap(h))
        return false;
    stutter_checkpoint("flip");
    g.frames++;
    game_sound_frame(g);
    stutter_checkpoint("sound");

    double dt = main_loop_wait(g);
    record_frame_time(g.clock, dt);
    hud_note_frame_step(dt);
    g.clock.loop_time += dt;
    g.cursor[0] = axis_read(g.cursor_x);
    g.cursor[1] = axis_read(g.cursor_y);
    key_script_frame(g.script, h, g.clock.loop_time, g.clock.last_us);
    if (g.script.has_cursor) {
        g.cursor[0] = int(g.script.cursor[0]);
        g.cursor[1] = int(g.script.cursor[1]);
    }
    game_menu_frame(g);
    if (g.online)
        dt = online_dt_scale(dt, (g.server_tic - g.race_tic - 1) * tic_seconds, g.race_tic < g.drop_tic);
    g.clock.run_clock += dt;
    main_loop_tics(g, dt, g.clock.last_us);
    game_editor_frame(g);
    if (g.settings.warp && g.view != view_mode::no_track && race_over(g) && !g.online) {
        log_printf("Race over: again\n");
        (void)game_restart_race(g);
    }
    game_erosion_frame(g);
    ground_work(g);
    stutter_checkpoint("update");
    messages_tick(g.clock.run_clock);
    game_setup_report(g, false);

    if (g.settings.quit_after > 0 && g.clock.loop_time + 1e-9 >= g.settings.quit_after)
        return false;
    return !g.close_seen && !stop_requested();
}

void main_loop_run(game& g)
{
    g.clock.last_us = host_time_now_us(*g.h);
    game_setup_report_start(g);
    while (main_loop_frame(g)) {
    }
    game_setup_report(g, true);
}

view_mode view_mode_settle(const game& g)
{
    if (!g.has_track)
        return view_mode::no_track;
    const rider_slot* watched = g.watched_slot < slot_count ? &g.slots[g.watched_slot] : nullptr;
    bool has_bike = watched && watched->bike;
    view_mode v = g.view;
    if (v == view_mode::no_track)
        v = has_bike ? view_mode::rider : view_mode::track_cameras;
    if (watched && watched->mode == slot_mode::local && v != view_mode::editor && v != view_mode::orbit &&
        !(g.spectating && v == view_mode::track_cameras))
        v = view_mode::rider;
    if (!has_bike)
        v = view_mode::track_cameras;
    return v;
}

double online_dt_scale(double dt, double lag, bool before_drop)
{
    if (lag < 0)
        return dt * (std::clamp(lag + 1, 0.0, 1.0) + 1) * 0.5;
    if (before_drop)
        return dt * (1 + 3 * std::clamp(lag, 0.0, 1.0));
    return dt * (1 + 0.125 * std::clamp(8 * lag, 0.0, 1.0));
}
