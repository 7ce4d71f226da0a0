/*
 * Runs the race server. It gives clients slots by address and checks every later datagram against
 * the slot's address and cookie. It starts and ends races, relays each rider's newest state to the
 * others every few tics, and carries chat, laps, erosion, scripts and file uploads over each
 * client's reliable channel. server_poll drives everything: it sets the clock, handles up to 1024
 * datagrams, drops silent clients, starts a race when enough clients are introduced, runs the tics
 * that are due and sends each client's reliable head. A client becomes welcomed with the hello,
 * introduced with its info, and ready with its ready datagram; each new race sets ready clients
 * back to introduced. Erosion received during a race is kept and replayed to every client who
 * knows that race.
 */
#include "net/server.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "net/net_internal.h"
#include "platform/alloc.h"
#include "race/track.h"
#include "terrain/erosion.h"

namespace {

constexpr int poll_datagram_limit = 1024;
constexpr int32_t states_every = 4;       // tics between state datagrams
constexpr int32_t end_grace_tics = 60 * server_tic_rate; // a timed race's last lap may take this long

void say(race_server& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(race_server& s, const char* format, ...)
{
    // vsnprintf cuts longer lines to 1199 characters.
    char line[1200];
    va_list a;
    va_start(a, format);
    vsnprintf(line, sizeof line, format, a);
    va_end(a);
    if (s.print)
        s.print(s.user, line);
}

// The slot is the client's index in s.clients, so c must be an element of that array.
int slot_of(const race_server& s, const server_client& c) { return int(&c - s.clients); }

void send_to(race_server& s, const udp_address& to, const uint8_t* data, size_t length)
{
    (void)udp_send(s.socket, to, data, length);
}

void send_word(race_server& s, server_client& c, uint8_t type, uint32_t word)
{
    uint8_t b[5];
    b[0] = type;
    wire_set_u32(b + 1, word);
    send_to(s, c.address, b, sizeof b);
}

void send_text(race_server& s, const udp_address& to, uint8_t type, const char* text)
{
    uint8_t b[net_receive_size];
    wire_writer w{b, sizeof b};
    wire_put_u8(w, type);
    wire_put_text(w, text);
    send_to(s, to, b, w.length);
}

void release(race_server& s, server_client& c);

void queue(race_server& s, server_client& c, uint8_t type, const uint8_t* data, size_t length)
{
    // A failed push means the queue is full or memory ran out. Either way, the client is told to
    // disconnect and its slot is freed, so c may be free when this returns, including in the
    // middle of a loop over clients.
    if (!reliable_out_push(c.out, type, data, length)) {
        // A client that acknowledges nothing for thousands of messages is gone.
        uint8_t b = dgram_disconnect;
        send_to(s, c.address, &b, 1);
        say(s, "leave %d", slot_of(s, c));
        release(s, c);
    }
}

void queue_text(race_server& s, server_client& c, uint8_t type, const char* text)
{
    queue(s, c, type, reinterpret_cast<const uint8_t*>(text), strlen(text));
}

// Frees both reliable channels and any upload in progress, deleting its temporary file, then
// returns the whole client to its default state.
void release(race_server& s, server_client& c)
{
    reliable_out_free(c.out);
    reliable_in_free(c.in);
    if (c.file) {
        fclose(static_cast<FILE*>(c.file));
        remove(c.file_temp);
    }
    (void)s;
    c = {};
}

void chat_all(race_server& s, const char* text)
{
    // Only clients that are introduced or further along get chat.
    for (server_client& c : s.clients)
        if (c.state >= server_client_state::introduced)
            queue_text(s, c, net_pay_chat, text);
}

void leave(race_server& s, server_client& c)
{
    say(s, "leave %d", slot_of(s, c));
    char line[128];
    snprintf(line, sizeof line, "%s left", c.name);
    // Read before release, which clears the state. The departure line goes only to the clients
    // still present.
    bool was_introduced = c.state >= server_client_state::introduced;
    release(s, c);
    if (was_introduced)
        chat_all(s, line);
}

// The name line of a client info text: its third line.
void name_of(const char* info, char* out, size_t size)
{
    // With info "a\nb\nBob", the name is "Bob". With fewer than two newlines, it is "rider".
    // Control characters, including any later newlines, become spaces.
    const char* p = strchr(info, '\n');
    p = p ? strchr(p + 1, '\n') : nullptr;
    snprintf(out, size, "%s", p ? p + 1 : "rider");
    for (char* q = out; *q; q++)
        if (uint8_t(*q) < 32)
            *q = ' ';
    if (!out[0])
        snprintf(out, size, "rider");
}

void send_race_info(race_server& s, server_client& c)
{
    uint8_t b[net_receive_size];
    wire_writer w{b, sizeof b};
    wire_put_u8(w, dgram_race_info);
    wire_put_u32(w, s.race_id);
    wire_put_u32(w, uint32_t(s.time_limit));
    wire_put_u32(w, uint32_t(s.o.laps));
    wire_put_u32(w, uint32_t(s.drop_tic));
    wire_put_bytes(w, s.hash, sizeof s.hash);
    wire_put_text(w, s.o.track);
    send_to(s, c.address, b, w.length);
    // Records which race the client was told of; end_race and send_reliable_heads compare it with
    // race_id.
    c.race_id = s.race_id;
}

void start_race(race_server& s)
{
    // race_id counts from 1, so 0 means no race has started yet.
    s.race_id++;
    s.running = true;
    s.race_start = s.now;
    s.tic = 0;
    s.drop_tic = int32_t(s.o.drop_seconds * server_tic_rate);
    s.time_limit = int32_t(s.o.minutes * 60 * server_tic_rate);
    s.next_race_at = -1;
    s.kept_count = 0;
    say(s, "race %u %s laps %d drop_tic %d hash %s", s.race_id, s.o.track, s.o.laps, int(s.drop_tic), s.hash_hex);
    for (server_client& c : s.clients) {
        if (c.state < server_client_state::introduced)
            continue;
        // A client that already knew a race gets the short restart word; a newcomer gets the full
        // race info.
        bool was_racing = c.race_id != 0;
        c.in_race = true;
        c.newest_tic = -1;
        c.gates = 0;
        c.finished = false;
        c.restart_vote = false;
        c.commands_sent = false;
        c.erosion_sent = 0;
        c.race_over_due = false;
        // -1 means no state of that slot has reached this client, so the first state seen goes
        // out.
        for (int32_t& t : c.sent_tic)
            t = -1;
        // Ready clients fall back to introduced and must send ready again for the new race.
        c.state = server_client_state::introduced;
        if (was_racing)
            send_word(s, c, dgram_restart, s.race_id);
        else
            send_race_info(s, c);
    }
}

void end_race(race_server& s)
{
    s.running = false;
    // Everyone who knows the race hears that it is over once they have all of
    // its erosion: from then on their grounds agree.
    for (server_client& c : s.clients)
        c.race_over_due = c.state != server_client_state::free && c.commands_sent && c.race_id == s.race_id;
    say(s, "race %u over erosion %u", s.race_id, s.kept_count);
    s.races_run++;
    // server_poll starts the next race once the clock passes next_race_at, unless done is set.
    s.next_race_at = s.now + server_next_race_seconds;
    if (s.o.races > 0 && s.races_run >= s.o.races)
        s.done = true;
}

void queue_start_commands(race_server& s, server_client& c)
{
    // Sent once per race; start_race clears the flag.
    if (c.commands_sent)
        return;
    c.commands_sent = true;
    char line[256];
    snprintf(line, sizeof line, "erode %u %d", s.race_id, s.o.erode);
    queue_text(s, c, net_pay_command, line);
    if (s.o.knockout) {
        snprintf(line, sizeof line, "knockout %s", s.o.knockout);
        queue_text(s, c, net_pay_command, line);
    }
    queue_text(s, c, net_pay_command, "off_course_bias 10");
    queue_text(s, c, net_pay_command, "off_course_scale 1.5");
    if (s.o.no_arcade)
        queue_text(s, c, net_pay_command, "no_arcade");
}

// The next rider info after slot `after` (160: from the first), else the own info.
void send_next_rider(race_server& s, server_client& c, uint32_t after)
{
    int own = slot_of(s, c);
    // An after past the last slot starts the search at slot 0; otherwise it starts after that
    // slot. Each call sends a single datagram, so the list is walked one acknowledgement at a
    // time.
    for (int i = after >= net_slot_count ? 0 : int(after) + 1; i < net_slot_count; i++) {
        const server_client& r = s.clients[i];
        if (i == own || r.state == server_client_state::free || !r.in_race)
            continue;
        uint8_t b[net_receive_size];
        wire_writer w{b, sizeof b};
        wire_put_u8(w, dgram_rider_info);
        wire_put_u32(w, s.race_id);
        wire_put_u32(w, uint32_t(i));
        wire_put_text(w, r.info);
        send_to(s, c.address, b, w.length);
        return;
    }
    uint8_t b[net_receive_size];
    wire_writer w{b, sizeof b};
    wire_put_u8(w, dgram_own_info);
    wire_put_u32(w, s.race_id);
    // A client that joined after the start is not in the race and is given net_slot_none as its
    // slot.
    wire_put_u32(w, c.in_race ? uint32_t(own) : net_slot_none);
    wire_put_text(w, c.info);
    send_to(s, c.address, b, w.length);
}

// The clock or the newer states of the others, every few tics, to everyone ready.
void send_states(race_server& s, server_client& c)
{
    int own = slot_of(s, c);
    // Entries are written into b after the head, and flush then writes the head over the front, so
    // the entries stay in place.
    uint8_t b[net_states_head + net_states_per_datagram * net_state_entry_size];
    int n = 0;
    bool any = false;
    auto flush = [&](bool force) {
        if (n == 0 && !force)
            return;
        wire_writer w{b, sizeof b};
        // With no entries, this is a head-only clock datagram; the entry count is written only for
        // states.
        wire_put_u8(w, n ? dgram_states : dgram_clock);
        wire_put_u32(w, s.race_id);
        wire_put_u32(w, uint32_t(s.tic));
        // The receiver's own newest tic, or 0 before it has one.
        wire_put_u32(w, uint32_t(c.newest_tic > 0 ? c.newest_tic : 0));
        if (n)
            wire_put_u32(w, uint32_t(n));
        send_to(s, c.address, b, n ? net_states_head + size_t(n) * net_state_entry_size : w.length);
        any = true;
        n = 0;
    };
    for (int i = 0; i < net_slot_count; i++) {
        const server_client& r = s.clients[i];
        // Sends only states newer than the last this client got from that slot.
        if (i == own || r.state == server_client_state::free || !r.in_race || r.newest_tic < 0 ||
            r.newest_tic <= c.sent_tic[i])
            continue;
        c.sent_tic[i] = r.newest_tic;
        uint8_t* e = b + net_states_head + size_t(n) * net_state_entry_size;
        // Ping is clamped to 0 to 65535 and packed above the slot: slot 3 with ping 12 gives
        // 0x000C0003.
        uint32_t ping = uint32_t(r.ping < 0 ? 0 : r.ping > 65535 ? 65535 : r.ping);
        wire_set_u32(e, uint32_t(i) | ping << 16);
        wire_set_u32(e + 4, uint32_t(r.newest_tic));
        memcpy(e + 8, r.newest_state, sizeof r.newest_state);
        if (++n == net_states_per_datagram)
            flush(false);
    }
    // If no states went out in this call, a clock datagram is forced, so a ready client hears the
    // tic every time.
    flush(!any);
}

bool client_checks(const race_server& s, const udp_address& from, wire_reader& r, server_client*& out)
{
    // Every datagram after the hello starts with slot and cookie. Both, and the sender's address,
    // must match the stored slot.
    uint32_t slot = wire_u32(r), cookie = wire_u32(r);
    if (r.overflowed || slot >= net_slot_count)
        return false;
    server_client& c = const_cast<race_server&>(s).clients[slot];
    if (c.state == server_client_state::free || !(c.address == from) || c.cookie != cookie)
        return false;
    out = &c;
    return true;
}

void handle_hello(race_server& s, const udp_address& from, wire_reader& r)
{
    bool password = wire_u8(r) != 0;
    r.at += 3;
    (void)wire_u32(r);
    uint32_t protocol = wire_u32(r), nonce = wire_u32(r);
    (void)wire_u32(r);
    (void)password;
    if (r.overflowed)
        return;
    // The protocol is checked before a slot is taken, so a mismatched client uses none.
    if (protocol != uint32_t(net_protocol)) {
        send_text(s, from, dgram_refusal, "Protocol mismatch: please update your game");
        return;
    }
    server_client* c = nullptr;
    // A repeated hello from a known address gets back its existing slot and cookie, with no state
    // reset.
    for (server_client& k : s.clients)
        if (k.state != server_client_state::free && k.address == from)
            c = &k;
    if (!c) {
        for (server_client& k : s.clients)
            if (k.state == server_client_state::free) {
                c = &k;
                break;
            }
        if (!c) {
            uint8_t b = dgram_full;
            send_to(s, from, &b, 1);
            return;
        }
        *c = {};
        c->state = server_client_state::welcomed;
        c->address = from;
        c->nonce = nonce;
        // Any value that differs between slots and sessions will do.
        c->cookie = uint32_t(slot_of(s, *c)) * 2654435761u ^ nonce ^ uint32_t(s.now * 1000);
        c->last_heard = s.now;
    }
    // One type byte and three words.
    uint8_t b[13];
    wire_writer w{b, sizeof b};
    wire_put_u8(w, dgram_welcome);
    wire_put_u32(w, uint32_t(slot_of(s, *c)));
    wire_put_u32(w, c->cookie);
    wire_put_u32(w, net_server_version);
    send_to(s, from, b, w.length);
}

void handle_client_info(race_server& s, server_client& c, wire_reader& r)
{
    uint32_t password = wire_u32(r);
    (void)wire_u32(r);
    (void)wire_u32(r);
    uint8_t opaque[20];
    wire_bytes(r, opaque, sizeof opaque);
    if (r.overflowed)
        return;
    // When a password is set, the word must match the hash of the password and this client's
    // cookie. On a mismatch, the slot is freed after the refusal.
    if (s.o.password && password != net_password_word(s.o.password, c.cookie)) {
        send_text(s, c.address, dgram_refusal, "Bad password");
        release(s, c);
        return;
    }
    char info[sizeof c.info];
    wire_text(r, info, sizeof info);
    // Only the first info introduces a client; a repeat changes nothing here. Race info is resent
    // below only while the client is introduced, not once it is ready.
    if (c.state == server_client_state::welcomed) {
        snprintf(c.info, sizeof c.info, "%s", info);
        name_of(c.info, c.name, sizeof c.name);
        c.state = server_client_state::introduced;
        c.in_race = false;
        for (int32_t& t : c.sent_tic)
            t = -1;
        say(s, "join %d %s", slot_of(s, c), c.name);
        char line[128];
        snprintf(line, sizeof line, "%s joined", c.name);
        chat_all(s, line);
    }
    if (s.race_id != 0 && c.state == server_client_state::introduced)
        send_race_info(s, c);
}

void handle_ack(race_server& s, server_client& c, wire_reader& r, bool bike)
{
    uint32_t id = wire_u32(r);
    // A track acknowledgement carries no slot, so it passes net_slot_none.
    uint32_t after = bike ? wire_u32(r) : net_slot_none;
    if (r.overflowed || id != s.race_id || c.state < server_client_state::introduced)
        return;
    // The start commands are queued on the first acknowledgement of the race.
    queue_start_commands(s, c);
    send_next_rider(s, c, after);
}

void handle_ready(race_server& s, server_client& c, wire_reader& r)
{
    uint32_t id = wire_u32(r);
    if (r.overflowed || id != s.race_id || c.state < server_client_state::introduced)
        return;
    if (c.state != server_client_state::ready)
        say(s, "ready %d", slot_of(s, c));
    c.state = server_client_state::ready;
    // Answers at once, so the client gets the clock without waiting for the next fourth tic.
    send_states(s, c);
}

void handle_state(race_server& s, server_client& c, wire_reader& r)
{
    uint32_t id = wire_u32(r);
    int32_t echo = wire_i32(r), tic = wire_i32(r);
    uint8_t state[39];
    wire_bytes(r, state, sizeof state);
    if (r.overflowed || id != s.race_id || !c.in_race || c.state != server_client_state::ready)
        return;
    // Keeps a state only within net_tic_window of the server tic and only if it is newer than the
    // last one kept, so a reordered datagram never moves a rider back.
    if (tic < s.tic - net_tic_window || tic > s.tic + net_tic_window || tic <= c.newest_tic)
        return;
    c.newest_tic = tic;
    memcpy(c.newest_state, state, sizeof state);
    // Ping in tics: echo 100 at server tic 106 gives 6. An echo that is not positive or lies in
    // the future leaves ping as it is.
    if (echo > 0 && echo <= s.tic)
        c.ping = s.tic - echo;
}

// Without a loaded track this returns net_gate_limit + 1, a gate that no accepted report reaches.
int32_t lap_end_gate(const race_server& s)
{
    // Without a track (a server in memory for tests) nobody finishes by laps.
    return s.t && s.t->loaded ? timing_lap_end_position(s.t->timing, s.o.laps) : net_gate_limit + 1;
}

void relay_laps(race_server& s, server_client& c, const uint8_t* data, size_t n)
{
    if (n < 12)
        return;
    uint32_t id = wire_get_u32(data);
    int32_t gate = int32_t(wire_get_u32(data + 4)), tic = int32_t(wire_get_u32(data + 8));
    // Reports for another race, from a client not in the race, or with gate or tic out of range
    // are dropped and not relayed.
    if (id != s.race_id || !c.in_race || gate < 0 || gate > net_gate_limit || tic < 0 ||
        tic > s.tic + net_tic_window)
        return;
    say(s, "lap %d %d %d", slot_of(s, c), int(gate), int(tic));
    // gates holds one more than the last gate index reported.
    c.gates = gate + 1;
    if (s.o.laps > 0 && gate >= lap_end_gate(s))
        c.finished = true;
    // Relayed as five words: race id, 1, slot, gate and tic.
    uint8_t b[20];
    wire_set_u32(b, id);
    wire_set_u32(b + 4, 1);
    wire_set_u32(b + 8, uint32_t(slot_of(s, c)));
    wire_set_u32(b + 12, uint32_t(gate));
    wire_set_u32(b + 16, uint32_t(tic));
    for (server_client& k : s.clients)
        if (&k != &c && k.state >= server_client_state::introduced)
            queue(s, k, net_pay_laps, b, sizeof b);
}

void keep_erosion(race_server& s, server_client& c, const uint8_t* data, size_t n)
{
    // Erosion after the race's end is dropped: the race's ground is settled.
    if (n < 5 || wire_get_u32(data) != s.race_id || !c.in_race || !s.t || !s.running)
        return;
    erode_event events[eroder_event_limit];
    if (erosion_decode(s.t->ground, data + 4, n - 4, events, eroder_event_limit) == 0)
        return;
    if (s.kept_count == s.kept_capacity) {
        // Capacity doubles, starting from 64.
        uint32_t capacity = s.kept_capacity ? s.kept_capacity * 2 : 64;
        void* grown = realloc_tracked(s.kept, capacity * sizeof(server_kept));
        if (!grown)
            return;
        s.kept = static_cast<server_kept*>(grown);
        s.kept_capacity = capacity;
    }
    server_kept& k = s.kept[s.kept_count++];
    k.length = uint32_t(n);
    // The whole message, race id included, is kept so it can be queued to others exactly as
    // received.
    memcpy(k.bytes, data, n);
    say(s, "erosion %d %zu", slot_of(s, c), n - 4);
}

// "Bob_1.txt" stays, anything else becomes '_'; an empty or dotted name is refused.
bool sanitise(const char* name, char* out, size_t size)
{
    size_t n = 0;
    // "../x" becomes ".._x" and is refused for its leading dot; "a/b" becomes "a_b". Output stops
    // at size - 1 characters.
    for (const char* p = name; *p && n + 1 < size; p++)
        out[n++] = isalnum(uint8_t(*p)) || *p == '_' || *p == '.' ? *p : '_';
    out[n] = 0;
    return n > 0 && out[0] != '.';
}

void handle_file(race_server& s, server_client& c, const uint8_t* data, size_t n)
{
    // A bare "sendfile" opens a new temporary file named after the slot and abandons any upload in
    // progress.
    if (n >= 8 && memcmp(data, "sendfile", 8) == 0 && n == 8) {
        if (!s.o.incoming) {
            queue_text(s, c, net_pay_command, "senddenied");
            return;
        }
        if (c.file) {
            fclose(static_cast<FILE*>(c.file));
            remove(c.file_temp);
        }
        snprintf(c.file_temp, sizeof c.file_temp, "%s/.incoming-%d.tmp", s.o.incoming, slot_of(s, c));
        c.file = fopen(c.file_temp, "wb");
        c.file_bytes = 0;
        queue_text(s, c, net_pay_command, c.file ? "sendready" : "senddenied");
    } else if (n >= 10 && memcmp(data, "sendpart -", 10) == 0 && c.file) {
        // The total is counted before writing, so the part that crosses server_file_limit abandons
        // the upload.
        c.file_bytes += n - 10;
        if (c.file_bytes > server_file_limit || fwrite(data + 10, 1, n - 10, static_cast<FILE*>(c.file)) != n - 10) {
            fclose(static_cast<FILE*>(c.file));
            remove(c.file_temp);
            c.file = nullptr;
            queue_text(s, c, net_pay_command, "senddenied");
        }
    } else if (n > 9 && memcmp(data, "namefile ", 9) == 0 && c.file) {
        char name[256], clean[256], path[800];
        // The name is the rest of the payload, at most 255 bytes.
        snprintf(name, sizeof name, "%.*s", int(n - 9 < 255 ? n - 9 : 255), reinterpret_cast<const char*>(data + 9));
        bool ok = fclose(static_cast<FILE*>(c.file)) == 0;
        c.file = nullptr;
        // The temporary file moves into the incoming folder only if it closed without error and
        // the name is accepted; otherwise it is deleted.
        if (ok && sanitise(name, clean, sizeof clean)) {
            snprintf(path, sizeof path, "%s/%s", s.o.incoming, clean);
            ok = rename(c.file_temp, path) == 0;
        }
        if (!ok)
            remove(c.file_temp);
    }
}

void handle_payload(race_server& s, server_client& c, const uint8_t* message, size_t length)
{
    uint8_t type = message[0];
    const uint8_t* data = message + 1;
    size_t n = length - 1;
    switch (type) {
    case net_pay_client_info: {
        char info[sizeof c.info];
        // Later infos replace the info and name without any announcement.
        wire_reader r{{data, n}};
        wire_text(r, info, sizeof info);
        snprintf(c.info, sizeof c.info, "%s", info);
        name_of(c.info, c.name, sizeof c.name);
        break;
    }
    case net_pay_chat: {
        char text[net_receive_size + 1], line[net_receive_size + 80];
        wire_reader r{{data, n}};
        wire_text(r, text, sizeof text);
        for (char* p = text; *p; p++)
            if (uint8_t(*p) < 32)
                *p = ' ';
        say(s, "chat %d %s", slot_of(s, c), text);
        snprintf(line, sizeof line, "%s: %s", c.name, text);
        // Cut at net_reliable_data_limit, the most data that one reliable message carries.
        line[net_reliable_data_limit] = 0;
        chat_all(s, line);
        break;
    }
    case net_pay_laps: relay_laps(s, c, data, n); break;
    case net_pay_erosion: keep_erosion(s, c, data, n); break;
    case net_pay_command: handle_file(s, c, data, n); break;
    case net_pay_script: {
        char text[net_receive_size + 1];
        wire_reader r{{data, n}};
        wire_text(r, text, sizeof text);
        // Relayed only when the text starts with the current race id in decimal: with race 12, "12
        // go" passes and "11 go" is dropped.
        if (strtoul(text, nullptr, 10) != s.race_id)
            break;
        for (server_client& k : s.clients)
            if (&k != &c && k.state >= server_client_state::introduced)
                queue(s, k, net_pay_script, data, n);
        break;
    }
    default: break; // keep-alives and their answers only refresh last_heard
    }
}

struct payload_context {
    race_server* s;
    server_client* c;
};

void payload_thunk(void* user, const uint8_t* message, size_t length)
{
    auto* p = static_cast<payload_context*>(user);
    // An earlier handler in the same drain may have released the client through a queue overflow;
    // the remaining messages are then skipped.
    if (length >= 1 && p->c->state != server_client_state::free)
        handle_payload(*p->s, *p->c, message, length);
}

void handle_reliable(race_server& s, server_client& c, wire_reader& r)
{
    uint32_t sequence = wire_u32(r);
    if (r.overflowed || wire_left(r) < 1)
        return;
    payload_context p{&s, &c};
    // The message is whatever follows the sequence number in the datagram.
    reliable_verdict v = reliable_in_take(c.in, sequence, r.data.data() + r.at, wire_left(r), payload_thunk, &p);
    if (v == reliable_verdict::refused)
        return;
    // Handled, kept and duplicate messages are all acknowledged so the sender stops resending.
    // Refused ones are left for a resend.
    send_word(s, c, dgram_reliable_ack, sequence);
}

void send_reliable_heads(race_server& s)
{
    for (server_client& c : s.clients) {
        if (c.state == server_client_state::free)
            continue;
        // Erosion of the race reaches everyone who knows the race, the late ones from the start.
        if (c.commands_sent && c.race_id == s.race_id)
            while (c.erosion_sent < s.kept_count && c.out.count < reliable_queue_limit / 2) {
                const server_kept& k = s.kept[c.erosion_sent++];
                queue(s, c, net_pay_erosion, k.bytes, k.length);
            }
        // race_over is queued only after every kept erosion message, so it reaches the client
        // after all of them.
        if (c.race_over_due && c.erosion_sent == s.kept_count && c.out.count < reliable_queue_limit) {
            char line[64];
            snprintf(line, sizeof line, "race_over %u %u", s.race_id, s.kept_count);
            queue_text(s, c, net_pay_command, line);
            c.race_over_due = false;
        }
        const reliable_message* m = reliable_out_head(c.out);
        // reliable_out_due also restarts the resend timer, so the head goes now and then again
        // every resend interval until it is acknowledged.
        if (!m || !reliable_out_due(c.out, s.now))
            continue;
        uint8_t b[net_reliable_limit];
        wire_writer w{b, sizeof b};
        wire_put_u8(w, dgram_reliable);
        wire_put_u32(w, m->sequence);
        wire_put_bytes(w, m->bytes, m->length);
        send_to(s, c.address, b, w.length);
    }
}

void check_race_end(race_server& s)
{
    int riders = 0, done = 0, votes = 0;
    for (const server_client& c : s.clients) {
        if (c.state == server_client_state::free || !c.in_race)
            continue;
        riders++;
        done += c.finished;
        votes += c.restart_vote;
    }
    // A lap race ends when every rider still in it has finished.
    bool laps_out = s.o.laps > 0 && riders > 0 && done == riders;
    // A timed race ends after drop_tic plus time_limit tics. It ends at once if there are no laps
    // or everyone has finished; otherwise it waits up to end_grace_tics more.
    bool time_out = s.time_limit > 0 && s.tic > s.drop_tic + s.time_limit &&
                    (s.o.laps <= 0 || done == riders || s.tic > s.drop_tic + s.time_limit + end_grace_tics);
    // The race also ends with no riders left, or when more than half vote to restart: 2 votes of 3
    // riders end it, 2 of 4 do not.
    if (riders == 0 || laps_out || time_out || votes * 2 > riders)
        end_race(s);
}

void run_tic(race_server& s)
{
    if (s.running) {
        s.tic++;
        // States go out every fourth tic, only to ready clients that know this race.
        if (s.tic % states_every == 0)
            for (server_client& c : s.clients)
                if (c.state == server_client_state::ready && c.race_id == s.race_id)
                    send_states(s, c);
        check_race_end(s);
    }
}

} // namespace

void server_handle(race_server& s, const udp_address& from, const uint8_t* data, size_t length)
{
    if (length < 1)
        return;
    s.datagrams++;
    // The reader starts after the type byte and sees at most net_receive_size bytes.
    wire_reader r{{data, length < net_receive_size ? length : net_receive_size}, 1};
    server_client* c = nullptr;
    uint8_t type = data[0];
    if (type == dgram_hello) {
        handle_hello(s, from, r);
        s.handled++;
        return;
    }
    // What clients send after the hello; the rest is not theirs to send.
    static constexpr bool from_client[dgram_reliable_ack + 1] = {
        false, false, false, true, false, true, false, true, false, true, false, true, false, true, true, true,
        false, true, true};
    // from_client is indexed by datagram type. Types past its end, or marked false, count as
    // ignored.
    if (type > dgram_reliable_ack || !from_client[type]) {
        s.ignored++;
        return;
    }
    if (!client_checks(s, from, r, c)) {
        s.ignored++;
        return;
    }
    // Any datagram that passes the checks, of any type, keeps the client from being dropped for
    // silence.
    c->last_heard = s.now;
    s.handled++;
    switch (type) {
    case dgram_client_info: handle_client_info(s, *c, r); break;
    case dgram_track_ack: handle_ack(s, *c, r, false); break;
    case dgram_bike_ack: handle_ack(s, *c, r, true); break;
    case dgram_ready: handle_ready(s, *c, r); break;
    case dgram_states: handle_state(s, *c, r); break;
    case dgram_restart_request:
        // Only riders in a running race can vote.
        if (c->in_race && s.running)
            c->restart_vote = true;
        break;
    case dgram_restart_ack: {
        uint32_t id = wire_u32(r);
        if (!r.overflowed && id == s.race_id)
            send_race_info(s, *c);
        break;
    }
    case dgram_disconnect: {
        uint8_t b = dgram_disconnect;
        // The disconnect is echoed before the slot is freed.
        send_to(s, from, &b, 1);
        leave(s, *c);
        break;
    }
    case dgram_reliable: handle_reliable(s, *c, r); break;
    case dgram_reliable_ack: {
        uint32_t sequence = wire_u32(r);
        if (!r.overflowed)
            reliable_out_ack(c->out, sequence);
        break;
    }
    default: break;
    }
}

bool server_start(race_server& s, const server_options& o, char* error, size_t size)
{
    s.o = o;
    // A track is loaded only when both s.t and s.race are set; otherwise hash keeps whatever value
    // it already holds.
    if (s.t && s.race) {
        mt19937 random;
        mt19937_seed(random, 1);
        track_load_request request;
        if (!track_load(*s.t, *s.race, o.track, request, random)) {
            snprintf(error, size, "can't load the track '%s'", o.track);
            return false;
        }
        memcpy(s.hash, s.t->fingerprint.bytes, sizeof s.hash);
    }
    sha1_digest d;
    memcpy(d.bytes, s.hash, sizeof s.hash);
    sha1_to_hex(d, s.hash_hex);
    // A set s.memory selects the in-memory network instead of a real socket.
    int e = s.memory ? udp_memory_open(*s.memory, s.socket, o.bind) : udp_open(s.socket, o.bind);
    if (e) {
        char name[32];
        udp_error_name(e, name, sizeof name);
        snprintf(error, size, "can't open the port %u (%s)", unsigned(o.bind.port), name);
        return false;
    }
    return true;
}

void server_stop(race_server& s)
{
    for (server_client& c : s.clients) {
        if (c.state != server_client_state::free) {
            uint8_t b = dgram_disconnect;
            send_to(s, c.address, &b, 1);
        }
        // Every slot is released, whether free or not; used ones are sent a disconnect first.
        release(s, c);
    }
    free_tracked(s.kept);
    s.kept = nullptr;
    s.kept_count = s.kept_capacity = 0;
    udp_close(s.socket);
}

void server_poll(race_server& s, double now)
{
    s.now = now;
    uint8_t buffer[net_receive_size + 1];
    // At most 1024 datagrams per poll, so a steady stream cannot keep the poll from its other
    // work.
    for (int i = 0; i < poll_datagram_limit; i++) {
        udp_address from;
        long n = udp_receive(s.socket, buffer, net_receive_size, from);
        if (n < 0)
            break;
        server_handle(s, from, buffer, size_t(n));
    }
    for (server_client& c : s.clients)
        if (c.state != server_client_state::free && now - c.last_heard > server_silence_seconds)
            leave(s, c);
    int introduced = 0;
    for (const server_client& c : s.clients)
        introduced += c.state >= server_client_state::introduced;
    // The first race waits for o.riders introduced clients, or one if o.riders is not positive.
    // Later races start after the pause once anyone is introduced, and none start once done is
    // set.
    bool may_start = !s.done && (s.race_id == 0 ? introduced >= (s.o.riders > 0 ? s.o.riders : 1)
                                                 : !s.running && now >= s.next_race_at && introduced > 0);
    if (may_start)
        start_race(s);
    if (s.running) {
        // Runs every tic owed since the race start in one go, stopping early if a tic ends the
        // race.
        int32_t due = int32_t((now - s.race_start) * server_tic_rate);
        while (s.tic < due && s.running)
            run_tic(s);
    }
    send_reliable_heads(s);
}

size_t server_bytes(const race_server& s)
{
    // Counts the kept erosion capacity plus every client's queued and parked message bytes.
    size_t n = size_t(s.kept_capacity) * sizeof(server_kept);
    for (const server_client& c : s.clients)
        n += reliable_out_bytes(c.out) + reliable_in_bytes(c.in);
    return n;
}
