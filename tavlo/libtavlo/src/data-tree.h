#pragma once
// The in-memory form of settings data: objects with insertion-ordered keys, arrays, and
// scalar values. Objects and arrays are reference-counted and shared between parents (setting
// an object as a child shares it, it does not copy it). Contents are unlocked: one thread at
// a time works on one tree (see data.h).
#include <tavlo/data.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tavlo {

// One JSON value. Owns one reference to the object or array it holds.
class DataValue {
  public:
    enum class Kind { Null, Bool, Int, Double, String, Object, Array };

    DataValue() = default;
    DataValue(const DataValue&) = delete;
    DataValue& operator=(const DataValue&) = delete;
    DataValue(DataValue&& other) noexcept { *this = std::move(other); }
    DataValue& operator=(DataValue&& other) noexcept;
    ~DataValue() { reset(); }

    static DataValue makeBool(bool value);
    static DataValue makeInt(long long value);
    static DataValue makeDouble(double value);
    static DataValue makeString(std::string value);
    // Both take a new reference to what they are given (NULL gives a null value).
    static DataValue makeObject(tavlo_data_t* object);
    static DataValue makeArray(tavlo_data_array_t* array);

    // Independent copy: objects and arrays are copied all the way down.
    DataValue deepCopy() const;

    Kind kind() const { return kind_; }
    bool boolValue() const;
    long long intValue() const;
    double doubleValue() const;
    const std::string& stringValue() const { return text_; }
    tavlo_data_t* object() const { return kind_ == Kind::Object ? object_ : nullptr; }
    tavlo_data_array_t* array() const { return kind_ == Kind::Array ? array_ : nullptr; }

  private:
    void reset();

    Kind kind_ = Kind::Null;
    bool bool_ = false;
    long long int_ = 0;
    double double_ = 0;
    std::string text_;
    tavlo_data_t* object_ = nullptr;
    tavlo_data_array_t* array_ = nullptr;
};

struct DataMember {
    std::string name;
    DataValue value;
};

} // namespace tavlo

struct tavlo_data {
    std::atomic<long> refs{1};
    // Members in insertion order. Each member is its own allocation so that a text handed out
    // by a getter stays where it is while other keys are added or erased.
    std::vector<std::unique_ptr<tavlo::DataMember>> members;

    tavlo::DataMember* find(const char* name);
    // The member of that name, appended at the end when it is new.
    tavlo::DataMember& slot(const char* name);
};

struct tavlo_data_array {
    std::atomic<long> refs{1};
    std::vector<tavlo::DataValue> items;
};

namespace tavlo {
// Deep copies of whole containers (new objects with a reference count of 1).
tavlo_data_t* copyDataObject(const tavlo_data_t* source);
tavlo_data_array_t* copyDataArray(const tavlo_data_array_t* source);
// Sets every member of source into target (deep copies), keeping target's other members.
void mergeDataObject(tavlo_data_t* target, const tavlo_data_t* source);

// JSON text in and out (data-json.cpp). parseJsonObject throws nothing; on null, error (when
// given) gets one line saying why.
tavlo_data_t* parseJsonObject(const char* text, size_t length, std::string* error);
std::string writeJson(const tavlo_data_t* data);
} // namespace tavlo
