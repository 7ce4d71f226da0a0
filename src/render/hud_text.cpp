// The text column at the top left: the results table while the leader has
// finished, then the information lines and the visible message lines. The
// whole column is gathered first and drawn in a few primitives: its bands,
// then every shadow, then every text.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "bike/world.h"
#include "platform/messages.h"
#include "render/frame_stats.h"
#include "render/hud.h"
#include "render/hud_internal.h"
#include "render/hud_results.h"
#include "render/ksgl.h"
#include "render/text.h"

namespace {

constexpr float table_width = 19;
constexpr float column_after_table = 19.5f;
constexpr double mph_per_ft_s = 0.6818182;

// Past these limits add, format and add_band drop items silently (format then returns ""), so an
// overlong column loses its tail rather than overflowing.
constexpr int piece_limit = 8 * results_row_limit + message_ring_size + 64;
constexpr int text_limit = 8 * results_row_limit + 64;
constexpr int text_size = 48;
constexpr int band_limit = results_row_limit + 1;

const float white[4] = {1, 1, 1, 1}, grey[4] = {0.75f, 0.75f, 0.75f, 1}, red[4] = {1, 0, 0, 1};

struct band {
    float x0, y0, x1, y1;
    float colour[4];
};

// What the column draws this frame. Texts made here live in `texts`; the
// others (message lines, penalty lines, fixed words) are the caller's.
struct column {
    text_piece pieces[piece_limit];
    int piece_count = 0;
    char texts[text_limit][text_size];
    int text_count = 0;
    band bands[band_limit];
    int band_count = 0;
    char prompt[160];     // the console line: its label, what is typed and the caret
    float dx = 0, dy = 0; // where the column's pieces are moved to

    // Returns a pointer into texts that stays valid until the counts are reset at the next
    // hud_draw_text; output past 47 characters is cut.
    [[gnu::format(printf, 2, 3)]] const char* format(const char* f, ...)
    {
        if (text_count >= text_limit)
            return "";
        char* out = texts[text_count++];
        va_list args;
        va_start(args, f);
        vsnprintf(out, text_size, f, args);
        va_end(args);
        return out;
    }
    // Every position is shifted by dx, dy, letting the table and the information lines each use
    // their own origin within one column.
    void add(float x, float y, float scale, const float colour[4], const char* text)
    {
        if (piece_count >= piece_limit)
            return;
        pieces[piece_count++] = {dx + x, dy + y, scale, {colour[0], colour[1], colour[2], colour[3]}, text};
    }
    void add_right(float right, float y, float scale, const float colour[4], const char* text)
    {
        add(right - text_width(text) * scale, y, scale, colour, text);
    }
    void add_centred(float left, float right, float y, float scale, const float colour[4], const char* text)
    {
        add(left + (right - left - text_width(text) * scale) / 2, y, scale, colour, text);
    }
    void add_band(float x0, float y0, float x1, float y1, float r, float g, float b, float a)
    {
        if (band_count < band_limit)
            bands[band_count++] = {dx + x0, dy + y0, dx + x1, dy + y1, {r, g, b, a}};
    }
};

// Rounds to milliseconds with negatives clamped to 0: 83.4567 s gives 83457 ms, passed as 1, 23,
// 457.
void time_text(column& c, const char* format, double seconds, const char*& out)
{
    long ms = std::lround(std::max(seconds, 0.0) * 1000);
    out = c.format(format, int(ms / 60000), int(ms / 1000 % 60), int(ms % 1000));
}

void add_row(column& c, const results_row& r, int place, float y, bool watched, bool banded)
{
    if (banded)
        c.add_band(0, y, table_width, y + 1, 1, 1, 1, 0.25f);
    const float* colour = watched ? white : grey;
    const char* text[6];
    text[0] = c.format("%d", place);
    text[1] = c.format("%3s", r.number);
    text[2] = c.format("L%d", r.laps);
    text[3] = c.format("%7.3f", r.gap);
    text[4] = text[5] = "";
    if (r.best_lap > 0) {
        time_text(c, "%d:%02d.%03d", r.best_lap_time, text[4]);
        text[5] = c.format("(%d)", r.best_lap);
    }
    // Right edges of the six cells in line units, the last meeting table_width.
    const float right[6] = {1.5f, 4, 6.25f, 11, 16.5f, 19};
    for (int i = 0; i < 6; i++)
        c.add_right(right[i], y, 1, colour, text[i]);
}

void add_results(column& c, const results_board& board, int watched)
{
    // The table is inset by a quarter line; after it, dx moves everything later to 19.5, just
    // right of the 19-wide table, and dy back to the top.
    c.dx = 0.25f;
    c.dy = -0.25f;
    c.add_band(0, -0.5f, table_width, 1, 0, 0, 0, 0.25f);
    c.add_centred(0, table_width, 0, 1, white, board.final ? "Final Results" : "Unofficial Results");
    // The heads at half size, their spans in half-size units.
    const char* heads[6] = {"Pos.", "No.", "Lap", "Gap", "Best Time", "BLap"};
    // Half-size heads are centred over these spans halved, e.g. "Gap" over 6.25..11.5 and "BLap"
    // over 16.5..19.
    const float edges[7] = {0, 4, 8, 12.5f, 23, 33, 38};
    for (int i = 0; i < 6; i++)
        c.add_centred(edges[i] / 2, edges[i + 1] / 2, -1, 0.5f, white, heads[i]);
    float y = -2;
    int drawn = 0;
    for (int i = 0; i < board.count; i++) {
        const results_row& r = board.rows[i];
        // Unofficial results list only finished riders, yet place stays i + 1, the row's index in
        // the board; every second drawn row gets a light band.
        if (!board.final && !r.finished)
            continue;
        add_row(c, r, i + 1, y, r.slot == watched, drawn % 2 == 1);
        drawn++;
        y -= 1;
    }
    if (board.final) {
        const char* total;
        time_text(c, "Total Race Time: %d:%02d.%03d", board.total_race_time, total);
        c.add(0, y, 1, grey, total);
        // Penalty lines start two lines below the total, at half size and half-line spacing.
        y -= 2;
        for (int i = 0; i < board.penalty_count; i++)
            c.add(0, y - 0.5f * float(i), 0.5f, red, board.penalties[i]);
    }
    c.dx = column_after_table;
    c.dy = 0;
}

bool results_shown(const hud_input& in)
{
    // Rows are in result order, so the table appears once its first row, the leader, has finished.
    return in.results && in.results->count > 0 && in.results->rows[0].finished;
}

void add_information(column& c, const hud_input& in, int slot)
{
    hud_state& h = hud();
    float y = 0;
    // The rate comes from the longest step since the previous call: 0.025 s shows 40. longest_step
    // is cleared on every call, even with this line off.
    if (in.draw_fps)
        c.add(0, y--, 1, grey, c.format("FPS - %d", h.longest_step > 0 ? int(1 / h.longest_step) : 0));
    h.longest_step = 0;
    if (in.draw_time) {
        // Tenths since the gate drop, truncated, and 0 before it.
        int tenths = in.race_tic > in.drop_tic ? int((in.race_tic - in.drop_tic) * tic_length * 10) : 0;
        c.add(0, y--, 1, grey, c.format("Time - %d:%02d.%d ", tenths / 600, tenths / 10 % 60, tenths % 10));
    }
    if (in.draw_ping && in.connected && in.holding_slot)
        c.add(0, y--, 1, grey, c.format("Ping - %dms (%dms offset)", in.ping_ms, in.offset_ms));
    const bike* b = hud_bike(in, slot);
    if (in.draw_speed && b)
        c.add(0, y--, 1, grey, c.format("Speed - %.2f", bike_speed(*b) * mph_per_ft_s));
    if (h.stats_on) {
        const frame_stats& s = render_frame_stats();
        const int now[6] = {s.ground_triangles, s.model_triangles, s.billboards, s.decals, s.texture_changes,
                            s.shader_changes};
        const char* names[6] = {"Ground polygons", "Model polygons", "Billboards", "Decals", "Texture Changes",
                                "Shader Changes"};
        for (int i = 0; i < 6; i++) {
            // Maxima only grow while the display is on; hud_render_stats_on resets them.
            h.stats_max[i] = std::max(h.stats_max[i], now[i]);
            c.add(0, y--, 1, grey, c.format("%s - %d max=%d", names[i], now[i], h.stats_max[i]));
        }
        c.add(0, y--, 1, grey, c.format("Erode buffered - %d", in.erode_buffered));
    }
    if (in.dabbing)
        c.add(0, y--, 1, grey, "Dabbing!");
    // While the console is open the list shows its full height, scrolled
    // back as far as Page Up took it, and the input line follows.
    const message_list& m = messages();
    bool typing = in.console_label != nullptr;
    // Lines are added from back = shown - 1 down to 0, each one line lower.
    int shown = typing ? m.visible_limit : m.visible;
    int from = typing ? m.scroll : 0;
    for (int back = shown - 1; back >= 0; back--)
        c.add(0, y--, 1, grey, message_line(back + from));
    if (typing) {
        // The prompt is kept in the column so its text lasts until drawing; "_" marks the caret.
        snprintf(c.prompt, sizeof c.prompt, "%s %s_", in.console_label, in.console_text);
        c.add(0, y--, 1, white, c.prompt);
    }
}

} // namespace

void hud_draw_text(const hud_input& in, int slot)
{
    hud_begin();
    // Static because its arrays are large; counts and offsets are reset each frame, and pieces
    // point into its texts and prompt, which stay valid through the drawing below.
    static column c;
    c.piece_count = c.text_count = c.band_count = 0;
    c.dx = c.dy = 0;
    if (results_shown(in))
        add_results(c, *in.results, slot);
    add_information(c, in, slot);
    text_frame(50);
    // Bands go first in one blended batch of quads so the text drawn after sits over them.
    if (c.band_count > 0) {
        hud_bind_white();
        ksglEnable(gl_blend);
        ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
        ksglBegin(gl_quads);
        for (int i = 0; i < c.band_count; i++) {
            const band& k = c.bands[i];
            ksglColor(k.colour[0], k.colour[1], k.colour[2], k.colour[3]);
            ksglVertex(k.x0, k.y0, 0);
            ksglVertex(k.x1, k.y0, 0);
            ksglVertex(k.x1, k.y1, 0);
            ksglVertex(k.x0, k.y1, 0);
        }
        ksglEnd();
    }
    text_draw_pieces(c.pieces, c.piece_count, true);
    text_frame_end();
}
