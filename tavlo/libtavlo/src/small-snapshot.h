#pragma once
// A copy of a short list taken under a lock, so that the entries can be visited while the list
// itself may change (entries added or removed by the callbacks being visited). Lists of up to
// kInline entries need no allocation, which matters on audio threads.
#include <cstddef>
#include <vector>

namespace tavlo {

template <typename T, size_t kInline = 16> class SmallSnapshot {
  public:
    explicit SmallSnapshot(const std::vector<T>& items) : size_(items.size()) {
        if (size_ > kInline) {
            heap_ = items;
            data_ = heap_.data();
        } else {
            for (size_t i = 0; i < size_; ++i)
                inline_[i] = items[i];
            data_ = inline_;
        }
    }
    SmallSnapshot(const SmallSnapshot&) = delete;
    SmallSnapshot& operator=(const SmallSnapshot&) = delete;

    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    size_t size() const { return size_; }

  private:
    size_t size_;
    T inline_[kInline]{};
    std::vector<T> heap_;
    const T* data_;
};

} // namespace tavlo
