#include "render/gl_table.h"

#include <cstdio>
#include <cstring>

#include "platform/host.h"
#include "platform/log.h"

namespace {

template <typename F> bool load(host& h, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(h.ops->gl_proc_address(h, name));
    if (!slot)
        log_printf("Missing GL entry point %s\n", name);
    return slot != nullptr;
}

} // namespace

bool gl_table_load(host& h, gl_table& gl)
{
    bool ok = true;
    ok &= load(h, gl.GetString, "glGetString");
    ok &= load(h, gl.GetStringi, "glGetStringi");
    ok &= load(h, gl.GetIntegerv, "glGetIntegerv");
    ok &= load(h, gl.ClearColor, "glClearColor");
    ok &= load(h, gl.Clear, "glClear");
    ok &= load(h, gl.PixelStorei, "glPixelStorei");
    ok &= load(h, gl.Viewport, "glViewport");
    ok &= load(h, gl.Finish, "glFinish");
    return ok;
}

gl_version_number gl_parse_version(const char* text)
{
    gl_version_number v = {0, 0, false};
    if (!text)
        return v;
    constexpr char es_prefix[] = "OpenGL ES ";
    if (strncmp(text, es_prefix, sizeof es_prefix - 1) == 0) {
        v.es = true;
        text += sizeof es_prefix - 1;
    }
    if (sscanf(text, "%d.%d", &v.major, &v.minor) != 2)
        v.major = v.minor = 0;
    return v;
}
