/*
 * Builds menu items and turns them into the text a row shows. The constructors fill only the
 * fields their kind uses and leave the rest at the menu_item defaults, so a setting item carries
 * no label of its own. menu_item_label and menu_item_value switch on the item's kind and read its
 * setting through the typed accessors. menu_binding_text serves both the value column and any
 * other caller that shows a binding.
 */
#include "menu/menu.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "menu/menu_internal.h"

namespace {

// Shared by the four setting constructors. The label stays nullptr, so menu_item_label falls back
// to the setting's label. The page stays -1, meaning no chooser, until a caller sets it.
menu_item setting_item(menu_item_kind kind, void* setting, menu_action changed, int arg)
{
    menu_item i;
    i.kind = kind;
    i.setting = setting;
    i.changed = changed;
    i.arg = arg;
    return i;
}

} // namespace

menu_item menu_choice(choice_setting& s, menu_action changed, int arg)
{
    return setting_item(menu_item_kind::choice, &s, changed, arg);
}

menu_item menu_number(number_setting& s, menu_action changed, int arg)
{
    return setting_item(menu_item_kind::number, &s, changed, arg);
}

menu_item menu_text(text_setting& s, menu_action changed, int arg)
{
    return setting_item(menu_item_kind::text, &s, changed, arg);
}

menu_item menu_binding(key_binding& b, menu_action changed, int arg)
{
    return setting_item(menu_item_kind::binding, &b, changed, arg);
}

menu_item menu_action_item(const char* label, menu_action run, int arg)
{
    menu_item i;
    i.kind = menu_item_kind::action;
    i.label = label;
    i.run = run;
    i.arg = arg;
    return i;
}

menu_item menu_link(const char* label, int page, menu_action run, int arg)
{
    menu_item i;
    i.kind = menu_item_kind::link;
    i.label = label;
    i.page = page;
    i.run = run;
    i.arg = arg;
    return i;
}

menu_item menu_line(const char* label)
{
    menu_item i;
    i.kind = menu_item_kind::label;
    i.label = label;
    return i;
}

void menu_binding_text(const key_binding& b, char* out, int size)
{
    // A key name wins over an axis name. For an axis, a negative hi reads as the negative
    // direction, and a binding with neither name gives an empty string.
    if (b.key_name)
        snprintf(out, size_t(size), "%s", b.key_name);
    else if (b.axis_name)
        snprintf(out, size_t(size), "%.1000s %s", b.axis_name, b.hi < 0 ? "(Negative)" : "(Positive)");
    else
        snprintf(out, size_t(size), "%s", "");
}

void menu_item_label(const menu& m, const menu_item& item, char* out, int size)
{
    // A label_of callback takes over entirely: the stored label and the setting's label are both
    // ignored, and only the callback fills out.
    if (item.label_of) {
        item.label_of(m.context, item.arg, out, size);
        return;
    }
    const char* label = item.label;
    // An explicit label wins. Only an item with no label and a setting falls back to the setting's
    // label; actions, links and lines without one show an empty string.
    if (!label && item.setting) {
        switch (item.kind) {
        case menu_item_kind::choice:
            label = choice_of(item).label;
            break;
        case menu_item_kind::number:
            label = number_of(item).label;
            break;
        case menu_item_kind::text:
            label = text_of(item).label;
            break;
        case menu_item_kind::binding:
            label = binding_of(item).label;
            break;
        default:
            break;
        }
    }
    snprintf(out, size_t(size), "%s", label ? label : "");
}

// Numbers as the player reads them: whole numbers bare, others with as few
// decimals as show the value (at most six).
void menu_item_value(const menu_item& item, char* out, int size)
{
    out[0] = 0;
    switch (item.kind) {
    case menu_item_kind::choice: {
        const choice_setting& s = choice_of(item);
        // The item's own names are used only while the index is in range. Otherwise choice_name
        // gives the stored name, so names is never read out of bounds.
        bool named = item.names && s.index >= 0 && s.index < s.count;
        snprintf(out, size_t(size), "%s", named ? item.names[s.index] : choice_name(s));
        break;
    }
    case menu_item_kind::number: {
        double v = number_of(item).value;
        // Finds the fewest decimals, up to six, at which the value scaled by ten to that power
        // lies within 1e-6 of a whole number. For example, 3.0 stops at 0 and prints 3, 2.5 stops
        // at 1, and 0.125 stops at 3.
        int decimals = 0;
        while (decimals < 6 && std::fabs(v * std::pow(10.0, decimals) - std::round(v * std::pow(10.0, decimals))) > 1e-6)
            decimals++;
        snprintf(out, size_t(size), "%.*f", decimals, v);
        // A tiny negative value such as -1e-7 passes the test at 0 decimals and prints as -0, so
        // it is rewritten as 0.
        if (strcmp(out, "-0") == 0)
            snprintf(out, size_t(size), "0");
        break;
    }
    case menu_item_kind::text:
        snprintf(out, size_t(size), "%s", text_of(item).text);
        break;
    case menu_item_kind::binding:
        menu_binding_text(binding_of(item), out, size);
        break;
    default:
        break;
    }
}

// Only plain lines are passed over by the cursor; actions and links count as choosable.
bool menu_item_selectable(const menu_item& item) { return item.kind != menu_item_kind::label; }
