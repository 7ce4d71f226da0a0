// kstool render: a picture of a track as the game draws it, on the offscreen
// GL context.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kstool/gl_context.h"
#include "kstool/kstool.h"
#include "kstool/render_scene.h"
#include "render/ksgl.h"

namespace {

// Declared here so the command entry below can name it, while the body comes after the help text.
int run(int argc, char** argv);

// The bound that --width and --height must not exceed, in pixels. A larger value fails as a bad
// value.
constexpr int largest_side = 8192;
constexpr int most_frames = 100000;
// --bikes takes 0 to this many.
constexpr int most_bikes = 160;
// Only bounds the parse. Whether the track has that many cameras is checked after loading.
constexpr int most_cameras = 100000;

} // namespace

// Pairs the command's name and usage line with the help text and the handler.
const kstool_command kstool_render = {
    "render",
    "kstool render TRACK --out FILE.png [--width W --height H] [--at X,Y,Z --look X,Y,Z] [--fov DEG]\n"
    "                    [--frames N] [--path X0,Z0:X1,Z1] [--wireframe]\n"
    "                    [--chase | --camera N | --rider] [--bikes N] [--hud] [--fugly]",
    "Draws N frames (default 30) of TRACK as the game draws it, on an offscreen\n"
    "OpenGL context of W x H pixels (default 640 x 480), and writes the last frame\n"
    "as a PNG. The camera stands at --at looking at --look (default: 20 ft above\n"
    "the first start position, looking 100 ft ahead along the start direction);\n"
    "--path flies it from (X0, Z0) to (X1, Z1) over the frames at the same height\n"
    "above the ground (20 ft, or --at's), looking 100 ft ahead along the path.\n"
    "--fov sets the field of view (default the configured one); --wireframe draws\n"
    "the ground's mesh over it. --bikes puts N bikes on the starting gate (default\n"
    "1 when a bike's camera is asked for, else 0), settled on their springs: the\n"
    "first on the player's bike, the others robots of the catalogue (KS_SEED\n"
    "draws them) on their own bikes in their own skins;\n"
    "--chase looks from behind and above the first start position as the orbit\n"
    "camera follows a rider there, --rider through the first bike's rider's\n"
    "eyes, --camera N from track camera N (1 the first of the track's cameras\n"
    "file) aimed at the first bike; --hud draws the HUD of the view over the scene;\n"
    "--fugly clears to the plain sky colour instead of drawing the sky box.\n"
    "The player's configuration sets the detail and the cameras. Prints\n"
    "  render TRACK WxH frames N ground_triangles G model_triangles M ms_per_frame X\n"
    "with the triangle counts of the last frame.\n",
    run,
};

namespace {

// Reads `count` numbers separated by `separator`. When count is 4, the second gap must be ':'
// instead, so "10,20:30,40" gives {10, 20, 30, 40}. Numbers that are not finite fail, because
// strtod also accepts forms like "inf".
bool parse_floats(const char* text, float* out, int count, char separator)
{
    const char* p = text;
    for (int i = 0; i < count; i++) {
        char* end = nullptr;
        double v = strtod(p, &end);
        if (end == p || !std::isfinite(v))
            return false;
        out[i] = float(v);
        p = end;
        // There is no separator after the last number.
        if (i + 1 < count) {
            char want = count == 4 && i == 1 ? ':' : separator;
            if (*p != want)
                return false;
            p++;
        }
    }
    // The whole text must be consumed, so "1,2,3x" fails.
    return *p == 0;
}

// Accepts only a complete base-10 number within [low, high], and leaves `out` untouched on
// failure. An empty string fails because nothing is read. An overflowing value comes back from
// strtol out of range and is refused.
bool parse_int(const char* text, int low, int high, int& out)
{
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text || *end || v < low || v > high)
        return false;
    out = int(v);
    return true;
}

// Walks argv once. Flags set a boolean, every other "--" option consumes the next argument, and
// one bare word is taken as the track. The checks that involve several options run after the walk.
int run(int argc, char** argv)
{
    render_plan plan;
    const char* name = nullptr;
    const char* out = nullptr;
    char folder[1024];
    for (int i = 0; i < argc; i++) {
        const char* a = argv[i];
        bool value = i + 1 < argc;
        // A missing value becomes "", so no check below reads past argv.
        const char* v = value ? argv[i + 1] : "";
        bool* flag = strcmp(a, "--wireframe") == 0 ? &plan.wireframe
                     : strcmp(a, "--chase") == 0   ? &plan.chase
                     : strcmp(a, "--rider") == 0   ? &plan.rider
                     : strcmp(a, "--hud") == 0     ? &plan.hud
                     : strcmp(a, "--fugly") == 0   ? &plan.fugly
                                                   : nullptr;
        if (flag) {
            *flag = true;
            continue;
        }
        // This check comes before the option is matched, so a trailing unknown option is reported
        // as needing a value, not as unknown.
        if (a[0] == '-' && a[1] == '-' && !value)
            return kstool_fail(kstool_render, "%s needs a value", a);
        bool ok = true;
        // Each value option writes straight into the plan, and a false `ok` becomes the bad value
        // error. --fov must also lie between 1 and 179 degrees.
        if (strcmp(a, "--out") == 0)
            out = v;
        else if (strcmp(a, "--width") == 0)
            ok = parse_int(v, 1, largest_side, plan.width);
        else if (strcmp(a, "--height") == 0)
            ok = parse_int(v, 1, largest_side, plan.height);
        else if (strcmp(a, "--frames") == 0)
            ok = parse_int(v, 1, most_frames, plan.frames);
        else if (strcmp(a, "--fov") == 0)
            ok = parse_floats(v, &plan.fov, 1, ',') && plan.fov >= 1 && plan.fov <= 179;
        else if (strcmp(a, "--at") == 0)
            ok = plan.has_at = parse_floats(v, plan.at, 3, ',');
        else if (strcmp(a, "--look") == 0)
            ok = plan.has_look = parse_floats(v, plan.look, 3, ',');
        else if (strcmp(a, "--path") == 0)
            ok = plan.has_path = parse_floats(v, plan.path, 4, ',');
        else if (strcmp(a, "--bikes") == 0)
            ok = parse_int(v, 0, most_bikes, plan.bikes);
        else if (strcmp(a, "--camera") == 0)
            ok = parse_int(v, 1, most_cameras, plan.camera);
        else if (a[0] == '-' && a[1] == '-')
            return kstool_fail(kstool_render, "unknown option '%s'", a);
        else if (name)
            return kstool_fail(kstool_render, "one track only");
        else {
            // A bare word consumes no value, so the skip below is bypassed.
            name = a;
            continue;
        }
        if (!ok)
            return kstool_fail(kstool_render, "bad value '%s' for %s", v, a);
        // Skips the value just consumed.
        i++;
    }
    if (!name)
        return kstool_fail(kstool_render, "no track given");
    // The bike views are exclusive. Since --camera defaults to 0, it only counts when given.
    if (int(plan.chase) + int(plan.rider) + int(plan.camera > 0) > 1)
        return kstool_fail(kstool_render, "one of --chase, --camera and --rider only");
    if (!out || !out[0])
        return kstool_fail(kstool_render, "no --out FILE.png given");
    // Only a name that resolves to a content name starting with '@' is accepted. The messages
    // below print folder + 1 to leave the '@' out.
    if (!kstool_content_name(name, folder, sizeof folder) || folder[0] != '@')
        return kstool_fail(kstool_render, "bad track name '%s'", name);
    plan.folder = folder;
    kstool_list_content();
    kstool_gl gl;
    // Sized to the picture. A failure returns 1 without a message from here.
    if (!kstool_gl_open(gl, kstool_render, plan.width, plan.height))
        return 1;
    // Messages are held during loading and drawing. On failure they are folded into the error
    // line; on success they are released under the command.
    kstool_hold_messages();
    render_outcome outcome;
    if (!render_scene_run(plan, outcome)) {
        const char* why = kstool_drop_messages();
        kstool_gl_close(gl);
        return kstool_fail(kstool_render, "can't load the track '%s'%s%s", folder + 1, why[0] ? ": " : "", why);
    }
    // Reads the back buffer, so it must come before the context is closed.
    bool written = render_write_png(out, plan.width, plan.height);
    kstool_release_messages(kstool_render);
    kstool_gl_close(gl);
    if (!written)
        return kstool_fail(kstool_render, "can't write '%s'", out);
    // Prints the track name without its '@', followed by the statistics of the last frame.
    printf("render %s %dx%d frames %d ground_triangles %d model_triangles %d ms_per_frame %.3f\n", folder + 1,
           plan.width, plan.height, plan.frames, outcome.ground_triangles, outcome.model_triangles,
           outcome.ms_per_frame);
    return 0;
}

} // namespace
