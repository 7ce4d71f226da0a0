/*
 * Keeps the ordered, acknowledged message stream for one direction of a connection. The outgoing
 * side is a fixed ring of heap messages; only the head is resent on a timer until it is
 * acknowledged. The incoming side hands messages to a callback strictly by sequence and parks up
 * to 255 early ones by sequence modulo 256. Callers push messages, ask on each poll whether the
 * head is due, send it, and feed acknowledgements back. The free functions release every message
 * and reset the struct.
 */
#include "net/reliable.h"

#include <cstring>

#include "net/wire.h"
#include "platform/alloc.h"

namespace {

// Copies a received message into a new block. At least one byte is allocated, so a zero-length
// message still gets a valid block.
reliable_message* message_make(uint32_t sequence, const uint8_t* bytes, size_t length)
{
    auto* m = static_cast<reliable_message*>(alloc(offsetof(reliable_message, bytes) + (length ? length : 1)));
    if (!m)
        return nullptr;
    m->sequence = sequence;
    m->length = uint32_t(length);
    if (length)
        memcpy(m->bytes, bytes, length);
    return m;
}

} // namespace

bool reliable_out_push(reliable_out& q, uint8_t payload_type, const uint8_t* data, size_t length)
{
    // This is checked before anything else, so a full queue leaves both the ring and the sequence
    // counter untouched.
    if (q.count >= reliable_queue_limit)
        return false;
    if (!q.ring) {
        q.ring = static_cast<reliable_message**>(alloc_zeroed(reliable_queue_limit, sizeof(reliable_message*)));
        if (!q.ring)
            return false;
    }
    // Data past the limit is cut, not refused. The stored length is one more than the data, for
    // the type byte.
    if (length > net_reliable_data_limit)
        length = net_reliable_data_limit;
    auto* m = static_cast<reliable_message*>(alloc(offsetof(reliable_message, bytes) + 1 + length));
    if (!m)
        return false;
    m->sequence = q.next_sequence++;
    m->length = uint32_t(1 + length);
    m->bytes[0] = payload_type;
    if (length)
        memcpy(m->bytes + 1, data, length);
    // The slot just after the last queued message: with first 4094 and count 3, it is index 1.
    q.ring[(q.first + q.count) % reliable_queue_limit] = m;
    // A message that joins an empty queue becomes the head and must go at the next check instead
    // of waiting out an old timer.
    if (q.count++ == 0)
        q.resend_at = 0;
    return true;
}

const reliable_message* reliable_out_head(const reliable_out& q) { return q.count ? q.ring[q.first] : nullptr; }

bool reliable_out_due(reliable_out& q, double now)
{
    if (!q.count || now < q.resend_at)
        return false;
    q.resend_at = now + reliable_resend_seconds;
    return true;
}

void reliable_out_ack(reliable_out& q, uint32_t sequence)
{
    // Only the head can be acknowledged. An acknowledgement of any other number, whether late or
    // repeated, is ignored.
    if (!q.count || q.ring[q.first]->sequence != sequence)
        return;
    free_tracked(q.ring[q.first]);
    q.ring[q.first] = nullptr;
    q.first = (q.first + 1) % reliable_queue_limit;
    q.count--;
    q.resend_at = 0; // the next one goes at once
}

void reliable_out_free(reliable_out& q)
{
    for (int i = 0; i < q.count; i++)
        free_tracked(q.ring[(q.first + i) % reliable_queue_limit]);
    free_tracked(q.ring);
    q = {};
}

size_t reliable_out_bytes(const reliable_out& q)
{
    size_t n = q.ring ? reliable_queue_limit * sizeof(reliable_message*) : 0;
    for (int i = 0; i < q.count; i++)
        n += q.ring[(q.first + i) % reliable_queue_limit]->length;
    return n;
}

reliable_verdict reliable_in_take(reliable_in& in, uint32_t sequence, const uint8_t* message, size_t length,
                                  void (*handle)(void* user, const uint8_t* message, size_t length), void* user)
{
    // With expected 10, sequence 9 gives ahead 0xffffffff, at least half the 32-bit range, so it
    // counts as already handled. Sequence 300 gives 290, which is past the window, so it is
    // refused.
    uint32_t ahead = sequence - in.expected; // wraps: numbers below the expected are far ahead
    if (ahead > reliable_early_window && ahead >= 0x80000000u)
        return reliable_verdict::duplicate;
    if (ahead > reliable_early_window)
        return reliable_verdict::refused;
    if (ahead > 0) {
        reliable_message*& slot = in.early[sequence % 256];
        if (slot)
            return reliable_verdict::duplicate;
        // The copy is clamped to net_reliable_limit. If allocation fails, the message is refused
        // and the sender's resend brings it back.
        slot = message_make(sequence, message, length < net_reliable_limit ? length : net_reliable_limit);
        return slot ? reliable_verdict::kept : reliable_verdict::refused;
    }
    in.expected++;
    handle(user, message, length);
    // Hands over each parked successor: with expected 10 and messages 11 and 12 parked, it
    // delivers 10, 11 and 12 and leaves expected at 13.
    for (;;) {
        reliable_message*& next = in.early[in.expected % 256];
        if (!next || next->sequence != in.expected)
            break;
        reliable_message* m = next;
        next = nullptr;
        in.expected++;
        handle(user, m->bytes, m->length);
        free_tracked(m);
    }
    return reliable_verdict::handled;
}

void reliable_in_free(reliable_in& in)
{
    for (reliable_message*& m : in.early) {
        free_tracked(m);
        m = nullptr;
    }
    // With expected reset, the next message handled is number 0.
    in.expected = 0;
}

size_t reliable_in_bytes(const reliable_in& in)
{
    size_t n = 0;
    for (const reliable_message* m : in.early)
        if (m)
            n += m->length;
    return n;
}
