// Pictures of the track objects: the starting gate (a PPM), the tree, the
// waving flag's frames and its ".seq", flat colours and alias files.
#include <cstdio>
#include <string>

#include "content/image.h"
#include "stock/canvas.h"
#include "stock/stock_skins.h"

namespace {

constexpr int flag_side = 64;
constexpr int flag_frames = 8;

bool write_text(const char* path, const std::string& text)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return (fclose(f) == 0) && ok;
}

std::string read_bytes(const char* path)
{
    std::string bytes;
    FILE* f = fopen(path, "rb");
    for (int c; f && (c = getc(f)) != EOF;)
        bytes += char(c);
    if (f)
        fclose(f);
    return bytes;
}

// A chequered flag on a pole, the cloth rippling: frame k of 8 shifts the
// wave along by an eighth.
canvas flag_frame(int frame)
{
    canvas c(flag_side, flag_side, true);
    for (int y = 0; y < flag_side; y++)
        for (int x = 0; x < flag_side; x++) {
            int a = 0;
            rgb colour = {0, 0, 0};
            if (x >= 4 && x <= 6) { // the pole
                colour = {150, 150, 156};
                a = 255;
            } else if (x > 6 && x < 60) {
                int along = x - 7; // 0..52 from the pole
                int phase = along * 1024 / 40 - frame * 1024 / flag_frames;
                int lift = isin(phase) * along / 7 / 1024;   // grows away from the pole
                int top = 8 + lift, bottom = 40 + lift;
                if (y >= top && y < bottom) {
                    int sy = y - top;
                    bool dark = ((along / 8) + (sy / 8)) % 2 != 0;
                    // Light falls on the slopes of the ripple.
                    int slope = isin(phase + 256) * 60 / 1024;
                    colour = shade(dark ? rgb{26, 26, 28} : rgb{236, 236, 236}, 216 + slope);
                    a = 255;
                }
            }
            c.set(x, y, colour, a);
        }
    return c;
}

} // namespace

bool stock_make_start_gate_picture(const char* path)
{
    constexpr int side = 128;
    canvas c(side, side, false);
    // Top half: diamond plate; bottom left: hazard stripes; bottom right: painted steel.
    paint_cell(c, {0, 0, side, side / 2}, [](int, int, int x, int y, int&) {
        int d = ((x + y) % 16 < 3 && (x / 8 + y / 8) % 2 == 0) || ((x - y + 256) % 16 < 3 && (x / 8 + y / 8) % 2);
        return shade({142, 146, 150}, d ? 300 : 220 + hash_noise(x, y, 50) / 16);
    });
    paint_cell(c, {0, side / 2, side / 2, side}, [](int, int, int x, int y, int&) {
        return ((x + y) / 10) % 2 ? rgb{24, 24, 26} : rgb{236, 196, 24};
    });
    paint_cell(c, {side / 2, side / 2, side, side}, [](int, int, int x, int y, int&) {
        return shade({84, 88, 96}, 230 + hash_noise(x, y, 51) / 10);
    });
    std::vector<uint8_t> rgb_rows(c.pixels);
    return ppm_write(path, rgb_rows.data(), side, side);
}

bool stock_make_tree_picture(const char* path)
{
    constexpr int side = 256;
    canvas c(side, side, true);
    // Needles, the strip of a skirt: v from the trunk (0) over the edge
    // (1/2) to the tip; the edge is ragged.
    paint_cell(c, {0, 0, side, side / 2}, [](int u, int v, int x, int y, int& a) {
        int edge = v > 512 ? v - 512 : 512 - v;
        int fringe = 30 + hash_noise(u / 12, 0, 60) / 3;
        a = edge < fringe && hash_noise(x, y, 61) < 170 ? 0 : 255;
        int light = v > 512 ? 230 + (v - 512) / 8 : 150 + v / 8;
        rgb needle = hash_noise(x, y, 62) > 200 ? rgb{58, 96, 44} : rgb{34, 72, 38};
        return shade(needle, light + (value_noise(x, y, 6, 63) - 128) / 4);
    });
    paint_cell(c, {0, side / 2, side / 4, side}, [](int, int, int x, int y, int&) {
        return shade({92, 66, 46}, 200 + (hash_noise(x / 2, y / 12, 64) - 128) / 3);
    });
    paint_cell(c, {side / 4, side / 2, side / 2, side}, [](int, int, int, int, int& a) {
        a = 0;
        return rgb{0, 0, 0};
    });
    // The whole tree from the side, for the far cards.
    paint_cell(c, {side / 2, side / 2, side, side}, [](int u, int v, int x, int y, int& a) {
        int from_middle = u > 512 ? u - 512 : 512 - u;
        int tier = (v % 200) * 1024 / 200;                  // five tiers of branches
        int width = (v * 480 / 1024) * (300 + tier * 700 / 1024) / 1000;
        bool crown = v < 880 && from_middle < width + hash_noise(u / 20, v / 20, 65) / 8;
        bool trunk = v >= 840 && from_middle < 30;
        a = crown || trunk ? 255 : 0;
        if (trunk && !crown)
            return rgb{92, 66, 46};
        return shade({36, 76, 40}, 190 + hash_noise(x, y, 66) / 4);
    });
    return stock_write_canvas(path, c);
}

bool stock_make_flag_frame(const char* path, int frame) { return stock_write_canvas(path, flag_frame(frame)); }

// Eight frames at 6 tics each, looping: the first four inline as J7
// pictures, the last four as PNG files beside it.
bool stock_make_flag_sequence(const char* path, const char* png_frame_names)
{
    std::string text = "ANIM1 8 8 6 1\n0 1 2 3 4 5 6 7\n";
    std::string staging = std::string(path) + ".frame";
    for (int i = 0; i < flag_frames; i++) {
        if (i < flag_frames / 2) {
            canvas c = flag_frame(i);
            if (!predictive_write(staging.c_str(), c.pixels.data(), c.width, c.height, 4))
                return false;
            text += read_bytes(staging.c_str()) + "\n";
        } else {
            char line[256];
            snprintf(line, sizeof line, "PNG %s%d.png\n", png_frame_names, i);
            text += line;
        }
    }
    remove(staging.c_str());
    return write_text(path, text);
}

bool stock_make_colour(const char* path, int r, int g, int b)
{
    canvas c(8, 8, false);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            c.set(x, y, {r, g, b});
    return stock_write_canvas(path, c);
}

bool stock_make_link(const char* path, const char* target) { return write_text(path, std::string("LINK ") + target + "\n"); }

bool stock_make_info(const char* path, const char* tags) { return write_text(path, std::string(tags) + "\n"); }
