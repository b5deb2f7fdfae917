#pragma once
// Debug-build check that an object is only used on the thread that first used it (module
// loading on the application's main thread, a property sheet on the UI thread).
#include <cassert>
#include <thread>

namespace tavlo {

class ThreadAffinity {
  public:
#ifdef NDEBUG
    void check() const {}
#else
    // Binds to the calling thread on first use.
    void check() const {
        if (owner_ == std::thread::id())
            owner_ = std::this_thread::get_id();
        assert(owner_ == std::this_thread::get_id() && "used from a second thread");
    }

  private:
    mutable std::thread::id owner_;
#endif
};

} // namespace tavlo
