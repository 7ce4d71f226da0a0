// Labels: short texts floating in the scene in white speech bubbles, their
// tails at a point of the world; the contact logger puts a bike's wheel
// contacts there. The list lives for the whole run; `clearlog` empties it.
#pragma once

constexpr int label_text_size = 1024; // characters with the zero; longer texts are cut

void label_add(float x, float y, float z, const char* text);
// The distance from the point to the newest label; 1000000 when there is none.
float label_distance(float x, float y, float z);
void labels_clear();
int label_count();

// Draws the labels more than 2 ft in front of the camera, farthest first,
// each facing the camera's direction; camera z is its backward axis.
void labels_draw(const float camera[3], const float z[3]);
