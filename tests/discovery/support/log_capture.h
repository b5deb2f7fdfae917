#pragma once
// Collects the lines written with tavlo_log while it lives.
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
    std::vector<LogLine> lines() const;
    // Lines whose text equals text exactly.
    size_t count(const std::string& text) const;
    // True when some line contains part.
    bool contains(const std::string& part) const;

  private:
    static void handle(int level, const char* message, void* param);
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};
