// The ghost rule on a two-rider race: who is solid to the local rider in
// slot 0, from the state of the connection and the riders' crossings.
#include <gtest/gtest.h>

#include <memory>

#include "net/ghost.h"

namespace {

struct ghost_race {
    std::unique_ptr<physics_world> w = std::make_unique<physics_world>();
    std::unique_ptr<race_state> race = std::make_unique<race_state>();
    std::unique_ptr<net_client> c = std::make_unique<net_client>();
    int32_t tic = 128 * 60;

    ghost_race()
    {
        net_client_init(*c);
        c->my_slot = 0;
        race->drop_tic = 0;
        for (int s : {0, 1}) {
            w->bikes[s].world = w.get(); // a bike stands in the slot
            race->riders[s].present = true;
        }
        c->slots[1].newest_tic = tic - 4;
    }
    ~ghost_race()
    {
        for (rider_timing& r : race->riders)
            table_free(r.crossing_tics);
        table_free(race->order);
    }
    // Crossing tics of positions 0, 1, 2 ...; the rider's position is the next one.
    void crossed(int slot, std::initializer_list<int32_t> tics)
    {
        for (int32_t t : tics)
            EXPECT_TRUE(table_push(race->riders[slot].crossing_tics, t));
        race->riders[slot].position = int(tics.size());
    }
    void order(std::initializer_list<int> slots)
    {
        for (int s : slots)
            EXPECT_TRUE(table_push(race->order, running_order_entry{s, race->riders[s].position, 0}));
    }
    bool solid() const { return net_rider_solid(*c, *race, *w, 0, 1, tic); }
};

TEST(ghost_rule, a_rider_far_behind_the_leader_is_a_ghost_until_it_catches_up)
{
    ghost_race t;
    // Segments of 10 s for the leader; the other rider took 30 s over the last.
    t.crossed(0, {1280, 2560, 3840, 5120});
    t.crossed(1, {1280, 2560, 3840, 7680});
    t.order({0, 1});
    EXPECT_FALSE(t.solid());
    t.race->riders[1].crossing_tics[3] = 5400; // within 1.5 x 10 s + 10 s
    EXPECT_TRUE(t.solid());
}

TEST(ghost_rule, gives_way_to_the_plain_cases)
{
    struct row {
        const char* why;
        void (*change)(ghost_race& t);
        bool solid;
    } rows[] = {
        {"no slot of our own", [](ghost_race& t) { t.c->my_slot = net_slot_none; }, true},
        {"no states for a second", [](ghost_race& t) { t.c->slots[1].newest_tic = t.tic - 128; }, false},
        {"early in the race", [](ghost_race& t) { t.tic = 128 * 9; t.c->slots[1].newest_tic = t.tic; }, true},
        {"we have finished", [](ghost_race& t) { t.race->riders[0].finished = true; }, true},
        {"alone in the race", [](ghost_race& t) { t.race->riders[1].present = false; }, true},
        {"the other has no bike", [](ghost_race& t) { t.w->bikes[1].world = nullptr; }, false},
    };
    for (const row& r : rows) {
        ghost_race copy;
        copy.crossed(0, {1280, 2560, 3840, 5120});
        copy.crossed(1, {1280, 2560, 3840, 5300});
        copy.order({0, 1});
        ASSERT_TRUE(copy.solid()) << r.why; // solid before the change
        r.change(copy);
        EXPECT_EQ(copy.solid(), r.solid) << r.why;
    }
}

} // namespace
