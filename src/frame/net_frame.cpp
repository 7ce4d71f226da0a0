/*
 * Wires the network client to the game. game_net_start allocates the client and fills its links
 * table with callbacks through which the client queries and drives the game: track lookup, race
 * loading, the tic, packed bike states, gate crossings, erosion, chat and script text. It also
 * gives the console its connection hooks. game_net_pump, called repeatedly, pumps the client and
 * mirrors its tic estimate and knockout times into the game. While connected it routes erosion and
 * script broadcasts to the server, and it clears the online and spectating flags when the link
 * drops. game_net_ghosts then marks replayed bikes as ghosts wherever the client says they are not
 * solid.
 */
#include "frame/net_frame.h"

#include <cstdio>
#include <cstring>

#include "autopilot/pilots.h"
#include "bike/world.h"
#include "frame/demos.h"
#include "frame/menus.h"
#include "frame/sound.h"
#include "frame/track_start.h"
#include "net/client.h"
#include "net/ghost.h"
#include "platform/alloc.h"
#include "platform/messages.h"
#include "race/results.h"
#include "records/history.h"
#include "records/snapshot.h"
#include "script/script.h"
#include "terrain/erosion.h"

namespace {

game& of(void* user) { return *static_cast<game*>(user); }

// A leading '@' is stripped, and the rest must match a track's folder exactly.
bool track_installed(void* user, const char* folder)
{
    const game& g = of(user);
    for (const track_entry& t : g.tracks)
        if (strcmp(t.folder, folder[0] == '@' ? folder + 1 : folder) == 0)
            return true;
    return false;
}

// plans and own_setup are static, so the pointer to own_setup held in the local plan stays valid
// after this call returns.
bool load_race(void* user, const net_client& c, uint8_t hash[20])
{
    game& g = of(user);
    static rider_plan plans[slot_count];
    static bike_setup own_setup;
    own_setup = setup_bike_values(g.config.setup);
    int count = 0;
    // Riders stand on the starting gate in slot order, so that every client
    // puts every rider on the same start position. A rider who only watches
    // this race warms up in its own slot behind them, unseen by the others.
    bool watching = c.start_slot >= net_slot_count;
    // There are net_slot_count + 1 passes. The last pass is a watcher's own turn, so a watcher's
    // own rider is planned after every racer.
    int own = watching ? int(c.my_slot) : int(c.start_slot);
    for (int s = 0; s <= net_slot_count; s++) {
        bool own_turn = watching ? s == net_slot_count : s == own;
        // When the online robot rides, the robot pilot plans the rider in the own slot in place of
        // the local setup.
        if (own_turn && g.online_robot && g.robots) {
            pilots_begin_load(*g.robots, track_seed(), false, g.settings.verbosity);
            g.load_prepared = true;
            plans[count++] = pilots_plan_robot(*g.robots, own, 2);
        } else if (own_turn) {
            plans[count++] = {own, rider_role::local, choice_name(g.config.setup.bike), g.config.setup.number.text,
                              &own_setup};
        } else if (s < net_slot_count && s != own && c.slots[s].setup == net_slot_setup::remote) {
            plans[count++] = {s, rider_role::replayed, c.slots[s].info.bike, c.slots[s].info.number, nullptr};
        }
    }
    track_load_request rules;
    rules.race_duration = c.time_limit;
    rules.extra_laps = c.laps;
    rules.practice = false;
    rules.skill = robot_skill(g.config.skill.index);
    g.online = true;
    g.spectating = c.start_slot >= net_slot_count;
    g.load_drop_tic = c.drop_tic;
    // The race rules come from the server. A failed load returns false before any skins, tic or
    // watched slot are set.
    if (!game_load_race(g, c.track_folder, rules, plans, count))
        return false;
    // Remote riders wear the skins their rider info names, as replayed ones do.
    for (int s = 0; s < net_slot_count; s++) {
        if (s == own || c.slots[s].setup != net_slot_setup::remote || !g.slots[s].bike)
            continue;
        const net_rider_info& info = c.slots[s].info;
        demo_rider r;
        r.bike = info.bike;
        r.gear = info.skin[0];
        r.graphics = info.skin[1];
        r.wheels = info.skin[2];
        r.helmet = info.skin[3];
        r.number = info.number;
        r.name = info.name;
        game_draw_replayed(g, s, r);
        // The bike's sound is set only when a graphics skin is named.
        if (r.graphics[0])
            game_sound_bike(g, s, r.graphics);
    }
    g.online = true;
    g.race->online = true;
    g.server_tic = 0;
    g.watched_slot = own;
    if (g.config.record.index == 1)
        game_begin_recording(g);
    // The loaded race's 20-byte fingerprint goes back to the client as the race hash.
    memcpy(hash, g.loaded->fingerprint.bytes, 20);
    return true;
}

void race_reset(void* user)
{
    game& g = of(user);
    if (g.history)
        history_clear_all(*g.history);
}

int32_t current_tic(void* user) { return of(user).race_tic; }
void set_tic(void* user, int32_t tic) { of(user).race_tic = tic; }

// Packs the slot's bike into the 39-byte state; false when there is no world or no bike.
bool own_state(void* user, int slot, uint8_t out[39])
{
    game& g = of(user);
    if (!g.world || !g.slots[slot].bike)
        return false;
    state_pack(*g.slots[slot].bike, out);
    return true;
}

// count is the rider's position. tic is the crossing tic of the last gate passed when it is
// recorded, otherwise 0. For example, position 3 with three recorded crossings gives
// crossing_tics[2].
bool own_gates(void* user, int slot, int& count, int32_t& tic)
{
    game& g = of(user);
    if (!g.race || !g.has_track || !g.slots[slot].bike)
        return false;
    const rider_timing& r = g.race->riders[slot];
    count = r.position;
    tic = count > 0 && r.crossing_tics.count >= size_t(count) ? r.crossing_tics[size_t(count - 1)] : 0;
    return true;
}

bool replayed_bike(void* user, int slot)
{
    const game& g = of(user);
    return g.slots[slot].bike && g.slots[slot].mode == slot_mode::replayed;
}

void add_state(void* user, int slot, int32_t tic, const uint8_t state[39])
{
    game& g = of(user);
    if (g.history)
        history_add(*g.history, slot, state, tic);
}

// The position only moves forward. A rider is finished once the laps at that position reach
// total_laps, unless the lap count is unknown.
void crossing(void* user, int slot, int gate, int32_t tic)
{
    game& g = of(user);
    if (!g.race || !g.loaded)
        return;
    rider_timing& r = g.race->riders[slot];
    if (gate + 1 > r.position)
        timing_set_position(*g.race, slot, gate + 1);
    timing_set_crossing(*g.race, slot, gate, tic);
    if (g.race->total_laps < laps_unknown && timing_laps_at(g.loaded->timing, r.position) >= g.race->total_laps)
        r.finished = true;
}

// Results are rebuilt once per batch of crossings rather than on each crossing.
void crossings_done(void* user)
{
    game& g = of(user);
    if (g.race && g.loaded && g.world && g.has_track)
        results_rebuild(*g.race, g.loaded->timing, *g.world, g.loaded->folder);
}

void relayed_erosion(void* user, const uint8_t* data, size_t length, bool apply)
{
    game& g = of(user);
    // Only erosion of this race is recorded: playback applies every record.
    if (apply && g.has_track && g.loaded)
        erosion_receive(g.erode, g.loaded->ground, data, length);
}

// The setting is applied and also written to the demo at the current race tic; the write's result
// is ignored.
void erode_setting(void* user, int setting)
{
    game& g = of(user);
    erosion_set(g.erode, setting);
    (void)demo_record_erode(g.recorder, setting, g.race_tic);
}

// Shown as a message and recorded in the demo at the current tic, like script text below.
void chat(void* user, const char* text)
{
    game& g = of(user);
    message_show("%s", text);
    (void)demo_write_record(g.recorder, uint8_t(demo_record::chat), text, uint32_t(strlen(text)), g.race_tic);
}

void script_text(void* user, const char* text)
{
    game& g = of(user);
    script_message(text);
    (void)demo_write_record(g.recorder, uint8_t(demo_record::script), text, uint32_t(strlen(text)), g.race_tic);
}

// Acts only when arcade physics is on; the setup then goes through game_apply_setup, so the
// mechanic decides when the bike changes.
void no_arcade(void* user)
{
    game& g = of(user);
    if (g.config.setup.arcade.index != 0) {
        g.config.setup.arcade.index = 0;
        game_apply_setup(g);
        message_show("Arcade physics disabled");
    }
}

void client_info(void* user, char* out, size_t size)
{
    game& g = of(user);
    client_info_text(g.skins, g.config.setup, out, size);
}

// The setup goes to the server only once no list of choices is open.
bool picker_open(void* user)
{
    const game& g = of(user);
    return g.menu_open && menu_current(g.menus.m) == int(menu_page_id::values);
}

// Installed as the erosion sender only while racing, and it checks the connection again on each
// call.
void send_erosion(void* user, const uint8_t* data, size_t length)
{
    game& g = of(user);
    if (g.net && net_connected(*g.net))
        net_send_erosion(*g.net, data, length);
}

// The script's broadcasts reach the game connected (one game a process).
game* broadcasting = nullptr;
void broadcast(const char* text)
{
    if (broadcasting && broadcasting->net && net_connected(*broadcasting->net))
        net_send_script_message(*broadcasting->net, text);
}

bool console_connected(void* user) { return of(user).net && net_connected(*of(user).net); }
void console_chat(void* user, const char* line) { net_send_chat(*of(user).net, line); }
void console_send_file(void* user, const char* name) { net_send_file(*of(user).net, name); }

} // namespace

// Raw tracked memory is constructed in place and then initialised; game_net_stop frees it with
// free_tracked. The links are set before any connect, since the client calls back through them.
void game_net_start(game& g)
{
    g.net = static_cast<net_client*>(alloc_or_die(sizeof(net_client)));
    new (g.net) net_client;
    net_client_init(*g.net);
    net_links& l = g.net->links;
    l.user = &g;
    l.track_installed = track_installed;
    l.load_race = load_race;
    l.race_reset = race_reset;
    l.current_tic = current_tic;
    l.set_tic = set_tic;
    l.own_state = own_state;
    l.own_gates = own_gates;
    l.replayed_bike = replayed_bike;
    l.add_state = add_state;
    l.crossing = crossing;
    l.crossings_done = crossings_done;
    l.erosion = relayed_erosion;
    l.erode_setting = erode_setting;
    l.chat = chat;
    l.script_message = script_text;
    l.no_arcade = no_arcade;
    l.client_info = client_info;
    l.picker_open = picker_open;
    g.con.links.connected = console_connected;
    g.con.links.chat_send = console_chat;
    g.con.links.send_file = console_send_file;
}

// The broadcast hook is cleared only if this game owns it.
void game_net_stop(game& g)
{
    if (!g.net)
        return;
    net_shutdown(*g.net);
    net_client_free(*g.net);
    free_tracked(g.net);
    g.net = nullptr;
    if (broadcasting == &g) {
        broadcasting = nullptr;
        script_world_state().services.broadcast = nullptr;
    }
}

// The name is copied first because server may be server_name.text itself. Entries before the match
// shift down one place. For example, [a,b,c,d] connecting to c gives [c,a,b,d], and a new e gives
// [e,a,b,c], dropping the last entry.
void game_net_connect(game& g, const char* server)
{
    // The server goes to the front of the recent servers, once.
    config_settings& k = g.config;
    char name[sizeof k.server_name.text];
    snprintf(name, sizeof name, "%s", server);
    text_set(k.server_name, name);
    int from = server_history_size - 1;
    for (int i = 0; i < server_history_size; i++)
        if (strcmp(k.server_name_hist[i].text, name) == 0) {
            from = i;
            break;
        }
    for (int i = from; i > 0; i--)
        text_set(k.server_name_hist[i], k.server_name_hist[i - 1].text);
    text_set(k.server_name_hist[0], name);
    net_client& c = *g.net;
    c.stock_physics = g.stock_physics;
    c.password_set = g.settings.password[0] != 0;
    snprintf(c.password, sizeof c.password, "%s", g.settings.password);
    c.fake_lag = g.settings.fake_lag;
    c.fake_loss = g.settings.fake_loss;
    net_connect(c, server);
}

// Idles when neither connected nor pending. g.online is then cleared only when no race id is set
// and no track is loaded.
void game_net_pump(game& g)
{
    if (!g.net)
        return;
    net_client& c = *g.net;
    if (!net_connected(c) && !c.pending[0]) {
        if (g.online && c.race_id == 0 && !g.has_track)
            g.online = false;
        return;
    }
    net_pump(c, g.clock.run_clock);
    bool connected = net_connected(c);
    // The erosion the local wheels make goes to the server, which relays it back.
    g.erode.send = connected && c.state == net_state::racing ? send_erosion : nullptr;
    broadcasting = &g;
    script_world_state().services.broadcast = connected ? broadcast : nullptr;
    // server_tic follows the client's estimate only while a race is under way.
    if (connected && c.race_id != 0)
        g.server_tic = c.tic_estimate;
    // The crash sequence's extra time, as the server last set it.
    if (g.world)
        for (int i = 0; i < knockout_entries; i++)
            g.world->knockout[i] = float(c.knockout[i]);
    if (!connected && g.online) {
        g.online = false;
        g.spectating = false;
    }
}

// Offline every bike is solid. Online only replayed bikes can become ghosts, judged against the
// local rider: the start slot, or my_slot when watching.
void game_net_ghosts(game& g)
{
    if (!g.world)
        return;
    bool online = g.online && g.net && g.race && net_connected(*g.net);
    int local = online ? int(g.net->start_slot < net_slot_count ? g.net->start_slot : g.net->my_slot) : 0;
    for (int s = 0; s < slot_count; s++) {
        bike* b = g.slots[s].bike;
        if (!b)
            continue;
        b->ghost = online && g.slots[s].mode == slot_mode::replayed &&
                   !net_rider_solid(*g.net, *g.race, *g.world, local, s, g.race_tic);
    }
}

// Connected and online, but no server tic known yet.
bool game_net_waiting(const game& g)
{
    return g.online && g.net && net_connected(*g.net) && g.net->server_tic == 0;
}

// Null when offline, for slots out of range or not remote, and for empty names.
const char* game_net_rider_name(const game& g, int slot)
{
    if (!g.online || !g.net || slot < 0 || slot >= net_slot_count || g.net->slots[slot].setup != net_slot_setup::remote)
        return nullptr;
    const char* name = g.net->slots[slot].info.name;
    return name && name[0] ? name : nullptr;
}
