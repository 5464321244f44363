// Loading a parameter file into the tracker: where it is looked for, what it fills, and what each
// failure leaves behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/fake_controller.h"
#include "support/tracker_probe.h"

namespace {

namespace fs = std::filesystem;
using kavtest::FakeController;
using kavtest::TrackerProbe;

// The fixture directory comes from the KAV_FIXTURES macro.
std::string Fixture(const char* name) { return std::string(KAV_FIXTURES) + "/" + name; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test works in its own temporary directory, named after the process id and the test name, so
// concurrent runs do not collide.
class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kav_load_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    // Members are constructed before SetUp, so at this point the most recent controller is the one
    // t uses.
    fake = FakeController::last;
  }
  void TearDown() override { fs::remove_all(dir); }
  void Place(const char* fixture, const std::string& as) { fs::copy_file(Fixture(fixture), dir / as); }
  void Write(const std::string& as, const std::string& text) { std::ofstream(dir / as) << text; }
  // TrackerParametersSetup takes a mutable char*, so the base is copied into a local string.
  bool Load(const std::string& base, int* err) {
    std::string b = base;
    return t.TrackerParametersSetup(b.data(), err);
  }

  // Declared before t, so the fake factory is in place when t constructs its controller.
  kavtest::ScopedFakeFactory factory;
  TrackerProbe t;
  FakeController* fake = nullptr;
  fs::path dir;
};

TEST_F(LoadTest, FindsTheFileByBaseThenBaseAndSerialThenSerial) {
  const std::string base = (dir / "tracker").string();
  int err = 0;
  // The files are tried as base + ".prm", then base + serial + ".prm", then serial + ".prm". If
  // none exists the result is error 3.
  EXPECT_FALSE(Load(base, &err));
  EXPECT_EQ(err, 3);
  EXPECT_STREQ(t.m_prmPath, "12345.prm") << "the last name tried";
  EXPECT_EQ(t.m_pParams, nullptr) << "nothing else changes";

  // Only the base-plus-serial name exists, so the second candidate is used.
  Place("adm_tracker.prm", "tracker12345.prm");
  err = 0;
  EXPECT_TRUE(Load(base, &err)) << err;
  EXPECT_EQ(std::string(t.m_prmPath), base + "12345.prm");

  // Once base.prm also exists it wins, because it is tried first.
  Place("adm_tracker.prm", "tracker.prm");
  EXPECT_TRUE(Load(base, &err));
  EXPECT_EQ(std::string(t.m_prmPath), base + ".prm");
  EXPECT_EQ(fake->Log().Count("SetMaster"), 3);

  // The serial number alone, in the current directory.
  const fs::path cwd = fs::current_path();
  // With the working directory set to dir, "12345.prm" resolves there while "elsewhere/none"
  // matches nothing.
  fs::current_path(dir);
  fs::rename(dir / "tracker12345.prm", dir / "12345.prm");
  EXPECT_TRUE(Load("elsewhere/none", &err));
  EXPECT_STREQ(t.m_prmPath, "12345.prm");
  // EXPECT failures do not return early, so the working directory is always restored.
  fs::current_path(cwd);
}

TEST_F(LoadTest, AdmFileFillsRecordModelAndFields) {
  Place("adm_tracker.prm", "a.prm");
  int err = 0;
  ASSERT_TRUE(Load((dir / "a").string(), &err)) << err;
  EXPECT_EQ(t.m_levelCalLoaded, 0);
  EXPECT_STREQ(t.m_deviceName, "LT500-ADM");
  EXPECT_STREQ(t.m_serialText, "12345");
  // Negated zero offsets: the home position.
  EXPECT_FLOAT_EQ(t.m_pParams[78], -0.08431f);
  EXPECT_FLOAT_EQ(t.m_pParams[79], 0.13752f);
  EXPECT_DOUBLE_EQ(t.m_azTolerance, 0.003f);
  EXPECT_DOUBLE_EQ(t.m_elTolerance, 0.0025f);
  EXPECT_DOUBLE_EQ(t.m_softLimits[0], 270.0);
  EXPECT_DOUBLE_EQ(t.m_softLimits[3], -60.0);
  EXPECT_DOUBLE_EQ(t.m_birdBathDistance, 254.0);
  EXPECT_EQ(t.m_encCountAz, 29);
  EXPECT_EQ(t.m_encCountEl, 34);
  EXPECT_FLOAT_EQ(t.m_calParams[2], 0.0112f) << "T-V distance";
  EXPECT_NEAR(t.m_calParams[3], 0.00048 * 0.01745329251994, 1e-12) << "squareness in radians";
  // The distance base is the negated bird-bath offset.
  EXPECT_EQ(t.m_distanceBase, -t.m_birdBathOffset);
  // The record went to the controller as loaded.
  ASSERT_EQ(fake->paramRecord.size(), 500u);
  EXPECT_EQ(std::memcmp(fake->paramRecord.data(), t.m_pParams, 500), 0);
  // Air temperature and pressure hold 20 and 760 after the load.
  EXPECT_EQ(t.m_airTemperature, 20.0f);
  EXPECT_EQ(t.m_airPressure, 760.0f);
  EXPECT_FLOAT_EQ(t.m_admThermalRef, t.m_admThermalRefFactory);
}

TEST_F(LoadTest, LevelFileBuildsBothSplinesAndSubstitutesZeroAdmValues) {
  // The level fixture is loaded with the controller reporting serial 23456.
  fake->serialNumber = 23456;
  Place("level_tracker.prm", "l.prm");
  int err = 0;
  ASSERT_TRUE(Load((dir / "l").string(), &err)) << err;
  EXPECT_EQ(t.m_levelCalLoaded, 1);
  EXPECT_EQ(t.m_levelTable1.count, 9);
  EXPECT_EQ(t.m_levelTable2.count, 11);
  ASSERT_NE(t.m_levelTable1.coef, nullptr);
  // The spline passes through its knots: evaluate at a knot of table 1.
  bool outOfRange = true;
  const float x2 = t.m_levelTable1.knots[2];
  // count is the number of knots, so 9 knots make 8 intervals.
  const float y2 = t.CalcSpline(true, t.m_levelTable1.knots, t.m_levelTable1.coef, 8, x2, &outOfRange);
  EXPECT_TRUE(std::isfinite(y2));
  EXPECT_FALSE(outOfRange);
  // These values are what the test name calls the substitutes for zero ADM values in the level
  // file.
  EXPECT_FLOAT_EQ(t.m_admDriftLimitCold, 0.25f);
  EXPECT_FLOAT_EQ(t.m_admDriftLimitWarm, 0.1f);
  EXPECT_FLOAT_EQ(t.m_admChannelLimit, 0.03f);
  EXPECT_FLOAT_EQ(t.m_admWarmupHours, 1.0f);
}

TEST_F(LoadTest, EachFailureLeavesWhatItShould) {
  Place("bad_marker.prm", "bad.prm");
  int err = 0;
  std::strcpy(t.m_deviceName, "before");
  EXPECT_FALSE(Load((dir / "bad").string(), &err));
  // A bad marker gives error 1. The record is allocated, but nothing is sent to the controller.
  EXPECT_EQ(err, 1);
  EXPECT_NE(t.m_pParams, nullptr) << "the record exists";
  EXPECT_STREQ(t.m_deviceName, "before") << "no other field changes";
  EXPECT_EQ(fake->Log().Count("TckParamSetup"), 0);

  struct Case {
    const char* refuse;
    unsigned long serial;
    int error;
  } cases[] = {{"TckParamSetup", 12345, 26}, {nullptr, 99999, 34}, {"GetEnvironmentVariables", 12345, 45}};
  Place("adm_tracker.prm", "a.prm");
  for (const Case& c : cases) {
    // A fresh probe for each case, so FakeController::last is that probe's controller.
    TrackerProbe other;
    FakeController* f = FakeController::last;
    f->serialNumber = c.serial;
    if (c.refuse) f->Log().SetResult(c.refuse, 0);
    std::string base = (dir / "a").string();
    err = 0;
    EXPECT_FALSE(other.TrackerParametersSetup(base.data(), &err));
    EXPECT_EQ(err, c.error);
    // Everything of the load is in place.
    EXPECT_STREQ(other.m_deviceName, "LT500-ADM");
    EXPECT_EQ(other.m_encCountAz, 29);
    EXPECT_FLOAT_EQ(other.m_pParams[79], 0.13752f);
  }
}

TEST_F(LoadTest, ShortAndMalformedFilesEndCleanly) {
  for (const char* name : {"short_file.prm", "truncated_table.prm", "bad_number.prm", "negative_count.prm",
                           "absurd_count.prm"}) {
    TrackerProbe other;
    // absurd_count.prm is loaded with serial 23456, and the others with 12345.
    FakeController::last->serialNumber = std::string(name) == "absurd_count.prm" ? 23456 : 12345;
    // copy_file fails when the target exists, so the previous fixture is removed first.
    fs::remove(dir / "x.prm");
    Place(name, "x.prm");
    std::string base = (dir / "x").string();
    int err = 0;
    EXPECT_FALSE(other.TrackerParametersSetup(base.data(), &err)) << name;
    EXPECT_EQ(err, 1) << name;
    EXPECT_EQ(FakeController::last->Log().Count("TckParamSetup"), 0) << name;
  }
  // What was read is kept: the truncated table file has items 1 to 25 and ten pairs.
  TrackerProbe other;
  Place("truncated_table.prm", "y.prm");
  std::string base = (dir / "y").string();
  int err = 0;
  other.TrackerParametersSetup(base.data(), &err);
  EXPECT_STREQ(other.m_deviceName, "LT500-ADM");
  EXPECT_FLOAT_EQ(other.m_pParams[79], 0.13752f);
  // Ten azimuth pairs were read before the file ended, and the count shows 10.
  EXPECT_EQ(other.m_encCountAz, 10);
}

TEST_F(LoadTest, ReloadWithLargerTablesResizesThem) {
  const std::string text = ReadText(Fixture("adm_tracker.prm"));
  Place("adm_tracker.prm", "a.prm");
  int err = 0;
  ASSERT_TRUE(Load((dir / "a").string(), &err));
  ASSERT_EQ(t.m_encCountAz, 29);
  // Same file with a 400-pair azimuth table.
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  int lineNo = 0;
  bool replaced = false;
  std::string rest;
  while (std::getline(in, line)) {
    ++lineNo;
    // The first line that is exactly "29" is taken as the azimuth pair count. It is replaced by
    // 400 new pairs, and the 29 old pair lines are skipped.
    if (!replaced && line == "29") {
      out << "400\n";
      for (int i = 0; i < 400; ++i) out << (-290.0 + i * 1.45) << "\t" << (i % 7) * 0.5 << "\n";
      for (int i = 0; i < 29; ++i) std::getline(in, line);
      replaced = true;
      continue;
    }
    out << line << "\n";
  }
  ASSERT_TRUE(replaced);
  Write("big.prm", out.str());
  ASSERT_TRUE(Load((dir / "big").string(), &err)) << err;
  EXPECT_EQ(t.m_encCountAz, 400);
  // Index 2·399 is the angle of the last pair, -290 + 578.55 = 288.55, which shows the table was
  // enlarged.
  EXPECT_FLOAT_EQ(t.m_encTableAz[2 * 399], static_cast<float>(-290.0 + 399 * 1.45));
}

TEST_F(LoadTest, PathsTooLongForTheFieldAreRefused) {
  const std::string base(150, 'p');
  int err = 0;
  // A 150-character base does not fit the path field, so it is refused with error 3. The field
  // stays NUL-terminated.
  EXPECT_FALSE(Load(base, &err));
  EXPECT_EQ(err, 3);
  EXPECT_LT(std::strlen(t.m_prmPath), sizeof t.m_prmPath);
}

TEST_F(LoadTest, SelectingAFileDoesNotReadIt) {
  Place("bad_marker.prm", "sel.prm");
  std::string base = (dir / "sel").string();
  int err = 0;
  // Only the path is chosen: even a file with a bad marker is accepted, and no record is
  // allocated.
  EXPECT_TRUE(t.SetTrackerParameters(base.data(), &err));
  EXPECT_EQ(std::string(t.m_prmPath), base + ".prm");
  EXPECT_EQ(t.m_pParams, nullptr);
  std::string missing = (dir / "none").string();
  EXPECT_FALSE(t.SetTrackerParameters(missing.data(), &err));
  EXPECT_EQ(err, 3);
  // On failure the field holds base + serial + ".prm" here, while a failed full load leaves the
  // bare serial name.
  EXPECT_EQ(std::string(t.m_prmPath), missing + "12345.prm");
}

}  // namespace
