/*
 * Turns the two halves of a --param argument into a parameter id and a plain value.
 * resolveParameter finds the parameter, refuses a read-only one, then tries the value as a list
 * entry and last as a number within the range. Each refusal carries the text of parameterListText,
 * so the user sees what there is to choose from.
 */
#include "parameter_assignment.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "command_error.h"

namespace {
// Lowers ASCII letters only, whatever the locale; the bytes of UTF-8 sequences pass unchanged.
std::string folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Accepts text only if strtod consumes all of it: "3dB" stops at the d, "1e999" fails through
// errno, "inf" and "nan" through isfinite. Empty text needs its own test, since end then points at
// the terminator as well. value is overwritten even on failure.
bool parseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && errno == 0 && std::isfinite(value);
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Tries an exact title, then a unique case-insensitive one, then the id. With the titles "Gain"
// and "GAIN", the name GAIN finds the second and gain finds none. A parameter titled 7 wins over
// one whose id is 7.
const EffectParameter* findParameter(const std::vector<EffectParameter>& parameters,
                                     const std::string& name) {
    for (const EffectParameter& parameter : parameters)
        if (parameter.title == name)
            return &parameter;
    const EffectParameter* match = nullptr;
    for (const EffectParameter& parameter : parameters) {
        if (folded(parameter.title) == folded(name)) {
            if (match)
                return nullptr; // ambiguous: the id tells them apart
            match = &parameter;
        }
    }
    if (match)
        return match;
    double id = 0.0;
    if (parseNumber(name, id)) {
        for (const EffectParameter& parameter : parameters)
            if (double(parameter.id) == id)
                return &parameter;
    }
    return nullptr;
}
} // namespace

std::string parameterListText(const std::vector<EffectParameter>& parameters) {
    if (parameters.empty())
        return "  (the effect has no parameters)\n";
    std::string text;
    for (const EffectParameter& parameter : parameters) {
        char line[512];
        std::snprintf(line, sizeof(line), "  %-10lld %-24s %s .. %s%s%s, now %s%s\n", parameter.id,
                      parameter.title.c_str(), number(parameter.minimum).c_str(),
                      number(parameter.maximum).c_str(), parameter.units.empty() ? "" : " ",
                      parameter.units.c_str(), parameter.currentText.c_str(),
                      parameter.readOnly ? " (read-only)" : "");
        text += line;
    }
    return text;
}

ParameterAssignment resolveParameter(const std::vector<EffectParameter>& parameters,
                                     const std::string& effectName, const std::string& name,
                                     const std::string& value) {
    auto fail = [&](const std::string& why) {
        std::string list = parameterListText(parameters);
        list.pop_back(); // the message ends without a blank line
        return usageError("--param " + name + "=" + value + ": " + why + "; the parameters of " +
                          effectName + " are:\n" + list);
    };
    const EffectParameter* parameter = findParameter(parameters, name);
    if (!parameter)
        throw fail("no parameter of that title or id");
    if (parameter->readOnly)
        throw fail("'" + parameter->title + "' is read-only");
    ParameterAssignment assignment{parameter->id, 0.0, parameter->title};
    // Entries come before numbers: if the entry "48" has the value 1, then 48 means 1.
    for (const ListEntry& entry : parameter->entries) {
        if (entry.text == value || folded(entry.text) == folded(value)) {
            assignment.plainValue = entry.value;
            return assignment;
        }
    }
    if (!parseNumber(value, assignment.plainValue))
        throw fail("'" + value + "' is not a number" +
                   (parameter->entries.empty() ? "" : " nor an entry of the list"));
    // min and max keep the test valid for a range given in reverse.
    const double low = std::min(parameter->minimum, parameter->maximum);
    const double high = std::max(parameter->minimum, parameter->maximum);
    // Allows for rounding at the limits: for 0 .. 1 the slack is 1e-9, so 1.0000000005 is
    // accepted, and returned as typed, not clamped.
    const double slack = (high - low) * 1e-9;
    if (assignment.plainValue < low - slack || assignment.plainValue > high + slack)
        throw fail(value + " is outside " + number(low) + " .. " + number(high));
    return assignment;
}
