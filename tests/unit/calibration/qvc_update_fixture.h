#pragma once
// A parameter file of the fixtures copied into a folder of the test's own, set up in a tracker whose
// model the tests change and write back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "params/parameter_file.h"
#include "support/fake_controller.h"
#include "support/tracker_probe.h"

namespace qvctest {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class QvcUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short folder name of the test's own: the tracker takes a parameter-file path of at most 99
    // characters, and Windows' temporary folder is deeper than /tmp.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() /
          ("kav_qvc_" + std::to_string(::getpid()) + "_" + std::to_string(std::hash<std::string>{}(test) % 1000000));
    fs::create_directories(dir);
    fs::copy_file(std::string(KAV_FIXTURES) + "/adm_tracker.prm", dir / "tracker.prm");
    original = ReadText(prm());
    std::string base = (dir / "tracker").string();
    int err = -1;
    ASSERT_TRUE(t.TrackerParametersSetup(base.data(), &err)) << err;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(prm(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir);
  }
  fs::path prm() const { return dir / "tracker.prm"; }
  std::string Token(int item, unsigned ordinal) const {
    const std::string text = ReadText(prm());
    const kav::params::ParseResult parsed = kav::params::ParseParameterFile(text);
    const kav::params::Token* token = parsed.file.FindToken(item, ordinal);
    return token ? text.substr(token->span.offset, token->span.length) : "";
  }

  kavtest::ScopedFakeFactory factory;
  kavtest::TrackerProbe t;
  fs::path dir;
  std::string original;
};

}  // namespace qvctest
