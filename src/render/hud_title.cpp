// The title and loading screen, and the backdrop behind the menus.
#include "render/hud.h"
#include "render/hud_internal.h"
#include "render/ksgl.h"
#include "render/text.h"
#include "render/view.h"

namespace {

// The version at the bottom-right corner, its right edge on the screen's.
void draw_version()
{
    const view_extents& v = current_view();
    ksglPushMatrix();
    ksglLoadIdentity();
    ksglTranslate(v.half_width, -v.half_height, -1);
    ksglScale(v.half_height / 16, v.half_height / 16, 1);
    text_draw_right_shadowed(0.75f, 0.75f, 0.75f, 1, 0, hud().version);
    ksglPopMatrix();
}

} // namespace

void title_screen_draw(const char* text)
{
    const view_extents& v = current_view();
    float w = v.half_width, h = v.half_height;
    hud_begin();
    ksglPushMatrix();
    ksglLoadIdentity();
    ksglTranslate(0, 0, -1);
    hud_rect(-w, -h, w, h, 0, 0, 0, 1);
    // A 2:1 picture: the whole width on very wide screens, else the whole
    // height with its sides cut.
    float pw = w > 2 * h ? w : 2 * h, ph = pw / 2;
    hud_picture(hud().title, -pw, -ph, pw, ph, 0, 0, 1, 1);
    ksglPopMatrix();
    if (text && text[0]) {
        text_frame(25);
        text_draw_white(text);
        text_frame_end();
    }
    draw_version();
    ksglDisable(gl_blend);
}

void menu_backdrop_draw()
{
    const view_extents& v = current_view();
    hud_begin();
    ksglPushMatrix();
    ksglLoadIdentity();
    ksglTranslate(0, 0, -1);
    hud_rect(-v.half_width, -v.half_height, v.half_width, v.half_height, 0.2f, 0.2f, 0.2f, 0.5f);
    ksglPopMatrix();
    draw_version();
    ksglDisable(gl_blend);
}
