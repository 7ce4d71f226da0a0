// The text column at the top left: the results table while the leader has
// finished, then the information lines and the visible message lines.
#include <algorithm>
#include <cmath>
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

void time_text(char* out, size_t size, const char* format, double seconds)
{
    long ms = std::lround(std::max(seconds, 0.0) * 1000);
    snprintf(out, size, format, int(ms / 60000), int(ms / 1000 % 60), int(ms % 1000));
}

// One line of the column at y (0 the top line), shadowed.
void column_line(float y, const char* text)
{
    ksglPushMatrix();
    ksglTranslate(0, y, 0);
    text_draw_shadowed_grey(text);
    ksglPopMatrix();
}

void results_row_draw(const results_row& r, int place, float y, bool watched, bool banded)
{
    if (banded)
        hud_rect(0, y, table_width, y + 1, 1, 1, 1, 0.25f);
    float c = watched ? 1 : 0.75f;
    char text[6][32];
    snprintf(text[0], sizeof text[0], "%d", place);
    snprintf(text[1], sizeof text[1], "%3s", r.number);
    snprintf(text[2], sizeof text[2], "L%d", r.laps);
    snprintf(text[3], sizeof text[3], "%7.3f", r.gap);
    if (r.best_lap > 0) {
        time_text(text[4], sizeof text[4], "%d:%02d.%03d", r.best_lap_time);
        snprintf(text[5], sizeof text[5], "(%d)", r.best_lap);
    } else {
        text[4][0] = text[5][0] = 0;
    }
    const float right[6] = {1.5f, 4, 6.25f, 11, 16.5f, 19};
    ksglPushMatrix();
    ksglTranslate(0, y, 0);
    for (int i = 0; i < 6; i++)
        text_draw_right_shadowed(c, c, c, 1, right[i], text[i]);
    ksglPopMatrix();
}

void draw_results(const results_board& board, int watched)
{
    ksglPushMatrix();
    ksglTranslate(0.25f, -0.25f, 0);
    hud_rect(0, -0.5f, table_width, 1, 0, 0, 0, 0.25f);
    text_draw_centred_shadowed(1, 1, 1, 1, 0, table_width, board.final ? "Final Results" : "Unofficial Results");
    ksglPushMatrix();
    ksglTranslate(0, -1, 0);
    ksglScale(0.5f, 0.5f, 1);
    const char* heads[6] = {"Pos.", "No.", "Lap", "Gap", "Best Time", "BLap"};
    const float edges[7] = {0, 4, 8, 12.5f, 23, 33, 38};
    for (int i = 0; i < 6; i++)
        text_draw_centred_shadowed(1, 1, 1, 1, edges[i], edges[i + 1], heads[i]);
    ksglPopMatrix();
    float y = -2;
    int drawn = 0;
    for (int i = 0; i < board.count; i++) {
        const results_row& r = board.rows[i];
        if (!board.final && !r.finished)
            continue;
        results_row_draw(r, i + 1, y, r.slot == watched, drawn % 2 == 1);
        drawn++;
        y -= 1;
    }
    if (board.final) {
        char total[64];
        time_text(total, sizeof total, "Total Race Time: %d:%02d.%03d", board.total_race_time);
        column_line(y, total);
        y -= 2;
        ksglTranslate(0, y, 0);
        ksglScale(0.5f, 0.5f, 1);
        for (int i = 0; i < board.penalty_count; i++) {
            ksglPushMatrix();
            ksglTranslate(0, float(-i), 0);
            text_draw_shadowed(1, 0, 0, 1, board.penalties[i]);
            ksglPopMatrix();
        }
    }
    ksglPopMatrix();
}

bool results_shown(const hud_input& in)
{
    return in.results && in.results->count > 0 && in.results->rows[0].finished;
}

} // namespace

void hud_draw_text(const hud_input& in, int slot)
{
    hud_state& h = hud();
    text_frame(50);
    if (results_shown(in)) {
        draw_results(*in.results, slot);
        ksglTranslate(column_after_table, 0, 0);
    }
    float y = 0;
    char line[128];
    if (in.draw_fps) {
        snprintf(line, sizeof line, "FPS - %d", h.longest_step > 0 ? int(1 / h.longest_step) : 0);
        column_line(y--, line);
    }
    h.longest_step = 0;
    if (in.draw_time) {
        int tenths = in.race_tic > in.drop_tic ? int((in.race_tic - in.drop_tic) * tic_length * 10) : 0;
        snprintf(line, sizeof line, "Time - %d:%02d.%d ", tenths / 600, tenths / 10 % 60, tenths % 10);
        column_line(y--, line);
    }
    if (in.draw_ping && in.connected && in.holding_slot) {
        snprintf(line, sizeof line, "Ping - %dms (%dms offset)", in.ping_ms, in.offset_ms);
        column_line(y--, line);
    }
    const bike* b = hud_bike(in, slot);
    if (in.draw_speed && b) {
        snprintf(line, sizeof line, "Speed - %.2f", bike_speed(*b) * mph_per_ft_s);
        column_line(y--, line);
    }
    if (h.stats_on) {
        const frame_stats& s = render_frame_stats();
        const int now[6] = {s.ground_triangles, s.model_triangles, s.billboards, s.decals, s.texture_changes,
                            s.shader_changes};
        const char* names[6] = {"Ground polygons", "Model polygons", "Billboards", "Decals", "Texture Changes",
                                "Shader Changes"};
        for (int i = 0; i < 6; i++) {
            h.stats_max[i] = std::max(h.stats_max[i], now[i]);
            snprintf(line, sizeof line, "%s - %d max=%d", names[i], now[i], h.stats_max[i]);
            column_line(y--, line);
        }
        snprintf(line, sizeof line, "Erode buffered - %d", in.erode_buffered);
        column_line(y--, line);
    }
    if (in.dabbing)
        column_line(y--, "Dabbing!");
    const message_list& m = messages();
    for (int back = m.visible - 1; back >= 0; back--)
        column_line(y--, message_line(back));
    text_frame_end();
}
