// Writing the tracker's files where the folder holds symbolic links, and keeping the POSIX permission
// bits of the file replaced (POSIX systems).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "file_replace_fixture.h"

namespace {

namespace fs = std::filesystem;
using filetest::FileReplaceTest;
using filetest::ReadText;
using filetest::Token;
using filetest::TrackerProbe;
using filetest::WriteText;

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
