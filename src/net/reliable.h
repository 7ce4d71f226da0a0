// The reliable channel on top of the datagrams, one per direction of a
// connection. Sequence numbers count from 0 per connection.
//
// Sending: a message gets the next number and joins the end of the queue;
// only the head travels, at once and then every 0.5 s until the peer's
// acknowledgement of the head's number removes it. The queue holds at most
// reliable_queue_limit messages: a peer that stopped answering must not grow
// it for ever, so the owner resets the connection when it is full.
//
// Receiving: every reliable datagram is acknowledged at once. A number below
// the expected one was handled already; the expected one is handled and the
// early messages that follow it are drained; one of expected + 1 ... + 255 is
// kept (one copy, at most 480 bytes); beyond that it is neither kept nor
// acknowledged, since the sender resends.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int reliable_queue_limit = 4096;
constexpr uint32_t reliable_early_window = 255;
constexpr double reliable_resend_seconds = 0.5;

struct reliable_message {
    uint32_t sequence;
    uint32_t length;   // bytes: the payload type and its data
    uint8_t bytes[1];  // allocated to length
};

struct reliable_out {
    reliable_message** ring = nullptr; // reliable_queue_limit entries once used
    int first = 0, count = 0;
    uint32_t next_sequence = 0;
    double resend_at = 0;              // clock at which the head goes again; 0 at once
};

// False (nothing queued) when the queue is full or memory runs out.
[[nodiscard]] bool reliable_out_push(reliable_out& q, uint8_t payload_type, const uint8_t* data, size_t length);
const reliable_message* reliable_out_head(const reliable_out& q);
// The head is due to be sent at this clock: marks it sent.
bool reliable_out_due(reliable_out& q, double now);
// The peer acknowledged a number: the head goes when it is that number.
void reliable_out_ack(reliable_out& q, uint32_t sequence);
void reliable_out_free(reliable_out& q);
size_t reliable_out_bytes(const reliable_out& q);

struct reliable_in {
    uint32_t expected = 0;
    reliable_message* early[256] = {}; // by sequence modulo 256
};

// What became of a received message: whether to acknowledge it.
enum class reliable_verdict : uint8_t { handled, duplicate, kept, refused };

// Takes one received message (payload type and data). The handler sees it,
// and every early message it frees, in order.
reliable_verdict reliable_in_take(reliable_in& in, uint32_t sequence, const uint8_t* message, size_t length,
                                  void (*handle)(void* user, const uint8_t* message, size_t length), void* user);
void reliable_in_free(reliable_in& in);
size_t reliable_in_bytes(const reliable_in& in);
