/*
 * Tests the frame loop of the game on the null host. It checks how many tics a frame runs under
 * slow, fast, warped and locked clocks, and which tic each queued input event lands in. It also
 * checks how pause, step, view cycling, watch switching, the cameras, close and stop signals act
 * through those tics. loop_fixture builds a game with a track and a local watched rider in slot 0,
 * and swaps in a tic step that records what each tic saw before calling the real step. Time moves
 * either through the null host's swap hook, which advances its clock, or through main_loop_tics
 * with an explicit span and measurement time. Two plain tests call view_mode_settle and
 * online_dt_scale directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <csignal>

#include "bike/world.h"
#include "content/data_roots.h"
#include "frame/main_loop.h"
#include "frame/track_start.h"
#include "frame/version.h"
#include "platform/null/null_host.h"
#include "platform/stop_signal.h"

namespace {

// The throttle key is bound to the throttle control in SetUp and the pause and step keys go into
// g.keys; the tab key is bound to nothing here, yet the tests expect it to cycle the views.
constexpr uint32_t throttle_code = key_code_of_scan(0x2D);
constexpr uint32_t pause_code = key_code_of_scan(0x45);
constexpr uint32_t step_code = key_code_of_scan(0x34);
constexpr uint32_t tab_code = key_code_of_scan(0x0F);

// One record per stepped tic: the race tic before the step ran and the throttle value slot 0 held
// going into it.
struct tic_record {
    int32_t race_tic;
    float throttle;
};

// A game on the null host with a track and a local watched rider, whose tic
// step records what each tic saw.
struct loop_fixture : ::testing::Test {
    host h;
    null_host n;
    game g;
    std::vector<tic_record> tics;

    void SetUp() override
    {
        null_host_init(h, n);
        window_request r;
        ASSERT_TRUE(h.ops->window_open(h, r));
        game_init(g, h);
        g.has_track = true;
        g.view = view_mode::track_cameras;
        g.slots[0].mode = slot_mode::local;
        g.keys.pause = pause_code;
        g.keys.step = step_code;
        ASSERT_TRUE(controls_bind(g.controls, throttle_code, control::throttle, 1));
        // The lambda captures nothing, so it finds the fixture through the host's impl, the null
        // host, and the user pointer set below. It records before calling game_tic_step, so
        // race_tic is the value from before the step.
        g.tic_step = [](game& game_) {
            auto* self = static_cast<loop_fixture*>(static_cast<null_host*>(game_.h->impl)->user);
            self->tics.push_back({game_.race_tic, game_.slots[0].controls[int(control::throttle)]});
            game_tic_step(game_);
        };
        // Must be set before any tic runs, since the tic step above casts this pointer back to the
        // fixture.
        n.user = this;
        // Starts the game clock at the host's time, so the first frame measures only the time a
        // test advances.
        g.clock.last_us = n.now_us;
    }
    void TearDown() override { game_free(g); }

    // The tics one frame stepped, counted as the records it added.
    int run_frame()
    {
        size_t before = tics.size();
        main_loop_frame(g);
        return int(tics.size() - before);
    }
};

TEST_F(loop_fixture, a_slow_frame_runs_at_most_16_tics)
{
    // Each swap moves the clock 300 ms. At 7812.5 µs a tic that is about 38 tics, yet the frame
    // runs 16; dt_max of 0.125 s is those 16 tics of 1/128 s.
    n.on_swap = [](null_host& host_, void*) { null_host_advance(host_, 300'000); };
    EXPECT_EQ(run_frame(), 16);
    EXPECT_EQ(run_frame(), 16);
    EXPECT_EQ(g.clock.dt_max, 0.125);
}

TEST_F(loop_fixture, warp_runs_100_tics_a_frame_without_waiting)
{
    g.settings.warp = true;
    int64_t start = n.now_us;
    // No swap hook advances the clock, so the unchanged now_us shows a warped frame runs its 100
    // tics without waiting on the clock.
    EXPECT_EQ(run_frame(), 100);
    EXPECT_EQ(run_frame(), 100);
    EXPECT_EQ(n.now_us, start);
}

TEST_F(loop_fixture, a_fast_frame_waits_for_the_next_tic)
{
    // A swap takes 1 ms, shorter than a 7.8125 ms tic, so each frame has to wait for the next
    // tic's time.
    n.on_swap = [](null_host& host_, void*) { null_host_advance(host_, 1000); };
    int64_t start = n.now_us;
    int total = 0;
    for (int i = 0; i < 50; i++) {
        int ran = run_frame();
        EXPECT_GE(ran, 1);
        EXPECT_LE(ran, 2); // the millisecond clock's rounding carries over now and then
        total += ran;
    }
    // No two frames within one tic, and the tics keep pace with the clock: a
    // tic runs when it starts before the frame's time.
    EXPECT_EQ(g.clock.histogram[0], 0);
    // Every tic whose start lies before the last frame time has run. For example, 23,438 µs
    // elapsed gives tics starting at 0, 7812.5, 15625 and 23437.5, and ceil(3.00006) is 4.
    EXPECT_EQ(total, int(std::ceil((g.clock.last_us - start) / 7812.5)));
}

TEST_F(loop_fixture, locked_frame_rate_steps_exactly_and_quits_after_its_own_time)
{
    // Frames step by exactly 1/30 s and the loop quits after one second of its own time, whatever
    // the host clock reads.
    g.settings.lock_fps = 30;
    g.settings.quit_after = 1;
    main_loop_run(g);
    EXPECT_EQ(n.frames_swapped, 30);
    EXPECT_EQ(tics.size(), 128u); // 30 frames of 1/30 s are exactly one second of tics
    // Exactly 1.0 shows the loop time is the sum of the locked steps, not a measured time.
    EXPECT_DOUBLE_EQ(g.clock.loop_time, 1.0);
}

TEST_F(loop_fixture, events_go_to_the_first_tic_whose_deadline_is_not_earlier)
{
    // Four tics; their deadlines lie 3, 2, 1 and 0 tics before the measurement.
    const int64_t now = 5'000'000;
    // With T = 7812.5 µs, two tics is 15625 µs, so this is the deadline of tics[1].
    const int64_t tic2_deadline = now - 15625; // two tics before
    host_event_push(h, throttle_code, true, tic2_deadline);
    host_event_push(h, throttle_code, false, tic2_deadline + 1);
    host_event_push(h, throttle_code, true, now + 1); // after the frame: stays queued
    // main_loop_tics returns how many tics it ran over the given span ending at the given time.
    EXPECT_EQ(main_loop_tics(g, 4 * tic_seconds, now), 4);
    ASSERT_EQ(tics.size(), 4u);
    EXPECT_EQ(tics[0].throttle, 0);
    EXPECT_EQ(tics[1].throttle, 1); // pressed exactly at its deadline
    EXPECT_EQ(tics[2].throttle, 0); // released one microsecond later
    EXPECT_EQ(tics[3].throttle, 0);
    // The one event stamped after the measurement is left in the queue for a later frame.
    EXPECT_EQ(h.events.count, 1);
}

TEST_F(loop_fixture, the_watched_local_bike_rides_on_the_control_vector)
{
    // Points the data roots at the game folder. The roots are freed before this test and again at
    // its end, around the bike lookup it needs.
    setenv("KS_HOME", KS_GAME_DIR, 1);
    data_roots_free();
    terrain ground;
    ASSERT_TRUE(terrain_create(ground, 6, 2));
    surface_fallback(ground.surfaces[0]);
    ground.tile_count = 1;
    static physics_world world;
    ASSERT_TRUE(physics_world_create(world));
    world.ground = &ground;
    g.world = &world;
    bike* b = bike_find_and_create(world, "yz250f(2017)", 0, "1");
    // The bike must exist and be placed at a gate before it goes in slot 0.
    ASSERT_TRUE(b && bike_place_at_gate(*b, 128, 200, 0, rider_role::local));
    g.slots[0].bike = b;

    host_event_push(h, throttle_code, true, n.now_us);
    // Two seconds of tics is 256 tics with the throttle held from the start.
    main_loop_tics(g, 2.0, n.now_us + 2'000'000);
    EXPECT_EQ(b->input.throttle, 1);
    EXPECT_GT(bike_speed(*b), 5); // off the line under the player's throttle

    g.slots[0].mode = slot_mode::replayed; // no longer the player's: the throttle stays where it was
    b->input.throttle = 0;
    main_loop_tics(g, tic_seconds, n.now_us + 3'000'000);
    EXPECT_EQ(b->input.throttle, 0);
    // The world and bike pointers are cleared from the game before the objects behind them are
    // destroyed, since the game lives on until TearDown.
    g.world = nullptr;
    g.slots[0].bike = nullptr;
    physics_world_destroy(world);
    shape_cache_free();
    terrain_destroy(ground);
    data_roots_free();
}

TEST_F(loop_fixture, controls_reach_only_a_local_watched_rider_with_the_menu_closed)
{
    // Pressed once and never released, so the key is held for the whole test.
    host_event_push(h, throttle_code, true, n.now_us);
    // The throttle held throughout: under the menu the rider lets go, also
    // when Esc came while riding.
    for (bool menu : {true, false, true, false}) {
        g.menu_open = menu;
        main_loop_tics(g, tic_seconds, n.now_us);
        EXPECT_EQ(tics.back().throttle, menu ? 0 : 1) << menu;
    }
    // Cleared by hand so that the last tic shows whether the held key reaches an auto_pilot slot.
    g.slots[0].controls[int(control::throttle)] = 0;
    g.slots[0].mode = slot_mode::auto_pilot;
    main_loop_tics(g, tic_seconds, n.now_us);
    EXPECT_EQ(tics.back().throttle, 0);
}

TEST_F(loop_fixture, pause_stops_tics_and_step_runs_one)
{
    // 100 ms before the measurement, so each event below goes to the first tic of its call.
    const int64_t early = n.now_us - 100'000; // before every deadline of these frames
    host_event_push(h, pause_code, true, early);
    main_loop_tics(g, 4 * tic_seconds, n.now_us);
    EXPECT_TRUE(g.paused);
    EXPECT_TRUE(tics.empty()); // paused in the first tic: none stepped
    host_event_push(h, step_code, true, early);
    host_event_push(h, step_code, false, early);
    main_loop_tics(g, 4 * tic_seconds, n.now_us);
    EXPECT_EQ(tics.size(), 1u);
    // The step press and its release let exactly one of the four tics run while paused.
    EXPECT_EQ(g.race_tic, 1);
    host_event_push(h, pause_code, true, early);
    main_loop_tics(g, 2 * tic_seconds, n.now_us);
    EXPECT_FALSE(g.paused);
    // The second pause press unpauses in the first of two tics, and both tics run: 1 + 2 = 3.
    EXPECT_EQ(g.race_tic, 3);
}

TEST_F(loop_fixture, tab_cycles_the_views_and_close_ends_the_loop)
{
    // Slot 0 no longer rides, and the expected cycle runs rider, orbit, track_cameras and back to
    // rider.
    g.slots[0].mode = slot_mode::replayed;
    g.view = view_mode::rider;
    const view_mode expected[] = {view_mode::orbit, view_mode::track_cameras, view_mode::rider};
    for (view_mode v : expected) {
        host_event_push(h, tab_code, true, n.now_us);
        main_loop_tics(g, tic_seconds, n.now_us);
        EXPECT_EQ(g.view, v);
    }
    // With the editor setting on, tab from rider goes to the editor view instead of orbit.
    g.settings.editor = true;
    host_event_push(h, tab_code, true, n.now_us);
    main_loop_tics(g, tic_seconds, n.now_us);
    EXPECT_EQ(g.view, view_mode::editor);

    host_event_push(h, event_close, true, n.now_us);
    main_loop_tics(g, tic_seconds, n.now_us);
    EXPECT_TRUE(g.close_seen);
    // Once a close event has been seen, the next frame returns false and so ends the loop.
    EXPECT_FALSE(main_loop_frame(g));
}

TEST_F(loop_fixture, previous_and_next_watch_the_running_order_unless_riding)
{
    constexpr uint32_t prev_code = key_code_of_scan(0x1A), next_code = key_code_of_scan(0x1B);
    g.keys.prev = prev_code;
    g.keys.next = next_code;
    // Static storage; race_free releases its table at the end and g.race is cleared first.
    static race_state race;
    g.race = &race;
    // Running order 0, 3, 7. Next steps forward and wraps to the first entry, and prev steps back
    // and wraps to the last.
    for (int slot : {0, 3, 7})
        (void)table_push(race.order, running_order_entry{slot, 0, 0});
    auto press = [&](uint32_t code) {
        host_event_push(h, code, true, n.now_us);
        host_event_push(h, code, false, n.now_us);
        main_loop_tics(g, tic_seconds, n.now_us);
        return g.watched_slot;
    };
    // Slot 0 is local and watched, so next keeps it watched.
    EXPECT_EQ(press(next_code), 0); // riding the watched bike: it stays watched
    g.slots[0].mode = slot_mode::replayed;
    EXPECT_EQ(press(next_code), 3);
    EXPECT_EQ(press(next_code), 7);
    EXPECT_EQ(press(next_code), 0); // round again
    EXPECT_EQ(press(prev_code), 7);
    g.slots[0].mode = slot_mode::local;
    g.spectating = true;
    // Spectating lifts the hold a local rider has on the watch, so prev moves from 7 to 3.
    EXPECT_EQ(press(prev_code), 3);
    g.race = nullptr;
    race_free(race);
}

TEST_F(loop_fixture, the_orbit_and_track_cameras_follow_the_controls_when_no_one_rides)
{
    constexpr uint32_t left_code = key_code_of_scan(0x14B), dab_code = key_code_of_scan(0x11D);
    // Steer and dab get keys of their own for the camera controls.
    ASSERT_TRUE(controls_bind(g.controls, left_code, control::steer, 1));
    ASSERT_TRUE(controls_bind(g.controls, dab_code, control::dab, 1));
    g.slots[0].mode = slot_mode::replayed;
    g.view = view_mode::orbit;
    const int64_t early = n.now_us - 10'000'000; // before every tic's deadline
    host_event_push(h, throttle_code, true, early);
    host_event_push(h, left_code, true, early);
    main_loop_tics(g, 64 * tic_seconds, n.now_us);
    // Held throttle moves the orbit in from 10 by 1/64 a tic, so 64 tics give 9.
    EXPECT_FLOAT_EQ(g.orbit.distance, 10 - 64.0f / 64); // in by 1/64 ft a tic
    // 64 tics of held steer turn by 2π/1024 each, which gives π/8, about 0.3927.
    EXPECT_NEAR(g.orbit.yaw, 64 * 2 * M_PI / 1024, 1e-5);
    main_loop_tics(g, 1024 * tic_seconds, n.now_us);
    // 1024 more tics would reach -7, but the distance stops at 0.25.
    EXPECT_FLOAT_EQ(g.orbit.distance, 0.25f); // never closer
    host_event_push(h, throttle_code, false, n.now_us);
    host_event_push(h, left_code, false, n.now_us);

    // Track cameras: the automatic choice is on from the start and takes the
    // camera of the gate the watched rider heads for; the dab's rise turns it off.
    static track t;
    static race_state race;
    g.loaded = &t;
    g.race = &race;
    for (int i = 0; i < 3; i++) {
        (void)table_push(t.timing.gates, timing_gate{});
        (void)table_push(t.timing.first_lap, i);
        (void)table_push(t.timing.normal_lap, i);
        (void)table_push(t.cameras.list, track_camera{});
    }
    // No gate has a camera except gate 2, which maps to camera 1.
    for (int& c : t.cameras.gate_camera)
        c = -1;
    t.cameras.gate_camera[2] = 1;
    // With the first lap's gates 0, 1, 2, position 2 makes gate 2 the one the watched rider heads
    // for, and so camera 1 is the one chosen.
    race.riders[0].position = 2;
    g.view = view_mode::track_cameras;
    g.track_camera = 0;
    EXPECT_TRUE(g.auto_camera);
    main_loop_tics(g, tic_seconds, n.now_us);
    EXPECT_EQ(g.track_camera, 1);
    host_event_push(h, dab_code, true, n.now_us);
    // The dab toggles the automatic choice on its rise only, so holding it over two tics flips it
    // once.
    main_loop_tics(g, 2 * tic_seconds, n.now_us); // held: one rise, one toggle
    EXPECT_FALSE(g.auto_camera);
    g.track_camera = 0;
    main_loop_tics(g, tic_seconds, n.now_us);
    EXPECT_EQ(g.track_camera, 0) << "left where it is with the choice off";
    host_event_push(h, dab_code, false, n.now_us);
    g.loaded = nullptr;
    g.race = nullptr;
    track_unload(t);
    race_free(race);
}

TEST_F(loop_fixture, a_stop_signal_ends_the_loop_between_tics)
{
    // SIGTERM is caught and recorded as a stop request, not left to end the process.
    stop_signals_install();
    raise(SIGTERM);
    EXPECT_EQ(stop_requested(), SIGTERM);
    // With a stop pending no tic runs, even with 16 due.
    EXPECT_EQ(main_loop_tics(g, 16 * tic_seconds, n.now_us), 0);
    EXPECT_FALSE(main_loop_frame(g));
    // A locked frame of a whole second does not wait it out either.
    g.settings.lock_fps = 1;
    int64_t before = n.now_us;
    // A locked frame at 1 fps would wait a whole second; the stop cuts that wait under 200 ms.
    main_loop_wait(g);
    EXPECT_LT(n.now_us - before, 200'000);
    // Clears the request and restores the default handlers so later tests run normally.
    stop_request_clear();
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
}

TEST_F(loop_fixture, warp_starts_a_finished_race_again)
{
    setenv("KS_HOME", KS_GAME_DIR, 1);
    data_roots_free();
    static physics_world world;
    static track t;
    static race_state race;
    ASSERT_TRUE(physics_world_create(world));
    g.world = &world;
    g.loaded = &t;
    g.race = &race;
    // A race rather than practice, with one extra lap, which the load below turns into total_laps
    // of 1.
    g.rules.practice = false;
    g.rules.extra_laps = 1;
    ASSERT_TRUE(game_load_track(g, "tracks/practice"));
    EXPECT_EQ(race.total_laps, 1);
    g.settings.warp = true;
    EXPECT_EQ(run_frame(), 100);
    EXPECT_EQ(g.race_tic, 100); // nobody has finished: the race goes on
    // The leader completes its lap.
    timing_set_position(race, 0, int(t.timing.first_lap.count));
    running_order_update(race, t.timing);
    run_frame();
    // The next warped frame sees the race over, loads the track again, and starts from tic 0.
    EXPECT_EQ(g.race_tic, 0); // over: loaded again with the same rules
    EXPECT_EQ(race.riders[0].position, 0);
    EXPECT_EQ(race.total_laps, 1);
    EXPECT_TRUE(g.has_track);
    game_unload_track(g);
    g.world = nullptr;
    physics_world_destroy(world);
    shape_cache_free();
    data_roots_free();
}

// Each row gives the track, slot 0's mode, bike and spectating flags, the view before, and the
// view view_mode_settle should give. With no track every view becomes no_track. Orbit and editor
// are kept while a bike exists. A slot with no bike falls back to track cameras. A local rider's
// track cameras give way to the rider view unless the player is spectating.
TEST(view_mode, settles_from_track_slot_and_bike)
{
    bike* some_bike = reinterpret_cast<bike*>(uintptr_t(16));
    struct row {
        bool track;
        slot_mode mode;
        bool has_bike;
        bool spectating;
        view_mode from, expected;
    };
    const row rows[] = {
        {false, slot_mode::local, true, false, view_mode::rider, view_mode::no_track},
        {true, slot_mode::replayed, true, false, view_mode::no_track, view_mode::rider},
        {true, slot_mode::replayed, false, false, view_mode::no_track, view_mode::track_cameras},
        {true, slot_mode::local, true, false, view_mode::track_cameras, view_mode::rider},
        {true, slot_mode::local, true, true, view_mode::track_cameras, view_mode::track_cameras},
        {true, slot_mode::local, true, false, view_mode::orbit, view_mode::orbit},
        {true, slot_mode::local, true, false, view_mode::editor, view_mode::editor},
        {true, slot_mode::local, false, false, view_mode::orbit, view_mode::track_cameras},
        {true, slot_mode::auto_pilot, true, false, view_mode::track_cameras, view_mode::track_cameras},
    };
    for (const row& r : rows) {
        game g;
        g.has_track = r.track;
        // Slot 0 is filled as bike pointer, mode and empty controls.
        g.slots[0] = {r.has_bike ? some_bike : nullptr, r.mode, {}};
        g.spectating = r.spectating;
        g.view = r.from;
        EXPECT_EQ(view_mode_settle(g), r.expected) << int(r.from) << " " << int(r.mode);
    }
}

// Fixes four points of the scale: a negative lag, meaning ahead of the server, slows time, and a
// positive one speeds it up, by a larger factor before the start than after it.
TEST(online_time, scaled_by_the_lag_behind_the_server)
{
    const double dt = 0.01;
    EXPECT_DOUBLE_EQ(online_dt_scale(dt, -2.0, false), dt * 0.5); // 2 s ahead: half speed
    EXPECT_DOUBLE_EQ(online_dt_scale(dt, 0.5, true), dt * 2.5);   // behind before the start
    EXPECT_DOUBLE_EQ(online_dt_scale(dt, 0.05, false), dt * 1.05); // slightly behind after it
    EXPECT_DOUBLE_EQ(online_dt_scale(dt, 3.0, true), dt * 4);
}

} // namespace
