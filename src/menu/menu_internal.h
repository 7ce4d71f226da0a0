// What the menu engine's files share.
#pragma once

#include "menu/menu.h"

// Each of these reads item.setting as the type that matches the item's kind, so callers use the
// one for the kind they have switched on.
inline choice_setting& choice_of(const menu_item& item) { return *static_cast<choice_setting*>(item.setting); }
inline number_setting& number_of(const menu_item& item) { return *static_cast<number_setting*>(item.setting); }
inline text_setting& text_of(const menu_item& item) { return *static_cast<text_setting*>(item.setting); }
inline key_binding& binding_of(const menu_item& item) { return *static_cast<key_binding*>(item.setting); }
