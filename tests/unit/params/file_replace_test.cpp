// Writing the tracker's files on disk: parameter files replaced whole through a temporary file of
// their own, never through a link that stands in the folder, and the calibration log appended
// without following a link either (links and POSIX permissions: the POSIX cases' file).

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

#include "file_replace_fixture.h"

namespace {

namespace fs = std::filesystem;
using filetest::FileReplaceTest;
using filetest::Fixed6;
using filetest::Names;
using filetest::Token;
using filetest::TrackerProbe;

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

}  // namespace
