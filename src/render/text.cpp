/*
 * Turns text into glyph quads and draws them with the main font. text_layout walks the characters
 * with a pen in line-height units. It folds escapes into a one-byte colour state through
 * skip_escape and apply_codes, and hands each glyph quad, coloured by glyph_colour and trimmed to
 * its ink when the font has ink boxes, to a sink. The draw functions use emit_vertex, or
 * emit_placed for pieces, inside gl_quads primitives with the unlit program and alpha blending.
 * Shadowed draws lay the text out twice: first in black at half alpha, offset and marked with
 * text_shadow_pass, then in colour. Centred and right-aligned draws measure with a sinkless
 * layout, then translate.
 */
#include "render/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/font.h"
#include "render/ksgl.h"
#include "render/view.h"

namespace {

constexpr char escape = 27;
// Only the first 64 numbers of one sequence are kept; later ones are dropped unread.
constexpr int escape_code_limit = 64;
constexpr float shadow_offset = 1.0f / 16; // line heights

// Entries 0..7 are the dim colours and 8..15 the full ones, so the text_bright bit (8) picks
// intensity: index 1 is (0.75, 0, 0), index 9 is (1, 0, 0).
const float palette[16][3] = {
    {0, 0, 0},       {0.75f, 0, 0},    {0, 0.75f, 0},     {0.75f, 0.75f, 0},
    {0, 0, 0.75f},   {0.75f, 0, 0.75f}, {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f},
    {0, 0, 0},       {1, 0, 0},        {0, 1, 0},         {1, 1, 0},
    {0, 0, 1},       {1, 0, 1},        {0, 1, 1},         {1, 1, 1},
};

// Alpha is always the caller's. With text_callers_colour, bright adds 0.25 per channel, clamped:
// caller (0.8, 0.5, 0) gives (1, 0.75, 0.25). Otherwise bits 0..3 index the palette.
void glyph_colour(uint8_t state, const float caller[4], float out[4])
{
    out[3] = caller[3];
    if (!(state & text_callers_colour)) {
        text_palette(state & (text_palette_bits | text_bright), out);
        return;
    }
    float raise = state & text_bright ? 0.25f : 0;
    for (int i = 0; i < 3; i++)
        out[i] = std::min(caller[i] + raise, 1.0f);
}

// The codes of ESC '[' n ';' n ... 'm' change the state; the shadow pass
// keeps its marking across a reset, so that foreground codes never colour a
// shadow.
void apply_codes(const char* codes, const char* end, uint8_t& state)
{
    int values[escape_code_limit];
    int count = 0;
    // Each field's digits are read with the value capped at 1000, so long runs can't overflow; the
    // single separator after it is skipped. An empty field reads 0, so "1;;31" gives 1, 0, 31.
    for (const char* p = codes; p < end && count < escape_code_limit;) {
        int v = 0;
        while (p < end && *p >= '0' && *p <= '9')
            v = std::min(v * 10 + (*p++ - '0'), 1000);
        values[count++] = v;
        if (p < end)
            p++; // the ';'
    }
    // ESC '[' 'm' with no numbers counts as a reset.
    if (count == 0)
        values[count++] = 0;
    // Codes 30..37 act only outside the shadow pass and 40..47 only inside it, and both clear
    // text_callers_colour so the palette is used: in the text pass, bright then 31 leaves state 9,
    // red (1, 0, 0).
    uint8_t shadow = state & text_shadow_pass;
    for (int i = 0; i < count; i++) {
        int n = values[i];
        if (n == 0)
            state = text_callers_colour | shadow;
        else if (n == 1)
            state |= text_bright;
        else if (n == 22)
            state &= uint8_t(~text_bright);
        else if (n >= 30 && n <= 37 && !shadow)
            state = uint8_t((state & text_bright) | (n - 30));
        else if (n >= 40 && n <= 47 && shadow)
            state = uint8_t((state & text_bright) | shadow | (n - 40));
    }
}

// Skips the escape sequence that starts after the ESC at p, applying a colour
// sequence to the state. Returns where the text goes on, nullptr when the
// sequence was cut by the end of the text.
const char* skip_escape(const char* p, uint8_t& state)
{
    // The '[' is stepped over first because it lies in '@'..'~' and would otherwise end the
    // sequence. Without it, a final byte right after ESC, such as ESC 'A', skips just two
    // characters.
    bool bracket = *p == '[';
    if (bracket)
        p++;
    const char* start = p;
    while (*p && !(*p >= '@' && *p <= '~'))
        p++;
    if (!*p)
        return nullptr;
    // Only a sequence of digits and semicolons ending in 'm' changes the colour; one with any
    // other parameter byte is skipped with the state unchanged.
    if (bracket && *p == 'm' && strspn(start, "0123456789;") == size_t(p - start))
        apply_codes(start, p, state);
    return p + 1;
}

// Only the inked part of the glyph's cell is drawn: the same picture with
// fewer pixels to fill. False when the cell holds no ink.
bool trim_to_ink(const float ink[4], text_quad& q)
{
    // ink holds left, top, right, bottom as fractions of the cell, measured down from its top.
    // With ink {0.25, 0.1, 0.75, 0.9} and a cell from x 2 to 2.5, y 0 to 1, the quad becomes x
    // 2.125 to 2.375, y 0.1 to 0.9.
    if (ink[2] <= ink[0] || ink[3] <= ink[1])
        return false;
    float x0 = q.x0, w = q.x1 - q.x0, s0 = q.s0, sw = q.s1 - q.s0, t0 = q.t0, th = q.t1 - q.t0;
    q.x0 = x0 + ink[0] * w;
    q.x1 = x0 + ink[2] * w;
    q.y1 = q.y0 + 1 - ink[1]; // the cell's top is the quad's top
    q.y0 = q.y0 + 1 - ink[3];
    q.s0 = s0 + ink[0] * sw;
    q.s1 = s0 + ink[2] * sw;
    q.t0 = t0 + ink[1] * th;
    q.t1 = t0 + ink[3] * th;
    return true;
}

// An empty string counts as white space only.
bool white_space_only(const char* text) { return text[strspn(text, " \t\r\n")] == 0; }


// Corners go bottom-left, bottom-right, top-right, top-left; t1 is the bottom row of the picture
// since t0 is its top.
void emit_vertex(void*, const text_quad& q)
{
    ksglColor(q.colour[0], q.colour[1], q.colour[2], q.colour[3]);
    ksglTexCoord(q.s0, q.t1, 0, 1);
    ksglVertex(q.x0, q.y0, 0);
    ksglTexCoord(q.s1, q.t1, 0, 1);
    ksglVertex(q.x1, q.y0, 0);
    ksglTexCoord(q.s1, q.t0, 0, 1);
    ksglVertex(q.x1, q.y1, 0);
    ksglTexCoord(q.s0, q.t0, 0, 1);
    ksglVertex(q.x0, q.y1, 0);
}

// Glyph quads of one piece, moved and scaled into the frame.
struct piece_place {
    float x, y, scale;
};

// Scales about the piece's origin, then moves: x 10, scale 2 and a glyph edge at 1.5 give 13.
void emit_placed(void* context, const text_quad& q)
{
    const piece_place& p = *static_cast<const piece_place*>(context);
    text_quad moved = q;
    moved.x0 = p.x + q.x0 * p.scale;
    moved.x1 = p.x + q.x1 * p.scale;
    moved.y0 = p.y + q.y0 * p.scale;
    moved.y1 = p.y + q.y1 * p.scale;
    emit_vertex(nullptr, moved);
}

// One primitive per pass. Blending is turned off afterwards; the program and texture stay bound.
void draw_pass(const font& f, const char* text, const float colour[4], uint8_t state)
{
    ksglUseProgram(ksgl_unlit);
    ksglEnable(gl_blend);
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    ksglBindTexture(gl_texture_2d, f.texture);
    ksglBegin(gl_quads);
    (void)text_layout(f, text, colour, state, emit_vertex, nullptr);
    ksglEnd();
    ksglDisable(gl_blend);
}

// When false, the draw functions return before touching any GL state.
bool drawable(const font& f, const char* text) { return f.texture && text && !white_space_only(text); }

void draw_at(float dx, float r, float g, float b, float a, const char* text, bool shadowed)
{
    ksglPushMatrix();
    ksglTranslate(dx, 0, 0);
    if (shadowed)
        text_draw_shadowed(r, g, b, a, text);
    else
        text_draw(r, g, b, a, text);
    ksglPopMatrix();
}

} // namespace

void text_palette(int index, float out[3])
{
    const float* c = palette[index & 15];
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
}

float text_layout(const font& f, const char* text, const float colour[4], uint8_t state, text_sink sink,
                  void* context)
{
    // Tab stops are every eight space advances.
    float space = f.advance[uint8_t(' ')], tab = 8 * space;
    float x = 0, y = 0, widest = 0;
    // p turns nullptr when an escape is cut short, which ends the text there; a null text gives
    // width 0.
    for (const char* p = text; p && *p;) {
        auto c = static_cast<unsigned char>(*p++);
        if (c == escape) {
            p = skip_escape(p, state);
            continue;
        }
        if (c == ' ') {
            x += space;
        } else if (c == '\r') {
            x = 0;
        } else if (c == '\n') {
            x = 0;
            y -= 1;
        } else if (c == '\t') {
            // The pen moves to the next stop strictly beyond x: with tab 4, x 3 goes to 4 and x 4
            // to 8. A font with a zero space advance leaves x unmoved.
            x = tab > 0 ? (std::floor(x / tab) + 1) * tab : x;
        } else {
            float advance = f.advance[c];
            if (sink) {
                const float* g = f.glyph[c];
                text_quad q = {x, y, x + advance, y + 1, g[0], g[1], g[2], g[3], {}};
                glyph_colour(state, colour, q.colour);
                // The pen still advances by the full cell when trimming drops an empty glyph.
                if (!f.inked)
                    sink(context, q);
                else if (trim_to_ink(f.ink[c], q))
                    sink(context, q);
            }
            x += advance;
        }
        widest = std::max(widest, x);
    }
    return widest;
}

float text_width(const char* text)
{
    const float none[4] = {1, 1, 1, 1};
    // Without a sink only advances count, so the colour and state given don't matter.
    return text_layout(font_of(font_kind::main), text, none, text_callers_colour, nullptr, nullptr);
}

void text_draw(float r, float g, float b, float a, const char* text)
{
    const font& f = font_of(font_kind::main);
    if (!drawable(f, text))
        return;
    const float colour[4] = {r, g, b, a};
    draw_pass(f, text, colour, text_callers_colour);
}

void text_draw_white(const char* text) { text_draw(1, 1, 1, 1, text); }

void text_draw_shadowed(float r, float g, float b, float a, const char* text)
{
    const font& f = font_of(font_kind::main);
    if (!drawable(f, text))
        return;
    const float shadow[4] = {0, 0, 0, 0.5f * a};
    ksglPushMatrix();
    // In a text frame this is a sixteenth of a line right and down.
    ksglTranslate(shadow_offset, -shadow_offset, 0);
    draw_pass(f, text, shadow, text_callers_colour | text_shadow_pass);
    ksglPopMatrix();
    const float colour[4] = {r, g, b, a};
    draw_pass(f, text, colour, text_callers_colour);
}

void text_draw_shadowed_grey(const char* text) { text_draw_shadowed(0.75f, 0.75f, 0.75f, 1, text); }

void text_draw_centred(float r, float g, float b, float a, float left, float right, const char* text)
{
    // With left 0, right 10 and width 4 the text moves right by 3.
    draw_at((right - left - text_width(text)) / 2 + left, r, g, b, a, text, false);
}

void text_draw_centred_shadowed(float r, float g, float b, float a, float left, float right, const char* text)
{
    draw_at((right - left - text_width(text)) / 2 + left, r, g, b, a, text, true);
}

void text_draw_right_shadowed(float r, float g, float b, float a, float right, const char* text)
{
    draw_at(right - text_width(text), r, g, b, a, text, true);
}

void text_draw_pieces(const text_piece* pieces, int count, bool shadowed)
{
    const font& f = font_of(font_kind::main);
    if (!f.texture || count <= 0)
        return;
    ksglUseProgram(ksgl_unlit);
    ksglEnable(gl_blend);
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    ksglBindTexture(gl_texture_2d, f.texture);
    // Pass 0, the shadows, runs only when shadowed; each pass is one primitive over all pieces.
    for (int pass = shadowed ? 0 : 1; pass < 2; pass++) {
        bool shadow = pass == 0;
        ksglBegin(gl_quads);
        for (int i = 0; i < count; i++) {
            const text_piece& p = pieces[i];
            if (!p.text || white_space_only(p.text))
                continue;
            // The shadow offset scales with the piece so it stays a sixteenth of that piece's
            // line.
            float offset = shadow ? shadow_offset * p.scale : 0;
            piece_place place = {p.x + offset, p.y - offset, p.scale};
            const float black[4] = {0, 0, 0, 0.5f * p.colour[3]};
            (void)text_layout(f, p.text, shadow ? black : p.colour,
                              shadow ? text_callers_colour | text_shadow_pass : text_callers_colour, emit_placed,
                              &place);
        }
        ksglEnd();
    }
    ksglDisable(gl_blend);
}

void text_frame(float lines)
{
    const view_extents& v = current_view();
    float s = 2 * v.half_height / lines;
    ksglPushMatrix();
    ksglLoadIdentity();
    ksglTranslate(-v.half_width, v.half_height - s, -1);
    ksglScale(s, s, 1);
}

void text_frame_end() { ksglPopMatrix(); }
