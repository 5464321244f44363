#pragma once
// The verification against the scripted controller and the manual clock. The test plays both the
// gimbal (it stands at once where it was last commanded) and the operator (who carries the
// reflector to the point the procedure names and presses "measure" once it says ready).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "support/fake_controller.h"

namespace qvctest {

class Probe final : public CTracker2 {
 public:
  using CTracker2::LogFileOperation;
  using CTracker2::m_angles;
  using CTracker2::m_azTolerance;
  using CTracker2::m_beamBreakLatch;
  using CTracker2::m_busy;
  using CTracker2::m_calAz;
  using CTracker2::m_calEl;
  using CTracker2::m_calParams;
  using CTracker2::m_curAz;
  using CTracker2::m_curEl;
  using CTracker2::m_distanceBase;
  using CTracker2::m_distanceOpActive;
  using CTracker2::m_elHomeOffset;
  using CTracker2::m_elTolerance;
  using CTracker2::m_lastDistance;
  using CTracker2::m_photoIntensity;
  using CTracker2::m_pParams;
  using CTracker2::m_prmPath;
  using CTracker2::m_qvcCycle;
  using CTracker2::m_qvcData;
  using CTracker2::m_qvcReady;
  using CTracker2::m_qvcRepeat;
  using CTracker2::m_qvcResult;
  using CTracker2::m_rtLive;
  using CTracker2::m_softLimits;
  using CTracker2::m_systemState;
  using CTracker2::m_twoFaceStep;
  using CTracker2::m_twoFaceTolerance;
};

constexpr int kVerifyByte = 5;
constexpr int kPointByte = 6;
constexpr int kBirdBathByte = 11;
constexpr double kHomeEl = 10.0;
constexpr double kHomeAz = 20.0;
constexpr int kShortForm = -1;  // the form without a mode

// A folder of its own under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    // The process number keeps tests that run side by side (in separate processes) apart.
    m_path = std::filesystem::temp_directory_path() /
             ("kav_verification_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(m_path);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  std::string File(const std::string& name) const { return (m_path / name).string(); }
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void SetPath(Probe& t, const std::string& path) {
  ASSERT_LT(path.size(), sizeof t.m_prmPath);
  std::snprintf(t.m_prmPath, sizeof t.m_prmPath, "%s", path.c_str());
}

class VerificationFixture : public ::testing::Test {
 protected:
  // Where the operator holds the reflector for points A to D: vertical and horizontal angle
  // relative to home (degrees) and distance (mm).
  struct Stand {
    double el, az, distance;
  };

  void SetUp() override {
    plat::Clock::Instance().SetManual(0);
    if (!t.m_pParams) t.m_pParams = new float[125]();
    t.m_pParams[78] = static_cast<float>(kHomeEl);
    t.m_pParams[79] = static_cast<float>(kHomeAz);
    t.m_pParams[87] = 0.2f;
    const double limits[4] = {270.0, -270.0, 250.0, -60.0};  // max az, min az, max el, min el
    for (int i = 0; i < 4; ++i) t.m_softLimits[i] = limits[i];
    t.m_systemState = 1;
    t.m_rtLive.status = 2;
    t.m_photoIntensity[0] = t.m_photoIntensity[1] = 1.0f;
    t.m_elTolerance = t.m_azTolerance = 0.01;
    t.m_elHomeOffset = -36.0;
    SetPath(t, folder.File("tracker.prm"));
    Hold(0);
  }
  void TearDown() override { plat::Clock::Instance().SetReal(); }

  // The reflector at stand `index`, the tracker locked on it in the front face.
  void Hold(int index) {
    const Stand& s = stands[index];
    SetGimbal(s.el, s.az);
    t.m_lastDistance = static_cast<float>(s.distance);
  }
  // Gimbal angles relative to home; the back face reads with the chosen face errors.
  void SetGimbal(double el, double az) {
    t.m_curEl = el;
    t.m_curAz = az;
    const bool backFace = el > 90.0 || el < -90.0;
    t.m_calEl = el + (backFace ? backErrorEl[t.m_qvcCycle] : 0.0);
    t.m_calAz = az + (backFace ? backErrorAz : 0.0);
    t.m_angles[0] = t.m_calEl;
    t.m_angles[1] = t.m_calAz;
  }

  int Moves() const { return fake->Log().Count("TckServoMoveTo"); }
  int TwoFaceStep() const { return t.m_twoFaceStep; }
  int VerifyStep() const { return t.m_busy[kVerifyByte]; }

  // One call, then time passes and the world answers: the gimbal goes where it was sent, the
  // operator follows the named point and presses "measure" once the point is ready.
  bool Call(std::uint64_t advanceMs = 50) {
    err = -1;
    const unsigned char before = point;
    const bool ok = mode == kShortForm
                        ? t.TrackerVerifyingOperation(&done, abort, &ready, &measure, &point, results, &err)
                        : t.TrackerVerifyingOperation(mode, &done, abort, &ready, &measure, &point, results, &err);
    plat::Clock::Instance().Advance(advanceMs);
    if (Moves() != movesSeen) {
      movesSeen = Moves();
      const std::vector<double> to = fake->Log().LastArgs("TckServoMoveTo");
      SetGimbal(to[0] - kHomeEl + arrivalOffset, to[1] - kHomeAz + arrivalOffset);
    }
    if (point != before && point >= 1 && point <= 4) Hold(point - 1);
    if (ready) measure = true;
    return ok;
  }
  // Calls until the run ends; false when it did not end within `limit` calls.
  bool RunToEnd(int limit = 20000) {
    for (int i = 0; i < limit; ++i) {
      const bool ok = Call();
      if (done) return ok;
    }
    ADD_FAILURE() << "the run did not end";
    return false;
  }
  // Calls until the two-face measurement reaches `step` (or the run ends).
  void RunToTwoFaceStep(int step, int limit = 2000) {
    for (int i = 0; i < limit && !done; ++i) {
      if (VerifyStep() >= 4 && TwoFaceStep() == step) return;
      ASSERT_TRUE(Call()) << t.errorMsg(err);
    }
    FAIL() << "two-face step " << step << " not reached";
  }

  kavtest::ScopedFakeFactory factory;
  Probe t;
  kavtest::FakeController* fake = kavtest::FakeController::last;
  TempFolder folder;

  Stand stands[4] = {{0.2, 5.0, 2000.0}, {-0.3, -10.0, 6000.0}, {55.5, 30.0, 3000.0}, {-54.0, -40.0, 3500.0}};
  double backErrorEl[3] = {0.002, 0.002, 0.002};  // per cycle, degrees
  double backErrorAz = -0.003;
  double arrivalOffset = 0.0;  // how far the gimbal stops from a commanded position, degrees
  int movesSeen = 0;

  int mode = 2;
  bool done = false;
  bool abort = false;
  bool ready = false;
  bool measure = false;
  unsigned char point = 0xEE;
  float results[6] = {};
  int err = -1;
};

}  // namespace qvctest
