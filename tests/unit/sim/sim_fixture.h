#pragma once
// Builds scenes on the fixture parameter files and steps an instrument through them by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "sim/instrument.h"
#include "sim/scene_format.h"
#include "unit/sim/library_model.h"

namespace simtest {

// A noise-free scene whose truth is a fixture parameter file.
inline kav::sim::Scene FixtureScene(const std::string& prm, bool adm) {
  kav::sim::Scene scene;
  EXPECT_TRUE(kav::sim::ReadTextFile(Fixture(prm), &scene.truthText)) << prm;
  scene.truthSource = prm;
  scene.adm = adm ? 1 : 0;
  scene.majorRevision = adm ? 4 : 3;
  scene.minorRevision = adm ? 220 : 45;
  return scene;
}

inline kav::sim::Scene AdmScene() { return FixtureScene("adm_tracker.prm", true); }
inline kav::sim::Scene LevelScene() { return FixtureScene("level_tracker.prm", false); }

inline kav::sim::ReflectorSetup Fixed(const std::string& name, kav::sim::Vec3 p) {
  kav::sim::ReflectorSetup r;
  r.name = name;
  r.start = p;
  return r;
}

// Point at a direction given by home-relative angles and a distance.
inline kav::sim::Vec3 Polar(double azDeg, double elDeg, double distance) {
  const double az = azDeg * 3.141592653589793 / 180.0;
  const double el = elDeg * 3.141592653589793 / 180.0;
  return kav::sim::Vec3{-distance * std::cos(el) * std::sin(az), distance * std::cos(el) * std::cos(az),
                        distance * std::sin(el)};
}

class InstrumentFixture : public ::testing::Test {
 protected:
  void Load(const kav::sim::Scene& scene) {
    std::string error;
    ASSERT_TRUE(instrument.Load(scene, &error)) << error;
    ASSERT_EQ(instrument.Enable(), 1);
  }
  void Run(double seconds) {
    const auto n = static_cast<long>(std::llround(seconds / instrument.SamplePeriod()));
    for (long i = 0; i < n; ++i) instrument.Step();
  }
  // Steps until the condition holds; false when it did not within the time.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds) {
    const auto n = static_cast<long>(std::llround(maxSeconds / instrument.SamplePeriod()));
    for (long i = 0; i < n; ++i) {
      if (done()) return true;
      instrument.Step();
    }
    return done();
  }
  int Mode() const { return instrument.Mode(); }
  std::uint32_t Status() const { return instrument.Sample().statusBits; }

  // A servo move to raw angles; returns once the sample reports the gimbal in position (a command
  // shows in the samples from the next one on).
  void MoveAndSettle(double el, double az) {
    const double target[4] = {el, az, 0.0, 0.0};
    ASSERT_EQ(instrument.MoveTo(target), 1);
    instrument.Step();
    ASSERT_TRUE(RunUntil([&] { return (Status() & kStatusInPosition) != 0; }, 5.0));
  }

  // Servo onto a reflector (raw angles of its ideal pose) and start tracking it.
  void AcquireAndTrack(const std::string& name) {
    kav::sim::Vec3 p;
    ASSERT_TRUE(instrument.ReflectorPosition(name, &p));
    const kav::sim::RawPose ideal = instrument.truth().Ideal(p, false, 0.0);
    MoveAndSettle(ideal.el, ideal.az);
    ASSERT_EQ(instrument.ResetLaser(), 1);
    ASSERT_EQ(instrument.Track(), 1);
    ASSERT_EQ(Mode(), kModeTracking);
  }

  kav::sim::Instrument instrument;
};

}  // namespace simtest
