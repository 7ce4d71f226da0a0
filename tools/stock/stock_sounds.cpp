// The engine recordings: for each engine class a sound table of engine
// cycles synthesised here, rows of rpm by columns of load, and the class's
// default description (".braap") with its pipe and torques taken from the
// catalogue's models of that class.
//
// One cell is a run of engine cycles at the row's rpm: each firing is a
// pressure pulse from the exhaust port, a short burst of gas noise behind it,
// and the pipe and body ringing that both excite, made by a bank of damped
// resonators. Four-strokes fire every other revolution, with a low, full
// body and a faint second pulse from the intake; two-strokes fire every
// revolution, higher and thinner, driven through a soft clip into their rasp.
// Load brings level and brightness (a sharper pulse, brighter noise, more
// drive); on a closed throttle a four-stroke pops now and then and a
// two-stroke fires unevenly. Cycles vary a little in strength and timing, so
// that the sound lives. The filters run through warm-up cycles first, so that
// every kept cycle starts from the ringing of the one before, as in a
// recording.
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
constexpr double peak_level = 0.7;       // of full scale, the loudest cell
constexpr const char* samples_archive = "sounds.saf";

struct resonance {
    double frequency; // Hz, before the class's formant scale
    double q;
    double gain;      // at load 0
    double gain_full; // at load 1
};

// How a class of engine sounds; the figures that follow from its models are
// read from the catalogue.
struct engine_design {
    const char* engine_class;
    bool four_stroke;
    double formant_scale;  // every resonance moved by this
    double attack_ms;      // rise of the pressure pulse at full load: its sharpness
    double decay_ms;       // fall of the pulse: its weight
    double noise;          // gas noise against the pulse
    double drive;          // soft clip at full load (two-strokes)
    int cycles;            // P: engine cycles a cell holds
    double exhaust_turns;  // revolutions the exhaust port stays open: sets the pipe's tuned length
    double spread, feedback; // the pipe's spread (ft) and total feedback
};

constexpr engine_design designs[] = {
    {"50", false, 1.35, 0.05, 0.5, 0.9, 3.2, 12, 0.50, 0.30, -0.45},
    {"125", false, 1.12, 0.06, 0.6, 0.8, 2.8, 12, 0.53, 0.35, -0.5},
    {"250", false, 0.92, 0.07, 0.8, 0.7, 2.4, 12, 0.53, 0.40, -0.5},
    {"250f", true, 1.0, 0.10, 1.6, 0.9, 1.4, 8, 0.67, 0.60, -0.45},
    {"450f", true, 0.84, 0.12, 2.0, 0.8, 1.5, 8, 0.67, 0.70, -0.45},
};

constexpr resonance four_stroke_body[] = {
    {95, 2.5, 0.8, 0.6}, {240, 3.0, 0.6, 0.8}, {560, 3.0, 0.4, 0.9}, {1300, 3.5, 0.2, 1.1}, {2900, 3.0, 0.08, 0.9},
};
constexpr resonance two_stroke_body[] = {
    {260, 2.2, 0.5, 0.6}, {720, 3.5, 0.5, 0.9}, {1700, 4.0, 0.3, 0.8}, {3300, 4.0, 0.12, 0.55}, {5600, 3.0, 0.04, 0.3},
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

double unit(mt19937& m) { return mt19937_unit(m); }

// One cell: cycles of the engine at rpm and load, as 16-bit samples.
std::vector<int16_t> synthesise_cell(const engine_design& d, double rpm, double load, double level, uint32_t seed,
                                     int& cycle_samples)
{
    double firing_factor = d.four_stroke ? 0.5 : 1;
    int period = int(std::lround(rate * 60 / (firing_factor * rpm)));
    cycle_samples = period;
    int total = (warm_up_cycles + d.cycles) * period;
    mt19937 random;
    mt19937_seed(random, seed);

    // The excitation: pulses, their gas noise, and the odd pop.
    std::vector<double> pulse(size_t(total), 0.0), gas(size_t(total), 0.0);
    double attack = d.attack_ms * (3 - 2 * load) * 1e-3 * rate; // a shut throttle gives a duller pulse
    double decay = d.decay_ms * 1e-3 * rate;
    double noise_decay = (d.four_stroke ? 0.22 : 0.3) * period;
    for (int c = 0; c < warm_up_cycles + d.cycles; c++) {
        double jitter = unit(random) * 0.003 * period;
        double strength = 1 + (d.four_stroke ? 0.14 : 0.07) * (unit(random) - 0.5);
        if (!d.four_stroke && load < 0.5 && unit(random) < 0.35 * (1 - 2 * load))
            strength *= 0.35; // a lean, shut two-stroke misses its beat now and then
        strength *= 0.35 + 0.65 * load;
        double start = c * double(period) + jitter;
        auto add_pulse = [&](double at, double size) {
            for (int i = int(at); i < std::min(total, int(at + 8 * decay) + 1); i++) {
                double t = i - at;
                if (t > 0)
                    pulse[size_t(i)] += size * (1 - std::exp(-t / attack)) * std::exp(-t / decay);
            }
        };
        add_pulse(start, strength);
        if (d.four_stroke) // the intake's faint pulse half a cycle on
            add_pulse(start + 0.5 * period, -0.1 * strength);
        double noise_level = d.noise * strength * (0.6 + 0.4 * load);
        for (int i = int(start); i < std::min(total, int(start + 5 * noise_decay)); i++)
            gas[size_t(i)] += noise_level * std::exp(-(i - start) / noise_decay) * (2 * unit(random) - 1);
        if (d.four_stroke && load < 0.25 && unit(random) < 0.18) { // a pop in the pipe on the overrun
            double at = start + (0.2 + 0.6 * unit(random)) * period;
            for (int i = int(at); i < std::min(total, int(at + 0.004 * rate)); i++)
                gas[size_t(i)] += 0.9 * std::exp(-(i - at) / (0.0008 * rate)) * (2 * unit(random) - 1);
        }
    }

    // Brighter gas with more load: a one-pole low pass whose corner rises.
    double corner = (d.four_stroke ? 3000 : 5000) * (0.5 + load) * d.formant_scale;
    double smooth = std::exp(-2 * pi * corner / rate), gas_state = 0;
    const resonance* body = d.four_stroke ? four_stroke_body : two_stroke_body;
    resonator bank[5];
    for (int k = 0; k < 5; k++)
        bank[k].tune(body[k].frequency * d.formant_scale, body[k].q);
    std::vector<double> out(static_cast<size_t>(total));
    double dc_in = 0, dc_out = 0;
    double drive = 1 + (d.drive - 1) * load;
    for (int i = 0; i < total; i++) {
        gas_state = gas[size_t(i)] + smooth * (gas_state - gas[size_t(i)]);
        double x = pulse[size_t(i)] + gas_state;
        double y = 0.5 * pulse[size_t(i)];
        for (int k = 0; k < 5; k++)
            y += (body[k].gain + (body[k].gain_full - body[k].gain) * load) * bank[k].run(x);
        y = std::tanh(drive * y) / drive;
        // No steady offset: a one-pole high pass at about 20 Hz.
        double v = y - dc_in + 0.997 * dc_out;
        dc_in = y;
        dc_out = v;
        out[size_t(i)] = v;
    }

    size_t kept = size_t(warm_up_cycles) * size_t(period);
    double peak = 0;
    for (size_t i = kept; i < out.size(); i++)
        peak = std::max(peak, std::fabs(out[i]));
    double scale = peak > 0 ? level / peak : 0;
    std::vector<int16_t> samples(out.size() - kept);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = int16_t(std::lround(std::clamp(out[kept + i] * scale, -1.0, 32767.0 / 32768) * 32768));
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
            double level = peak_level * (0.5 + 0.5 * load) * (0.75 + 0.25 * rows[r] / double(rows.back()));
            int cycle = 0;
            uint32_t seed = index * 1000003u + uint32_t(r) * 101u + uint32_t(c);
            std::vector<int16_t> samples = synthesise_cell(d, rows[r], load, level, seed, cycle);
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
