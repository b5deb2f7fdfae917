/*
 * Consumes a list of arguments from front to back through one position that only moves forward.
 * The numeric readers take their text through valueOf(), so a missing value is reported before any
 * parsing, and a bad number is reported with its accepted range.
 */
#include "argument_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "command_error.h"

ArgumentReader::ArgumentReader(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {}

std::string ArgumentReader::next() {
    // At the end this gives an empty string and leaves the position alone.
    return atEnd() ? std::string() : arguments_[position_++];
}

bool ArgumentReader::nextIsOption() const {
    return !atEnd() && arguments_[position_].rfind("--", 0) == 0;
}

std::string ArgumentReader::valueOf(const std::string& option) {
    if (atEnd())
        throw usageError("option " + option + " needs a value");
    return next();
}

uint32_t ArgumentReader::numberOf(const std::string& option, uint32_t minimum, uint32_t maximum) {
    std::string text = valueOf(option);
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // strtoull would wrap "-5" to a huge positive value, hence the sign check; "12x" fails because
    // end stops at the x.
    bool valid = !text.empty() && text[0] != '-' && *end == '\0' && errno == 0;
    if (!valid || value < minimum || value > maximum) {
        throw usageError("option " + option + " needs a whole number from " +
                         std::to_string(minimum) + " to " + std::to_string(maximum) + ", not '" +
                         text + "'");
    }
    return uint32_t(value);
}

double ArgumentReader::positiveDecimalOf(const std::string& option, double maximum) {
    std::string text = valueOf(option);
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan", and a NaN would pass both range comparisons below.
    bool valid = !text.empty() && *end == '\0' && errno == 0 && std::isfinite(value);
    if (!valid || value <= 0.0 || value > maximum) {
        throw usageError("option " + option + " needs a number above 0 and at most " +
                         std::to_string(int(maximum)) + ", not '" + text + "'");
    }
    return value;
}
