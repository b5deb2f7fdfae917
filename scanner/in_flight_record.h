#pragma once
// Which bundles are being loaded right now, kept in a file beside the list
// ("vst3list.json.loading"), so that when a bundle takes the scanner itself down (kills it,
// say), the next scan knows whom to suspect: the bundles named there are loaded again one at
// a time, and a bundle that was being loaded alone when the scanner died is given up.
// Scanner thread.
#include <string>
#include <vector>

class InFlightRecord {
  public:
    // Reads what a scanner that died left behind. An empty path keeps no record.
    explicit InFlightRecord(std::string listPath);

    // The bundles the previous scanner was loading when it ended without clearing the record.
    const std::vector<std::string>& leftBehind() const { return leftBehind_; }

    // Replaces the record with these paths (removes it when there are none).
    void set(const std::vector<std::string>& paths);

  private:
    std::string path_;
    std::vector<std::string> leftBehind_;
};
