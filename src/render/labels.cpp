/*
 * Keeps a list of floating text labels for the whole run and draws them each frame as white speech
 * bubbles. label_add copies the text into a fixed buffer. labels_draw keeps only labels whose
 * billboard key is below the key of a point 2 ft ahead of the camera. It sorts them with
 * billboard_radix_sort and draws each as a polygon bubble with its text, with depth test and
 * culling off.
 */
#include "render/labels.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "render/billboard_draw.h"
#include "render/ksgl.h"
#include "render/text.h"

namespace {

constexpr float nearest = 2;   // ft in front of the camera plane
constexpr float label_scale = 0.5f;

struct label {
    float position[3];
    char text[label_text_size];
};

std::vector<label> labels;

// Counts newlines plus one, so "a\nb" gives 2 and an empty text gives 1.
int line_count(const char* text)
{
    int n = 1;
    for (const char* p = text; *p; p++)
        n += *p == '\n';
    return n;
}

void draw_one(const label& l, float turn_degrees)
{
    int lines = line_count(l.text);
    float width = text_width(l.text);
    ksglPushMatrix();
    ksglTranslate(l.position[0], l.position[1], l.position[2]);
    ksglRotate(turn_degrees, 0, 1, 0);
    ksglScale(label_scale, label_scale, label_scale);
    ksglUseProgram(ksgl_unlit);
    ksglActiveTexture(gl_texture0);
    ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::white));
    // The bubble, one line taller than the text, its tail down to the point.
    float top = float(lines) + 2;
    ksglBegin(gl_polygon);
    ksglColor(1, 1, 1, 1);
    ksglVertex(0, 0, 0);
    ksglVertex(1, 1, 0);
    ksglVertex(width + 0.5f, 1, 0);
    ksglVertex(width + 0.5f, top, 0);
    ksglVertex(-0.5f, top, 0);
    ksglVertex(-0.5f, 1, 0);
    ksglVertex(0.3f, 1, 0);
    ksglEnd();
    ksglTranslate(0, float(lines) + 0.5f, 0.01f);
    text_draw(0, 0, 0, 1, l.text);
    ksglPopMatrix();
}

} // namespace

void label_add(float x, float y, float z, const char* text)
{
    label l;
    l.position[0] = x;
    l.position[1] = y;
    l.position[2] = z;
    // Texts longer than label_text_size - 1 are cut, and a null text becomes empty.
    snprintf(l.text, sizeof l.text, "%s", text ? text : "");
    labels.push_back(l);
}

float label_distance(float x, float y, float z)
{
    if (labels.empty())
        return 1000000;
    const float* p = labels.back().position;
    float dx = x - p[0], dy = y - p[1], dz = z - p[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Swapping with an empty vector releases the storage too.
void labels_clear() { std::vector<label>().swap(labels); }

int label_count() { return int(labels.size()); }

void labels_draw(const float camera[3], const float z[3])
{
    if (labels.empty())
        return;
    int32_t limit = billboard_key_ahead(camera, z, nearest);
    std::vector<int32_t> keys;
    std::vector<int> which;
    for (size_t i = 0; i < labels.size(); i++) {
        int32_t key = billboard_key(labels[i].position, z);
        if (key < limit) {
            keys.push_back(key);
            which.push_back(int(i));
        }
    }
    int n = int(keys.size());
    std::vector<int> order(size_t(n) + 1), scratch(size_t(n) + 1);
    billboard_radix_sort(keys.data(), n, order.data(), scratch.data());
    // Facing the way the camera looks, turned about the vertical only.
    float turn = std::atan2(z[0], z[2]) * 57.29577951308232f;
    ksglDisable(gl_depth_test);
    ksglDisable(gl_blend);
    ksglDisable(gl_cull_face);
    for (int i = 0; i < n; i++)
        draw_one(labels[size_t(which[size_t(order[size_t(i)])])], turn);
    ksglEnable(gl_depth_test);
    ksglEnable(gl_cull_face);
}
