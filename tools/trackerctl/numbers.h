#pragma once
// Numbers as a user writes them, read strictly: the whole text must be a finite decimal number
// ("5x", "inf", "nan", "0x10", " 5" and "" are refused). Used as CLI11 validators.

#include <string>

#include <CLI/CLI.hpp>

namespace trackerctl {

bool ParseNumber(const std::string& text, double* value);
bool ParseWhole(const std::string& text, long long* value);

// A finite decimal number.
extern const CLI::Validator kNumber;
// A whole decimal number (no fraction, no exponent).
extern const CLI::Validator kWhole;

}  // namespace trackerctl
