/*
 * Gives a test its own folder for the life of a TempFolder, plus helpers that read and write whole
 * files as raw bytes.
 */
#pragma once
// A fresh folder under the test runner's temporary directory, removed with its contents.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = testing::TempDir() + "tavlo-test-XXXXXX";
        // mkdtemp puts the chosen name into pattern in place; on failure path_ stays empty, which
        // the destructor checks before removing.
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    // A copy's destructor would remove the folder under the original.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
