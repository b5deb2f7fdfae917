#include "video_ticker.h"

#include <chrono>

#include <tavlo/source.h>

#include "app_thread.h"

namespace {
constexpr std::chrono::nanoseconds tickInterval{1000000000 / 60};
}

VideoTicker::VideoTicker() : thread_([this] { loop(); }) {}

VideoTicker::~VideoTicker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void VideoTicker::loop() {
    setCurrentAppThread(AppThread::Video);
    nameCurrentThread("tavlo-video");
    using Clock = std::chrono::steady_clock;
    // Deadlines advance by a fixed step so that ticks do not drift; a late tick reports the
    // real elapsed time, as a frame clock would.
    Clock::time_point deadline = Clock::now() + tickInterval;
    Clock::time_point lastTick = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_until(lock, deadline, [this] { return stopping_; })) {
        lock.unlock();
        Clock::time_point now = Clock::now();
        tavlo_video_tick(std::chrono::duration<float>(now - lastTick).count());
        lastTick = now;
        deadline += tickInterval;
        if (deadline < now)
            deadline = now + tickInterval; // we fell behind (suspended process): skip ahead
        lock.lock();
    }
}
