#pragma once
// The video thread: ticks every source and filter at 60 Hz (tavlo_video_tick), which is where
// filters do their periodic work, such as looking up a side-chain source by name.
#include <condition_variable>
#include <mutex>
#include <thread>

class VideoTicker {
  public:
    // Main thread: starts ticking.
    VideoTicker();
    // Main thread: stops after the tick under way, and joins.
    ~VideoTicker();
    VideoTicker(const VideoTicker&) = delete;
    VideoTicker& operator=(const VideoTicker&) = delete;

  private:
    void loop(); // video thread

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false; // guarded by mutex_
    std::thread thread_;
};
