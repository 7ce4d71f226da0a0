#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/script_internal.h"

namespace {

constexpr size_t component_limit = 1023;

struct call_job {
    const char* path;
    const char* const* args;
    int count;
    bool found = false;
};

// Inside a protected call: walks the dotted path from the global object and
// calls what it finds, so that a getter or the function may throw. A path
// that leads nowhere sets the error text and leaves undefined.
duk_ret_t walk_and_call(duk_context* ctx, void* user)
{
    auto& job = *static_cast<call_job*>(user);
    duk_push_global_object(ctx);
    const char* at = job.path;
    const char* last = at;
    for (;;) {
        const char* dot = strchr(at, '.');
        size_t length = dot ? size_t(dot - at) : strlen(at);
        if (!duk_is_object(ctx, -1) || length > component_limit) {
            snprintf(script_host.error, sizeof script_host.error, "can't find %.800s", at);
            return 0;
        }
        duk_get_prop_lstring(ctx, -1, at, length);
        duk_remove(ctx, -2);
        last = at;
        if (!dot)
            break;
        at = dot + 1;
    }
    if (!duk_is_callable(ctx, -1)) {
        snprintf(script_host.error, sizeof script_host.error, "%.800s is not a function", last);
        return 0;
    }
    duk_require_stack(ctx, job.count + 1);
    for (int k = 0; k < job.count; k++)
        duk_push_string(ctx, job.args[k]);
    job.found = true;
    duk_call(ctx, job.count);
    return 1;
}

} // namespace

int script_call(const char* path, const char* const* args, int count)
{
    script_host_state& s = script_host;
    s.timed_out_last = false;
    if (!s.ctx)
        return 0;
    duk_context* ctx = s.ctx;
    s.error[0] = 0;
    call_job job{path, args, count};
    // The conversions of a thrown value run script code too: inside the
    // budget, and with the engine's safe conversion.
    script_budget_begin(script_handler_checks);
    duk_int_t status = duk_safe_call(ctx, walk_and_call, &job, 0, 1);
    int result = 0;
    if (status != DUK_EXEC_SUCCESS) {
        snprintf(s.error, sizeof s.error, "%s", duk_safe_to_string(ctx, -1));
        result = int(status);
    } else if (!job.found) {
        result = DUK_EXEC_ERROR;
    } else if (duk_is_number(ctx, -1)) {
        double v = duk_get_number(ctx, -1);
        result = std::isnan(v) ? 0 : int(v < -2147483648.0 ? -2147483648.0 : v > 2147483647.0 ? 2147483647.0 : v);
    }
    duk_pop(ctx);
    (void)script_budget_end();
    return result;
}

bool script_eval(const char* text, char* out, size_t size)
{
    script_host_state& s = script_host;
    if (!s.ctx) {
        snprintf(out, size, "no script loaded");
        return false;
    }
    duk_context* ctx = s.ctx;
    script_budget_begin(script_handler_checks);
    duk_push_string(ctx, "eval");
    bool ok = duk_pcompile_string_filename(ctx, DUK_COMPILE_EVAL, text) == 0 && duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
    snprintf(out, size, "%s", duk_safe_to_string(ctx, -1));
    duk_pop(ctx);
    (void)script_budget_end();
    return ok;
}
