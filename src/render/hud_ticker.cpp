// The running-order ticker of the track cameras: the results list scrolling
// left by one entry every two seconds, and the lap box at the top right.
#include <cmath>
#include <cstdio>

#include "race/track.h"
#include "render/hud.h"
#include "render/hud_internal.h"
#include "render/hud_results.h"
#include "render/ksgl.h"
#include "render/text.h"

namespace {

constexpr float entry_width = 21.5f;
constexpr float ticker_lines = 40;

struct ticker_entries {
    const results_row* rows[results_row_limit];
    int count = 0;
};

// Online while only watching, the riders of this computer are left out.
void gather(const hud_input& in, ticker_entries& out)
{
    out.count = 0;
    for (int i = 0; in.results && i < in.results->count; i++) {
        const results_row& r = in.results->rows[i];
        if (in.watching_only && in.slot_modes && in.slot_modes[r.slot] == 0)
            continue;
        out.rows[out.count++] = &r;
    }
}

void draw_entry(const hud_input& in, const ticker_entries& e, int index)
{
    hud_rect(0, -1, entry_width, 2, 0, 0, 0, 1);
    if (index >= e.count)
        return; // the blank entry
    const results_row& r = *e.rows[index];
    char text[32];
    snprintf(text, sizeof text, "%d", index + 1);
    text_draw_centred(1, 1, 1, 1, 0, 3, text);
    hud_rect(3, 0, 6, 1, 1, 1, 1, 1);
    snprintf(text, sizeof text, "%3s", r.number);
    text_draw_centred(0, 0, 0, 1, 3, 6, text);
    hud_rect(6.5f, 0, entry_width, 1, 1, 1, 1, 1);
    const char* name = in.names && in.names[r.slot] ? in.names[r.slot] : "";
    ksglPushMatrix();
    ksglTranslate(6.75f, 0, 0);
    text_draw(0, 0, 0, 1, name);
    ksglPopMatrix();
    if (index > 0 && e.count > 1 && in.race) {
        double gap = results_gap(*in.race, e.rows[0]->slot, r.slot);
        if (gap > 0) {
            snprintf(text, sizeof text, "%7.3f", gap);
            ksglPushMatrix();
            ksglTranslate(0, -1, 0);
            text_draw_white(text);
            ksglPopMatrix();
        }
    }
}

void draw_lap_box(const hud_input& in, const ticker_entries& e)
{
    if (e.count == 0 || !in.race || !in.loaded)
        return;
    text_frame(ticker_lines);
    ksglTranslate(view_aspect_lines(ticker_lines) - 5, -1.25f, 0);
    int laps = timing_laps_at(in.loaded->timing, e.rows[0]->position);
    int total = in.race->total_laps;
    if (laps < total) {
        bool last = laps + 1 == total;
        hud_rect(0, 0, 5, 1, last ? 1 : 0, 1, last ? 1 : 0, 1);
        char text[32];
        snprintf(text, sizeof text, "Lap %d", laps + 1);
        text_draw_centred(0, 0, 0, 1, 0, 5, text);
    } else {
        hud_rect(0, 0, 5, 1, 1, 1, 1, 1);
        hud_rect(0, 0.5f, 1.25f, 1, 0, 0, 0, 1);
        hud_rect(2.5f, 0.5f, 3.75f, 1, 0, 0, 0, 1);
        hud_rect(1.25f, 0, 2.5f, 0.5f, 0, 0, 0, 1);
        hud_rect(3.75f, 0, 5, 0.5f, 0, 0, 0, 1);
    }
    text_frame_end();
}

} // namespace

void hud_draw_ticker(const hud_input& in)
{
    hud_begin();
    static ticker_entries entries;
    gather(in, entries);
    double c = 0.5 * in.run_clock;
    double whole = std::floor(c);
    int cycle = entries.count + 1;
    int first = int(std::fmod(whole, double(cycle)));
    float width = view_aspect_lines(ticker_lines);
    text_frame(ticker_lines);
    ksglTranslate(float(whole - c) * entry_width, -0.25f, 0);
    float x = float(whole - c) * entry_width;
    for (int k = 0; x < width; k++, x += entry_width) {
        ksglPushMatrix();
        ksglTranslate(float(k) * entry_width, 0, 0);
        draw_entry(in, entries, (first + k) % cycle);
        ksglPopMatrix();
    }
    text_frame_end();
    draw_lap_box(in, entries);
}
