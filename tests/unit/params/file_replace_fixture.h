#pragma once
// Parameter files copied into a folder of the test's own, and the tracker operations that rewrite
// them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "kavtracker/tracker2.h"
#include "params/parameter_file.h"
#include "support/fake_controller.h"

namespace filetest {

namespace fs = std::filesystem;

// The tracker's file operations that the host does not call directly.
class TrackerProbe final : public CTracker2 {
 public:
  using CTracker2::LogFileOperation;
  using CTracker2::m_calParams;
  using CTracker2::TrackerParametersSetup;
  using CTracker2::TrackerPrmFileCopy;
};

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Number `ordinal` of item `item` in the file as written, or "" when the file does not parse to it.
inline std::string Token(const fs::path& path, int item, unsigned ordinal) {
  const std::string text = ReadText(path);
  const kav::params::ParseResult parsed = kav::params::ParseParameterFile(text);
  const kav::params::Token* token = parsed.file.FindToken(item, ordinal);
  return token ? text.substr(token->span.offset, token->span.length) : "";
}

inline std::string Fixed6(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

inline std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kav_files_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A tracker whose parameter file is `name`.prm in the test's folder.
  void Load(TrackerProbe& t, const std::string& name) {
    fs::copy_file(std::string(KAV_FIXTURES) + "/adm_tracker.prm", dir / (name + ".prm"));
    std::string base = (dir / name).string();
    int err = -1;
    ASSERT_TRUE(t.TrackerParametersSetup(base.data(), &err)) << err;
  }

  kavtest::ScopedFakeFactory factory;
  fs::path dir;
};

}  // namespace filetest
