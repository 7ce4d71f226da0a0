// The engine recordings: for each engine class a sound table of engine
// cycles synthesised here, rows of rpm by columns of load, and the class's
// default description (".braap") with its pipe and torques taken from the
// catalogue's models of that class.
//
// One cell is a run of engine cycles at the row's rpm, made of what a rider
// hears of a dirt bike:
// - the exhaust bark: a steep pressure pulse as the port opens, with its
//   rarefaction behind it, ringing the header and silencer (a low, punchy
//   mode and a middle one) and the pipe's metal (kilohertz modes, narrow on
//   a two-stroke's expansion chamber: its ring);
// - the rasp: a burst of turbulent gas noise behind each pulse, mostly 1 to
//   4 kHz, that grows with load;
// - the intake roar: filtered noise while the intake draws, rising with load
//   and rpm;
// - mechanical noise: valve or piston ticks at fixed points of the cycle and
//   the primary gears' whine, rising with rpm;
// - all of it through an asymmetric soft clip, driven harder with load, that
//   adds odd and even harmonics.
// Four-strokes fire every other revolution, deep and punchy, and pop on the
// overrun; two-strokes fire every revolution, high and ringing, and crackle
// and miss their beat on a shut throttle. Cycles vary a little in strength
// and timing, so that the sound lives. The filters run through warm-up cycles
// first, so that every kept cycle starts from the ringing of the one before,
// as in a recording.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bike/catalogue.h"
#include "content/archive.h"
#include "stock/stock_internal.h"
#include "util/mt19937.h"

namespace {

constexpr double rate = 44100;
constexpr double pi = 3.14159265358979323846;
constexpr double speed_of_sound = 1140;  // ft/s, the pipe's samples per foot assume it
constexpr int warm_up_cycles = 3;
constexpr int load_columns = 3;          // loads 0, 0.5, 1
constexpr double rms_level = 0.5;        // of full scale, the loudest cell: full load on the top row
constexpr double peak_limit = 0.8;       // of full scale: the pipe's feedback adds to it
constexpr const char* samples_archive = "sounds.saf";

struct resonance {
    double frequency; // Hz, before the class's formant scale
    double q;
    double gain;
};

// The sounding parts of an engine kind: four-stroke or two-stroke.
struct engine_voice {
    resonance bark[2];  // header and silencer: the punch
    resonance metal[3]; // the pipe's metal, struck by the pulse's edge
    resonance rasp[2];  // the band of the exhaust gas noise
    resonance intake[2];
    resonance tick[2];  // valve seats or piston slap
    double intake_from, intake_to; // the part of the cycle the intake draws
    double ticks[3];    // where in the cycle the ticks fall, -1 none
    double rasp_decay;  // of the cycle: how long the gas noise lasts
};

constexpr engine_voice four_stroke_voice = {
    {{105, 1.6, 1.0}, {320, 2.2, 0.55}},
    {{1500, 5, 0.9}, {2900, 6, 0.7}, {4300, 7, 0.45}},
    {{1250, 1.3, 1.0}, {2700, 1.5, 0.8}},
    {{620, 1.3, 1.0}, {1500, 2.0, 0.6}},
    {{4800, 9, 1.0}, {7000, 10, 0.6}},
    0.45, 0.8,
    {0.52, 0.79, -1},
    0.2,
};

constexpr engine_voice two_stroke_voice = {
    {{230, 2.4, 1.0}, {680, 3.0, 0.6}},
    {{1900, 10, 1.0}, {3500, 8, 0.6}, {5200, 6, 0.4}},
    {{1600, 1.4, 1.0}, {3300, 1.6, 0.8}},
    {{900, 1.4, 1.0}, {2000, 2.0, 0.5}},
    {{5500, 9, 1.0}, {7800, 10, 0.5}},
    0.25, 0.65,
    {0.5, -1, -1},
    0.28,
};

// How a class of engine sounds; the figures that follow from its models are
// read from the catalogue.
struct engine_design {
    const char* engine_class;
    bool four_stroke;
    double formant_scale;  // every resonance moved by this
    double attack_ms;      // rise of the pressure pulse at full load: its sharpness
    double decay_ms;       // fall of the pulse: its weight
    double bark;           // the header's and silencer's ringing
    double metal;          // the pipe's metal
    double rasp;           // gas noise at full load
    double intake;         // intake roar at full load on the top row
    double mechanical;     // ticks and whine on the top row
    double drive;          // soft clip at full load
    int gear_teeth;        // the primary gears whine at this many times the revolutions
    int cycles;            // P: engine cycles a cell holds
    double exhaust_turns;  // revolutions the exhaust port stays open: sets the pipe's tuned length
    double spread, feedback; // the pipe's spread (ft) and total feedback
};

constexpr engine_design designs[] = {
    {"50", false, 1.35, 0.04, 0.35, 0.8, 1.1, 1.0, 0.5, 0.35, 6.0, 21, 12, 0.50, 0.30, -0.45},
    {"125", false, 1.12, 0.04, 0.45, 0.9, 1.0, 1.0, 0.5, 0.3, 6.0, 19, 12, 0.53, 0.35, -0.5},
    {"250", false, 0.92, 0.05, 0.6, 1.0, 0.9, 0.9, 0.5, 0.3, 5.5, 17, 12, 0.53, 0.40, -0.5},
    {"250f", true, 1.0, 0.06, 1.2, 1.0, 1.2, 1.8, 0.6, 0.3, 4.5, 22, 8, 0.67, 0.60, -0.45},
    {"450f", true, 0.84, 0.07, 1.5, 1.1, 1.1, 1.6, 0.6, 0.3, 4.5, 20, 8, 0.67, 0.70, -0.45},
};

// What the catalogue says of a class.
struct class_figures {
    double max_rpm = 0;
    double peak_torque = 0; // lbf ft at full throttle
    double peak_rpm = 0;
    double closed_torque = 0; // lbf ft with the throttle shut at 60 % of max rpm
    int models = 0;
};

class_figures figures_of(const char* engine_class)
{
    class_figures f;
    const bike_model* models = bike_catalogue();
    for (int i = 0; i < bike_model_count; i++) {
        const bike_model& m = models[i];
        if (strcmp(m.engine_class, engine_class) != 0)
            continue;
        f.models++;
        f.max_rpm = std::max(f.max_rpm, double(m.max_rpm));
        int peak = int(std::max_element(m.torque_open, m.torque_open + torque_points) - m.torque_open);
        if (m.torque_open[peak] > f.peak_torque) {
            f.peak_torque = m.torque_open[peak];
            f.peak_rpm = peak * double(torque_rpm_step);
        }
        int at = std::min(int(0.6 * m.max_rpm / torque_rpm_step), torque_points - 1);
        f.closed_torque += m.torque_closed[at];
    }
    if (f.models > 0)
        f.closed_torque /= f.models;
    return f;
}

// A two-pole resonator of unit gain at its centre.
struct resonator {
    double a1 = 0, a2 = 0, b0 = 0, y1 = 0, y2 = 0;
    void tune(double frequency, double q)
    {
        frequency = std::min(frequency, 0.45 * rate);
        double theta = 2 * pi * frequency / rate;
        double r = std::exp(-pi * frequency / q / rate);
        a1 = 2 * r * std::cos(theta);
        a2 = -r * r;
        b0 = (1 - r) * 2 * std::sin(theta);
    }
    double run(double x)
    {
        double y = b0 * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A bank of resonators side by side, each at its gain.
template <int n> struct bank {
    resonator r[n];
    double gain[n] = {};
    void tune(const resonance (&kinds)[n], double scale)
    {
        for (int k = 0; k < n; k++) {
            r[k].tune(kinds[k].frequency * scale, kinds[k].q);
            gain[k] = kinds[k].gain;
        }
    }
    double run(double x)
    {
        double y = 0;
        for (int k = 0; k < n; k++)
            y += gain[k] * r[k].run(x);
        return y;
    }
};

double unit(mt19937& m) { return mt19937_unit(m); }
double noise(mt19937& m) { return 2 * mt19937_unit(m) - 1; }

// Adds a pressure pulse of the given size at sample at: a steep rise over
// attack samples, a fall over decay, and the rarefaction behind it.
void add_pulse(std::vector<double>& to, double at, double size, double attack, double decay)
{
    int end = std::min(int(to.size()), int(at + 8 * decay) + 1);
    for (int i = std::max(0, int(at)); i < end; i++) {
        double t = i - at;
        if (t > 0)
            to[size_t(i)] += size * (1 - std::exp(-t / attack)) * std::exp(-t / decay) * (1 - 0.5 * t / decay);
    }
}

// The turbulence of a cell: the same gas flows through the same ports every
// cycle, so most of its noise repeats from cycle to cycle (which gives the
// rasp its buzz and keeps the engine's pitch clear) and a little is new.
struct turbulence {
    std::vector<double> pattern; // one cycle's worth
    double fresh = 0.3;          // the share that is new every cycle
    double at(mt19937& random, size_t i) const
    {
        return (1 - fresh) * pattern[i % pattern.size()] + fresh * noise(random);
    }
};

turbulence turbulence_of(mt19937& random, int period)
{
    turbulence t;
    t.pattern.resize(size_t(std::max(period, 1)));
    for (double& v : t.pattern)
        v = noise(random);
    return t;
}

// Adds noise under an envelope that rises over a fifth of a millisecond and
// falls over decay samples.
void add_burst(std::vector<double>& to, const turbulence& gas, mt19937& random, double at, double size,
               double decay)
{
    constexpr double rise = 0.0002 * rate;
    int end = std::min(int(to.size()), int(at + 5 * decay) + 1);
    for (int i = std::max(0, int(at)); i < end; i++) {
        double t = i - at;
        to[size_t(i)] += size * (1 - std::exp(-t / rise)) * std::exp(-t / decay) * gas.at(random, size_t(t));
    }
}

// The excitations of a cell, sample by sample: what drives each part.
struct excitation {
    std::vector<double> pulse, gas, intake, ticks;
    explicit excitation(size_t n) : pulse(n, 0.0), gas(n, 0.0), intake(n, 0.0), ticks(n, 0.0) {}
};

// One cell: cycles of the engine at rpm and load, as 16-bit samples at an
// rms of level.
std::vector<int16_t> synthesise_cell(const engine_design& d, double rpm, double top_rpm, double load, double level,
                                     uint32_t seed, int& cycle_samples)
{
    const engine_voice& v = d.four_stroke ? four_stroke_voice : two_stroke_voice;
    double firing_factor = d.four_stroke ? 0.5 : 1;
    int period = int(std::lround(rate * 60 / (firing_factor * rpm)));
    cycle_samples = period;
    int cycles = warm_up_cycles + d.cycles;
    int total = cycles * period;
    double revving = std::clamp(rpm / top_rpm, 0.0, 1.0);
    mt19937 random;
    mt19937_seed(random, seed);

    excitation x(static_cast<size_t>(total));
    turbulence gas = turbulence_of(random, period), draw = turbulence_of(random, period);
    double attack = d.attack_ms * (1 + 2 * (1 - load)) * 1e-3 * rate; // a shut throttle gives a duller pulse
    double decay = d.decay_ms * 1e-3 * rate;
    double gas_decay = std::max(0.002 * rate, v.rasp_decay * period);
    bool skipped = false;
    for (int c = 0; c < cycles; c++) {
        double jitter = unit(random) * 0.003 * period;
        double strength = 1 + (d.four_stroke ? 0.14 : 0.08) * (unit(random) - 0.5);
        // A shut two-stroke runs lean: it misses its beat now and then and
        // fires every other turn for a while.
        if (!d.four_stroke && load < 0.5) {
            double uneven = 1 - 2 * load;
            if (unit(random) < 0.3 * uneven || (!skipped && unit(random) < 0.25 * uneven))
                strength *= 0.2;
            skipped = strength < 0.5;
        }
        strength *= 0.3 + 0.7 * load;
        double start = c * double(period) + jitter;
        add_pulse(x.pulse, start, strength, attack, decay);
        add_burst(x.gas, gas, random, start, d.rasp * strength * (0.1 + 0.9 * load), gas_decay);
        // The intake draws over its part of the cycle, a sine-squared swell.
        double from = start + v.intake_from * period, to = start + v.intake_to * period;
        double roar = d.intake * (0.15 + 0.85 * load) * (0.3 + 0.7 * revving);
        for (int i = std::max(0, int(from)); i < std::min(total, int(to)); i++) {
            double s = std::sin(pi * (i - from) / (to - from));
            x.intake[size_t(i)] += roar * s * s * draw.at(random, size_t(i - int(from)));
        }
        for (double tick : v.ticks)
            if (tick >= 0) {
                int at = int(start + (tick + 0.01 * (unit(random) - 0.5)) * period);
                if (at >= 0 && at < total)
                    x.ticks[size_t(at)] += d.mechanical * (0.4 + 0.6 * revving) * (0.8 + 0.4 * unit(random));
            }
        // On a closed throttle at speed (not at idle) a four-stroke's unburnt
        // mixture pops in the pipe.
        double overrun = (0.25 - load) * std::clamp((revving - 0.3) / 0.4, 0.0, 1.0);
        if (d.four_stroke && overrun > 0 && unit(random) < 0.9 * overrun) {
            double at = start + (0.15 + 0.7 * unit(random)) * period;
            add_pulse(x.pulse, at, 1.2, 0.00003 * rate, 0.0006 * rate);
            add_burst(x.gas, gas, random, at, 1.4 * d.rasp, 0.003 * rate);
        }
        // ... and a two-stroke's crackles.
        if (!d.four_stroke && load < 0.5 && unit(random) < 0.5 * (1 - 2 * load))
            add_burst(x.gas, gas, random, start + (0.2 + 0.6 * unit(random)) * period, 0.7 * d.rasp, 0.0012 * rate);
    }

    // The parts through their filters, summed.
    bank<2> bark, rasp, intake, tick;
    bank<3> metal;
    bark.tune(v.bark, d.formant_scale);
    metal.tune(v.metal, d.formant_scale);
    rasp.tune(v.rasp, d.formant_scale);
    intake.tune(v.intake, d.formant_scale);
    tick.tune(v.tick, 1);
    double whine_step = 2 * pi * d.gear_teeth / (firing_factor * period); // the gears turn with the crank
    double whine = d.gear_teeth * rpm / 60 < 0.4 * rate ? d.mechanical * 0.08 * revving * revving : 0;
    double metal_level = d.metal * (0.4 + 0.6 * load);
    std::vector<double> out(static_cast<size_t>(total));
    double previous_pulse = 0;
    for (int i = 0; i < total; i++) {
        size_t k = size_t(i);
        double edge = (x.pulse[k] - previous_pulse) * (0.2 * decay);
        previous_pulse = x.pulse[k];
        out[k] = 0.3 * x.pulse[k] + d.bark * bark.run(x.pulse[k]) + metal_level * metal.run(edge) +
                 rasp.run(x.gas[k]) + intake.run(x.intake[k]) + tick.run(x.ticks[k] * 4) +
                 whine * std::sin(whine_step * (i % period));
    }

    // Driven into the asymmetric clip at a fixed level, then without a
    // steady offset (a one-pole high pass at about 20 Hz).
    size_t kept = size_t(warm_up_cycles) * size_t(period);
    auto rms_of = [&](size_t from) {
        double sum = 0;
        for (size_t i = from; i < out.size(); i++)
            sum += out[i] * out[i];
        return std::sqrt(sum / double(out.size() - from));
    };
    double before = rms_of(kept);
    double drive = 1 + (d.drive - 1) * load, bias = 0.25;
    double dc_in = 0, dc_out = 0;
    for (double& s : out) {
        double y = before > 0 ? 0.4 * s / before : 0;
        y = (std::tanh(drive * (y + bias)) - std::tanh(drive * bias)) / drive;
        double h = y - dc_in + 0.997 * dc_out;
        dc_in = y;
        dc_out = h;
        s = h;
    }

    // Brought to the cell's level; the loudest moments are rounded off
    // below peak_limit rather than the whole cell turned down for them, so
    // that a punchy cell is as loud as a dense one. The rounding takes a
    // little level, so the scale is found in a few rounds.
    auto shaped = [&](double v, double scale) { return peak_limit * std::tanh(v * scale / peak_limit); };
    double scale = 0, rms = rms_of(kept);
    if (rms > 0) {
        scale = level / rms;
        for (int round = 0; round < 4; round++) {
            double sum = 0;
            for (size_t i = kept; i < out.size(); i++)
                sum += shaped(out[i], scale) * shaped(out[i], scale);
            double now = std::sqrt(sum / double(out.size() - kept));
            scale *= now > 0 ? level / now : 1;
        }
    }
    // The rounding of a lopsided wave leaves an offset: taken out, so that no
    // engine adds a steady offset to the mix.
    double offset = 0;
    for (size_t i = kept; i < out.size(); i++)
        offset += shaped(out[i], scale);
    offset /= double(out.size() - kept);
    std::vector<int16_t> samples(out.size() - kept);
    for (size_t i = 0; i < samples.size(); i++) {
        double v = shaped(out[kept + i], scale) - offset;
        samples[i] = int16_t(std::lround(std::clamp(v, -1.0, 32767.0 / 32768) * 32768));
    }
    return samples;
}

// The rows of a class: from 1500 rpm to past its highest rev limit.
std::vector<int> rows_of(const class_figures& f)
{
    std::vector<int> rows;
    int top = int(f.max_rpm) + 500;
    int step = std::max(1000, (top - 1500 + 5) / 6);
    step = (step + 250) / 500 * 500;
    for (int rpm = 1500; rows.empty() || rows.back() < top; rpm += step)
        rows.push_back(rpm);
    return rows;
}

std::string sample_name(const engine_design& d, int rpm, int column)
{
    char name[96];
    snprintf(name, sizeof name, "sounds/%s/r%05d_l%d.raw", d.engine_class, rpm, column);
    return name;
}

struct made_file {
    std::string name;
    std::vector<uint8_t> bytes;
};

void append_text(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + strlen(text)); }

// The class's table, its cells' samples, and its description.
void make_class(const engine_design& d, uint32_t index, std::vector<made_file>& loose, std::vector<made_file>& archived)
{
    class_figures f = figures_of(d.engine_class);
    std::vector<int> rows = rows_of(f);
    made_file table{std::string("sounds/") + d.engine_class + ".soundtable", {}};
    char line[256];
    snprintf(line, sizeof line, "SOUNDTABLE %d %d\n", int(rows.size()), load_columns);
    append_text(table.bytes, line);
    for (int rpm : rows) {
        snprintf(line, sizeof line, "%d\n", rpm);
        append_text(table.bytes, line);
    }
    append_text(table.bytes, "0 0.5 1\n");
    mt19937 order;
    mt19937_seed(order, 0x5eed0000u + index);
    for (size_t r = 0; r < rows.size(); r++)
        for (int c = 0; c < load_columns; c++) {
            double load = c / double(load_columns - 1);
            // Louder with rpm, and with load: a two-stroke gains more from it.
            double loudness = d.four_stroke ? 0.48 + 0.16 * load + 0.36 * load * load
                                            : 0.3 + 0.3 * load + 0.4 * load * load;
            // A four-stroke's few heavy thumps sound louder than a two-stroke's
            // dense buzz at the same rms.
            double level = rms_level * (d.four_stroke ? 0.78 : 1) * std::sqrt(rows[r] / double(rows.back())) * loudness;
            int cycle = 0;
            uint32_t seed = index * 1000003u + uint32_t(r) * 101u + uint32_t(c);
            std::vector<int16_t> samples = synthesise_cell(d, rows[r], rows.back(), load, level, seed, cycle);
            made_file raw{sample_name(d, rows[r], c), {}};
            for (int16_t s : samples) {
                raw.bytes.push_back(uint8_t(uint16_t(s) & 0xff));
                raw.bytes.push_back(uint8_t(uint16_t(s) >> 8));
            }
            archived.push_back(raw);
            // Cycles in a shuffled order, never one twice running.
            std::string remap;
            int last = -1;
            for (int k = 0; k < 2 * d.cycles; k++) {
                int g;
                do
                    g = int(mt19937_next(order) % uint32_t(d.cycles));
                while (g == last);
                last = g;
                remap += std::to_string(g) + " ";
            }
            snprintf(line, sizeof line, "%s-1 %d @%s\n", remap.c_str(), d.cycles, raw.name.c_str());
            append_text(table.bytes, line);
        }
    loose.push_back(table);

    // The pipe's tuned length: the exhaust's opening at the torque peak, travelled there and back.
    double seconds_open = d.exhaust_turns / (std::max(f.peak_rpm, 3000.0) / 60);
    double length = speed_of_sound * seconds_open / 2;
    made_file braap{std::string("default") + d.engine_class + ".braap", {}};
    snprintf(line, sizeof line,
             "# %s engine: %s, %d models in the catalogue\n", d.engine_class,
             d.four_stroke ? "four-stroke" : "two-stroke", f.models);
    append_text(braap.bytes, line);
    snprintf(line, sizeof line, "pipe %.3f %.3f %.3f 0 15\n", length, d.spread, d.feedback);
    append_text(braap.bytes, line);
    snprintf(line, sizeof line, "minrpm %d\n", d.four_stroke ? 1200 : 1400);
    append_text(braap.bytes, line);
    // Load 0 with the throttle shut in the working range, load 1 near the peak.
    snprintf(line, sizeof line, "lowtorque %.2f\nhightorque %.2f\n", f.closed_torque, 0.85 * f.peak_torque);
    append_text(braap.bytes, line);
    append_text(braap.bytes, d.four_stroke ? "scale 1 1.006 0.996 1.003 0.995 1.002\n" : "scale 1 0.998 1.002 0.999\n");
    append_text(braap.bytes, "bias 0\n");
    snprintf(line, sizeof line, "soundtable @%s\n", table.name.c_str());
    append_text(braap.bytes, line);
    loose.push_back(braap);
}

} // namespace

bool stock_sounds_write(const char* folder, void (*progress)(const char* name))
{
    std::vector<made_file> loose, archived;
    uint32_t index = 0;
    for (const engine_design& d : designs) {
        if (progress)
            progress(d.engine_class);
        make_class(d, index++, loose, archived);
    }
    bool ok = true;
    char path[1024];
    for (const made_file& m : loose) {
        snprintf(path, sizeof path, "%s/%s", folder, m.name.c_str());
        ok = ok && stock_write_file(path, {m.bytes.data(), m.bytes.size()});
    }
    if (progress)
        progress(samples_archive);
    std::vector<archive_plan> plans;
    for (const made_file& m : archived)
        plans.push_back({m.name.c_str(), int32_t(m.bytes.size())});
    snprintf(path, sizeof path, "%s/%s", folder, samples_archive);
    archive_writer w;
    if (!ok || !archive_write_begin(w, path, {plans.data(), plans.size()}))
        return false;
    for (size_t i = 0; ok && i < archived.size(); i++)
        ok = archive_write_data(w, archived[i].bytes.data(), archived[i].bytes.size());
    if (!ok) {
        archive_write_abandon(w);
        return false;
    }
    return archive_write_end(w);
}
