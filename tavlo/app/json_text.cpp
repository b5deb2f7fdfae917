/*
 * Returns as a new string what tavlo::appendJsonQuoted appends to one.
 */
#include "json_text.h"

#include "tavlo/text/json_quote.h"

std::string jsonQuoted(const std::string& text) {
    std::string out;
    tavlo::appendJsonQuoted(out, text);
    return out;
}
