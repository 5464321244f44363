#pragma once
// The simulated tracker itself: gimbal, photosensor, interferometer, ADM, level, environment
// sensors, status bits, capture tasks and the latch, stepped once per sample. Not thread-safe and
// free of any clock: unit tests step it by hand; SimulatedController runs it against the clock.
//
// Commands return 1 when the controller accepts them and 0 when it refuses, as the controller
// library reports them. The operating modes are those of controller.h.

#include <cstdint>
#include <string>
#include <vector>

#include "kavtracker/controller.h"
#include "sim/axis.h"
#include "sim/capture_store.h"
#include "sim/random.h"
#include "sim/reflector_track.h"
#include "sim/scene.h"
#include "sim/truth_model.h"

namespace kav::sim {

// What really is, for tests and tools: noise-free values behind the latest sample.
struct TruthSnapshot {
  double seconds = 0.0;         // time of the sample since the instrument started
  std::uint32_t timeStamp = 0;  // the sample's time stamp
  int mode = kModeIdle;
  double rawEl = 0.0;  // encoder angles of the gimbal, degrees
  double rawAz = 0.0;
  double correctedEl = 0.0;  // after the encoder tables, relative to the zero offsets
  double correctedAz = 0.0;
  int target = -1;  // reflector the beam is on, -1 for none
  std::string targetName;
  Vec3 targetPosition;
  double trueAzimuth = 0.0;  // direction and distance of that reflector, degrees and mm
  double trueElevation = 0.0;
  double trueDistance = 0.0;
  double rawDistance = 0.0;  // raw distance along the beam that the library must arrive at
  double beamOffsetX = 0.0;  // scaled beam positions, mm
  double beamOffsetY = 0.0;
  double lateralMm = 0.0;
  bool returnPresent = false;
  bool ifmValid = false;
  double ifmDisplacement = 0.0;  // raw distance change since the last reset (without noise)
  bool inPosition = false;
  bool indexed = false;
  int lamp = 2;
};

class Instrument {
 public:
  Instrument() = default;
  // Builds the instrument for a scene. False with a message when the scene's truth is unusable.
  bool Load(const Scene& scene, std::string* error);

  const Scene& scene() const { return m_scene; }
  const TruthModel& truth() const { return m_truth; }

  // Time: one call produces the next sample.
  void Step();
  // Lets time pass without computing the samples in between (nobody is looking): the next Step
  // computes the sample that many periods later.
  void Skip(std::uint64_t samples) {
    m_count += samples;
    m_havePrevTarget = false;
  }
  std::uint64_t SampleCount() const { return m_count; }
  double Seconds() const { return static_cast<double>(m_count) * m_dt; }
  double SamplePeriod() const { return m_dt; }
  const RT_SAMPLE& Sample() const { return m_sample; }
  TruthSnapshot Truth() const;

  // Identity.
  std::uint32_t Serial() const { return m_serial; }
  std::uint32_t Model() const { return m_model; }
  std::uint32_t MajorRevision() const { return m_scene.majorRevision; }
  std::uint32_t MinorRevision() const { return m_scene.minorRevision; }
  std::uint32_t RemoteId() const { return m_remoteId; }
  void SetModel(std::uint32_t model) { m_model = model; }
  void SetRemoteId(std::uint32_t id) { m_remoteId = id; }
  bool HasAdm() const { return m_scene.HasAdm(); }

  // Modes and motion. Angles of MoveTo are raw encoder angles in controller axis order (elevation,
  // azimuth, third, fourth axis).
  int Enable();
  int Disable();
  bool Enabled() const { return m_enabled; }
  int Idle();
  int Servo();
  int Track();
  int IndexSearch();
  // Spiral scan: pitch (radians between turns) and reach (radians from the start direction).
  int TargetSearch(double pitch, double reach);
  int AdmSearch();
  int Mode() const { return m_mode; }
  int MoveTo(const double target[4]);
  int MoveBy(const double offset[4]);

  // Distance.
  int ResetLaser();
  int SetInitTrackDistance(double mm);
  int SetSearchDistance(double mm);

  // Environment: values the host hands over for the refractive index (0 = use the own sensor), and
  // the own sensors (temperature, pressure, humidity).
  int SetEnvironment(double pressure, double temperature, double humidity);
  void EnvironmentSensors(float* temperature, float* pressure, float* humidity) const;
  // What the host handed over last (pressure, temperature, humidity).
  void HostEnvironment(double out[3]) const {
    out[0] = m_hostPressure;
    out[1] = m_hostTemperature;
    out[2] = m_hostHumidity;
  }

  // Parameter record from the library; the gains of an axis from it (or the truth before one came).
  int ParamSetup(const float* record);
  bool Pid(int axis, float gains[4]) const;

  // Trigger and latch.
  int ProbeTrigger();
  int RemoteTriggerReturn(bool ok);
  int LatchedData(LATCHED_RAW* out);
  int TriggerAcknowledgements(bool ok) const { return ok ? m_acksOk : m_acksBad; }

  // ADM, accessories, link checksums, lamp.
  int UseAdm(bool on);
  int SetAdmFlag();
  int SetAdmCompensation(bool on);
  bool AdmInUse() const { return m_useAdm; }
  bool AdmFlagSet() const { return m_admFlag; }
  bool AdmCompensation() const { return m_admComp; }
  int DetectAccessory();
  int AccessoryState(int* state) const;
  int SetCrc(bool on);
  long CrcErrors() const { return m_crcErrors; }
  void InjectCrcErrors(std::uint32_t n);
  void SetLamp(int status) { m_lamp = status; }
  int Lamp() const { return m_lamp; }

  CaptureStore& captures() { return m_captures; }

  // Changes of the scene while it runs (tests, tools, faults).
  bool PlaceReflector(const std::string& name, const Vec3& p);
  // Replaces (or adds) a reflector's path; it starts now from setup.start.
  void SetReflectorPath(const ReflectorSetup& setup);
  bool SetBlocked(const std::string& name, bool blocked);
  bool ReflectorPosition(const std::string& name, Vec3* p) const;
  void SetStatusFault(int bit, bool on);
  void PressTrigger(double seconds);
  void SetTilt(double x, double y);
  void SetAir(double temperature, double pressure, double humidity);

 private:
  struct Reflector {
    std::string name;
    ReflectorTrack track;
    Vec3 position;
    bool present = true;
    bool blocked = false;  // blocked by hand
  };
  // What the beam sees this sample.
  struct Sight {
    int index = -1;
    BeamView view;
  };
  struct Spiral {
    double centerEl = 0.0;
    double centerAz = 0.0;
    double pitch = 0.0;
    double reach = 0.0;
    double theta = 0.0;  // angle travelled along the spiral, radians
    int found = -1;      // reflector the scan came across
    bool failed = false;
  };

  // Motion (instrument_motion.cpp).
  void MoveAxes();
  void StepServo();
  void StepTracking();
  void StepIndexSearch();
  void StepTargetSearch();
  void StepAdmSearch();
  void HoldAxes();
  bool IdealFor(int reflector, RawPose* raw) const;
  // Towards a moving target (speed estimated from its samples), or a still one.
  void FollowTarget(double el, double az);
  void ServoTo(double el, double az);
  void BeginServoHold();
  void UpdateModeFromSight();
  bool AxesSettled() const;

  // Sensors (instrument_sensors.cpp).
  void UpdateReflectors();
  Sight Look(double rawEl, double rawAz, int preferred) const;
  bool Blocked(int reflector) const;
  void UpdateInterferometer();
  void UpdateInPosition();
  void FillSample();
  void FillAdm(RT_SAMPLE* s);
  void FillLevel(RT_SAMPLE* s);
  void FillEnvironment(RT_SAMPLE* s);
  std::uint32_t StatusBits();
  double RefractionFactor() const;

  Scene m_scene;
  TruthModel m_truth;
  Random m_random;
  double m_dt = 0.001;
  std::uint64_t m_count = 0;
  RT_SAMPLE m_sample{};

  std::uint32_t m_serial = 0;
  std::uint32_t m_model = 0;
  std::uint32_t m_remoteId = 0;

  Axis m_axes[4];  // elevation, azimuth, third, fourth
  bool m_enabled = false;
  int m_mode = kModeIdle;
  double m_servoTarget[4] = {0.0, 0.0, 0.0, 0.0};
  int m_locked = -1;
  bool m_havePrevTarget = false;
  double m_prevTarget[2] = {0.0, 0.0};
  double m_targetSpeed[2] = {0.0, 0.0};  // the tracking loop's estimate of the target's speed
  double m_trackError[2] = {0.0, 0.0};
  std::uint64_t m_modeSamples = 0;  // samples since the current mode began
  bool m_indexed = false;
  Spiral m_spiral;
  int m_admTarget = -1;
  int m_settled = 0;
  bool m_inPosition = false;

  std::vector<Reflector> m_reflectors;  // the nest first
  Sight m_sight;

  // Interferometer.
  bool m_ifmValid = false;
  bool m_ifmBroken = true;
  int m_ifmReflector = -1;
  double m_ifmRef = 0.0;
  double m_ifmDisp = 0.0;
  double m_initDistance = 0.0;
  double m_searchDistance = 0.0;

  // Environment handed over by the host (0 = own sensor).
  double m_hostPressure = 0.0;
  double m_hostTemperature = 0.0;
  double m_hostHumidity = 0.0;

  float m_hostRecord[125] = {};
  bool m_hasRecord = false;

  // Trigger, latch, faults.
  bool m_probePending = false;
  bool m_prevButton = false;
  double m_buttonUntil = -1.0;
  LATCHED_RAW m_latched{};
  int m_acksOk = 0;
  int m_acksBad = 0;
  bool m_fault[2] = {false, false};
  bool m_crcOn = false;
  long m_crcErrors = 0;
  double m_crcAccum = 0.0;

  bool m_useAdm = false;
  bool m_admFlag = false;
  bool m_admComp = false;
  double m_accessoryReadyAt = -1.0;
  int m_lamp = 2;

  CaptureStore m_captures;
};

}  // namespace kav::sim
