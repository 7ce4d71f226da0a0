/*
 * Holds the one script host state and the world the natives see. It loads a track script into a
 * fresh Duktape heap, whose allocator counts bytes against the cap. It registers the natives under
 * the global ks, runs the prelude and then the script, and calls the handlers by dotted path.
 * Every outer call is bracketed by script_budget_begin and script_budget_end, and
 * script_timeout_check counts checks against that budget. The world state should be filled before
 * loading, since the seed is taken from its gate-drop tic.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/content_file.h"
#include "platform/alloc.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "script/script_internal.h"
#include "util/sha1.h"

script_host_state script_host;

namespace {

script_world world_state;

// Every block carries its size in front, so that the cap counts frees and
// reallocations exactly; 16 bytes keep the engine's doubles aligned.
constexpr size_t block_head = 16;

void* heap_alloc(void*, duk_size_t size)
{
    script_host_state& s = script_host;
    // Comparing against the room left cannot overflow, unlike size plus heap_bytes. At 63 MiB in
    // use, a 2 MiB request fails.
    if (size > script_heap_limit - s.heap_bytes)
        return nullptr;
    // Each block is laid out as a 16-byte head holding the size, then the bytes handed to the
    // engine.
    auto* block = static_cast<unsigned char*>(alloc(size + block_head));
    if (!block)
        return nullptr;
    memcpy(block, &size, sizeof size);
    s.heap_bytes += size;
    if (s.heap_bytes > s.heap_peak)
        s.heap_peak = s.heap_bytes;
    return block + block_head;
}

// This reads back the size stored in the head just before the engine's pointer.
size_t block_size(void* pointer)
{
    size_t size;
    memcpy(&size, static_cast<unsigned char*>(pointer) - block_head, sizeof size);
    return size;
}

void heap_free(void*, void* pointer)
{
    if (!pointer)
        return;
    script_host.heap_bytes -= block_size(pointer);
    free_tracked(static_cast<unsigned char*>(pointer) - block_head);
}

void* heap_realloc(void* user, void* pointer, duk_size_t size)
{
    // A null pointer allocates, and a zero size frees and returns null.
    if (!pointer)
        return heap_alloc(user, size);
    if (size == 0) {
        heap_free(user, pointer);
        return nullptr;
    }
    script_host_state& s = script_host;
    size_t old = block_size(pointer);
    // Only growth is checked against the cap; shrinking always proceeds.
    if (size > old && size - old > script_heap_limit - s.heap_bytes)
        return nullptr;
    auto* block = static_cast<unsigned char*>(
        realloc_tracked(static_cast<unsigned char*>(pointer) - block_head, size + block_head));
    if (!block)
        return nullptr;
    memcpy(block, &size, sizeof size);
    // This applies the difference: growing a 100-byte block to 150 adds 50.
    s.heap_bytes = s.heap_bytes - old + size;
    if (s.heap_bytes > s.heap_peak)
        s.heap_peak = s.heap_bytes;
    return block + block_head;
}

// The engine cannot go on (an error outside any protected call, or its own
// state broken): a programming error of ours or the engine's.
[[noreturn]] void heap_fatal(void*, const char* message)
{
    // The message goes to the log and to stderr before the process exits.
    log_printf("Script engine fatal error: %s\n", message ? message : "");
    fprintf(stderr, "Script engine fatal error: %s\n", message ? message : "");
    exit(1);
}

duk_ret_t register_natives(duk_context* ctx, void*)
{
    // The object that becomes ks holds every native as a function property with its fixed argument
    // count.
    duk_push_object(ctx);
    int count = 0;
    for (auto list : {script_race_natives(), script_rider_natives(), script_world_natives(), script_object_natives(),
                      script_media_natives()}) {
        for (const script_native& n : list) {
            duk_push_c_function(ctx, n.function, n.arguments);
            duk_put_prop_string(ctx, -2, n.name);
            count++;
        }
    }
    // If the tables' entries do not add up to script_native_count, the process stops here rather
    // than running with missing natives.
    if (count != script_native_count)
        heap_fatal(nullptr, "the native table is not whole");
    duk_put_global_string(ctx, "ks");
    return 0;
}

// Evaluates text at the top level under the load budget; an error goes to
// the console.
void evaluate_at_load(const char* text, const char* file)
{
    duk_context* ctx = script_host.ctx;
    char error[script_error_size];
    script_budget_begin(script_load_checks);
    // The file name is pushed first, because the compile takes it from the stack top along with
    // the text.
    duk_push_string(ctx, file);
    bool ok = duk_pcompile_string_filename(ctx, 0, text) == 0 && duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
    // The error is copied before the pop, while its value is still on the stack.
    if (!ok)
        snprintf(error, sizeof error, "%s", duk_safe_to_string(ctx, -1));
    duk_pop(ctx);
    bool timed_out = script_budget_end();
    if (!ok) {
        snprintf(script_host.error, sizeof script_host.error, "%s", error);
        script_host.stats.errors++;
        if (timed_out)
            script_host.stats.timeouts++;
        // A load error does not stop the load; the next text is still evaluated.
        message_show("javascript error: %.900s", error);
    } else {
        script_host.error[0] = 0;
    }
}

// A handler by name; after a timeout the track's handlers stay silent, and
// the error is shown once.
void call_handler(const char* path, const char* argument)
{
    script_host_state& s = script_host;
    // Once a handler has timed out, no handler runs again until the next load.
    if (!s.ctx || s.handlers_stopped)
        return;
    const char* args[1] = {argument};
    (void)script_call(path, args, 1);
    if (s.error[0])
        s.stats.errors++;
    // Only a timeout stops the handlers and shows the error. A plain error is only counted.
    if (s.timed_out_last) {
        s.stats.timeouts++;
        s.handlers_stopped = true;
        message_show("javascript error: %.900s", s.error);
    }
}

// The tic is the race tic minus the replay delay, kept at 0 or above: race tic 10 with delay 35
// gives "0".
void tic_text(char (&out)[16])
{
    int32_t tic = world_state.race_tic - world_state.replay_delay;
    snprintf(out, sizeof out, "%d", tic > 0 ? int(tic) : 0);
}

} // namespace

extern "C" int script_timeout_check(void*)
{
    script_host_state& s = script_host;
    // Zero allowed means no budgeted call is running, so the check never stops the engine.
    if (s.checks_allowed == 0)
        return 0;
    // Once spent, the check stays nonzero until the outer call ends, so script code cannot
    // continue past it.
    if (s.timed_out)
        return 1;
    if (++s.checks_used > s.checks_allowed) {
        s.timed_out = true;
        return 1;
    }
    return 0;
}

void script_budget_begin(int checks)
{
    script_host_state& s = script_host;
    // A nested begin only deepens the count and shares the outer allowance.
    if (s.call_depth++ > 0)
        return;
    s.checks_allowed = checks;
    s.checks_used = 0;
    s.timed_out = false;
}

bool script_budget_end()
{
    script_host_state& s = script_host;
    // A nested end reports the shared flag without resetting it.
    if (--s.call_depth > 0)
        return s.timed_out;
    bool timed_out = s.timed_out;
    s.checks_allowed = 0;
    s.timed_out = false;
    // Only the outer end records timed_out_last, which is what call_handler reads.
    s.timed_out_last = timed_out;
    return timed_out;
}

script_world& script_world_state() { return world_state; }

uint16_t script_seed_of(int32_t drop_tic)
{
    char text[64];
    // n is the formatted length, so the digest covers the text without its terminating zero.
    int n = snprintf(text, sizeof text, "Gone in %d tics!", int(drop_tic));
    sha1_digest d = sha1_of({reinterpret_cast<const uint8_t*>(text), size_t(n)});
    uint8_t low = 0, high = 0;
    // Bytes at even offsets fold into the low byte and those at odd offsets into the high byte.
    for (size_t k = 0; k < sizeof d.bytes; k += 2) {
        low ^= d.bytes[k];
        high ^= d.bytes[k + 1];
    }
    return uint16_t(low | high << 8);
}

bool script_load(const char* path)
{
    script_host_state& s = script_host;
    // Loading over a running script first frees everything the old one made.
    if (s.ctx)
        script_unload();
    char* text = file_to_string(path);
    if (!text)
        return false;
    // The counters are reset before the heap exists, so the engine's own setup allocations count
    // too.
    s.heap_bytes = s.heap_peak = 0;
    s.ctx = duk_create_heap(heap_alloc, heap_realloc, heap_free, nullptr, heap_fatal);
    if (!s.ctx) {
        free_tracked(text);
        return false;
    }
    s.loading = true;
    // The seed comes from whatever drop tic the world holds at this moment.
    s.seed = script_seed_of(world_state.drop_tic);
    s.stats = script_stats{};
    s.handlers_stopped = false;
    s.error[0] = 0;
    snprintf(s.name, sizeof s.name, "%s", path);
    script_poses_free();
    // If registration fails, the new heap is destroyed and the load reports false.
    if (duk_safe_call(s.ctx, register_natives, nullptr, 0, 1) != DUK_EXEC_SUCCESS) {
        log_printf("Can't register the script natives: %s\n", duk_safe_to_string(s.ctx, -1));
        duk_pop(s.ctx);
        script_unload();
        free_tracked(text);
        return false;
    }
    duk_pop(s.ctx);
    // The prelude runs first, so the track script's top level can use what it defines.
    evaluate_at_load(script_prelude_text(), "prelude");
    evaluate_at_load(text, path);
    free_tracked(text);
    s.loading = false;
    return true;
}

void script_unload()
{
    script_host_state& s = script_host;
    // The sequences, sounds and frames are freed before the heap and the name are cleared.
    script_poses_free();
    script_sounds_free();
    script_frames_free();
    if (s.ctx)
        duk_destroy_heap(s.ctx);
    s.ctx = nullptr;
    s.loading = false;
    s.handlers_stopped = false;
    s.name[0] = 0;
}

bool script_loaded() { return script_host.ctx != nullptr; }

void script_frame()
{
    if (!script_host.ctx)
        return;
    char tics[16];
    tic_text(tics);
    // Adding the negated flag counts only the calls that will actually run.
    script_host.stats.frame_calls += !script_host.handlers_stopped;
    call_handler("ks.frame_handler_", tics);
}

void script_tic()
{
    if (!script_host.ctx)
        return;
    char tics[16];
    tic_text(tics);
    script_host.stats.tic_calls += !script_host.handlers_stopped;
    call_handler("ks.tic_handler_", tics);
}

void script_message(const char* text)
{
    if (!script_host.ctx)
        return;
    script_host.stats.message_calls += !script_host.handlers_stopped;
    call_handler("ks.script_message_handler_", text);
}

const char* script_error() { return script_host.error; }

const script_stats& script_statistics() { return script_host.stats; }

const char* script_loaded_name() { return script_host.name; }

size_t script_heap_peak() { return script_host.heap_peak; }
