/*
 * Lays out and draws the points series' standings screen, and maps clicks onto it. One layout,
 * computed from the view's size in text lines, gives the panel, table, scroll-mark and arrow
 * positions, so the drawing and the hit test agree on where things lie. Drawing measures every
 * column of the page at text scale 1 and spreads or shrinks the columns to fit the table's room.
 * Bands, rules and marks are drawn at once, while all text is queued as pieces and drawn in one
 * final call.
 */
#include "render/standings_draw.h"

#include <algorithm>
#include <cstdio>

#include "render/hud.h"
#include "render/hud_internal.h"
#include "render/menu_screen.h"
#include "render/text.h"
#include "render/view.h"
#include "series/series.h"

namespace {

using namespace menu_look;

constexpr float panel_limit = 64;      // the panel's width at most
constexpr float table_inset = 1.5f;    // from the panel's left edge to the table
constexpr float marks_room = 2.2f;     // right of the table, for the scroll marks
constexpr float header_top = 3.5f, heads_top = 5.0f, heads_rule_top = 5.95f, rows_top = 6.2f;
constexpr float column_gap = 1.2f, widest_gap = 3; // between columns: at least, and at most when there is room
constexpr float arrow_room = 1.5f;    // the footer's arrows, and the part of the line that clicks them
constexpr float arrows_apart = 7;     // from the panel's centre to each arrow's inner edge
constexpr int column_limit = 2 + series_rounds_per_page;
// Heads, two texts a row for the number and total, two for each round's
// cell; then the title, header, footer, arrows, message and hint.
using pieces = menu_pieces<column_limit + standings_screen_rows * (2 + 2 * series_rounds_per_page) + 8>;

// The table's columns at text scale 1: each one's width, and for a round the
// width of its points (the places start after them and a space).
struct columns {
    int count = 0;
    float width[column_limit] = {};
    float points[column_limit] = {};
};

// Each column is as wide as the widest of its head and every row's text. A round's column is the
// larger of its head and its widest points plus a space plus its widest places.
columns measure(const series_standings& s)
{
    columns c;
    c.count = 2 + s.page_rounds;
    c.width[0] = text_width("No.");
    c.width[1] = text_width("Total");
    float places[column_limit] = {};
    for (int k = 0; k < s.row_count; k++) {
        const series_standings_row& row = s.rows[k];
        char total[16];
        snprintf(total, sizeof total, "%d", row.total);
        c.width[0] = std::max(c.width[0], text_width(row.number));
        c.width[1] = std::max(c.width[1], text_width(total));
        for (int d = 0; d < s.page_rounds; d++) {
            // Points and places are measured separately across all rows, so every row's places
            // start at the same x.
            c.points[2 + d] = std::max(c.points[2 + d], text_width(row.cells[d].points));
            places[2 + d] = std::max(places[2 + d], text_width(row.cells[d].places));
        }
    }
    for (int d = 0; d < s.page_rounds; d++)
        c.width[2 + d] = std::max(text_width(s.heads[d]), c.points[2 + d] + text_width(" ") + places[2 + d]);
    return c;
}

// Empty with a single page; otherwise 1-based. For example, first_round 8, page_rounds 4 and
// round_count 12 give "Rounds 9-12 of 12".
const char* round_pages_text(const series_standings& s, char* out, int size)
{
    out[0] = 0;
    if (s.page_count > 1)
        snprintf(out, size_t(size), "Rounds %d-%d of %d", s.first_round + 1, s.first_round + s.page_rounds,
                 s.round_count);
    return out;
}

// The page and scroll hints appear only when they apply, so the line always ends with the Esc
// hint.
const char* hint_text(const series_standings& s, bool scrolls, char* out, int size)
{
    snprintf(out, size_t(size), "%s%sEsc goes back", s.page_count > 1 ? "Left/Right turn the rounds   " : "",
             scrolls ? "Up/Down scroll   " : "");
    return out;
}

} // namespace

// The previous arrow's right edge and the next arrow's left edge each lie arrows_apart lines from
// the panel's centre. The marks are centred in the marks_room strip left of the panel's right
// edge.
standings_layout standings_layout_for(int width_px, int height_px)
{
    standings_layout l;
    menu_panel_span(width_px, height_px, panel_limit, l.width, l.panel_left, l.panel_right);
    l.table_left = l.panel_left + table_inset;
    l.table_right = l.panel_right - marks_room;
    l.marks_x = l.panel_right - marks_room / 2;
    float centre = (l.panel_left + l.panel_right) / 2;
    l.previous_x = centre - arrows_apart - arrow_room;
    l.next_x = centre + arrows_apart;
    l.heads_top = heads_top;
    l.rows_top = rows_top;
    return l;
}

standings_spot standings_screen_hit(int width_px, int height_px, int x_px, int y_px)
{
    if (width_px <= 0 || height_px <= 0)
        return standings_spot::none;
    standings_layout l = standings_layout_for(width_px, height_px);
    // Pixel centres are converted to lines, the unit the layout uses, so a hit matches where the
    // drawing put each part.
    float unit = float(height_px) / menu_screen_lines;
    float x = (float(x_px) + 0.5f) / unit, y = (float(y_px) + 0.5f) / unit;
    // The arrows are clickable only on the footer line, across arrow_room from each arrow's left
    // edge.
    if (y >= footer_top && y < footer_top + 1) {
        if (x >= l.previous_x && x < l.previous_x + arrow_room)
            return standings_spot::previous_rounds;
        if (x >= l.next_x && x < l.next_x + arrow_room)
            return standings_spot::next_rounds;
    }
    // Within the scroll marks' strip, the first shown row counts as above and the last shown row
    // as below.
    if (x >= l.marks_x - marks_room / 2 && x < l.marks_x + marks_room / 2) {
        if (y >= rows_top && y < rows_top + 1)
            return standings_spot::above;
        if (y >= rows_top + standings_screen_rows - 1 && y < rows_top + standings_screen_rows)
            return standings_spot::below;
    }
    return standings_spot::none;
}

namespace {

// The heads and the rows shown, with the bands under them.
void add_table(pieces& p, const series_standings& s, int top, const standings_layout& l)
{
    // One text buffer per screen row. They are static so the totals outlive this call until the
    // pieces are drawn.
    static char totals[standings_screen_rows][16];
    columns c = measure(s);
    float sum = 0;
    for (int i = 0; i < c.count; i++)
        sum += c.width[i];
    float room = l.table_right - l.table_left;
    // The spare room is spread over the count-1 gaps, clamped between column_gap and widest_gap.
    // For example, room 50 with widths summing 40 over 4 columns gives 10/3, clamped to 3; natural
    // is then 49, scale stays 1 and the table starts 0.5 in. With widths summing 50 and room 45,
    // the gap is 1.2, natural is 53.6 and the scale is about 0.84, which shrinks gaps and text
    // alike.
    float gap = std::clamp((room - sum) / float(c.count - 1), column_gap, widest_gap);
    float natural = sum + gap * float(c.count - 1);
    float scale = natural > room ? room / natural : 1;
    float left[column_limit];
    float x = l.table_left + (natural < room ? (room - natural) / 2 : 0);
    for (int i = 0; i < c.count; i++) {
        left[i] = x;
        x += (c.width[i] + gap) * scale;
    }
    auto right_of = [&](int i) { return left[i] + c.width[i] * scale; };
    // Heads never grow above small_scale, and a smaller head is centred vertically within the
    // small_scale line.
    float head = std::min(scale, small_scale);
    float head_top = heads_top + (small_scale - head) / 2;
    // The number and total heads end at their columns' right edges, like the values under them;
    // round heads are centred.
    p.add(right_of(0) - text_width("No.") * head, head_top, head, accent, "No.");
    p.add(right_of(1) - text_width("Total") * head, head_top, head, accent, "Total");
    for (int d = 0; d < s.page_rounds; d++)
        p.add((left[2 + d] + right_of(2 + d) - text_width(s.heads[d]) * head) / 2, head_top, head, accent,
              s.heads[d]);
    hud_rect(l.table_left, menu_y_of(heads_rule_top + 0.06f), l.table_right, menu_y_of(heads_rule_top), accent[0],
             accent[1], accent[2], 0.6f);

    // These are the rows left after top, at most a screen's worth, or 0 when top is past the end.
    int shown = std::clamp(s.row_count - top, 0, standings_screen_rows);
    for (int i = 0; i < shown; i++) {
        const series_standings_row& row = s.rows[top + i];
        float y = rows_top + float(i);
        // The row whose rider equals row_count - 1 gets the accent band and white text; other odd
        // rows get a faint band.
        bool human = row.rider == s.row_count - 1;
        if (human)
            hud_rect(l.panel_left + 0.4f, menu_y_of(y + 1), l.panel_right - 0.4f, menu_y_of(y), accent[0], accent[1],
                     accent[2], 0.35f);
        else if ((top + i) % 2 == 1)
            hud_rect(l.panel_left + 0.4f, menu_y_of(y + 1), l.panel_right - 0.4f, menu_y_of(y), 1, 1, 1, 0.05f);
        // Shrunk text is centred vertically within its one-line row.
        float text_top = y + (1 - scale) / 2;
        const float* plain = human ? white : label_colour;
        snprintf(totals[i], sizeof totals[i], "%d", row.total);
        p.add(right_of(0) - text_width(row.number) * scale, text_top, scale, plain, row.number);
        p.add(right_of(1) - text_width(totals[i]) * scale, text_top, scale, human ? white : value_colour, totals[i]);
        for (int d = 0; d < s.page_rounds; d++) {
            const series_standings_cell& cell = row.cells[d];
            float points_right = left[2 + d] + c.points[2 + d] * scale;
            // Points starting with '-' are drawn dim.
            bool running = cell.points[0] == '-';
            p.add(points_right - text_width(cell.points) * scale, text_top, scale, running ? dim_colour : plain,
                  cell.points);
            p.add(points_right + text_width(" ") * scale, text_top, scale, human ? white : dim_colour, cell.places);
        }
    }
    // Marks appear only when rows lie above or below the shown ones.
    if (top > 0)
        menu_scroll_mark(l.marks_x, rows_top, true);
    if (top + shown < s.row_count)
        menu_scroll_mark(l.marks_x, rows_top + standings_screen_rows - 1, false);
}

} // namespace

void standings_screen_draw(const standings_view& v)
{
    if (!v.standings)
        return;
    const series_standings& s = *v.standings;
    const view_extents& e = current_view();
    standings_layout l = standings_layout_for(e.width_px, e.height_px);
    menu_panel_begin(l.panel_left, l.panel_right);
    static pieces p;
    p.count = 0;
    float centre = (l.panel_left + l.panel_right) / 2, inner = l.panel_right - l.panel_left - 2;
    float ts = menu_fitting(v.title, inner, title_scale);
    p.add(centre - text_width(v.title) * ts / 2, title_top + (title_scale - ts) / 2, ts, white, v.title);
    float hs = menu_fitting(s.header, inner, 1);
    p.add(centre - text_width(s.header) * hs / 2, header_top + (1 - hs) / 2, hs, value_colour, s.header);
    // top is clamped so that at least one row shows whenever there are any.
    add_table(p, s, std::clamp(v.top, 0, std::max(0, s.row_count - 1)), l);

    static char pages[64], hint[128];
    round_pages_text(s, pages, sizeof pages);
    // The page text is fitted into the room between the two arrows' inner edges, less one line.
    float fs = menu_fitting(pages, 2 * arrows_apart - 1, small_scale);
    p.add(centre - text_width(pages) * fs / 2, footer_top + (1 - fs) / 2, fs, label_colour, pages);
    if (s.page_count > 1) {
        // Each arrow dims on the first or last page.
        p.add(l.previous_x + 0.45f, footer_top, 1, s.page > 0 ? accent : dim_colour, "<");
        p.add(l.next_x + 0.45f, footer_top, 1, s.page + 1 < s.page_count ? accent : dim_colour, ">");
    }
    const char* message = v.message ? v.message : "";
    float ms = menu_fitting(message, inner, small_scale);
    p.add(centre - text_width(message) * ms / 2, message_top, ms, value_colour, message);
    // The scroll hint is given only when the rows outnumber the screen.
    hint_text(s, s.row_count > standings_screen_rows, hint, sizeof hint);
    float ks = menu_fitting(hint, inner, small_scale);
    p.add(centre - text_width(hint) * ks / 2, hint_top, ks, dim_colour, hint);
    text_draw_pieces(p.list, p.count, true);
    menu_panel_end();
}
