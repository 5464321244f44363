#pragma once
// Reading the parameter-file fixtures and building synthetic files for the tests.

#include <fstream>
#include <sstream>
#include <string>

#include "params/parameter_file.h"

namespace kav::params::test {

inline std::string FixtureText(const std::string& name) {
  std::ifstream in(std::string(KAV_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A complete file whose numbers count up in file order (1, 2, 3, ...), with encoder tables of
// `pairs` pairs and, for "---", level tables of `knots` knots. Every number tells where it stood.
inline std::string NumberedFile(const std::string& marker, int pairs = 2, int knots = 3) {
  std::ostringstream out;
  int next = 1;
  const auto numbers = [&](int count) {
    for (int i = 0; i < count; ++i) out << next++ << (i + 1 < count ? '\t' : '\n');
  };
  out << marker << "\ndescription\ndevice\n12345\n";
  for (int item = 5; item <= 25; ++item) numbers(FixedItemSize(item));
  for (int table = 0; table < 2; ++table) {
    out << pairs << '\n';
    numbers(2 * pairs);
  }
  if (marker == "---") {
    for (int table = 0; table < 2; ++table) {
      out << knots << '\n';
      numbers(2 * knots + 3);
      out << "label\n";
    }
  } else {
    numbers(3 * kFixedTableRows);
  }
  for (int item = 29; item <= kItemCount; ++item) numbers(FixedItemSize(item));
  return out.str();
}

}  // namespace kav::params::test
