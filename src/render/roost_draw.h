// The roost pool's billboards (the track's first billboards) as camera-facing
// sprites: drawn right after the ground, depth-tested and not written, blended
// over what lies behind. The scene's billboard drawing takes this over as its
// first billboards once it draws the others.
#pragma once

struct track;
struct scene_camera;

void roost_draw(const track& t, const scene_camera& c);
