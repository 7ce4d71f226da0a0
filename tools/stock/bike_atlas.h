// Where each material lies in the stock pictures that the stock models map:
// the bike skins (shared by every class of machine, so that any skin fits
// any bike), the wheels, the rider's gear and the helmet. Image terms: u to
// the right, v down from the top row, 0..1. The painters fill the same
// rectangles the meshes use.
#pragma once

#include "stock/mesh_kit.h"

// A rectangle in pixels of a square picture of `side` pixels (end
// exclusive). As texture coordinates it is drawn in from its edges by 2
// pixels, so that mip levels do not mix in a neighbour.
struct atlas_cell {
    int side, x0, y0, x1, y1;
    constexpr operator kit_rect() const
    {
        double s = side;
        return {(x0 + 2) / s, (y0 + 2) / s, (x1 - 2) / s, (y1 - 2) / s};
    }
};

// Bike skins: 512 x 512.
constexpr int bike_atlas_side = 512;
namespace bike_atlas {
constexpr atlas_cell plastic = atlas_cell{512, 0, 0, 256, 128};        // the maker's colour, shaded
constexpr atlas_cell graphics = atlas_cell{512, 0, 128, 256, 256};     // shroud and tank graphics
constexpr atlas_cell fender = atlas_cell{512, 256, 0, 384, 64};        // fenders and guards
constexpr atlas_cell seat = atlas_cell{512, 256, 64, 384, 128};        // gripper seat cover
constexpr atlas_cell frame_paint = atlas_cell{512, 384, 0, 512, 64};   // the frame's coat
constexpr atlas_cell alloy = atlas_cell{512, 384, 64, 512, 128};       // bare aluminium
constexpr atlas_cell cases = atlas_cell{512, 256, 128, 384, 256};      // engine cases
constexpr atlas_cell fins = atlas_cell{512, 384, 128, 512, 256};       // cylinder and covers
constexpr atlas_cell radiator = atlas_cell{512, 0, 256, 128, 320};     // radiator core
constexpr atlas_cell black = atlas_cell{512, 128, 256, 256, 320};      // black plastic and rubber
constexpr atlas_cell fork_tube = atlas_cell{512, 0, 320, 128, 384};    // outer fork tubes
constexpr atlas_cell stanchion = atlas_cell{512, 128, 320, 256, 384};  // inner fork tubes
constexpr atlas_cell header = atlas_cell{512, 256, 256, 384, 320};     // exhaust pipe
constexpr atlas_cell muffler = atlas_cell{512, 384, 256, 512, 320};    // silencer
constexpr atlas_cell spring = atlas_cell{512, 256, 320, 384, 384};     // shock spring
constexpr atlas_cell chain = atlas_cell{512, 384, 320, 512, 384};      // chain
constexpr atlas_cell swingarm = atlas_cell{512, 0, 384, 128, 448};     // swingarm casting
constexpr atlas_cell bar = atlas_cell{512, 128, 384, 256, 448};        // handlebar
constexpr atlas_cell grip = atlas_cell{512, 256, 384, 384, 448};       // rubber grips
constexpr atlas_cell anodized = atlas_cell{512, 384, 384, 512, 448};   // clamps, hubs, levers
constexpr atlas_cell bar_pad = atlas_cell{512, 0, 448, 128, 512};      // bar pad
constexpr atlas_cell plate_back = atlas_cell{512, 128, 448, 256, 512}; // backs and edges of the plates
} // namespace bike_atlas

// Wheels: 512 x 512, RGBA: the discs are cut out by their alpha. Strips
// are mapped around a wheel (u) and across its radius (v from the outside in).
constexpr int wheel_atlas_side = 512;
namespace wheel_atlas {
constexpr atlas_cell sidewall = atlas_cell{512, 0, 0, 256, 128};
constexpr atlas_cell knob = atlas_cell{512, 256, 0, 384, 128};
constexpr atlas_cell tread = atlas_cell{512, 384, 0, 512, 128};
constexpr atlas_cell rim = atlas_cell{512, 0, 128, 256, 192};
constexpr atlas_cell spoke = atlas_cell{512, 256, 128, 384, 192};
constexpr atlas_cell hub = atlas_cell{512, 384, 128, 512, 192};
constexpr atlas_cell sprocket = atlas_cell{512, 0, 192, 512, 256};   // teeth at the top edge, holes, cut out
constexpr atlas_cell disc = atlas_cell{512, 0, 256, 512, 320};       // brake disc with its holes cut out
constexpr atlas_cell spoke_disc = atlas_cell{512, 0, 320, 512, 448}; // rim, spokes and hub seen side on, cut out
} // namespace wheel_atlas

// The rider's gear: 512 x 512.
constexpr int rider_atlas_side = 512;
namespace rider_atlas {
constexpr atlas_cell jersey = atlas_cell{512, 0, 0, 256, 256};
constexpr atlas_cell sleeve = atlas_cell{512, 256, 0, 512, 128};
constexpr atlas_cell collar = atlas_cell{512, 256, 128, 512, 256};
constexpr atlas_cell pants = atlas_cell{512, 0, 256, 256, 512};
constexpr atlas_cell boot = atlas_cell{512, 256, 256, 384, 512};
constexpr atlas_cell glove = atlas_cell{512, 384, 256, 512, 384};
constexpr atlas_cell brace = atlas_cell{512, 384, 384, 512, 512}; // neck brace and knee guards
} // namespace rider_atlas

// The helmet: 256 x 256.
constexpr int helmet_atlas_side = 256;
namespace helmet_atlas {
constexpr atlas_cell shell = atlas_cell{256, 0, 0, 256, 128};
constexpr atlas_cell peak = atlas_cell{256, 0, 128, 128, 192};
constexpr atlas_cell lens = atlas_cell{256, 128, 128, 256, 160};
constexpr atlas_cell strap = atlas_cell{256, 128, 160, 256, 192};
constexpr atlas_cell chin = atlas_cell{256, 0, 192, 128, 256};
constexpr atlas_cell inside = atlas_cell{256, 128, 192, 256, 256};
} // namespace helmet_atlas
