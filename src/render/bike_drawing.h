// The drawing half of a bike: the part models and textures a slot's bike and
// rider are drawn with, chosen by the rider's four skins when the bike is
// built, and the number plate colours of its bike skin. One record per rider
// slot: built when the slot's bike is made, released when it is destroyed.
// The simulation's bike record knows nothing of it.
//
// Skins are picture files. One whose file name (after its folder) holds two
// hyphens, such as "@skins/yz250fv2014-tall-blue.png", also selects part
// model variants: the text from the first hyphen up to the second ("-tall")
// goes into each model name before its extension ("@fourstroke250_frame-tall.jm"),
// tried as it is and then in the skin's folder.
#pragma once

#include <cstdint>

#include "bike/catalogue.h"
#include "render/gl_table.h"

struct model;

// In drawing order within each group.
enum class bike_drawn_part : int {
    frame, fork_upper, fork_lower, swingarm, side_plates, front_plate, // the bike skin
    front_wheel, rear_wheel,                                          // the wheel skin
    rider_body, rider_body_fp,                                        // the rider skin
    rider_head,                                                       // the helmet skin
    rider_plate,                                                      // carries the number
    count
};
constexpr int bike_drawn_part_count = int(bike_drawn_part::count);

// The chosen skins as content names; nullptr or "" is the model's own.
struct bike_skins {
    const char* rider = nullptr;
    const char* helmet = nullptr;
    const char* bike = nullptr;
    const char* wheel = nullptr;
};

struct bike_drawing {
    bool built = false;
    const model* parts[bike_drawn_part_count] = {}; // nullptr: the part is not drawn
    gl_uint bike_texture = 0, wheel_texture = 0, rider_texture = 0, head_texture = 0;
    float plate_background[3] = {1, 1, 1}; // number plate colours, 0..1
    float plate_foreground[3] = {0, 0, 0};
    gl_uint number_texture = 0;            // owned: the plates' picture with the number
    char number[8] = "";
};

constexpr int number_texture_side = 128; // pixels of the plates' picture

constexpr int bike_drawing_slots = 160;

// The record of a rider slot (0..159).
bike_drawing& bike_drawing_of(int slot);
// Loads the models and textures of a catalogue model with the skins.
void bike_drawing_build(int slot, const bike_model& m, const char* number, const bike_skins& skins);
// Forgets the slot's models and textures and frees what it owns. The cached
// models and textures stay for the cleanup after the next track load.
void bike_drawing_release(int slot);
void bike_drawings_release_all();

// The colours of "[numberbackground:R,G,B]" and "[numberforeground:R,G,B]"
// (0..255) in a texture's info text; what is missing keeps its value.
void bike_plate_colours(const char* info, float background[3], float foreground[3]);
