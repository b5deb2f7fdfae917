// Property sheets: buttons get the right data, modified callbacks run in order on apply.
#include <tavlo/properties.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks which data pointer a button callback receives, how applying settings runs the modified
// callbacks while one of them changes the sheet, and how list properties keep their items. Button
// clicks report through this global, while the modified callbacks append to an ApplyLog handed
// over as their private pointer. Each test builds its own sheet and destroys it at the end.
void* clickedWith = nullptr;

bool rememberData(tavlo_properties_t*, tavlo_property_t*, void* data) {
    clickedWith = data;
    return true;
}

TEST(Properties, ButtonWithoutPrivatePointerGetsTheSourceData) {
    tavlo_properties_t* props = tavlo_properties_create();
    int sourceData = 0, ownData = 0, passedData = 0;
    tavlo_properties_set_source_data(props, &sourceData);
    tavlo_property_t* shared =
        tavlo_properties_add_button2(props, "open", "Open", rememberData, nullptr);
    tavlo_property_t* own =
        tavlo_properties_add_button2(props, "rescan", "Rescan", rememberData, &ownData);
    struct Case {
        tavlo_property_t* button;
        void* passed;
        void* expected;
    };
    // The button's own pointer wins over the one passed with the click, and the source data is
    // used only when both are null.
    for (const Case& c :
         {Case{shared, nullptr, &sourceData}, Case{shared, &passedData, &passedData},
          Case{own, &passedData, &ownData}}) {
        // Cleared for each case, so a callback that did not run cannot pass on the value left by
        // the case before.
        clickedWith = nullptr;
        EXPECT_TRUE(tavlo_property_button_clicked(c.button, c.passed));
        EXPECT_EQ(clickedWith, c.expected);
    }
    tavlo_properties_destroy(props);
}

struct ApplyLog {
    std::vector<std::string> calls;
};

// Records the property's name and, for "list" only, rebuilds the error line and returns true. The
// sheet therefore changes while tavlo_properties_apply_settings is still working through it.
bool logAndRebuild(void* priv, tavlo_properties_t* props, tavlo_property_t* property,
                   tavlo_data_t*) {
    auto* log = static_cast<ApplyLog*>(priv);
    log->calls.push_back(tavlo_property_name(property));
    // Like a sheet that re-adds its error line at the end: remove it and add it again.
    if (std::string(tavlo_property_name(property)) == "list") {
        tavlo_properties_remove_by_name(props, "error");
        tavlo_properties_add_text(props, "error", "Failed", TAVLO_TEXT_INFO);
    }
    return std::string(tavlo_property_name(property)) == "list";
}

TEST(Properties, ApplySettingsRunsEveryModifiedCallbackInOrder) {
    tavlo_properties_t* props = tavlo_properties_create();
    ApplyLog log;
    tavlo_property_t* list = tavlo_properties_add_list(
        props, "list", "Plug-in", TAVLO_COMBO_TYPE_LIST, TAVLO_COMBO_FORMAT_STRING);
    tavlo_property_set_modified_callback2(list, logAndRebuild, &log);
    // Placed between the two lists, so the callback of "list" removes the very property that
    // follows it. A walk that kept a pointer to that neighbour would break before reaching "side".
    tavlo_properties_add_text(props, "error", "Failed", TAVLO_TEXT_INFO);
    tavlo_property_t* side = tavlo_properties_add_list(
        props, "side", "Side-chain", TAVLO_COMBO_TYPE_LIST, TAVLO_COMBO_FORMAT_STRING);
    tavlo_property_set_modified_callback2(side, logAndRebuild, &log);

    // The result is true although the last callback, for "side", returns false: one true is
    // enough.
    EXPECT_TRUE(tavlo_properties_apply_settings(props, nullptr));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"list", "side"}));

    std::vector<std::string> order;
    // tavlo_property_next moves p forward and returns false at the end. An empty sheet gives a
    // null first property and skips the loop.
    for (tavlo_property_t* p = tavlo_properties_first(props); p;) {
        order.push_back(tavlo_property_name(p));
        if (!tavlo_property_next(&p))
            break;
    }
    // The sheet began as list, error, side; removing and adding the error line again moved it to
    // the end.
    EXPECT_EQ(order, (std::vector<std::string>{"list", "side", "error"}));
    EXPECT_EQ(tavlo_property_text_type(tavlo_properties_get(props, "error")), TAVLO_TEXT_INFO);
    tavlo_properties_destroy(props);
}

TEST(Properties, ListItemsKeepLabelAndValue) {
    tavlo_properties_t* props = tavlo_properties_create();
    tavlo_property_t* list = tavlo_properties_add_list(
        props, "list", "Plug-in", TAVLO_COMBO_TYPE_LIST, TAVLO_COMBO_FORMAT_STRING);
    // Adding returns the new item's index, counted from 0. With two items, index 2 is one past the
    // end and gives null.
    EXPECT_EQ(tavlo_property_list_add_string(list, "None", "none"), 0u);
    EXPECT_EQ(tavlo_property_list_add_string(list, "Gate", "ABCD"), 1u);
    EXPECT_STREQ(tavlo_property_list_item_name(list, 1), "Gate");
    EXPECT_STREQ(tavlo_property_list_item_string(list, 1), "ABCD");
    EXPECT_EQ(tavlo_property_list_item_name(list, 2), nullptr);
    tavlo_property_list_clear(list);
    EXPECT_EQ(tavlo_property_list_item_count(list), 0u);
    // A name already used in the sheet is refused with null, even after the list has been cleared.
    EXPECT_EQ(tavlo_properties_add_list(props, "list", "again", TAVLO_COMBO_TYPE_LIST,
                                        TAVLO_COMBO_FORMAT_STRING),
              nullptr);
    tavlo_properties_destroy(props);
}

} // namespace
