#pragma once
// Walks a command's arguments: options of the form --name or --name VALUE, and positional
// arguments. Errors are CommandError with exit code 2. Main thread.
#include <cstdint>
#include <string>
#include <vector>

class ArgumentReader {
  public:
    explicit ArgumentReader(std::vector<std::string> arguments);

    bool atEnd() const { return position_ >= arguments_.size(); }
    // The next argument, consumed.
    std::string next();
    // True when the next argument looks like an option (starts with "--").
    bool nextIsOption() const;
    // The value that must follow option; an error names the option when it is missing.
    std::string valueOf(const std::string& option);
    // The value of option as a whole number in [minimum, maximum].
    uint32_t numberOf(const std::string& option, uint32_t minimum, uint32_t maximum);
    // The value of option as a decimal number in (0, maximum].
    double positiveDecimalOf(const std::string& option, double maximum);

  private:
    std::vector<std::string> arguments_;
    size_t position_ = 0;
};
