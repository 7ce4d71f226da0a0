// The menu engine on its own: navigation, values, text editing, going back,
// the chooser's pages and the mouse, each as a table of key presses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "menu/menu_view.h"



// The three names give the choice's count of 3; its index starts at 0, Red.
static constexpr const char* colours[] = {"Red", "Green", "Blue"};

// A menu of two pages: page 0 with a heading, a choice, a number, a text, a
// binding, an action and a link to page 1, a chooser of `entries` entries.
struct fixture {
    menu m;
    choice_setting colour = {"Colour", colours, 3, 0};
    // Starts at 5 and steps by 1 between 0 and 50, as the tests below move it.
    number_setting laps = {"Laps", 5, 1, 0, 50};
    // Starts at its minimum 0.33 and steps by 0.01 up to 0.5.
    number_setting fine = {"Fine", 0.33, 0.01, 0.33, 0.5};
    // Holds at most six characters, starting as Joe.
    text_setting name = {"Name", 6, "Joe"};
    // The last two numbers are its lo and hi, as in the axis binding further down; hi stays 1 when
    // the binding is cleared.
    key_binding key = {"Throttle", "X", 0, nullptr, nullptr, 0, 1};
    std::vector<std::string> events; // what the callbacks saw, in order
    // Owns the chooser's entry names; the opened callback builds its items from their c_str
    // pointers.
    std::vector<std::string> entry_names;

    explicit fixture(int entries = 45)
    {
        // Every callback gets this pointer back as its first argument and casts it to the fixture.
        m.context = this;
        m.closed = [](void* c, int) { static_cast<fixture*>(c)->events.push_back("closed"); };
        menu_page& main = menu_page_at(m, 0);
        main.title = "Main";
        // The int given with each item comes back as arg, so "changed 2" means the laps number
        // changed.
        auto changed = [](void* c, int arg) { static_cast<fixture*>(c)->events.push_back("changed " + std::to_string(arg)); };
        // Page 0 items by index: 0 heading, 1 colour, 2 laps, 3 name, 4 key, 5 Go, 6 link to page
        // 1, 7 fine; the tests below count cursor positions by these.
        EXPECT_TRUE(menu_add(main, menu_line("Heading")));
        EXPECT_TRUE(menu_add(main, menu_choice(colour, changed, 1)));
        EXPECT_TRUE(menu_add(main, menu_number(laps, changed, 2)));
        EXPECT_TRUE(menu_add(main, menu_text(name, changed, 3)));
        EXPECT_TRUE(menu_add(main, menu_binding(key, changed, 4)));
        EXPECT_TRUE(menu_add(main, menu_action_item("Go", [](void* c, int arg) {
            static_cast<fixture*>(c)->events.push_back("run " + std::to_string(arg));
        }, 7)));
        EXPECT_TRUE(menu_add(main, menu_link("List", 1)));
        EXPECT_TRUE(menu_add(main, menu_number(fine, changed, 5)));
        for (int i = 0; i < entries; i++)
            entry_names.push_back("Entry " + std::to_string(i));
        menu_page& list = menu_page_at(m, 1);
        list.title = "List";
        list.chooser = true;
        // The chooser's items are rebuilt each time the page opens; each entry's arg is the item
        // count before it is added, its own index, so choosing Entry 21 reports "chose 21".
        list.opened = [](void* c, int page) {
            fixture& f = *static_cast<fixture*>(c);
            menu_page& p = menu_page_at(f.m, page);
            menu_clear_items(p);
            for (const std::string& n : f.entry_names)
                EXPECT_TRUE(menu_add(p, menu_action_item(n.c_str(), [](void* c2, int arg) {
                    static_cast<fixture*>(c2)->events.push_back("chose " + std::to_string(arg));
                }, int(p.items.count))));
        };
        // Opening page 0 puts the cursor on item 1, since the heading cannot be chosen.
        menu_open(m, 0);
    }
    ~fixture() { menu_free(m); }
    int cursor() { return menu_current_page(m).cursor; }
    int top() { return menu_current_page(m).top; }
    void press(std::initializer_list<menu_key> keys)
    {
        for (menu_key k : keys)
            menu_press(m, k);
    }
};

using K = menu_key;

TEST(menu, the_cursor_skips_lines_and_wraps_at_both_ends)
{
    struct row {
        std::vector<K> keys;
        int cursor;
    };
    // Up from item 1 lands on 7, the last; three downs from 1 pass 2 and 3 to reach 4.
    const row rows[] = {
        {{}, 1},                             // the heading cannot be chosen
        {{K::down}, 2},
        {{K::up}, 7},                        // up from the first wraps to the last
        {{K::up, K::down}, 1},               // and down from the last to the first, past the heading
        {{K::end}, 7},
        {{K::end, K::home}, 1},
        {{K::down, K::down, K::down}, 4},
    };
    for (const row& r : rows) {
        fixture f;
        for (K k : r.keys)
            menu_press(f.m, k);
        EXPECT_EQ(f.cursor(), r.cursor) << r.keys.size();
    }
}

TEST(menu, choices_cycle_and_numbers_step_within_their_bounds)
{
    struct row {
        int item; // cursor moves down to it from item 1
        std::vector<K> keys;
        int index; // the choice's index
        double laps, fine;
    };
    // Laps starts at 5, so two rights give 7 and six lefts stop at 0; fine starts at its minimum
    // 0.33, so left leaves it there and two rights give 0.35.
    const row rows[] = {
        {1, {K::right}, 1, 5, 0.33},
        {1, {K::left}, 2, 5, 0.33},                  // cycles backwards past the first
        {1, {K::right, K::right, K::right}, 0, 5, 0.33},
        {1, {K::enter}, 1, 5, 0.33},                 // enter on a choice without a chooser cycles on
        {2, {K::right, K::right}, 0, 7, 0.33},
        {2, {K::left, K::left, K::left, K::left, K::left, K::left}, 0, 0, 0.33}, // stops at the minimum
        {7, {K::left}, 0, 5, 0.33},                  // and never goes below it
        {7, {K::right, K::right}, 0, 5, 0.35},       // a step of 0.01 from 0.33
    };
    for (const row& r : rows) {
        fixture f;
        // The cursor starts on item 1, so item - 1 downs reach the row's item.
        for (int i = 1; i < r.item; i++)
            menu_press(f.m, K::down);
        for (K k : r.keys)
            menu_press(f.m, k);
        EXPECT_EQ(f.colour.index, r.index) << r.item;
        EXPECT_DOUBLE_EQ(f.laps.value, r.laps) << r.item;
        EXPECT_NEAR(f.fine.value, r.fine, 1e-9) << r.item;
    }
    fixture f;
    // From 49 the first right reaches 50 and the next two are held at the maximum, so only one
    // change is reported.
    f.laps.value = 49;
    f.press({K::down, K::right, K::right, K::right});
    EXPECT_EQ(f.laps.value, 50);
    EXPECT_EQ(f.events, (std::vector<std::string>{"changed 2"})) << "only a real change is reported";
    // From 4.5 a right step lands on 5, not 5.5, and two lefts then give 4 and 3.
    f.laps.value = 4.5; // read from a file between two steps
    f.press({K::right});
    EXPECT_EQ(f.laps.value, 5);
    f.press({K::left, K::left});
    EXPECT_EQ(f.laps.value, 3);
}

TEST(menu, a_choice_steps_in_the_order_it_is_listed)
{
    fixture f;
    static const int order[] = {2, 0, 1}; // Blue, Red, Green
    // With the order 2, 0, 1, Red sits second, so right steps to the third, Green, and from there
    // wraps to the first, Blue.
    menu_current_page(f.m).items[1].order = order;
    f.press({K::right});
    EXPECT_EQ(f.colour.index, 1); // Red -> Green
    f.press({K::right});
    EXPECT_EQ(f.colour.index, 2); // Green -> Blue, wrapping in that order
    f.press({K::right});
    EXPECT_EQ(f.colour.index, 0);
}

TEST(menu, texts_are_edited_in_place)
{
    struct row {
        std::vector<int> input; // menu keys as negative numbers (-1 - key), typed characters as themselves
        std::string name;
        bool editing;
    };
    // Key 0 maps to -1, so every key is negative and no typed character, 0 or above, can be taken
    // for one.
    auto k = [](K key) { return -1 - int(key); };
    // Home puts the caret at 0, so A goes before J and erase_forward removes the J, giving Aoe;
    // two lefts from the end put the dash after J; of five more characters typed into Joe only
    // three fit the limit of six.
    const row rows[] = {
        {{k(K::enter), 'y', k(K::enter)}, "Joey", false},
        {{k(K::enter), k(K::erase), k(K::erase), 'i', 'm', k(K::enter)}, "Jim", false},
        {{k(K::enter), k(K::home), 'A', k(K::erase_forward), k(K::enter)}, "Aoe", false},
        {{k(K::enter), k(K::left), k(K::left), '-', k(K::enter)}, "J-oe", false},
        {{k(K::enter), 'z', k(K::back)}, "Joe", false},                    // esc keeps the old text
        {{k(K::enter), '1', '2', '3', '4', '5', k(K::enter)}, "Joe123", false}, // six characters at most
        {{k(K::enter), 'y', k(K::down), k(K::enter)}, "Joey", false},      // moving waits for the text
        {{k(K::enter), 'q'}, "Joe", true},                                  // not yet stored
        {{'q'}, "Joe", false},                                              // typing outside an edit does nothing
    };
    for (const row& r : rows) {
        fixture f;
        // Two downs from item 1 put the cursor on the name text, item 3.
        f.press({K::down, K::down});
        for (int i : r.input)
            if (i < 0)
                menu_press(f.m, K(-1 - i));
            else
                menu_type(f.m, i);
        EXPECT_EQ(f.name.text, r.name) << r.name;
        EXPECT_EQ(f.m.edit.on, r.editing) << r.name;
        // The cursor is still on item 3 in every row, even where down was pressed during the edit.
        EXPECT_EQ(f.cursor(), 3) << r.name;
    }
}

TEST(menu, esc_goes_back_a_page_and_closes_the_menu_from_the_first)
{
    fixture f;
    // End goes to item 7, up to the link at 6, and enter follows it to page 1.
    f.press({K::end, K::up, K::enter}); // the link
    EXPECT_EQ(menu_current(f.m), 1);
    f.press({K::back});
    EXPECT_EQ(menu_current(f.m), 0);
    EXPECT_EQ(f.cursor(), 6) << "the page keeps its place";
    EXPECT_TRUE(f.events.empty());
    f.press({K::back});
    // The second esc, on page 0, closes the menu and calls closed once.
    EXPECT_FALSE(menu_is_open(f.m));
    EXPECT_EQ(f.events, (std::vector<std::string>{"closed"}));
    EXPECT_FALSE(menu_press(f.m, K::down)) << "a closed menu takes no keys";
}

// The chooser shows 20 entries to a page; with 45 entries the pages start at 0, 20 and 40, the
// last holding 40 to 44.
TEST(menu, a_chooser_turns_twenty_entries_a_page)
{
    struct row {
        int entries;
        std::vector<K> keys;
        int cursor, top;
    };
    // Page down moves the cursor 20 on and the top to its page, so 2 becomes 22 with top 20; from
    // 25 it would reach 45, past the end, so it stops on 44; page up from 40 gives 20, and on the
    // first page goes to 0.
    const row rows[] = {
        {45, {}, 0, 0},
        {45, {K::down, K::down, K::page_down}, 22, 20},
        {45, {K::page_down, K::page_down}, 40, 40},
        {45, {K::down, K::down, K::down, K::down, K::down, K::page_down, K::page_down}, 44, 40}, // no 45th: the last
        {45, {K::page_down, K::page_down, K::page_down}, 44, 40},
        {45, {K::page_down, K::page_down, K::page_up}, 20, 20},
        {45, {K::down, K::down, K::page_up}, 0, 0},    // on the first page: its first entry
        {45, {K::up}, 44, 40},                         // wraps to the last page
        {45, {K::up, K::down}, 0, 0},
        {45, {K::down, K::down, K::down, K::down, K::down, K::down, K::down, K::down, K::down, K::down,
              K::down, K::down, K::down, K::down, K::down, K::down, K::down, K::down, K::down, K::down}, 20, 20},
        {20, {K::page_down}, 19, 0},
        {0, {K::page_down, K::down, K::enter}, 0, 0},  // an empty list takes keys without harm
    };
    for (const row& r : rows) {
        fixture f(r.entries);
        // Going to page 1 runs its opened callback, which builds the row's number of entries.
        menu_go(f.m, 1);
        for (K k : r.keys)
            menu_press(f.m, k);
        EXPECT_EQ(f.cursor(), r.cursor) << r.entries << " " << r.keys.size();
        EXPECT_EQ(f.top(), r.top) << r.entries << " " << r.keys.size();
    }
    fixture f;
    menu_go(f.m, 1);
    // Page down reaches 20, one down 21, and enter chooses it with the entry's index as arg.
    f.press({K::page_down, K::down, K::enter});
    EXPECT_EQ(f.events, (std::vector<std::string>{"chose 21"}));
}

TEST(menu, a_long_page_scrolls_no_further_than_the_cursor_needs)
{
    fixture f;
    menu_page& p = menu_current_page(f.m);
    number_setting extra = {"Extra", 0, 1, 0, 9};
    // Copies of one number fill the page to 30 items, more than fit on screen.
    while (p.items.count < 30)
        ASSERT_TRUE(menu_add(p, menu_number(extra)));
    int first, count;
    f.press({K::end});
    EXPECT_EQ(f.cursor(), 29);
    menu_visible(f.m, first, count);
    // With the cursor on item 29 the window starts at 10 and shows menu_rows items, scrolled no
    // further than needed to keep 29 visible.
    EXPECT_EQ(first, 10);
    EXPECT_EQ(count, menu_rows);
    // Nineteen ups take the cursor from 29 to 10, still the top row, so top does not move; one
    // more to 9 pulls top down with it.
    for (int i = 0; i < 19; i++)
        f.press({K::up});
    EXPECT_EQ(f.top(), 10);
    f.press({K::up});
    EXPECT_EQ(f.cursor(), 9);
    EXPECT_EQ(f.top(), 9);
    // A page up from 9 would pass the heading at 0, so the cursor stops on 1 while top goes to 0.
    f.press({K::page_up});
    EXPECT_EQ(f.cursor(), 1) << "the heading cannot be chosen";
    EXPECT_EQ(f.top(), 0);
}

TEST(menu, the_mouse_points_and_clicks)
{
    fixture f;
    // Pointing at a choosable row moves the cursor; the heading and a row past the eighth item
    // leave it where it is.
    menu_point(f.m, 2, menu_zone::item);
    EXPECT_EQ(f.cursor(), 2);
    menu_point(f.m, 0, menu_zone::item); // the heading: the cursor stays
    EXPECT_EQ(f.cursor(), 2);
    menu_point(f.m, 12, menu_zone::item); // below the last item
    EXPECT_EQ(f.cursor(), 2);
    // Increase on laps gives 5 + 1 = 6; decrease on colour steps back from Red and wraps to Blue,
    // index 2.
    menu_click(f.m, 2, menu_zone::increase);
    menu_click(f.m, 1, menu_zone::decrease);
    EXPECT_EQ(f.laps.value, 6);
    EXPECT_EQ(f.colour.index, 2);
    menu_click(f.m, 5, menu_zone::item);
    EXPECT_EQ(f.events.back(), "run 7");
    menu_click(f.m, 6, menu_zone::item);
    EXPECT_EQ(menu_current(f.m), 1);
    // On the chooser, scrolling down moves both cursor and top to the next page, 20.
    menu_click(f.m, 0, menu_zone::scroll_down);
    EXPECT_EQ(f.cursor(), 20);
    EXPECT_EQ(f.top(), 20);
    // Clicked rows count from the top of the window, so row 3 with top 20 is entry 23.
    menu_click(f.m, 3, menu_zone::item);
    EXPECT_EQ(f.events.back(), "chose 23");
}

TEST(menu, a_binding_is_captured_or_cleared)
{
    fixture f;
    // Three downs from item 1 reach the binding at 4, and enter starts a capture.
    f.press({K::down, K::down, K::down, K::enter});
    EXPECT_TRUE(f.m.capturing);
    EXPECT_TRUE(menu_press(f.m, K::down)) << "the capture takes every key";
    EXPECT_EQ(f.cursor(), 4);
    f.press({K::back});
    EXPECT_FALSE(f.m.capturing);
    EXPECT_EQ(menu_current(f.m), 0) << "esc gives up the capture, not the page";
    // A second enter starts another capture, and menu_capture_done with true ends it and reports
    // the change.
    f.press({K::enter});
    menu_capture_done(f.m, true);
    EXPECT_FALSE(f.m.capturing);
    EXPECT_EQ(f.events, (std::vector<std::string>{"changed 4"}));
    // Erase on a binding clears its key name, leaves hi at 1 and reports a change.
    f.press({K::erase});
    EXPECT_EQ(f.key.key_name, nullptr);
    EXPECT_EQ(f.key.hi, 1);
    f.press({K::erase}); // nothing left to clear
    EXPECT_EQ(f.events, (std::vector<std::string>{"changed 4", "changed 4"}));
}

TEST(menu, items_show_their_labels_and_values)
{
    fixture f;
    // The last two numbers are lo and hi, both negative here, which the value shows as Negative.
    key_binding axis = {"Steer", nullptr, 0, "XInputGamepad0 axis 0", nullptr, -0.0625f, -0.9375f};
    number_setting quarter = {"Q", 0.0625, 0.0625, 0, 1};
    number_setting negative = {"N", -2, 1, -2, 2};
    struct row {
        menu_item item;
        const char* label;
        const char* value;
    };
    // Numbers print without trailing zeros, as 5, 0.33, 0.0625 and -2; an action's value is empty.
    const row rows[] = {
        {menu_choice(f.colour), "Colour", "Red"},
        {menu_number(f.laps), "Laps", "5"},
        {menu_number(f.fine), "Fine", "0.33"},
        {menu_number(quarter), "Q", "0.0625"},
        {menu_number(negative), "N", "-2"},
        {menu_text(f.name), "Name", "Joe"},
        {menu_binding(f.key), "Throttle", "X"},
        {menu_binding(axis), "Steer", "XInputGamepad0 axis 0 (Negative)"},
        {menu_action_item("Start", nullptr), "Start", ""},
    };
    for (const row& r : rows) {
        char label[menu_label_size], value[menu_label_size];
        menu_item_label(f.m, r.item, label, sizeof label);
        menu_item_value(r.item, value, sizeof value);
        EXPECT_STREQ(label, r.label);
        EXPECT_STREQ(value, r.value);
    }
    // With lo still negative, a positive hi alone turns the shown direction to Positive.
    axis.hi = 0.9375f;
    char value[menu_label_size];
    menu_binding_text(axis, value, sizeof value);
    EXPECT_STREQ(value, "XInputGamepad0 axis 0 (Positive)");
}



TEST(menu, a_choice_opens_its_chooser_on_the_value_chosen_now)
{
    fixture f;
    menu_page& values = menu_page_at(f.m, 2);
    // Page 2 becomes a chooser that lists the values of the choice that opens it.
    values.lists_choice = values.chooser = true;
    static const char* const shown[] = {"Crimson", "Lime", "Navy"};
    static const int order[] = {2, 0, 1};
    // The shown names replace the colour names, and the order 2, 0, 1 puts Navy, Crimson, Lime on
    // the chooser in that order.
    menu_item& colour = menu_current_page(f.m).items[1];
    colour.page = 2;
    colour.names = shown;
    colour.order = order;
    menu_press(f.m, K::enter);
    ASSERT_EQ(menu_current(f.m), 2);
    const menu_page& p = menu_current_page(f.m);
    ASSERT_EQ(p.items.count, 3u);
    EXPECT_STREQ(p.items[0].label, "Navy");
    EXPECT_STREQ(p.items[2].label, "Lime");
    EXPECT_EQ(p.cursor, 1) << "on Crimson, the value now";
    // Down moves to Lime, index 1; enter sets it and returns to page 0, reporting "changed 1".
    menu_press(f.m, K::down);
    menu_press(f.m, K::enter);
    EXPECT_EQ(menu_current(f.m), 0);
    EXPECT_EQ(f.colour.index, 1);
    EXPECT_EQ(f.events, (std::vector<std::string>{"changed 1"}));
    char value[menu_label_size];
    menu_item_value(menu_current_page(f.m).items[1], value, sizeof value);
    // The value shown uses the item's names, so index 1 reads Lime rather than Green.
    EXPECT_STREQ(value, "Lime");
    menu_press(f.m, K::enter);
    menu_press(f.m, K::back); // leaving the chooser changes nothing
    EXPECT_EQ(f.colour.index, 1);
    EXPECT_EQ(f.events.size(), 1u);
}

TEST(menu, the_screen_shows_the_rows_on_screen_their_marks_and_the_chooser_s_page)
{
    fixture f;
    static menu_screen s; // some 7 kB
    menu_view_fill(f.m, "hint", "", s);
    EXPECT_STREQ(s.title, "Main");
    // All eight items of page 0 fit, so nothing is marked above or below.
    ASSERT_EQ(s.row_count, 8);
    EXPECT_FALSE(s.more_above || s.more_below);
    struct row {
        int at;
        const char* label;
        const char* value;
        uint8_t flags;
    };
    // Only the choice and the number carry the adjustable mark, and only the cursor's row, Colour,
    // is selected.
    const row rows[] = {
        {0, "Heading", "", menu_row_heading},
        {1, "Colour", "Red", menu_row_selected | menu_row_adjustable},
        {2, "Laps", "5", menu_row_adjustable},
        {3, "Name", "Joe", 0},
        {4, "Throttle", "X", 0},
        {5, "Go", "", 0},
    };
    for (const row& r : rows) {
        EXPECT_STREQ(s.rows[r.at].label, r.label);
        EXPECT_STREQ(s.rows[r.at].value, r.value);
        EXPECT_EQ(s.rows[r.at].flags, r.flags) << r.label;
    }
    // A text edited in place shows what is typed and where the caret is; a
    // binding waiting says so.
    f.press({K::down, K::down, K::enter, K::erase});
    // After down, down, enter and erase, the name edit holds Jo with the caret after its two
    // characters.
    menu_view_fill(f.m, "", "", s);
    EXPECT_STREQ(s.rows[3].value, "Jo");
    EXPECT_EQ(s.rows[3].caret, 2);
    EXPECT_EQ(s.rows[3].flags, menu_row_selected | menu_row_editing);
    // Enter stores Jo and ends the edit; down and enter then start a capture on the binding, shown
    // as waiting until menu_capture_done without a change ends it.
    f.press({K::enter, K::down, K::enter});
    menu_view_fill(f.m, "", "", s);
    EXPECT_STREQ(s.rows[4].value, "Press a key...");
    EXPECT_EQ(s.rows[4].flags, menu_row_selected | menu_row_waiting);
    menu_capture_done(f.m, false);

    // The chooser's second page of three, marks above and below.
    menu_go(f.m, 1);
    // From entry 0 a page down shows entries 20 to 39, the second of three pages, with more on
    // both sides.
    f.press({K::page_down});
    menu_view_fill(f.m, "", "", s);
    EXPECT_STREQ(s.title, "List");
    EXPECT_EQ(s.row_count, menu_rows);
    EXPECT_STREQ(s.rows[0].label, "Entry 20");
    EXPECT_TRUE(s.more_above && s.more_below);
    EXPECT_STREQ(s.footer, "Page 2 of 3   (Page Up/Page Down)");
    f.press({K::page_down});
    menu_view_fill(f.m, "", "", s);
    // The third page holds entries 40 to 44, five rows, with nothing below.
    EXPECT_EQ(s.row_count, 5);
    EXPECT_FALSE(s.more_below);

    // A chooser of a choice's values is titled by the choice.
    menu_back(f.m);
    // Back on page 0, item 1 is given page 2 without names of its own, so the chooser shows the
    // colour names under the choice's label.
    menu_page_at(f.m, 2).lists_choice = menu_page_at(f.m, 2).chooser = true;
    menu_current_page(f.m).items[1].page = 2;
    // The cursor is set on the colour choice directly, before enter opens its chooser.
    menu_current_page(f.m).cursor = 1;
    f.press({K::enter});
    ASSERT_EQ(menu_current(f.m), 2);
    menu_view_fill(f.m, "", "", s);
    EXPECT_STREQ(s.title, "Colour");
    EXPECT_STREQ(s.rows[0].label, "Red");
}
