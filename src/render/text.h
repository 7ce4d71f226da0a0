// Text: measuring and drawing with the main font, in units of line heights.
// The pen starts at (0, 0), and each glyph is a quad from the pen to one
// advance right and one line up. Besides the printable characters a text may
// hold ' ' (one space advance), '\t' (on to the next multiple of eight
// spaces), '\r' (back to the line's start), '\n' (start of the next line, one
// lower) and colour escapes ESC '[' codes ';' ... 'm': 0 or none the caller's
// colour, 1 bright, 22 not bright, 30..37 a palette colour for the text and
// 40..47 one for its shadow. Any other escape sequence is skipped.
#pragma once

#include <cstdint>

struct font;

// The colour state of a draw.
constexpr uint8_t text_palette_bits = 7; // palette colour 0..7
constexpr uint8_t text_bright = 8;
constexpr uint8_t text_callers_colour = 16; // the caller's colour, palette bits ignored
constexpr uint8_t text_shadow_pass = 32;

struct text_quad {
    float x0, y0, x1, y1; // line heights, bottom-left and top-right
    float s0, t0, s1, t1; // texture rectangle, t0 at the top
    float colour[4];
};

// Lays out the text with the font from the colour state (the caller's colour
// as given), handing every glyph quad to sink when given. Returns the width
// of the widest line.
using text_sink = void (*)(void* context, const text_quad& q);
float text_layout(const font& f, const char* text, const float colour[4], uint8_t state, text_sink sink,
                  void* context);

// The palette entry (0..15) of a colour state's bits 0..3.
void text_palette(int index, float out[3]);

// With the main font.
float text_width(const char* text);
void text_draw(float r, float g, float b, float a, const char* text);
void text_draw_white(const char* text);
// A shadow one sixteenth of a line right and down in black of half the alpha,
// then the text.
void text_draw_shadowed(float r, float g, float b, float a, const char* text);
void text_draw_shadowed_grey(const char* text); // (0.75, 0.75, 0.75, 1): the information lines
// Moved right by (right - left - width) / 2 + left.
void text_draw_centred(float r, float g, float b, float a, float left, float right, const char* text);
void text_draw_centred_shadowed(float r, float g, float b, float a, float left, float right, const char* text);
// Moved right by right - width: the text ends at right.
void text_draw_right_shadowed(float r, float g, float b, float a, float right, const char* text);

// Many texts in two primitives, for screens full of them (the results table,
// the text column): every shadow first, then every text. Each piece is laid
// out at (x, y) of the current frame, `scale` line heights to its lines.
struct text_piece {
    float x, y, scale;
    float colour[4];
    const char* text;
};
void text_draw_pieces(const text_piece* pieces, int count, bool shadowed);

// Pushes the matrix and sets a frame in which the view's height holds `lines`
// text lines: line 1 has its baseline one line below the top-left corner,
// each further line one unit lower. text_frame_end pops it.
void text_frame(float lines);
void text_frame_end();
