#pragma once
// --param TITLE=VALUE or ID=VALUE: finds the effect's parameter and turns the value (in the
// parameter's own units, or one of a list parameter's entries) into a plain value. Any thread.
#include <string>
#include <vector>

#include "filter_queries.h"

struct ParameterAssignment {
    long long id = 0;
    double plainValue = 0.0;
    std::string title;
};

// CommandError (exit 2) naming the problem and listing the parameters when the name matches
// none (title, case-insensitive title, or id), the parameter is read-only, or the value is
// not a number in range (nor a list entry).
ParameterAssignment resolveParameter(const std::vector<EffectParameter>& parameters,
                                     const std::string& effectName, const std::string& name,
                                     const std::string& value);

// "  id  title  [min .. max units]  current" lines for messages and `tavlo params`.
std::string parameterListText(const std::vector<EffectParameter>& parameters);
