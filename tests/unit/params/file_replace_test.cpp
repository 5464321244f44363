// Writing the tracker's files on disk: parameter files replaced whole through a temporary file of
// their own, never through a link that stands in the folder, and the calibration log appended
// without following a link either.

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "params/parameter_file.h"
#include "support/fake_controller.h"
#include "kavtracker/tracker2.h"

namespace {

namespace fs = std::filesystem;

// The tracker's file operations that the host does not call directly.
class TrackerProbe final : public CTracker2 {
 public:
  using CTracker2::LogFileOperation;
  using CTracker2::m_calParams;
  using CTracker2::TrackerParametersSetup;
  using CTracker2::TrackerPrmFileCopy;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Number `ordinal` of item `item` in the file as written, or "" when the file does not parse to it.
std::string Token(const fs::path& path, int item, unsigned ordinal) {
  const std::string text = ReadText(path);
  const kav::params::ParseResult parsed = kav::params::ParseParameterFile(text);
  const kav::params::Token* token = parsed.file.FindToken(item, ordinal);
  return token ? text.substr(token->span.offset, token->span.length) : "";
}

std::string Fixed6(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

std::set<std::string> Names(const fs::path& dir) {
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

TEST_F(FileReplaceTest, TwoTrackersRewritingInOneFolderEachKeepTheirOwnFile) {
  TrackerProbe a;
  TrackerProbe b;
  Load(a, "a");
  Load(b, "b");
  constexpr int kRounds = 300;
  // Each tracker writes its own bird-bath offsets and reads its file back after every rewrite.
  const auto rewrite = [&](TrackerProbe* t, const fs::path& file, double base, std::string* fault) {
    for (int i = 0; i < kRounds && fault->empty(); ++i) {
      const float value = static_cast<float>(base + i);
      t->DistanceCalibrationUpdate(value);
      const std::string found = Token(file, 14, 1);
      if (found != Fixed6(value)) *fault = "round " + std::to_string(i) + ": " + found + " for " + Fixed6(value);
    }
  };
  std::string faultA;
  std::string faultB;
  std::thread other([&] { rewrite(&b, dir / "b.prm", 2000.0, &faultB); });
  rewrite(&a, dir / "a.prm", 1000.0, &faultA);
  other.join();
  EXPECT_EQ(faultA, "");
  EXPECT_EQ(faultB, "");
  EXPECT_EQ(Token(dir / "a.prm", 14, 1), Fixed6(1000.0 + kRounds - 1));
  EXPECT_EQ(Token(dir / "b.prm", 14, 1), Fixed6(2000.0 + kRounds - 1));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"a.prm", "b.prm"})) << "no temporary file left behind";
}

TEST_F(FileReplaceTest, LinksInTheFolderAreNeverFollowed) {
  TrackerProbe t;
  Load(t, "tracker");
  const fs::path victim = dir / "victim.txt";
  WriteText(victim, "not the tracker's\n");
  // The name the temporary file used to have, and any name of its pattern, linked to another file.
  fs::create_symlink(victim, dir / "$$Trk.tmp");
  fs::create_symlink(victim, dir / "tracker.prm.tmp");
  t.m_calParams[2] = 0.0155f;
  int err = -1;
  ASSERT_TRUE(t.TrackerPrmFileCopy(&err)) << err;
  EXPECT_EQ(Token(dir / "tracker.prm", 9, 1), "0.015500");
  EXPECT_FALSE(fs::is_symlink(dir / "tracker.prm")) << "a regular file replaced the old one";
  EXPECT_EQ(ReadText(victim), "not the tracker's\n");
  EXPECT_TRUE(fs::is_symlink(dir / "$$Trk.tmp"));

  // The calibration log is not written through a link that stands in its place...
  // Two level points near and far and two points up and down, seen from both faces: a measurement
  // the log can report.
  std::vector<float> table(4096, 0.0f);
  const float points[4][5] = {{1200.0f, 1.5708f, 0.2f, 4.7124f, 3.3416f},
                              {6000.0f, 1.5708f, -0.1f, 4.7124f, 3.0416f},
                              {1400.0f, 0.6108f, 0.3f, 5.6724f, 3.4416f},
                              {1500.0f, 2.5308f, -0.2f, 3.7524f, 2.9416f}};
  for (int p = 0; p < 4; ++p) std::copy(points[p], points[p] + 5, table.begin() + p * 5);
  fs::create_symlink(victim, dir / "tracker.log");
  t.LogFileOperation(0, table.data(), nullptr, nullptr);
  EXPECT_EQ(ReadText(victim), "not the tracker's\n");
  // ...and is appended to as a regular file otherwise.
  fs::remove(dir / "tracker.log");
  t.LogFileOperation(0, table.data(), nullptr, nullptr);
  const std::string once = ReadText(dir / "tracker.log");
  EXPECT_FALSE(once.empty());
  t.LogFileOperation(0, table.data(), nullptr, nullptr);
  EXPECT_EQ(ReadText(dir / "tracker.log").size(), 2 * once.size());
}

TEST_F(FileReplaceTest, TheNewFileKeepsTheOldOnesPermissions) {
  TrackerProbe t;
  Load(t, "tracker");
  const fs::perms perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(dir / "tracker.prm", perms, fs::perm_options::replace);
  t.DistanceCalibrationUpdate(5.5f);
  EXPECT_EQ(Token(dir / "tracker.prm", 14, 1), "5.500000");
  EXPECT_EQ(fs::status(dir / "tracker.prm").permissions(), perms);
}

}  // namespace
