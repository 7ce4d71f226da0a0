// Drawing the track editor's view, and its operations that need the GL.
#pragma once

#include "editor/editor.h"

// The top view, the tools' overlays, the panel and the status line into a
// window of width x height pixels; the editor's window follows it.
void editor_draw(editor& e, int width, int height);
// The tile map's rows row0..row1 to its texture.
void editor_upload_tilemap_rows(terrain& t, int row0, int row1);
