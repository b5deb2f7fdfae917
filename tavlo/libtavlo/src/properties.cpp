// Property sheets as a data model. Built, shown and used on the UI thread only.
#include <tavlo/properties.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "thread-affinity.h"

// Holds the controls of a settings form as an ordered list of typed records, with a C interface to
// build, walk and trigger them. The sheet owns its properties and each property points back to its
// sheet, so stepping to the next one or running a callback needs only the property. The add
// functions share one helper for the common fields, then fill in those of their own type.
// Accessors for one type of property give a neutral answer for null or for a property of another
// type.
struct tavlo_property {
    tavlo_properties_t* sheet = nullptr;
    std::string name;
    std::string description;
    tavlo_property_type type = TAVLO_PROPERTY_INVALID;
    bool visible = true;
    bool enabled = true;
    tavlo_property_modified2_t modified = nullptr;
    // Handed to the modified callback as it is, even when null; unlike buttonPriv it has no
    // fallback.
    void* modifiedPriv = nullptr;

    // Lists
    tavlo_combo_type comboType = TAVLO_COMBO_TYPE_INVALID;
    tavlo_combo_format comboFormat = TAVLO_COMBO_FORMAT_INVALID;
    std::vector<std::pair<std::string, std::string>> items; // label, value

    // Buttons
    tavlo_property_clicked_t clicked = nullptr;
    void* buttonPriv = nullptr;

    // Texts
    tavlo_text_type textType = TAVLO_TEXT_DEFAULT;
    tavlo_text_info_type infoType = TAVLO_TEXT_INFO_NORMAL;
};

struct tavlo_properties {
    tavlo::ThreadAffinity uiThread;
    // Holding pointers keeps each property at a fixed address: growing the vector or erasing a
    // neighbour moves only the pointers, so a tavlo_property_t* held by a caller stays valid until
    // that property itself is removed.
    std::vector<std::unique_ptr<tavlo_property>> properties; // insertion order
    // Borrowed: destroying the sheet does not free it.
    void* sourceData = nullptr;

    // Searches by address, not by name. An absent property gives properties.size(), which is not a
    // valid index, so callers that use the result directly must know the property is in this
    // sheet.
    size_t indexOf(const tavlo_property* property) const {
        for (size_t i = 0; i < properties.size(); ++i)
            if (properties[i].get() == property)
                return i;
        return properties.size();
    }
};

namespace {

// Returns null for a null sheet, a null name or a name already taken, so each add function tests
// the result before it sets its own fields. The sheet keeps ownership of what is returned.
tavlo_property* addProperty(tavlo_properties_t* props, const char* name, const char* description,
                            tavlo_property_type type) {
    if (!props || !name || tavlo_properties_get(props, name))
        return nullptr; // names identify properties (and settings keys): no duplicates
    props->uiThread.check();
    auto property = std::make_unique<tavlo_property>();
    property->sheet = props;
    property->name = name;
    property->description = description ? description : "";
    property->type = type;
    props->properties.push_back(std::move(property));
    // The local pointer is empty after the move, so the address is read back from the vector.
    return props->properties.back().get();
}

bool isList(const tavlo_property* p) {
    return p && p->type == TAVLO_PROPERTY_LIST;
}

} // namespace

extern "C" {

tavlo_properties_t* tavlo_properties_create(void) {
    return new tavlo_properties;
}

// Frees the properties too, so property pointers and strings obtained from this sheet end with it.
void tavlo_properties_destroy(tavlo_properties_t* props) {
    delete props;
}

void tavlo_properties_set_source_data(tavlo_properties_t* props, void* data) {
    if (props)
        props->sourceData = data;
}

tavlo_property_t* tavlo_properties_add_list(tavlo_properties_t* props, const char* name,
                                            const char* description, enum tavlo_combo_type type,
                                            enum tavlo_combo_format format) {
    tavlo_property* p = addProperty(props, name, description, TAVLO_PROPERTY_LIST);
    if (p) {
        p->comboType = type;
        p->comboFormat = format;
    }
    return p;
}

// The button's text is stored as its description, and tavlo_property_description returns it.
tavlo_property_t* tavlo_properties_add_button2(tavlo_properties_t* props, const char* name,
                                               const char* text, tavlo_property_clicked_t callback,
                                               void* priv) {
    tavlo_property* p = addProperty(props, name, text, TAVLO_PROPERTY_BUTTON);
    if (p) {
        p->clicked = callback;
        p->buttonPriv = priv;
    }
    return p;
}

tavlo_property_t* tavlo_properties_add_text(tavlo_properties_t* props, const char* name,
                                            const char* description, enum tavlo_text_type type) {
    tavlo_property* p = addProperty(props, name, description, TAVLO_PROPERTY_TEXT);
    if (p)
        p->textType = type;
    return p;
}

tavlo_property_t* tavlo_properties_get(tavlo_properties_t* props, const char* name) {
    if (!props || !name)
        return nullptr;
    for (auto& property : props->properties)
        if (property->name == name)
            return property.get();
    return nullptr;
}

void tavlo_properties_remove_by_name(tavlo_properties_t* props, const char* name) {
    tavlo_property* p = tavlo_properties_get(props, name);
    // The index is always valid here because the lookup just found the property in this sheet.
    // Erasing destroys it and moves later ones down: with four properties, removing index 1 puts
    // the former index 2 at 1. A loop must therefore step past a property before removing it.
    if (p)
        props->properties.erase(props->properties.begin() + long(props->indexOf(p)));
}

tavlo_property_t* tavlo_properties_first(tavlo_properties_t* props) {
    return props && !props->properties.empty() ? props->properties.front().get() : nullptr;
}

bool tavlo_property_next(tavlo_property_t** property) {
    if (!property || !*property)
        return false;
    tavlo_properties* sheet = (*property)->sheet;
    // The position is searched afresh on each step, so the walk tolerates changes to other
    // properties, but the current one must still exist. In a sheet of three, stepping from index 2
    // gives 3, which is out of range: the caller's pointer becomes null and the result is false.
    size_t next = sheet->indexOf(*property) + 1;
    *property = next < sheet->properties.size() ? sheet->properties[next].get() : nullptr;
    return *property != nullptr;
}

size_t tavlo_properties_count(tavlo_properties_t* props) {
    return props ? props->properties.size() : 0;
}

const char* tavlo_property_name(tavlo_property_t* p) {
    return p ? p->name.c_str() : nullptr;
}

const char* tavlo_property_description(tavlo_property_t* p) {
    return p ? p->description.c_str() : nullptr;
}

enum tavlo_property_type tavlo_property_get_type(tavlo_property_t* p) {
    return p ? p->type : TAVLO_PROPERTY_INVALID;
}

void tavlo_property_set_visible(tavlo_property_t* p, bool visible) {
    if (p)
        p->visible = visible;
}

bool tavlo_property_visible(tavlo_property_t* p) {
    return p && p->visible;
}

void tavlo_property_set_enabled(tavlo_property_t* p, bool enabled) {
    if (p)
        p->enabled = enabled;
}

bool tavlo_property_enabled(tavlo_property_t* p) {
    return p && p->enabled;
}

void tavlo_property_set_modified_callback2(tavlo_property_t* p, tavlo_property_modified2_t modified,
                                           void* priv) {
    if (!p)
        return;
    p->modified = modified;
    p->modifiedPriv = priv;
}

size_t tavlo_property_list_add_string(tavlo_property_t* p, const char* name, const char* value) {
    if (!isList(p))
        return 0;
    // Null texts are stored as empty strings, and equal entries are kept side by side. The first
    // item added returns index 0, the second 1.
    p->items.emplace_back(name ? name : "", value ? value : "");
    return p->items.size() - 1;
}

void tavlo_property_list_clear(tavlo_property_t* p) {
    if (isList(p))
        p->items.clear();
}

size_t tavlo_property_list_item_count(tavlo_property_t* p) {
    return isList(p) ? p->items.size() : 0;
}

// The text belongs to the item, so it must not be kept across adding to or clearing the list:
// growth may move the strings.
const char* tavlo_property_list_item_name(tavlo_property_t* p, size_t idx) {
    return isList(p) && idx < p->items.size() ? p->items[idx].first.c_str() : nullptr;
}

const char* tavlo_property_list_item_string(tavlo_property_t* p, size_t idx) {
    return isList(p) && idx < p->items.size() ? p->items[idx].second.c_str() : nullptr;
}

enum tavlo_combo_type tavlo_property_list_type(tavlo_property_t* p) {
    return isList(p) ? p->comboType : TAVLO_COMBO_TYPE_INVALID;
}

enum tavlo_combo_format tavlo_property_list_format(tavlo_property_t* p) {
    return isList(p) ? p->comboFormat : TAVLO_COMBO_FORMAT_INVALID;
}

void tavlo_property_text_set_info_type(tavlo_property_t* p, enum tavlo_text_info_type type) {
    if (p && p->type == TAVLO_PROPERTY_TEXT)
        p->infoType = type;
}

enum tavlo_text_type tavlo_property_text_type(tavlo_property_t* p) {
    return p && p->type == TAVLO_PROPERTY_TEXT ? p->textType : TAVLO_TEXT_DEFAULT;
}

enum tavlo_text_info_type tavlo_property_text_info_type(tavlo_property_t* p) {
    return p && p->type == TAVLO_PROPERTY_TEXT ? p->infoType : TAVLO_TEXT_INFO_NORMAL;
}

bool tavlo_property_button_clicked(tavlo_property_t* p, void* source_data) {
    if (!p || p->type != TAVLO_PROPERTY_BUTTON || !p->clicked)
        return false;
    p->sheet->uiThread.check();
    // A button added without a private pointer works on the source it belongs to.
    void* data = p->buttonPriv;
    // The order is the button's own pointer, then the caller's source_data, then the data set on
    // the sheet. The last may be null too, so the callback can receive null.
    if (!data)
        data = source_data ? source_data : p->sheet->sourceData;
    // Nothing reads the property after this call, so the callback may remove its own button.
    return p->clicked(p->sheet, p, data);
}

// Returns the callback's answer, or false without one. The private pointer goes first here, but
// last in a button's callback.
bool tavlo_property_modified(tavlo_property_t* p, tavlo_data_t* settings) {
    if (!p || !p->modified)
        return false;
    return p->modified(p->modifiedPriv, p->sheet, p, settings);
}

bool tavlo_properties_apply_settings(tavlo_properties_t* props, tavlo_data_t* settings) {
    if (!props)
        return false;
    props->uiThread.check();
    // Modified callbacks may add and remove properties (a callback re-adds an info text at the
    // end, say): visit by name, and look each one up again before its call.
    std::vector<std::string> names;
    // The names are copied because a callback may destroy the property that owns the string.
    for (auto& property : props->properties)
        names.push_back(property->name);
    bool refresh = false;
    // Example: with A, B and C, if A's callback removes B and adds D, then B is not found and is
    // skipped, C still runs, and D waits for the next call. A property removed and added again
    // under its old name is visited with its new callback.
    for (const std::string& name : names) {
        tavlo_property* p = tavlo_properties_get(props, name.c_str());
        // There is no early exit: one callback returning true settles the result, but the
        // remaining ones must still see the settings.
        if (p && p->modified && tavlo_property_modified(p, settings))
            refresh = true;
    }
    return refresh;
}

} // extern "C"
