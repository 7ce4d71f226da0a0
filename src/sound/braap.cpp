// Engine sound descriptions (".braap"), the pipe taps and the built-in
// templates of the engine classes. A description is text, read line by line,
// '#' starting a comment:
//
//   pipe L W G first last   pipe taps (missing values 5 0.91820717 -0.85 0 15)
//   minrpm R                lowest rpm the firing rate follows
//   lowtorque T / hightorque T   engine torque (lbf ft) at load 0 and load 1
//   bias N N ...            rpm offsets of successive firings, up to 100
//   scale N N ...           rpm factors of successive firings, up to 100
//   soundtable NAME         the sound table (to the end of the line)
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/content_file.h"
#include "sound/engine_sound.h"

namespace {

constexpr int line_size = 1024;
constexpr float default_length = 5, default_spread = 0.91820717f, default_feedback = -0.85f;
constexpr float two_stroke_length = 1.75f, two_stroke_spread = 0.3f, two_stroke_feedback = -0.75f;
// A reset pipe: taps from 77 samples down to none, all silent.
constexpr int32_t reset_delays[pipe_tap_count] = {77, 72, 67, 62, 57, 52, 47, 42, 37, 32, 26, 21, 16, 10, 5, 0};

struct templates {
    engine_voice_params four_stroke, two_stroke, fifty;
    bool made = false;
};
templates made_templates;

int32_t stored_delay(double samples)
{
    // A delay must stay inside the ring; a non-number leaves the tap at the write position.
    double d = std::isfinite(samples) ? std::trunc(samples) : 0;
    d = d < 0 ? 0 : d > engine_ring_size - 1 ? engine_ring_size - 1 : d;
    return engine_ring_size - int32_t(d);
}

void pipe_reset(engine_voice_params& p)
{
    for (int k = 0; k < pipe_tap_count; k++) {
        p.pipe_delay[k] = engine_ring_size - reset_delays[k];
        p.pipe_gain[k] = 0;
    }
}

void make_templates()
{
    templates& t = made_templates;
    t.four_stroke = engine_voice_params{};
    t.four_stroke.table = sound_table_default_four_stroke();
    pipe_taps_set(t.four_stroke, default_length, default_spread, default_feedback, 0, 15);
    t.two_stroke = engine_voice_params{};
    t.two_stroke.table = sound_table_default_two_stroke();
    t.two_stroke.firing_factor = 1;
    t.two_stroke.low_torque = -3.5f;
    t.two_stroke.high_torque = 3.5f;
    pipe_taps_set(t.two_stroke, two_stroke_length, two_stroke_spread, two_stroke_feedback, 0, 15);
    t.fifty = t.two_stroke;
    t.fifty.high_torque = 1.5f;
    t.made = true;
}

// The word at the start of text (after white space), followed by white
// space or the end: the rest after it, else nullptr.
const char* after_word(const char* text, const char* word)
{
    while (isspace(static_cast<unsigned char>(*text)))
        text++;
    size_t n = strlen(word);
    if (strncmp(text, word, n) != 0)
        return nullptr;
    char next = text[n];
    return next == 0 || isspace(static_cast<unsigned char>(next)) ? text + n : nullptr;
}

// Numbers one after another until one does not parse, at most the limit.
int read_list(const char* text, float* out)
{
    int count = 0;
    while (count < engine_cycle_list_limit) {
        char* end;
        double v = strtod(text, &end);
        if (end == text || !std::isfinite(v))
            break;
        out[count++] = float(v);
        text = end;
    }
    return count;
}

void apply_line(char* line, engine_voice_params& p)
{
    if (char* hash = strchr(line, '#'))
        *hash = 0;
    const char* at = line;
    while (isspace(static_cast<unsigned char>(*at)))
        at++;
    float v;
    if (strncmp(at, "pipe", 4) == 0) {
        float length = default_length, spread = default_spread, feedback = default_feedback;
        int first = 0, last = 15;
        (void)sscanf(at + 4, "%f %f %f %d %d", &length, &spread, &feedback, &first, &last);
        pipe_taps_set(p, length, spread, feedback, first, last);
    } else if (sscanf(at, "minrpm %f", &v) == 1) {
        p.minimum_rpm = v;
    } else if (sscanf(at, "lowtorque %f", &v) == 1) {
        p.low_torque = v;
    } else if (sscanf(at, "hightorque %f", &v) == 1) {
        p.high_torque = v;
    } else if (const char* rest = after_word(at, "bias")) {
        p.bias_count = read_list(rest, p.bias);
    } else if (const char* rest = after_word(at, "scale")) {
        p.scale_count = read_list(rest, p.scale);
    } else if (const char* rest = after_word(at, "soundtable")) {
        while (isspace(static_cast<unsigned char>(*rest)))
            rest++;
        char name[line_size];
        snprintf(name, sizeof name, "%s", rest);
        for (size_t n = strlen(name); n > 0 && isspace(static_cast<unsigned char>(name[n - 1]));)
            name[--n] = 0;
        // A table that fails keeps the one the record had; the loader says why.
        if (const sound_table* t = name[0] ? sound_table_load(name) : nullptr)
            p.table = t;
    }
}

} // namespace

void pipe_taps_set(engine_voice_params& p, float length, float spread, float feedback, int first, int last)
{
    first = first < 0 ? 0 : first > pipe_tap_count - 1 ? pipe_tap_count - 1 : first;
    last = last > pipe_tap_count - 1 ? pipe_tap_count - 1 : last;
    p.pipe = {length, spread, feedback, first, last};
    if (last <= first) {
        p.pipe_gain[first] = feedback;
        p.pipe_delay[first] = stored_delay(double(length) * pipe_samples_per_foot);
        return;
    }
    int u = last - first;
    double reach = std::fmin(double(length), double(spread)) / (u + 1);
    for (int k = 0; k <= u; k++) {
        double f = double(k) / u;
        p.pipe_gain[first + k] = feedback / float(u + 1);
        p.pipe_delay[first + k] = stored_delay((double(length) - (k + f * f) * reach) * pipe_samples_per_foot);
    }
}

const engine_voice_params& engine_sound_template(const char* engine_class)
{
    if (!made_templates.made)
        make_templates();
    if (!engine_class)
        return made_templates.four_stroke;
    if (strcmp(engine_class, "50") == 0)
        return made_templates.fifty;
    size_t n = strlen(engine_class);
    return n > 0 && engine_class[n - 1] == 'f' ? made_templates.four_stroke : made_templates.two_stroke;
}

bool braap_read(const char* name, engine_voice_params& p)
{
    content_file* f = content_open(name, "rb");
    if (!f)
        return false;
    pipe_reset(p);
    char line[line_size];
    while (content_gets(f, line, sizeof line))
        apply_line(line, p);
    content_close(f);
    if (p.bias_count == 0) {
        p.bias[0] = 0;
        p.bias_count = 1;
    }
    if (p.scale_count == 0) {
        p.scale[0] = 1;
        p.scale_count = 1;
    }
    return true;
}

void engine_sound_free_banks()
{
    sound_tables_free();
    made_templates = templates{};
}
