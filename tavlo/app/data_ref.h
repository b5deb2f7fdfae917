#pragma once
// Owns one reference to a host settings object and releases it when done. Any thread; the
// object itself is used by one thread at a time, as the host library requires.
#include <utility>

#include <tavlo/data.h>

class DataRef {
  public:
    DataRef() = default;
    // Takes over a reference the caller already holds (a create or get call's result).
    explicit DataRef(tavlo_data_t* adopted) : data_(adopted) {}
    static DataRef created() { return DataRef(tavlo_data_create()); }
    ~DataRef() { reset(); }
    DataRef(const DataRef& other) : data_(other.data_) {
        if (data_)
            tavlo_data_addref(data_);
    }
    DataRef(DataRef&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
    DataRef& operator=(DataRef other) noexcept {
        std::swap(data_, other.data_);
        return *this;
    }

    tavlo_data_t* get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }
    void reset() {
        if (data_)
            tavlo_data_release(std::exchange(data_, nullptr));
    }

  private:
    tavlo_data_t* data_ = nullptr;
};
