// What the editor's files share; no other folder includes this.
#pragma once

#include "editor/editor.h"

inline float widget_value(const editor& e, editor_widget w) { return e.values[int(w)]; }
inline int widget_index(const editor& e, editor_widget w) { return int(e.values[int(w)]); }
inline terrain& editor_ground(editor& e) { return e.tr->ground; }
// The brush strength s = 2^Strength.
float editor_strength(const editor& e);
// The outer brush radius in feet.
float editor_brush_radius(const editor& e);
const editor_ops* editor_installed_ops();

// Samples [col0..col1] x [row0..row1] changed: the range, the GPU's blocks,
// the texture levels and the change counter follow, and a snapshot is due.
void editor_heights_changed(editor& e, int col0, int row0, int col1, int row1);

// One frame of a brush over the segment from -> to (tools 0-3 and 5-8).
void brush_stroke(editor& e, const float from[2], const float to[2]);
// One Snap of the cell under the cursor.
void snap_cell(editor& e);
// One tile painting over the segment.
void tiles_paint(editor& e, const float from[2], const float to[2]);

// The object tools: a press, the drag of each frame, the release, and keys.
void objects_press(editor& e);
void objects_drag(editor& e);
void objects_release(editor& e);
bool objects_key(editor& e, int key);
void objects_widget(editor& e, editor_widget w);
void gradient_tools_press(editor& e);
void gradient_tools_drag(editor& e);
void gradient_tools_release(editor& e);
void gradient_tools_widget(editor& e, editor_widget w);

// Decal list bookkeeping when a decal is inserted at or removed from index.
void decal_indices_inserted(editor& e, int index);
void decal_indices_removed(editor& e, int index);
