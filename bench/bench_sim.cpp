// How many samples of simulated time the simulated tracker computes per second of one core. Scaled-
// time tests and demos need at least 20 000 per second (20 times real time at 1 kHz).
#include <benchmark/benchmark.h>

#include <string>

#include "sim/default_scene.h"
#include "sim/instrument.h"

namespace {

using kav::sim::Instrument;
using kav::sim::Scene;

Scene NoisyScene() {
  Scene scene = kav::sim::DefaultScene();
  scene.noise.angleDeg = 2e-5;
  scene.noise.ifmMm = 5e-4;
  scene.noise.admMm = 5e-3;
  scene.noise.beamV = 5e-4;
  scene.noise.levelArcsec = 0.1;
  scene.tiltArcsec[0] = 2.0;
  return scene;
}

// A reflector carried round the tracker 3 m away, and a second one standing by.
Scene TrackingScene() {
  Scene scene = NoisyScene();
  kav::sim::ReflectorSetup r;
  r.name = "probe";
  r.start = kav::sim::Vec3{0.0, 3000.0, 100.0};
  kav::sim::PathStep pause;  // stands still while the tracker locks on
  pause.kind = kav::sim::PathStep::Kind::kPause;
  pause.seconds = 2.5;
  r.path.push_back(pause);
  kav::sim::PathStep circle;
  circle.kind = kav::sim::PathStep::Kind::kCircle;
  circle.point = kav::sim::Vec3{0.0, 0.0, 0.0};
  circle.speed = 500.0;
  r.path.push_back(circle);
  scene.reflectors.push_back(r);
  // An azimuth without end stops, so that the circling goes on for as long as the benchmark runs.
  scene.azLimitsDeg[0] = -1e9;
  scene.azLimitsDeg[1] = 1e9;
  return scene;
}

void Load(Instrument& i, const Scene& scene) {
  std::string error;
  if (!i.Load(scene, &error)) std::abort();
  i.Enable();
}

void Count(benchmark::State& state) {
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Idle in servo mode with no reflector in the beam: the floor of the cost of a sample.
void BM_StepIdle(benchmark::State& state) {
  Instrument i;
  Load(i, NoisyScene());
  i.Servo();
  for (auto _ : state) {
    i.Step();
    benchmark::DoNotOptimize(i.Sample());
  }
  Count(state);
}
BENCHMARK(BM_StepIdle);

// Tracking a moving reflector with the ADM measuring: the most work a sample takes.
void BM_StepTracking(benchmark::State& state) {
  Instrument i;
  Load(i, TrackingScene());
  const kav::sim::RawPose ideal = i.truth().Ideal(kav::sim::Vec3{0.0, 3000.0, 100.0}, false, 0.0);
  const double target[4] = {ideal.el, ideal.az, 0.0, 0.0};
  i.MoveTo(target);
  for (int k = 0; k < 2000; ++k) i.Step();
  i.ResetLaser();
  i.Track();
  for (auto _ : state) {
    i.Step();
    benchmark::DoNotOptimize(i.Sample());
  }
  if (i.Mode() != kModeTracking) state.SkipWithError("lost the reflector");
  Count(state);
}
BENCHMARK(BM_StepTracking);

// The spiral target search: the beam sweeps and every sample looks for reflectors.
void BM_StepTargetSearch(benchmark::State& state) {
  Instrument i;
  Load(i, TrackingScene());
  for (auto _ : state) {
    if (i.Mode() != kModeTargetSearch) i.TargetSearch(0.002, 0.05);
    i.Step();
    benchmark::DoNotOptimize(i.Sample());
  }
  Count(state);
}
BENCHMARK(BM_StepTargetSearch);

}  // namespace
