// kstool texture: a texture through the game's loader on the offscreen GL
// context, and what the loader made of it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/image.h"
#include "kstool/gl_context.h"
#include "kstool/kstool.h"
#include "render/texture.h"

namespace {

// The top of the --detail range and its default; going by the help text, 10 - D top levels are
// dropped, so 10 drops none.
constexpr long full_detail = 10; // no forced reduction

// Declared here so that kstool_texture, defined before the body, can name run as the command's
// entry.
int run(int argc, char** argv);

} // namespace

const kstool_command kstool_texture = {
    "texture",
    "kstool texture NAME [--detail D]",
    "Loads content NAME ('@' optional) through the game's texture loader on an\n"
    "offscreen OpenGL context and prints\n"
    "  texture NAME format F read WxH upload WxH levels L bytes B flags FLAGS\n"
    "F is PNG, J6, J7, PPM, ANIM1 (an animated .seq) or LINK (an alias file; the\n"
    "figures are its target's). read is the size the file stores, upload the\n"
    "size of the top level the GL got, after the reductions; bytes the texture\n"
    "memory it takes. FLAGS: clamp, repeat, hrepeat or vrepeat, then compress\n"
    "when the GL was asked to compress it. The game's messages (warnings,\n"
    "\"reduced to ...\") go to standard error.\n"
    "  --detail D   the texture detail setting, 0 to 10 (default 10): 10 - D top\n"
    "               levels of a large texture are dropped\n",
    run,
};

namespace {

// Both repeat bits give "repeat", one alone gives "hrepeat" or "vrepeat", and neither gives
// "clamp"; ",compress" is appended when texture_compress is set, so repeat_h with compress prints
// "hrepeat,compress".
void flag_words(uint32_t flags, char* out, size_t size)
{
    const char* wrap = (flags & texture_repeat_h) && (flags & texture_repeat_v) ? "repeat"
                       : flags & texture_repeat_h                               ? "hrepeat"
                       : flags & texture_repeat_v                               ? "vrepeat"
                                                                                : "clamp";
    snprintf(out, size, "%s%s", wrap, flags & texture_compress ? ",compress" : "");
}

int run(int argc, char** argv)
{
    const char* name = nullptr;
    long detail = full_detail;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--detail") == 0) {
            char* end = nullptr;
            // The comma expression parses the next argument and counts any trailing characters as
            // a failure, so "5x", "-1" and "11" are all refused; the ++i also keeps the value from
            // being taken as the name.
            if (i + 1 >= argc || (detail = strtol(argv[++i], &end, 10), *end) || detail < 0 || detail > full_detail)
                return kstool_fail(kstool_texture, "--detail takes 0 to 10");
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            // Any other argument that starts with "--" is refused, while one that starts with a
            // single '-' falls through and is taken as the name.
            return kstool_fail(kstool_texture, "unknown option '%s'", argv[i]);
        } else if (name) {
            return kstool_fail(kstool_texture, "one texture only");
        } else {
            name = argv[i];
        }
    }
    char content[1024];
    if (!name)
        return kstool_fail(kstool_texture, "no texture given");
    if (!kstool_content_name(name, content, sizeof content))
        return kstool_fail(kstool_texture, "bad name '%s'", name);
    // The content is listed before the GL context opens and before the loader is asked for the
    // name.
    kstool_list_content();
    kstool_gl gl;
    // Nothing is printed here on failure, and the command returns 1.
    if (!kstool_gl_open(gl, kstool_texture))
        return 1;
    texture_set_detail(int(detail));
    texture_set_verbosity(1);
    // The loader's messages are held from here on: if the load fails they become the reason, and
    // if it succeeds they are released on the command's behalf.
    kstool_hold_messages();
    gl_uint t = texture_load(content);
    texture_details d;
    // A zero texture and missing details both count as failure; the reason is the held messages
    // first, then image_error, then a fixed text.
    if (!t || !texture_details_of(t, d)) {
        const char* why = kstool_drop_messages();
        if (!why[0])
            why = image_error()[0] ? image_error() : "not a readable image";
        // The GL context is closed on both paths once it has been opened.
        kstool_gl_close(gl);
        return kstool_fail(kstool_texture, "can't load '%s': %s", content, why);
    }
    kstool_release_messages(kstool_texture);
    char flags[64];
    flag_words(d.flags, flags, sizeof flags);
    // An alias file reports LINK as its format, but every figure still comes from texture_details,
    // which belong to its target.
    texture_format format = texture_alias_target(content) ? texture_format::link : d.format;
    printf("texture %s format %s read %dx%d upload %dx%d levels %d bytes %u flags %s\n", content,
           texture_format_name(format), int(d.read_width), int(d.read_height), int(d.upload_width),
           int(d.upload_height), int(d.levels), unsigned(d.bytes), flags);
    kstool_gl_close(gl);
    return 0;
}

} // namespace
