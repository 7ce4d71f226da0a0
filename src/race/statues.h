// Statues: the placed models of a track that bikes collide with, read from
// the track's `statues` file, and the starting gate's own statues.
#pragma once

#include "bike/statue.h"
#include "race/timing.h"
#include "terrain/terrain.h"
#include "util/sha1.h"
#include "util/table.h"

struct content_file;

constexpr int statue_name_size = 256;

// The names a statue was made from (for the editor's save and the fingerprint).
struct statue_names {
    char model[statue_name_size], texture[statue_name_size], shape[statue_name_size]; // "" for "null"
};

// Repeated "[ x y z ] angle model texture shape" until the first malformed
// entry; y is the height above the ground. A shape that cannot be read
// leaves the statue without one ("Warning: missing shape file ...").
void statues_read(statue_set& set, table<statue_names>& names, content_file* f, const terrain& ground);

// Every statue but the starting gate's as a line of the file, into the file
// named; false when it cannot be written.
[[nodiscard]] bool statues_write(const statue_set& set, const table<statue_names>& names, const char* name);
// One statue as a line of the file places it: at (x, ground + y, z), turned
// by angle; "null" names none. Its index, -1 when memory ran out.
int statue_add(statue_set& set, table<statue_names>& names, const terrain& ground, const float at[3], float angle,
               const char* model, const char* texture, const char* shape);
// Sets a statue's placement values and recomputes its position and orientation.
void statue_place(statue& s, const terrain& ground, double x, double y_offset, double z, float angle);

// One statue per start position, 3 ft ahead of it, hinged to fall forward.
void start_gate_statues_add(statue_set& set, table<statue_names>& names, timing_gates& gates, const terrain& ground);
// Turns each gate statue to its start position's raise (1 up .. 0 down).
void start_gate_statues_pose(statue_set& set, const timing_gates& gates);
// Every gate up and still, every statue untouched, for a new race on the
// same ground.
void start_gates_raise(statue_set& set, timing_gates& gates);

// The contact tics of the gate statues, in start-position order, for the
// gates' fall; out must hold gates.starts.count entries.
void start_gate_contact_tics(const statue_set& set, const timing_gates& gates, int32_t* out);

// Feeds each distinct statue model file (in statue order) to the digest.
void statue_models_digest(const table<statue_names>& names, sha1_state& digest);

// The orientation of a statue of this angle at (x, z): upright and unrotated
// from 3.25 on, turned about the vertical only at -2 pi or less, otherwise
// turned and tilted to the ground.
void statue_orientation(const terrain& ground, double x, double z, float angle, double out[12]);
