// Bike Setup: the bike, its skins, the rider's number and name, the rider
// aids, "Suspension and Gearing" and "Advanced Stability Setup" with every
// other setup key, and reading and writing named setups.
#include <cstdio>
#include <initializer_list>

#include "menu/pages_internal.h"

namespace {

// The menu hands every action its context, which for these pages is the menu_pages they were built
// with.
menu_pages& pages_of(void* context) { return *static_cast<menu_pages*>(context); }

// The game's callback is optional; with none set, a setup change only updates the setting record.
void setup_changed(menu_pages& p, setup_change what)
{
    if (p.game.setup_changed)
        p.game.setup_changed(p.game.game, what);
}

// Adapters from the menu's action signature: the menu's integer argument is ignored, and each
// adapter tells the game only which kind of setup change happened.
void values_changed(void* context, int) { setup_changed(pages_of(context), setup_change::values); }
void bike_changed(void* context, int) { setup_changed(pages_of(context), setup_change::bike); }
void skins_changed(void* context, int) { setup_changed(pages_of(context), setup_change::skins); }
void identity_changed(void* context, int) { setup_changed(pages_of(context), setup_change::identity); }

// A change that moves the integer part of stability sets the sixteen keys it
// drives; a change within the same integer leaves them as they are.
void stability_changed(void* context, int)
{
    // Example: stability edited from 2.4 to 2.9 keeps the integer 2, so the sixteen keys keep any
    // hand edits; moving it to 3.1 applies the table for 3 and records 3. Either way the game
    // hears of a values change.
    menu_pages& p = pages_of(context);
    setup_settings& s = p.game.config->setup;
    int stability = int(s.stability.value);
    if (stability != p.stability) {
        apply_stability_table(s, stability);
        p.stability = stability;
    }
    setup_changed(p, setup_change::values);
}

void read_setup(void* context, int)
{
    // Recording the integer after a successful read keeps the next stability edit within that
    // integer from overwriting the keys just read with table values.
    menu_pages& p = pages_of(context);
    // The game's reading follows the new bike's skins and applies the setup.
    if (p.game.read_setup && p.game.read_setup(p.game.game, p.setup_name.text))
        p.stability = int(p.game.config->setup.stability.value);
}

void write_setup(void* context, int)
{
    // Only a write the game reports as done adds the name to the saved list, so failed writes
    // never show up in the chooser.
    menu_pages& p = pages_of(context);
    if (p.game.write_setup && p.game.write_setup(p.game.game, p.setup_name.text))
        menu_pages_note_setup(p, p.setup_name.text);
}

// A saved setup chosen from the list is named and read at once.
void choose_saved(void* context, int index)
{
    // The index comes from the item built by list_saved; the bounds check drops a stale entry when
    // the list has since changed.
    menu_pages& p = pages_of(context);
    if (index < 0 || index >= p.saved_setup_count)
        return;
    text_set(p.setup_name, p.saved_setups[index]);
    // The chooser page closes before the read, so the player lands back on Bike Setup with the
    // chosen name in the text field.
    menu_back(p.m);
    read_setup(context, 0);
}

void list_saved(void* context, int page)
{
    // Called each time the Saved Setups chooser opens, so names written since the last visit
    // appear. A failed add stops the listing, leaving it cut short rather than failing the page.
    menu_pages& p = pages_of(context);
    menu_page& list = menu_page_at(p.m, page);
    menu_clear_items(list);
    for (int i = 0; i < p.saved_setup_count; i++)
        if (!menu_add(list, menu_action_item(p.saved_setups[i], choose_saved, i)))
            break;
}

void saved_footer(void* context, int, char* out, int size)
{
    // The footer is set only for an empty list; otherwise it is blanked so no stale line remains.
    if (pages_of(context).saved_setup_count == 0)
        snprintf(out, size_t(size), "No saved setups yet: name one and choose Write Setup.");
    else
        out[0] = 0;
}

// Stops at the first item that cannot be added and returns false, which ends the builder's chain
// of && at that point.
bool add_numbers(menu_page& page, std::initializer_list<number_setting*> numbers, menu_action changed)
{
    for (number_setting* n : numbers)
        if (!menu_add(page, menu_number(*n, changed)))
            return false;
    return true;
}

bool build_suspension(menu_pages& p)
{
    setup_settings& s = p.game.config->setup;
    menu_page& page = menu_page_at(p.m, int(menu_page_id::suspension));
    page.title = "Suspension and Gearing";
    // Each heading and group is added in order; the && chain means a failure leaves later groups
    // unbuilt and reports false to build_bike_setup.
    return menu_add(page, menu_line("Gearing")) &&
           add_numbers(page, {&s.front_sprocket_adjustment, &s.rear_sprocket_adjustment, &s.auto_clutch_rpms},
                       values_changed) &&
           menu_add(page, menu_line("Fork")) &&
           add_numbers(page,
                       {&s.fork_compression_adjustment, &s.fork_slow_compression_adjustment,
                        &s.fork_rebound_adjustment, &s.fork_slow_rebound_adjustment, &s.fork_spring_rate_adjustment,
                        &s.fork_preload_adjustment, &s.fork_oil_level_adjustment},
                       values_changed) &&
           menu_add(page, menu_line("Shock")) &&
           add_numbers(page,
                       {&s.shock_compression_adjustment, &s.shock_slow_compression_adjustment,
                        &s.shock_rebound_adjustment, &s.shock_slow_rebound_adjustment,
                        &s.shock_spring_rate_adjustment, &s.shock_preload_adjustment},
                       values_changed) &&
           menu_add(page, menu_line("Brakes")) &&
           add_numbers(page, {&s.brake_torque, &s.rear_brake_torque}, values_changed);
}

bool build_stability(menu_pages& p)
{
    setup_settings& s = p.game.config->setup;
    menu_page& page = menu_page_at(p.m, int(menu_page_id::stability));
    page.title = "Advanced Stability Setup";
    // Only the stability number itself gets stability_changed; the keys it drives are edited like
    // any other value, so a hand edit stays until the integer part of stability next moves.
    return menu_add(page, menu_number(s.stability, stability_changed)) &&
           add_numbers(page,
                       {&s.leveling, &s.roll_damping, &s.roll_limit_angle, &s.roll_limit_factor, &s.steering_damping,
                        &s.steering_strength, &s.max_steering_force, &s.direct_steering, &s.slow_damping_speed,
                        &s.slow_damping_factor, &s.land_damping_rampup, &s.land_damping_falloff,
                        &s.land_damping_factor, &s.full_lock_speed, &s.restricted_lock_speed, &s.restricted_lock,
                        &s.max_dab_speed},
                       values_changed) &&
           menu_add(page, menu_line("Rider")) &&
           add_numbers(page,
                       {&s.rider_yspring, &s.rider_ydamping, &s.rider_zspring, &s.rider_zdamping,
                        &s.rider_mass_distribution},
                       values_changed);
}

menu_item from_list(choice_setting& s, menu_action changed)
{
    // Pointing the item at the values page makes the choice pick from the chooser page listing its
    // values (bikes, skins) rather than being changed in place.
    menu_item item = menu_choice(s, changed);
    item.page = int(menu_page_id::values);
    return item;
}

} // namespace

bool build_bike_setup(menu_pages& p)
{
    setup_settings& s = p.game.config->setup;
    menu_page& page = menu_page_at(p.m, int(menu_page_id::bike_setup));
    page.title = "Bike Setup";
    // ok carries the first failure through the rest of the page, so once an add fails every later
    // add is skipped.
    bool ok = menu_add(page, from_list(s.bike, bike_changed));
    // One item for each skin in the setup, all reporting skins changes so the game can follow
    // them.
    for (choice_setting& skin : s.skins)
        ok = ok && menu_add(page, from_list(skin, skins_changed));
    ok = ok && menu_add(page, menu_text(s.number, identity_changed));
    ok = ok && menu_add(page, menu_text(s.name, identity_changed));
    ok = ok && menu_add(page, menu_link("Suspension and Gearing", int(menu_page_id::suspension)));
    ok = ok && menu_add(page, menu_link("Advanced Stability Setup", int(menu_page_id::stability)));
    ok = ok && menu_add(page, menu_line("Rider Aids"));
    for (choice_setting* c : {&s.arcade, &s.front_brake, &s.rear_brake, &s.stop_wheelies, &s.auto_shift, &s.auto_dab,
                              &s.auto_align, &s.sticky_dab, &s.reverse_steering, &s.lean_indicator})
        ok = ok && menu_add(page, menu_choice(*c, values_changed));
    ok = ok && menu_add(page, menu_line("Named Setups"));
    // The setup name has no change callback: editing it affects nothing until Read Setup or Write
    // Setup is chosen.
    ok = ok && menu_add(page, menu_text(p.setup_name));
    ok = ok && menu_add(page, menu_action_item("Read Setup", read_setup));
    ok = ok && menu_add(page, menu_action_item("Write Setup", write_setup));
    ok = ok && menu_add(page, menu_link("Saved Setups", int(menu_page_id::setups)));
    // build_chooser gives no failure result, so the chooser is built even when an earlier add
    // failed; the subpages are built only when every item above was added.
    build_chooser(p, menu_page_id::setups, "Saved Setups", list_saved, saved_footer);
    return ok && build_suspension(p) && build_stability(p);
}
