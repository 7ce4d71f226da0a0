/*
 * Client side of the multiplayer protocol over UDP: net_pump, called once per frame with the time,
 * connects to a pending server name, drains received datagrams, then either resends the current
 * handshake step each second or, while racing, sends the bike's own state, gate crossings and
 * keep-alives. Received datagrams go through net_client_handle, which advances the state from
 * contacting through introduced, track_known, receiving_riders and race_loaded to racing, checking
 * slot, cookie and race id. Reliable payloads (chat, commands, laps, erosion, file transfer) go
 * through the reliable queues c.out and c.in and are acknowledged by sequence number. The game is
 * reached only through the optional callbacks in c.links.
 */
#include "net/client.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "content/content_file.h"
#include "net/net_internal.h"
#include "platform/alloc.h"
#include "platform/intern.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "race/timing.h"
#include "util/sha1.h"

namespace {

// Setting c.last_send to -1e300 elsewhere makes the next pump send the handshake step at once
// instead of waiting out this interval.
constexpr double handshake_interval = 1;   // seconds between handshake datagrams
constexpr double still_here_interval = 10; // seconds between a watcher's keep-alives
constexpr double file_part_interval = 0.25;
// With a part every 0.25 s, a file goes out at up to 1024 bytes a second.
constexpr size_t file_part_size = 256;
constexpr size_t client_info_size = 982;

// Without a tic callback the tic reads as 0, which take_echo treats as no echo.
int32_t current_tic(const net_client& c) { return c.links.current_tic ? c.links.current_tic(c.links.user) : 0; }

void send_datagram(net_client& c, const uint8_t* data, size_t length)
{
    // Sends before a connection or after a reset are silently dropped.
    if (!udp_is_open(c.socket))
        return;
    if (int e = udp_send(c.socket, c.server, data, length)) {
        char name[32];
        udp_error_name(e, name, sizeof name);
        message_show("sendto error (%.100s)", name);
    }
}

// The head most client datagrams share: type, my slot, cookie.
wire_writer head(uint8_t* buffer, size_t capacity, const net_client& c, uint8_t type)
{
    // Nine bytes: one type byte, then the slot and cookie the welcome datagram assigned, which the
    // server uses to identify the sender.
    wire_writer w{buffer, capacity};
    wire_put_u8(w, type);
    wire_put_u32(w, c.my_slot);
    wire_put_u32(w, c.cookie);
    return w;
}

void send_hello(net_client& c)
{
    log_printf("Contacting server\n");
    // 21 bytes: type, password flag, three zero bytes, then four 32-bit words; the nonce is the
    // one a redirect datagram must echo.
    uint8_t b[21];
    wire_writer w{b, sizeof b};
    wire_put_u8(w, dgram_hello);
    wire_put_u8(w, c.password_set ? 1 : 0);
    wire_put_u8(w, 0);
    wire_put_u8(w, 0);
    wire_put_u8(w, 0);
    wire_put_u32(w, net_opaque_word);
    wire_put_u32(w, net_protocol);
    wire_put_u32(w, c.nonce);
    wire_put_u32(w, net_opaque_word);
    send_datagram(c, b, w.length);
}

void send_client_info(net_client& c)
{
    log_printf("Sending client info\n");
    // 41 bytes ahead of the text: the 9-byte head, three words and 20 zero bytes, with room after
    // them for the game's client info text.
    uint8_t b[41 + client_info_size];
    wire_writer w = head(b, sizeof b, c, dgram_client_info);
    // The password is never sent as text; the word is derived from it and the cookie the server
    // handed out.
    wire_put_u32(w, c.password_set ? net_password_word(c.password, c.cookie) : 0);
    wire_put_u32(w, net_opaque_word);
    wire_put_u32(w, c.nonce);
    uint8_t opaque[20] = {};
    wire_put_bytes(w, opaque, sizeof opaque);
    char info[client_info_size] = "";
    if (c.links.client_info)
        c.links.client_info(c.links.user, info, sizeof info);
    wire_put_text(w, info);
    send_datagram(c, b, w.length);
    // The full info has just gone out, so racing_duties need not resend it as a reliable payload.
    c.setup_changed = false;
}

void send_race_word(net_client& c, uint8_t type, uint32_t word)
{
    uint8_t b[13];
    wire_writer w = head(b, sizeof b, c, type);
    wire_put_u32(w, word);
    send_datagram(c, b, w.length);
}

void send_bike_ack(net_client& c)
{
    log_printf("Sending bike acknowledgment %d\n", int(c.last_rider_info));
    // 17 bytes: the head, the race id and the highest rider slot received so far, telling the
    // server where to continue.
    uint8_t b[17];
    wire_writer w = head(b, sizeof b, c, dgram_bike_ack);
    wire_put_u32(w, c.race_id);
    wire_put_u32(w, c.last_rider_info);
    send_datagram(c, b, w.length);
}

void send_disconnect(net_client& c)
{
    log_printf("Disconnecting\n");
    uint8_t b[9];
    wire_writer w = head(b, sizeof b, c, dgram_disconnect);
    send_datagram(c, b, w.length);
}

void send_handshake(net_client& c)
{
    // Each state resends the message the server has yet to answer; the answer moves the state on,
    // and with it what this sends.
    switch (c.state) {
    case net_state::contacting: send_hello(c); break;
    case net_state::introduced: send_client_info(c); break;
    case net_state::track_known:
        log_printf("Sending track acknowledgment\n");
        send_race_word(c, dgram_track_ack, c.race_id);
        break;
    case net_state::receiving_riders: send_bike_ack(c); break;
    case net_state::race_loaded: send_race_word(c, dgram_ready, c.race_id); break;
    case net_state::restarting:
        log_printf("Sending restart\n");
        send_race_word(c, dgram_restart_ack, c.race_id);
        break;
    case net_state::disconnecting: send_disconnect(c); break;
    // While racing, the state datagrams of racing_duties take the handshake's place.
    case net_state::racing: break;
    }
}

void close_file(net_client& c)
{
    // Also clears file_ready, so a later transfer waits for a fresh "sendready" before sending
    // parts.
    if (c.file)
        content_close(c.file);
    c.file = nullptr;
    c.file_ready = false;
}

void clear_race_tables(net_client& c)
{
    // Called on each new race info, so riders and clocks of a previous race never carry over.
    for (net_slot& s : c.slots)
        s = {};
    c.start_slot = net_slot_none;
    c.last_rider_info = net_slot_none;
    c.server_tic = 0;
    c.tic_estimate = 0;
    c.reported_gates = 0;
    if (c.links.race_reset)
        c.links.race_reset(c.links.user);
}

// Races of this session: a race id that is the current one, or any while none is set.
bool race_matches(const net_client& c, uint32_t id) { return id == c.race_id; }

// my_slot stays net_slot_none until a welcome datagram assigns a slot.
bool has_slot(const net_client& c) { return c.my_slot < net_slot_count; }

void enter_racing(net_client& c)
{
    // Entered on the first clock or state datagram after the race is loaded, showing the race's
    // time limit and laps; the keep-alive clock starts from here.
    char text[64];
    race_format_text(c.time_limit, c.laps, text, sizeof text);
    message_show("%s", text);
    c.state = net_state::racing;
    c.still_here_at = c.now + still_here_interval;
}

void take_clock(net_client& c, wire_reader& r, int32_t server_tic)
{
    (void)r;
    // The game's tic is set from the server only on the first clock seen (server_tic still 0);
    // later clocks only move the estimate.
    if (c.server_tic == 0) {
        if (c.links.set_tic)
            c.links.set_tic(c.links.user, server_tic);
    }
    // Late or reordered clocks carrying an older tic are ignored. tic_estimate is reset here and
    // net_pump advances it once per pump until the next clock.
    if (server_tic > c.server_tic) {
        c.server_tic = server_tic;
        c.tic_estimate = server_tic;
    }
}

void take_echo(net_client& c, int32_t echoed)
{
    // Ping is the local tic minus the tic the server echoed, in tics.
    if (echoed != 0 && has_slot(c))
        c.slots[c.my_slot].ping = current_tic(c) - echoed;
}

void take_state_entry(net_client& c, const uint8_t* e)
{
    // The first word packs the slot in its low 16 bits and the sender's ping in its high 16; the
    // tic follows, then the state bytes from offset 8.
    uint32_t word = wire_get_u32(e);
    uint32_t slot = word & 0xffff;
    int32_t tic = int32_t(wire_get_u32(e + 4));
    // Only slots the game replays take states; others are skipped without touching their slot
    // record.
    if (slot >= net_slot_count || !c.links.replayed_bike || !c.links.replayed_bike(c.links.user, int(slot)))
        return;
    net_slot& s = c.slots[slot];
    // A state no newer than the newest one taken is dropped, so reordered datagrams never move a
    // bike backwards in time.
    if (s.newest_tic != -1 && tic <= s.newest_tic)
        return;
    s.newest_tic = tic;
    s.ping = int32_t(word >> 16);
    if (c.links.add_state)
        c.links.add_state(c.links.user, int(slot), tic, e + 8);
}

void handle_clock_or_states(net_client& c, const uint8_t* data, size_t length, bool states)
{
    // Clocks and states mean nothing before the own rider info has loaded the race.
    if (!has_slot(c) || (c.state != net_state::race_loaded && c.state != net_state::racing))
        return;
    // Reading starts at offset 1, past the type byte.
    wire_reader r{{data, length}, 1};
    uint32_t id = wire_u32(r);
    int32_t server_tic = wire_i32(r);
    int32_t echoed = wire_i32(r);
    uint32_t n = states ? wire_u32(r) : 0;
    // A short datagram or one for another race counts as ignored and changes nothing.
    if (r.overflowed || !race_matches(c, id)) {
        c.ignored++;
        return;
    }
    take_echo(c, echoed);
    take_clock(c, r, server_tic);
    if (c.state == net_state::race_loaded)
        enter_racing(c);
    if (!states || n == 0)
        return;
    // The count from the server is trusted only as far as the received bytes hold whole entries;
    // any excess is cut to what fits.
    size_t fit = (length - net_states_head) / net_state_entry_size;
    if (length < net_states_head + net_state_entry_size || n > fit) {
        message_show("State packet too small");
        if (n > fit)
            n = uint32_t(fit);
    }
    for (uint32_t i = 0; i < n; i++)
        take_state_entry(c, data + net_states_head + i * net_state_entry_size);
}

void connect_now(net_client& c);

void reset_keeping(net_client& c, bool keep_redirect_target)
{
    // Returns the client to its unconnected defaults: socket closed, slot, cookie and race
    // forgotten, reliable queues freed and any file transfer stopped.
    udp_close(c.socket);
    c.my_slot = net_slot_none;
    c.cookie = 0;
    c.race_id = 0;
    c.time_limit = c.laps = c.drop_tic = 0;
    c.start_slot = net_slot_none;
    c.setup_changed = false;
    c.no_arcade = false;
    c.off_course_bias = 10;
    c.off_course_scale = 1.5f;
    reliable_out_free(c.out);
    reliable_in_free(c.in);
    close_file(c);
    c.fake_count = 0;
    c.state = net_state::contacting;
    c.pending[0] = 0;
    // When asked, a known redirect target becomes the pending server, so the next net_pump
    // connects there.
    if (keep_redirect_target && c.redirect[0])
        snprintf(c.pending, sizeof c.pending, "%s", c.redirect);
    c.redirect[0] = 0;
    c.redirect_at = 0;
    c.redirect_due = false;
}

// --- reliable payloads received ---

void handle_laps(net_client& c, const uint8_t* data, size_t length)
{
    // Layout: race id, count, then 12-byte entries of slot, gate and tic.
    wire_reader r{{data, length}};
    uint32_t id = wire_u32(r);
    uint32_t n = wire_u32(r);
    if (r.overflowed || !race_matches(c, id))
        return;
    // Example: a 44-byte payload holds (44 - 8) / 12 = 3 entries, so a count of 5 is cut to 3.
    uint32_t fit = uint32_t((length - 8) / 12);
    if (n > fit)
        n = fit;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t slot = wire_u32(r);
        int32_t gate = wire_i32(r);
        int32_t tic = wire_i32(r);
        // The client's own crossings are kept locally and never taken from the server; bad slots
        // and gates beyond net_gate_limit are skipped.
        if (slot == c.my_slot || slot >= net_slot_count || gate < 0 || gate > net_gate_limit)
            continue;
        if (!c.links.replayed_bike || !c.links.replayed_bike(c.links.user, int(slot)))
            continue;
        if (c.links.crossing)
            c.links.crossing(c.links.user, int(slot), gate, tic);
    }
    // Called once per laps payload, after all its crossings, whether or not any was taken.
    if (c.links.crossings_done)
        c.links.crossings_done(c.links.user);
}

bool read_finite(const char* text, float& out)
{
    char* end = nullptr;
    // Rejects text with no number and infinities or NaN, so a bad command leaves the current value
    // in place.
    float v = strtof(text, &end);
    if (end == text || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

void handle_command(net_client& c, const char* text)
{
    // Commands are plain text; names the client does not know go to the game's other_command
    // callback.
    if (strcmp(text, "no_arcade") == 0) {
        c.no_arcade = true;
        if (c.links.no_arcade)
            c.links.no_arcade(c.links.user);
    } else if (strncmp(text, "off_course_bias ", 16) == 0) {
        (void)read_finite(text + 16, c.off_course_bias);
    } else if (strncmp(text, "off_course_scale ", 17) == 0) {
        (void)read_finite(text + 17, c.off_course_scale);
    } else if (strncmp(text, "knockout", 8) == 0 && (text[8] == 0 || text[8] == ' ')) {
        // The rest of the text after the name, possibly empty, is parsed into the knockout table.
        net_parse_knockout(text + 8, c.knockout);
    } else if (strncmp(text, "erode", 5) == 0 && (text[5] == 0 || text[5] == ' ')) {
        unsigned id;
        int setting;
        // The erode command applies only to the current race id; a malformed one is reported and
        // dropped.
        if (sscanf(text + 5, "%u %d", &id, &setting) != 2) {
            message_show("Malformed erode command received");
        } else if (id == c.race_id && c.links.erode_setting) {
            c.links.erode_setting(c.links.user, setting);
        }
    } else if (strcmp(text, "sendready") == 0) {
        // The server's go-ahead for a transfer begun by net_send_file; file_duties then sends
        // parts from this pump on.
        if (c.file) {
            c.file_ready = true;
            c.file_next = c.now;
        }
    } else if (strcmp(text, "senddenied") == 0) {
        message_show("Send file denied");
        close_file(c);
    } else if (strncmp(text, "redirect ", 9) == 0) {
        char name[net_server_name_size];
        // Trailing whitespace is trimmed, and a name that is blank after trimming is ignored.
        snprintf(name, sizeof name, "%.127s", text + 9);
        size_t n = strlen(name);
        while (n > 0 && isspace(uint8_t(name[n - 1])))
            name[--n] = 0;
        if (!n)
            return;
        message_show("Redirecting to '%s' in 10 seconds", name);
        snprintf(c.redirect, sizeof c.redirect, "%s", name);
        // The switch happens later in net_pump once redirect_at passes: it disconnects with
        // redirect_due set, and the server's disconnect then makes reset_keeping carry the name
        // into pending.
        c.redirect_at = c.now + net_redirect_delay;
    } else if (c.links.other_command) {
        c.links.other_command(c.links.user, text);
    }
}

void handle_payload(void* user, const uint8_t* message, size_t length)
{
    net_client& c = *static_cast<net_client*>(user);
    if (length < 1)
        return;
    // A reliable payload is one type byte followed by its data; text payloads are read into a
    // buffer one byte longer than any datagram.
    uint8_t type = message[0];
    const uint8_t* data = message + 1;
    size_t n = length - 1;
    char text[net_receive_size + 1];
    auto as_text = [&] {
        wire_reader r{{data, n}};
        wire_text(r, text, sizeof text);
    };
    switch (type) {
    case net_pay_chat:
        as_text();
        if (c.links.chat)
            c.links.chat(c.links.user, text);
        break;
    case net_pay_still_here:
        // A keep-alive from the server is answered at once with the alive text, reliably.
        net_send_reliable(c, net_pay_alive, reinterpret_cast<const uint8_t*>(net_alive_text),
                          sizeof net_alive_text - 1);
        break;
    case net_pay_laps: handle_laps(c, data, n); break;
    case net_pay_command:
        as_text();
        handle_command(c, text);
        break;
    case net_pay_erosion:
        // The first word is a race id; the callback learns whether it is the current race, and
        // gets the bytes after it.
        if (n >= 4 && c.links.erosion)
            c.links.erosion(c.links.user, data + 4, n - 4, wire_get_u32(data) == c.race_id);
        break;
    case net_pay_script: {
        as_text();
        char* end = nullptr;
        // Script text is "RACEID text"; only messages for the current race reach the game, without
        // the id.
        unsigned long id = strtoul(text, &end, 10);
        if (end != text && *end == ' ' && id == c.race_id && c.links.script_message)
            c.links.script_message(c.links.user, end + 1);
        break;
    }
    default: break;
    }
}

// --- datagrams received ---

void handle_race_info(net_client& c, wire_reader& r)
{
    // Race info is accepted only once the client has a slot, after the client info or during a
    // restart.
    if (!has_slot(c) || (c.state != net_state::introduced && c.state != net_state::restarting))
        return;
    uint32_t id = wire_u32(r);
    int32_t time_limit = wire_i32(r), laps = wire_i32(r), drop = wire_i32(r);
    uint8_t hash[20];
    wire_bytes(r, hash, sizeof hash);
    char folder[net_receive_size + 1];
    wire_text(r, folder, sizeof folder);
    // Once a race id is set, only that id is accepted; a restart datagram sets the new id before
    // its race info arrives.
    if (r.overflowed || (c.race_id != 0 && id != c.race_id)) {
        c.ignored++;
        return;
    }
    c.race_id = id;
    c.time_limit = time_limit;
    c.laps = laps;
    c.drop_tic = drop;
    memcpy(c.track_hash, hash, sizeof hash);
    c.track_folder = intern_string(folder);
    // A track that is not installed ends the session instead of loading a race.
    if (!c.links.track_installed || !c.links.track_installed(c.links.user, folder)) {
        message_show("Can't find track '%.150s'\n", folder);
        c.state = net_state::disconnecting;
        return;
    }
    // Tables are cleared only after the track check, so a failed check leaves the previous tables
    // in place.
    clear_race_tables(c);
    c.state = net_state::track_known;
    c.last_send = -1e300; // each step of the handshake answers at once, then every second
}

bool rider_info_accepted(const net_client& c, wire_reader& r, uint32_t& id, uint32_t& slot)
{
    // Both rider and own info are taken only after the race info named the track.
    if (!has_slot(c) || (c.state != net_state::track_known && c.state != net_state::receiving_riders))
        return false;
    id = wire_u32(r);
    slot = wire_u32(r);
    return !r.overflowed && race_matches(c, id);
}

void handle_rider_info(net_client& c, wire_reader& r)
{
    uint32_t id, slot;
    if (!rider_info_accepted(c, r, id, slot) || slot >= net_slot_count) {
        c.ignored++;
        return;
    }
    // Riders come in rising slot order; a repeat of a slot at or below the last one taken is
    // skipped without counting as ignored, while the bike acknowledgment keeps naming the last
    // slot.
    if (c.last_rider_info != net_slot_none && slot <= c.last_rider_info)
        return;
    char text[net_receive_size + 1];
    wire_text(r, text, sizeof text);
    net_parse_rider_info(text, c.slots[slot].info);
    c.slots[slot].setup = net_slot_setup::remote;
    c.last_rider_info = slot;
    c.state = net_state::receiving_riders;
    c.last_send = -1e300;
}

void handle_own_info(net_client& c, wire_reader& r)
{
    uint32_t id, start;
    // Here the second word is the start slot, the rider's place in the race; the info itself is
    // stored in the client's own slot.
    if (!rider_info_accepted(c, r, id, start) || start > net_slot_count) {
        c.ignored++;
        return;
    }
    char text[net_receive_size + 1];
    wire_text(r, text, sizeof text);
    net_parse_rider_info(text, c.slots[c.my_slot].info);
    c.slots[c.my_slot].setup = net_slot_setup::own;
    c.start_slot = start;
    c.last_send = -1e300;
    uint8_t hash[20] = {};
    // The race loads here, and the track's hash it reports must equal the race info's hash, or the
    // client disconnects.
    bool loaded = c.links.load_race && c.links.load_race(c.links.user, c, hash);
    c.state = net_state::race_loaded;
    if (!loaded || memcmp(hash, c.track_hash, sizeof hash) != 0) {
        message_show("Client track modified - does not match server's track (%.100s)\n", c.track_folder);
        c.state = net_state::disconnecting;
    }
}

void handle_reliable(net_client& c, const uint8_t* data, size_t length)
{
    // Layout: type byte, 32-bit sequence at offset 1, payload from offset 5; six bytes is the
    // least that carries a payload type.
    if (length < 6) { // head and payload type
        c.ignored++;
        return;
    }
    uint32_t sequence = wire_get_u32(data + 1);
    reliable_verdict v = reliable_in_take(c.in, sequence, data + 5, length - 5, handle_payload, &c);
    // Any verdict but refused is acknowledged, so the server stops resending a message already
    // taken.
    if (v == reliable_verdict::refused)
        return;
    uint8_t b[13];
    wire_writer w = head(b, sizeof b, c, dgram_reliable_ack);
    wire_put_u32(w, sequence);
    send_datagram(c, b, w.length);
}

} // namespace

void net_client_handle(net_client& c, const uint8_t* data, size_t length)
{
    if (length < 1)
        return;
    // Longer datagrams are truncated to what the readers may look at.
    if (length > net_receive_size)
        length = net_receive_size;
    c.datagrams++;
    // Each handler that rejects a datagram raises c.ignored; comparing afterwards counts the rest
    // as handled.
    uint64_t ignored = c.ignored;
    wire_reader r{{data, length}, 1};
    switch (data[0]) {
    case dgram_full: message_show("Server is full\n"); break;
    case dgram_welcome: {
        uint32_t slot = wire_u32(r), cookie = wire_u32(r), version = wire_u32(r);
        // A welcome counts only while contacting, and only with a slot in range.
        if (c.state != net_state::contacting || r.overflowed || slot >= net_slot_count) {
            c.ignored++;
            break;
        }
        c.my_slot = slot;
        c.cookie = cookie;
        // A version mismatch still goes through disconnecting, so the server is told to free the
        // slot.
        if (version == net_server_version) {
            c.state = net_state::introduced;
            c.last_send = -1e300; // the client info goes at once
        } else {
            message_show("Server version does not match client version\n");
            c.state = net_state::disconnecting;
        }
        break;
    }
    case dgram_race_info: handle_race_info(c, r); break;
    case dgram_rider_info: handle_rider_info(c, r); break;
    case dgram_own_info: handle_own_info(c, r); break;
    case dgram_clock: handle_clock_or_states(c, data, length, false); break;
    case dgram_states: handle_clock_or_states(c, data, length, true); break;
    case dgram_restart: {
        uint32_t id = wire_u32(r);
        // A restart must name a race id newer than the current one, so a repeated restart datagram
        // is ignored.
        if (r.overflowed || !has_slot(c) || (c.state != net_state::race_loaded && c.state != net_state::racing) ||
            id <= c.race_id) {
            c.ignored++;
            break;
        }
        c.race_id = id;
        c.state = net_state::restarting;
        c.last_send = -1e300;
        break;
    }
    case dgram_disconnect: {
        message_show("Disconnected\n");
        // The flag is read before the reset, which clears it.
        bool redirect = c.redirect_due;
        reset_keeping(c, redirect);
        break;
    }
    case dgram_refusal: {
        char text[net_receive_size + 1];
        wire_text(r, text, sizeof text);
        message_show("%s", text);
        c.state = net_state::disconnecting;
        break;
    }
    case dgram_reliable: handle_reliable(c, data, length); break;
    case dgram_reliable_ack: {
        uint32_t sequence = wire_u32(r);
        if (!r.overflowed)
            reliable_out_ack(c.out, sequence);
        break;
    }
    case dgram_redirect: {
        uint32_t nonce = wire_u32(r);
        // A redirect must echo the nonce of this connection's hello, and is taken only before a
        // welcome.
        if (r.overflowed || c.state != net_state::contacting || nonce != c.nonce) {
            c.ignored++;
            break;
        }
        wire_text(r, c.redirect, sizeof c.redirect);
        c.redirect_due = true;
        reset_keeping(c, true);
        break;
    }
    case 13: break;
    default: c.ignored++; break;
    }
    if (c.ignored == ignored)
        c.handled++;
}

void net_client_init(net_client& c)
{
    c = {};
    // The fake-lag random generator gets a fixed seed, so simulated loss repeats the same pattern
    // from run to run.
    mt19937_seed(c.fake_random, 5489);
}

void net_client_free(net_client& c)
{
    // Also frees the fake-lag queue, which a reset keeps.
    reset_keeping(c, false);
    free_tracked(c.fake_queue);
    c.fake_queue = nullptr;
}

void net_connect(net_client& c, const char* server_name)
{
    // Names with the 8-character prefix are connected to without it.
    if (strncmp(server_name, "kessrun:", 8) == 0)
        server_name += 8;
    // An open connection is dropped at once without telling the server; the new name is connected
    // to on the next net_pump.
    if (udp_is_open(c.socket))
        net_reset(c);
    snprintf(c.pending, sizeof c.pending, "%s", server_name);
}

bool net_resolve(const char* name, udp_address& out)
{
    char host[net_server_name_size];
    snprintf(host, sizeof host, "%s", name);
    out.port = net_default_port;
    // The last colon separates a port only when the text after it is all digits in 1 to 65535:
    // "host:7000" uses port 7000, while "host:abc" is resolved whole with the default port.
    if (char* colon = strrchr(host, ':')) {
        char* end = nullptr;
        long port = strtol(colon + 1, &end, 10);
        if (end != colon + 1 && *end == 0 && port > 0 && port < 65536) {
            *colon = 0;
            out.port = uint16_t(port);
        }
    }
    return udp_resolve(host, out.ip);
}

namespace {

void connect_now(net_client& c)
{
    char name[net_server_name_size];
    snprintf(name, sizeof name, "%s", c.pending);
    c.pending[0] = 0;
    // The race check on stock physics is made here, so a pending name is consumed and dropped when
    // it fails.
    if (!c.stock_physics) {
        message_show("Fixed file mismatch\n");
        return;
    }
    if (!net_resolve(name, c.server)) {
        message_show("Can't resolve address\n");
        return;
    }
    udp_address any;
    // With c.memory set, the socket runs over the in-memory transport instead of a real UDP
    // socket.
    int e = c.memory ? udp_memory_open(*c.memory, c.socket, any) : udp_open(c.socket, any);
    if (e) {
        message_show("Can't create socket\n");
        return;
    }
    c.state = net_state::contacting;
    // The nonce is the connection time in seconds, which the redirect datagram must echo.
    c.nonce = uint32_t(time(nullptr));
    c.last_send = c.now;
    c.redirect_due = false;
    send_hello(c);
}

// Received datagrams through the fake lag and loss, when set.
bool fake_pass(net_client& c, const uint8_t* data, size_t length)
{
    // Example: with fake_loss 10 the threshold is 3270, so about one datagram in ten of the 32768
    // random values is dropped.
    if (c.fake_lag <= 0 && c.fake_loss <= 0)
        return true;
    if (int32_t(mt19937_next(c.fake_random) & 32767) < 327 * c.fake_loss)
        return false;
    if (!c.fake_queue)
        c.fake_queue = static_cast<net_fake_datagram*>(alloc_or_die(net_fake_queue_size * sizeof(net_fake_datagram)));
    // When the queue is full the datagram is dropped, like a lost one.
    if (c.fake_count == net_fake_queue_size)
        return false;
    // Queued datagrams are held in a ring from fake_first; returning false keeps the caller from
    // handling them now.
    net_fake_datagram& d = c.fake_queue[(c.fake_first + c.fake_count++) % net_fake_queue_size];
    d.arrival = c.now;
    d.length = uint16_t(length);
    memcpy(d.bytes, data, length);
    return false;
}

void fake_release(net_client& c)
{
    // Held datagrams are handled in arrival order once fake_lag seconds have passed; the loop
    // stops if handling one closed the socket.
    while (c.fake_count > 0 && udp_is_open(c.socket)) {
        net_fake_datagram& d = c.fake_queue[c.fake_first];
        if (c.now < d.arrival + c.fake_lag)
            break;
        c.fake_first = (c.fake_first + 1) % net_fake_queue_size;
        c.fake_count--;
        net_client_handle(c, d.bytes, d.length);
    }
}

void receive_all(net_client& c)
{
    uint8_t buffer[net_receive_size + 1]; // room for a terminator
    for (int i = 0; i < net_pump_limit && udp_is_open(c.socket); i++) {
        udp_address from;
        long n = udp_receive(c.socket, buffer, net_receive_size, from);
        if (n < 0)
            break;
        // Datagrams from any address but the server's, and empty ones, are skipped.
        if (!(from == c.server) || n < 1)
            continue; // only the server speaks to us
        if (fake_pass(c, buffer, size_t(n)))
            net_client_handle(c, buffer, size_t(n));
    }
    fake_release(c);
}

void racing_duties(net_client& c)
{
    int32_t tic = current_tic(c);
    bool rides = has_slot(c) && c.start_slot < net_slot_count;
    if (rides && c.links.own_gates) {
        int count;
        int32_t passed;
        // Crossings are reported only when the game's count changes; the payload carries the race
        // id, the count less one and the passed value.
        if (c.links.own_gates(c.links.user, int(c.start_slot), count, passed) && count != c.reported_gates) {
            c.reported_gates = count;
            uint8_t b[12];
            wire_set_u32(b, c.race_id);
            wire_set_u32(b + 4, uint32_t(count - 1));
            wire_set_u32(b + 8, uint32_t(passed));
            net_send_reliable(c, net_pay_laps, b, sizeof b);
        }
    }
    // Every fourth tic the bike's state goes out: the 9-byte head plus three words make 21 bytes,
    // and the 39 state bytes bring it to 60.
    if (rides && tic % 4 == 0 && c.links.own_state) {
        uint8_t b[60];
        wire_writer w = head(b, sizeof b, c, dgram_states);
        wire_put_u32(w, c.race_id);
        wire_put_u32(w, uint32_t(c.server_tic));
        wire_put_u32(w, uint32_t(tic));
        if (c.links.own_state(c.links.user, int(c.start_slot), b + w.length)) {
            w.length += 39;
            send_datagram(c, b, w.length);
        }
    }
    // A watcher without a start slot sends no states, so it keeps itself alive with a reliable
    // message every ten seconds.
    if (c.start_slot == net_slot_none && c.now >= c.still_here_at) {
        c.still_here_at = c.now + still_here_interval;
        net_send_reliable(c, net_pay_still_here, reinterpret_cast<const uint8_t*>(net_still_here_text),
                          sizeof net_still_here_text - 1);
    }
    // A changed setup is sent only once the game's picker is closed, so one payload covers all the
    // choices made in it.
    if (c.setup_changed && !(c.links.picker_open && c.links.picker_open(c.links.user))) {
        char info[client_info_size] = "";
        if (c.links.client_info)
            c.links.client_info(c.links.user, info, sizeof info);
        net_send_reliable(c, net_pay_client_info, reinterpret_cast<const uint8_t*>(info), strlen(info));
        c.setup_changed = false;
    }
}

void send_reliable_head(net_client& c)
{
    const reliable_message* m = reliable_out_head(c.out);
    // Only the oldest unacknowledged message is sent, and only when the queue says it is due.
    if (!m || !reliable_out_due(c.out, c.now))
        return;
    uint8_t b[net_reliable_limit];
    wire_writer w = head(b, sizeof b, c, dgram_reliable);
    wire_put_u32(w, m->sequence);
    wire_put_bytes(w, m->bytes, m->length);
    send_datagram(c, b, w.length);
}

void file_duties(net_client& c)
{
    if (!c.file || !c.file_ready || c.now < c.file_next)
        return;
    c.file_next = c.now + file_part_interval;
    uint8_t part[10 + file_part_size];
    // Each part is the 10-byte "sendpart -" prefix followed by up to 256 file bytes, sent as a
    // reliable command.
    memcpy(part, "sendpart -", 10);
    int32_t n = content_read(c.file, part + 10, int32_t(file_part_size));
    if (n > 0) {
        net_send_reliable(c, net_pay_command, part, size_t(10 + n));
        return;
    }
    // The end of the file (or a read failure) closes it and names the file to the server.
    close_file(c);
    char line[1100];
    snprintf(line, sizeof line, "namefile %s", c.file_name);
    net_send_reliable(c, net_pay_command, reinterpret_cast<const uint8_t*>(line), strlen(line));
}

} // namespace

void net_pump(net_client& c, double now)
{
    c.now = now;
    // A pending name is connected to only when no socket is open; an open one is first closed by
    // net_connect or a reset.
    if (c.pending[0] && !udp_is_open(c.socket))
        connect_now(c);
    if (!udp_is_open(c.socket))
        return;
    receive_all(c);
    // Handling the received datagrams can reset the client and close the socket.
    if (!udp_is_open(c.socket))
        return;
    if (c.state == net_state::racing) {
        racing_duties(c);
    } else if (now >= c.last_send + handshake_interval) {
        c.last_send = now;
        send_handshake(c);
    }
    if (c.tic_estimate)
        c.tic_estimate++;
    send_reliable_head(c);
    // The announced redirect starts here: the client disconnects with redirect_due set, so the
    // server's disconnect reply carries the target into pending.
    if (c.redirect_at > 0 && now >= c.redirect_at) {
        message_show("Redirecting to '%s'", c.redirect);
        c.redirect_at = 0;
        c.redirect_due = true;
        c.state = net_state::disconnecting;
        c.last_send = -1e300;
    }
    file_duties(c);
}

void net_disconnect(net_client& c)
{
    if (!udp_is_open(c.socket)) {
        c.pending[0] = 0;
        return;
    }
    // Before a welcome there is no slot to free, so the reset is immediate; otherwise disconnect
    // datagrams go out each second until the server's reply resets the client.
    if (c.state == net_state::contacting) {
        message_show("Disconnected\n");
        net_reset(c);
        return;
    }
    c.state = net_state::disconnecting;
    c.last_send = -1e300;
}

void net_request_restart(net_client& c)
{
    if (c.state != net_state::racing)
        return;
    log_printf("Requesting restart\n");
    // Only a client that is racing asks; the server's restart datagram then moves every client to
    // restarting.
    send_race_word(c, dgram_restart_request, 1);
}

void net_reset(net_client& c) { reset_keeping(c, false); }

void net_shutdown(net_client& c)
{
    // A single disconnect datagram, with no wait for the reply, before everything is reset.
    if (udp_is_open(c.socket))
        send_disconnect(c);
    net_reset(c);
}

bool net_connected(const net_client& c) { return udp_is_open(c.socket); }

bool net_send_reliable(net_client& c, uint8_t payload_type, const uint8_t* data, size_t length)
{
    if (!udp_is_open(c.socket)) {
        message_show("Not connected to server");
        return false;
    }
    // A failed push means the outgoing queue is full, which the reset treats as a lost server.
    if (reliable_out_push(c.out, payload_type, data, length))
        return true;
    // A server that acknowledges nothing for thousands of messages is gone.
    message_show("Disconnected\n");
    net_reset(c);
    return false;
}

void net_send_erosion(net_client& c, const uint8_t* data, size_t length)
{
    uint8_t b[net_reliable_data_limit];
    // Erosion data beyond one reliable message, less its 4-byte race id, is cut off.
    if (length > sizeof b - 4)
        length = sizeof b - 4;
    wire_set_u32(b, c.race_id);
    memcpy(b + 4, data, length);
    net_send_reliable(c, net_pay_erosion, b, 4 + length);
}

void net_send_chat(net_client& c, const char* text)
{
    net_send_reliable(c, net_pay_chat, reinterpret_cast<const uint8_t*>(text), strlen(text));
}

void net_send_script_message(net_client& c, const char* text)
{
    char line[200];
    // The text is cut to 128 characters behind the race id, matching the "RACEID text" form
    // net_pay_script expects.
    snprintf(line, sizeof line, "%d %.128s", int(c.race_id), text);
    net_send_reliable(c, net_pay_script, reinterpret_cast<const uint8_t*>(line), strlen(line));
}

void net_send_file(net_client& c, const char* name)
{
    // Only letters, digits, '_' and '.' are allowed and the name must not be empty, which keeps
    // the path inside @outgoing.
    if (strspn(name, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.") != strlen(name) || !*name) {
        message_show("Filename may only contain alphanumeric characters, '_' or '.'");
        return;
    }
    // 1013 characters with the 10-character "@outgoing/" prefix fit the 1100-byte path.
    if (strlen(name) > 1013) {
        message_show("Filename too long");
        return;
    }
    if (c.file) {
        message_show("Stopping previous transfer");
        close_file(c);
    }
    char path[1100];
    snprintf(path, sizeof path, "@outgoing/%s", name);
    c.file = content_open(path, "rb");
    if (!c.file) {
        message_show("Can't open file");
        return;
    }
    snprintf(c.file_name, sizeof c.file_name, "%s", name);
    c.file_ready = false;
    // The server answers "sendready" or "senddenied"; parts are sent only after the former.
    if (!net_send_reliable(c, net_pay_command, reinterpret_cast<const uint8_t*>("sendfile"), 8)) {
        close_file(c);
        return;
    }
    message_show("Sending file");
}

void net_parse_rider_info(const char* text, net_rider_info& out)
{
    // Layout: "bike|skin|skin|skin|skin" on the first line, the number on the second, the name
    // after it. Example: "b|red|blue\n7\nAnne" gives bike "b", skins "red" and "blue", number "7"
    // and name "Anne".
    out = {};
    const char* line_end = strchr(text, '\n');
    size_t first = line_end ? size_t(line_end - text) : strlen(text);
    const char** fields[5] = {&out.bike, &out.skin[0], &out.skin[1], &out.skin[2], &out.skin[3]};
    size_t at = 0;
    // Up to five fields are taken from the first line; missing ones stay empty, and any beyond
    // five are dropped.
    for (int i = 0; i < 5 && at <= first; i++) {
        const char* bar = static_cast<const char*>(memchr(text + at, '|', first - at));
        size_t end = bar ? size_t(bar - text) : first;
        char field[net_receive_size + 1];
        snprintf(field, sizeof field, "%.*s", int(end - at), text + at);
        *fields[i] = intern_string(field);
        at = end + 1;
        if (!bar)
            break;
    }
    if (!line_end)
        return;
    const char* second = line_end + 1;
    const char* second_end = strchr(second, '\n');
    size_t n = second_end ? size_t(second_end - second) : strlen(second);
    // At most three characters of the second line become the number.
    snprintf(out.number, sizeof out.number, "%.*s", int(n < 3 ? n : 3), second);
    if (second_end)
        out.name = intern_string(second_end + 1);
}

void net_parse_knockout(const char* numbers, int32_t table[knockout_entries])
{
    // Each entry takes the next number in the text, clamped to 0 to knockout_limit; once the
    // numbers run out, the last value fills the rest. Example: "3 5" over four entries gives 3, 5,
    // 5, 5; empty text gives all zeros.
    int32_t previous = 0;
    const char* p = numbers;
    for (int i = 0; i < knockout_entries; i++) {
        char* end = nullptr;
        long v = p ? strtol(p, &end, 10) : 0;
        if (p && end != p) {
            previous = int32_t(v < 0 ? 0 : v > knockout_limit ? knockout_limit : v);
            p = end;
        } else {
            p = nullptr;
        }
        table[i] = previous;
    }
}

size_t net_client_bytes(const net_client& c)
{
    // Memory held by the reliable queues plus the fake-lag queue, which counts only once it has
    // been allocated.
    return reliable_out_bytes(c.out) + reliable_in_bytes(c.in) +
           (c.fake_queue ? net_fake_queue_size * sizeof(net_fake_datagram) : 0);
}
