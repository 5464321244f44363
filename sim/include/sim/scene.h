#pragma once
// A scene of the simulated tracker: the instrument (its truth parameter file, identity, limits,
// noise) and its surroundings (home nest, reflectors and their scripted motion, obstructions, tilt
// of the standing axis, air), plus faults to inject. A plain struct: the scene file format
// (scene_format.h) fills it, tests build it in code.
//
// Units: lengths in mm, angles in degrees, times in seconds of simulated time since the instrument
// was switched on, temperature in degrees Celsius, pressure in mmHg.

#include <cstdint>
#include <string>
#include <vector>

namespace kav::sim {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// One step of a reflector's scripted motion, starting where the previous step ended.
struct PathStep {
  enum class Kind { kMove, kPause, kCircle };
  Kind kind = Kind::kMove;
  Vec3 point;            // move: end point; circle: centre (the circle is horizontal, at the current z)
  double speed = 0.0;    // mm/s (move, circle)
  double seconds = 0.0;  // pause
  double turns = 0.0;    // circle: number of turns, 0 = for ever
};

struct ReflectorSetup {
  std::string name;
  Vec3 start;
  std::vector<PathStep> path;
  bool repeat = false;    // the path starts again from its first step when it ends
  double accel = 2000.0;  // mm/s^2: speed changes along the path are this gentle
};

// The name this struct had at first; kept until the code written against it uses ReflectorSetup.

// A time window [from, to) in seconds.
struct TimeWindow {
  double from = 0.0;
  double to = 0.0;
  bool Contains(double t) const { return t >= from && t < to; }
};

// The line of sight to a reflector ("*" for all) is blocked during the window.
struct Obstruction {
  std::string reflector;
  TimeWindow window;
};

// Standard deviations of the sensor noise; all zero means a noise-free instrument.
struct NoiseLevels {
  double angleDeg = 0.0;       // encoder readings
  double ifmMm = 0.0;          // interferometer displacement
  double admMm = 0.0;          // ADM distance
  double admIntensityV = 0.0;  // ADM intensity
  double beamV = 0.0;          // raw photosensor beam positions
  double levelArcsec = 0.0;    // level readings
  double temperatureC = 0.0;   // environment sensors
  double pressureMmHg = 0.0;
};

// An addition to one value of the truth: the instrument differs from its parameter file by it.
struct Deviation {
  enum class Target { kGeometry, kRecord };
  Target target = Target::kGeometry;
  int index = 0;  // geometric model entry 0-23 or parameter record entry 0-124
  double value = 0.0;
};

struct Scene {
  std::string name = "default";

  // Truth: the text of the tracker's own parameter file (how it really is, before deviations).
  std::string truthText;
  std::string truthSource;  // where the text came from, for messages
  std::vector<Deviation> deviations;
  double admOffsetMm = 0.0;  // the ADM reads this much long
  double admScalePpm = 0.0;  // and this much long per metre

  // Identity. A serial of 0 takes the number in the truth file's serial field.
  std::uint32_t serial = 0;
  std::uint32_t model = 500;
  std::uint32_t majorRevision = 4;
  std::uint32_t minorRevision = 220;
  int adm = -1;  // 1 with, 0 without an ADM; -1: with one when the major revision is 4 or more

  // Where tools register the controller (the registry's default is COM1 at 115200).
  std::string port = "COM1";
  std::uint32_t rate = 115200;

  double sampleRateHz = 1000.0;
  std::uint64_t seed = 1;
  double powerOnSeconds = 0.0;  // time stamp of the first sample, as if switched on that long ago

  // Gimbal.
  double axisSpeedDegS = 180.0;
  double axisAccelDegS2 = 360.0;
  double inPositionDeg = 0.001;
  double azLimitsDeg[2] = {-285.0, 285.0};
  double elLimitsDeg[2] = {-65.0, 255.0};
  double indexSearchSeconds = 2.5;
  bool indexSearchFails = false;
  double unindexedOffsetDeg[2] = {0.0, 0.0};  // elevation, azimuth reading error before the index search

  // Beam and searches.
  double captureRangeMm = 5.0;    // the photosensor sees a reflector this far off the beam
  double maxRangeMm = 60000.0;    // no return beyond
  double scanSpeedDegS = 20.0;    // beam speed of the spiral target search
  double searchMinSeconds = 0.5;  // a target search reports its result after at least this long
  double admSearchSeconds = 0.4;
  double defaultSearchDistanceMm = 5000.0;  // distance the scan assumes until it is told one

  // Surroundings.
  bool nestOccupied = true;  // a reflector sits in the home nest
  std::vector<ReflectorSetup> reflectors;
  std::vector<Obstruction> obstructions;
  double tiltArcsec[2] = {0.0, 0.0};       // standing axis tilt, x and y
  double levelZeroArcsec[2] = {0.0, 0.0};  // the level sensors' own zero errors
  double airTemperatureC = 20.0;
  double airPressureMmHg = 760.0;
  double humidityPercent = 50.0;
  bool envSensorsOk = true;

  NoiseLevels noise;

  // ADM warm-up: the thermal channel starts at this fraction of its warm value and approaches it
  // with this time constant. 1 = warm from the start.
  double admColdFraction = 1.0;
  double admWarmupTauSeconds = 900.0;

  // Controller memory and link.
  std::uint32_t captureMemoryRecords = 500000;
  double transferRecordsPerSecond = 5000.0;
  int accessory = 1;
  double accessoryDetectSeconds = 0.2;

  // Faults.
  bool silent = false;
  std::vector<std::string> refusedCommands;
  std::vector<TimeWindow> streamStops;
  std::vector<TimeWindow> statusFault2;
  std::vector<TimeWindow> statusFault3;
  std::vector<TimeWindow> triggerPresses;  // remote trigger button held down
  double crcErrorsPerSecond = 0.0;

  bool HasAdm() const { return adm < 0 ? majorRevision >= 4 : adm != 0; }
};

}  // namespace kav::sim
