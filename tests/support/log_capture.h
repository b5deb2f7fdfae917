#pragma once
// Collects the lines written with tavlo_log while it lives (they do not reach standard error
// meanwhile). Any thread may log; the test thread reads.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

struct LogLine {
    int level;
    std::string text;
};

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    // The texts alone, in order.
    std::vector<std::string> texts() const;
    // Lines whose text equals text exactly.
    size_t count(const std::string& text) const;
    // Lines that contain part.
    size_t countContaining(const std::string& part) const;
    // True when some line contains part.
    bool contains(const std::string& part) const { return countContaining(part) > 0; }
    // True when some line starts with prefix.
    bool containsPrefix(const std::string& prefix) const;
    // Waits until some line contains part; false after limit.
    bool waitFor(const std::string& part,
                 std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

  private:
    static void handle(int level, const char* message, void* param);
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};
