// Settings data objects and arrays: values, reference counts, getters and setters.
// Reference counting on any thread; contents by one thread at a time (see data.h).
#include <tavlo/data.h>

#include <cmath>
#include <cstring>

#include "data-tree.h"

namespace tavlo {

// Implements the settings tree: DataValue holds one tagged value, and for an object or array it
// also holds one counted reference. Setters build a DataValue and move it into a member through
// setMember; getters look the member up through memberValue and convert it, giving zero, false, an
// empty text or NULL when the key is absent. Setting a child shares it, while merging and applying
// go through deepCopy. This assignment drops what the target held and takes over the other side's
// pointers without touching the counts, so the other side must be nulled or the reference would be
// released twice.
DataValue& DataValue::operator=(DataValue&& other) noexcept {
    if (this == &other)
        return *this;
    reset();
    kind_ = other.kind_;
    bool_ = other.bool_;
    int_ = other.int_;
    double_ = other.double_;
    text_ = std::move(other.text_);
    object_ = other.object_;
    array_ = other.array_;
    other.kind_ = Kind::Null;
    other.object_ = nullptr;
    other.array_ = nullptr;
    return *this;
}

// Releasing the last reference deletes the child, whose own values are then reset in turn, so a
// whole subtree can go here. The old number fields stay, as their getters check kind_ first; the
// text is cleared because stringValue does not.
void DataValue::reset() {
    if (object_)
        tavlo_data_release(object_);
    if (array_)
        tavlo_data_array_release(array_);
    object_ = nullptr;
    array_ = nullptr;
    kind_ = Kind::Null;
    text_.clear();
}

DataValue DataValue::makeBool(bool value) {
    DataValue v;
    v.kind_ = Kind::Bool;
    v.bool_ = value;
    return v;
}

DataValue DataValue::makeInt(long long value) {
    DataValue v;
    v.kind_ = Kind::Int;
    v.int_ = value;
    return v;
}

DataValue DataValue::makeDouble(double value) {
    DataValue v;
    v.kind_ = Kind::Double;
    v.double_ = value;
    return v;
}

DataValue DataValue::makeString(std::string value) {
    DataValue v;
    v.kind_ = Kind::String;
    v.text_ = std::move(value);
    return v;
}

// Adds its own reference, so a caller that has just created the object still has to release the
// one it got from creation.
DataValue DataValue::makeObject(tavlo_data_t* object) {
    DataValue v;
    if (object) {
        tavlo_data_addref(object);
        v.kind_ = Kind::Object;
        v.object_ = object;
    }
    return v;
}

DataValue DataValue::makeArray(tavlo_data_array_t* array) {
    DataValue v;
    if (array) {
        tavlo_data_array_addref(array);
        v.kind_ = Kind::Array;
        v.array_ = array;
    }
    return v;
}

DataValue DataValue::deepCopy() const {
    switch (kind_) {
    case Kind::Null:
        return DataValue();
    case Kind::Bool:
        return makeBool(bool_);
    case Kind::Int:
        return makeInt(int_);
    case Kind::Double:
        return makeDouble(double_);
    case Kind::String:
        return makeString(text_);
    case Kind::Object: {
        // The copy starts with a count of 1, makeObject raises it to 2, and the release brings it
        // back to 1, held by v.
        tavlo_data_t* copy = copyDataObject(object_);
        DataValue v = makeObject(copy);
        tavlo_data_release(copy);
        return v;
    }
    case Kind::Array: {
        tavlo_data_array_t* copy = copyDataArray(array_);
        DataValue v = makeArray(copy);
        tavlo_data_array_release(copy);
        return v;
    }
    }
    return DataValue();
}

// Numbers are true when not zero, so 0.5 is true here although intValue makes it 0. Texts are not
// interpreted: the string "true" gives false, as do null, objects and arrays.
bool DataValue::boolValue() const {
    switch (kind_) {
    case Kind::Bool:
        return bool_;
    case Kind::Int:
        return int_ != 0;
    case Kind::Double:
        return double_ != 0;
    default:
        return false;
    }
}

long long DataValue::intValue() const {
    switch (kind_) {
    case Kind::Int:
        return int_;
    case Kind::Double:
        // Out-of-range and NaN doubles would be undefined to convert.
        if (!std::isfinite(double_) || std::fabs(double_) >= 9.2e18)
            return 0;
        // Truncates towards zero: 2.9 gives 2 and -2.9 gives -2. The limit above lies just under
        // 2^63, about 9.223e18, so what gets here fits a long long.
        return static_cast<long long>(double_);
    case Kind::Bool:
        return bool_ ? 1 : 0;
    default:
        return 0;
    }
}

// Only the two number kinds convert. Integers beyond 2^53 may be rounded, as a double has 53 bits
// of precision.
double DataValue::doubleValue() const {
    switch (kind_) {
    case Kind::Double:
        return double_;
    case Kind::Int:
        return double(int_);
    default:
        return 0;
    }
}

// A null source gives an empty object, not null; copyDataArray does the same with an empty array.
tavlo_data_t* copyDataObject(const tavlo_data_t* source) {
    tavlo_data_t* copy = tavlo_data_create();
    if (source)
        mergeDataObject(copy, source);
    return copy;
}

tavlo_data_array_t* copyDataArray(const tavlo_data_array_t* source) {
    tavlo_data_array_t* copy = tavlo_data_array_create();
    if (source)
        for (const DataValue& item : source->items)
            copy->items.push_back(item.deepCopy());
    return copy;
}

// Replaces whole values and does not merge nested objects: merging {"a": {"y": 2}} into {"a":
// {"x": 1}} leaves {"a": {"y": 2}}. Keys already in target keep their place, new ones are appended
// in the order of source.
void mergeDataObject(tavlo_data_t* target, const tavlo_data_t* source) {
    if (!target || !source || target == source)
        return;
    // source may be a child of target, released when its key in target is overwritten.
    auto* keptSource = const_cast<tavlo_data_t*>(source);
    // The extra reference keeps source and its member list alive until the loop is done, even if
    // an assignment below drops the reference target held.
    tavlo_data_addref(keptSource);
    for (size_t i = 0; i < keptSource->members.size(); ++i) {
        const DataMember& member = *keptSource->members[i];
        DataValue copy = member.value.deepCopy();
        target->slot(member.name.c_str()).value = std::move(copy);
    }
    tavlo_data_release(keptSource);
}

} // namespace tavlo

using tavlo::DataMember;
using tavlo::DataValue;

// A linear search with an exact, case-sensitive match. The pointer stays good while other members
// come and go, and ends when this one is erased or the member list is replaced.
DataMember* tavlo_data::find(const char* name) {
    if (!name)
        return nullptr;
    for (auto& member : members)
        if (member->name == name)
            return member.get();
    return nullptr;
}

// name must not be NULL, as it is copied into a std::string; setMember checks that for the
// setters. Searching before appending keeps names unique, so a set on an existing key changes its
// value but not its position.
DataMember& tavlo_data::slot(const char* name) {
    if (DataMember* existing = find(name))
        return *existing;
    members.push_back(std::make_unique<DataMember>());
    members.back()->name = name;
    return *members.back();
}

namespace {

const DataValue* memberValue(tavlo_data_t* data, const char* name) {
    DataMember* member = data ? data->find(name) : nullptr;
    return member ? &member->value : nullptr;
}

// Takes value by value and moves it in. When data or name is NULL, the value is destroyed on
// return, and a reference that makeObject or makeArray took is released with it.
void setMember(tavlo_data_t* data, const char* name, DataValue value) {
    if (data && name)
        data->slot(name).value = std::move(value);
}

} // namespace

extern "C" {

tavlo_data_t* tavlo_data_create(void) {
    return new tavlo_data;
}

void tavlo_data_addref(tavlo_data_t* data) {
    // Relaxed order is enough, because the caller already holds a reference and nothing is read on
    // the strength of the new count.
    if (data)
        data->refs.fetch_add(1, std::memory_order_relaxed);
}

void tavlo_data_release(tavlo_data_t* data) {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire and release order lets the deleting thread see what other threads wrote before
    // they let go.
    if (data && data->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete data;
}

// Makes target's contents equal to source, so keys missing from source disappear, unlike in
// mergeDataObject. The object itself stays, so those who hold a reference to target see the new
// contents.
void tavlo_data_apply(tavlo_data_t* target, tavlo_data_t* source) {
    if (!target || !source || target == source)
        return;
    // Copy first: source may be a child of target and die when target's members go.
    tavlo_data_t* copy = tavlo::copyDataObject(source);
    // Only the list of members moves; the count of target is untouched, and the emptied copy is
    // released next.
    target->members = std::move(copy->members);
    tavlo_data_release(copy);
}

void tavlo_data_erase(tavlo_data_t* data, const char* name) {
    if (!data || !name)
        return;
    for (auto it = data->members.begin(); it != data->members.end(); ++it) {
        if ((*it)->name == name) {
            // Erasing invalidates the iterator, so the loop must end here; names are unique, so
            // there is no second match to look for.
            data->members.erase(it);
            return;
        }
    }
}

// Tells whether the key is present, not whether it holds something: a member set to null counts as
// present.
bool tavlo_data_has_user_value(tavlo_data_t* data, const char* name) {
    return memberValue(data, name) != nullptr;
}

void tavlo_data_set_string(tavlo_data_t* data, const char* name, const char* val) {
    setMember(data, name, DataValue::makeString(val ? val : ""));
}

void tavlo_data_set_int(tavlo_data_t* data, const char* name, long long val) {
    setMember(data, name, DataValue::makeInt(val));
}

void tavlo_data_set_double(tavlo_data_t* data, const char* name, double val) {
    setMember(data, name, DataValue::makeDouble(val));
}

void tavlo_data_set_bool(tavlo_data_t* data, const char* name, bool val) {
    setMember(data, name, DataValue::makeBool(val));
}

// A NULL obj stores a null value under the key and does not remove it; tavlo_data_erase does that.
void tavlo_data_set_obj(tavlo_data_t* data, const char* name, tavlo_data_t* obj) {
    setMember(data, name, DataValue::makeObject(obj));
}

void tavlo_data_set_array(tavlo_data_t* data, const char* name, tavlo_data_array_t* array) {
    setMember(data, name, DataValue::makeArray(array));
}

// The text belongs to the member: it is valid until that key is set again or erased, or the object
// is freed or gets new contents through tavlo_data_apply. Other kinds give "", with no conversion,
// so an integer 5 does not come back as "5".
const char* tavlo_data_get_string(tavlo_data_t* data, const char* name) {
    const DataValue* value = memberValue(data, name);
    if (!value || value->kind() != DataValue::Kind::String)
        return "";
    return value->stringValue().c_str();
}

long long tavlo_data_get_int(tavlo_data_t* data, const char* name) {
    const DataValue* value = memberValue(data, name);
    return value ? value->intValue() : 0;
}

double tavlo_data_get_double(tavlo_data_t* data, const char* name) {
    const DataValue* value = memberValue(data, name);
    return value ? value->doubleValue() : 0;
}

bool tavlo_data_get_bool(tavlo_data_t* data, const char* name) {
    const DataValue* value = memberValue(data, name);
    return value ? value->boolValue() : false;
}

tavlo_data_t* tavlo_data_get_obj(tavlo_data_t* data, const char* name) {
    const DataValue* value = memberValue(data, name);
    tavlo_data_t* object = value ? value->object() : nullptr;
    // The caller gets its own reference and must release it, so the child outlives a later change
    // of the key. For a missing key or another kind, object is NULL and addref does nothing.
    tavlo_data_addref(object);
    return object;
}

tavlo_data_array_t* tavlo_data_get_array(tavlo_data_t* data, const char* name) {
    const DataValue* value = memberValue(data, name);
    tavlo_data_array_t* array = value ? value->array() : nullptr;
    tavlo_data_array_addref(array);
    return array;
}

tavlo_data_array_t* tavlo_data_array_create(void) {
    return new tavlo_data_array;
}

void tavlo_data_array_addref(tavlo_data_array_t* array) {
    if (array)
        array->refs.fetch_add(1, std::memory_order_relaxed);
}

void tavlo_data_array_release(tavlo_data_array_t* array) {
    if (array && array->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete array;
}

size_t tavlo_data_array_count(tavlo_data_array_t* array) {
    return array ? array->items.size() : 0;
}

// NULL means either that idx is past the end or that the item there is not an object, such as a
// number read from JSON. An object comes with a new reference for the caller to release.
tavlo_data_t* tavlo_data_array_item(tavlo_data_array_t* array, size_t idx) {
    if (!array || idx >= array->items.size())
        return nullptr;
    tavlo_data_t* object = array->items[idx].object();
    tavlo_data_addref(object);
    return object;
}

// Returns the index of the new item: pushing onto an array of two gives 2. The array adds its own
// reference to obj, and a NULL obj still takes a place, as a null value.
size_t tavlo_data_array_push_back(tavlo_data_array_t* array, tavlo_data_t* obj) {
    if (!array)
        return 0;
    array->items.push_back(DataValue::makeObject(obj));
    return array->items.size() - 1;
}

} // extern "C"
