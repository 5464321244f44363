#pragma once
// Homing, modes, searches, jogs, distance resets, ADM referencing and level alignment, and the step
// timers and start refusal the other step machines share. Works on the fields of "Homing, searches
// and shared step timers", "Jogging", "Distance reset", "ADM referencing at the bird bath" and
// "Level alignment", and on the step bytes of m_busy that belong to these operations.

#include <cstdint>

#include "kavtracker/tracker2.h"

namespace kav::motion {

class Motion {
 public:
  explicit Motion(CTracker2& tracker) : t(tracker) {}

  // Steps of the jogs and the averaged readings.
  // The one step machine of the incremental jogs; `form` selects the record kind and its rules.
  bool JogRun(int form, bool* done, bool stop, const void* record, int* err);
  int JogStep(int form, bool* done, const void* record);
  bool JogSettled(int successes, int spacingMs, bool timeLimit, bool restampOnMiss);
  // Targets, soft limits and commands shared by every jog.
  int JogSoftLimitError(double az, double el, bool fourAxes, double az2, double el2) const;
  int JogAimAngles(bool absolute, float az, float el, bool fourAxes, float az2, float el2);
  int JogAimPoint(double x, double y, double z, float az2, float el2);
  void JogServoMode();
  void JogMoveAngles(bool absolute, float az, float el, float az2, float el2);
  void JogWaitFor(bool absolute, float az, float el, float az2, float el2);
  void JogMoveEncoderCorrected(float az, float el);
  void DirectJogTo(float azimuth, float elevation);
  // Steps of the ADM settings, ADM referencing and distance resets.
  // Interferometer base for a nominal distance along the beam at the current elevation.
  float ResetDistanceBase(double alongBeam) const;
  // The one step machine of both reset operations; `cartesian` selects the record kind.
  bool ResetRun(bool cartesian, bool* done, bool stop, const void* record, int* err);
  int ResetStep(bool cartesian, bool* done, const void* record);
  int ResetAim(bool cartesian, const void* record);
  int ResetTargetError(bool cartesian, const void* record) const;
  // Shared by the resets and the bird-bath sequence.
  bool BeamPresent() const;
  bool LockedOnBeam() const { return t.m_rtLive.status == 2 && !t.m_rtLive.beamLost; }
  bool NearLockedPosition(double elTolerance, double azTolerance) const;
  void StartLaserOnBeam(float base);
  int BirdBathStep(std::uint8_t& step);
  // ADM beam-offset reading and the bird-bath referencing.
  int ReadAdmStep(bool* done);
  int AdmBBStep(bool* done, float* result);
  void AdmBBRelease();
  // Steps of the level alignment.
  int LevelAlignStep(bool& running, float* result);
  void LevelJog(float azimuth);
  // Steps of homing, modes and the searches.
  bool RefuseStart(bool* done, int* err) const;
  bool StampElapsed(std::int32_t ms) const;
  std::uint32_t TicksElapsed() const;
  void DeadlineFromNow(std::int32_t ms);
  bool DeadlinePassed() const;
  int HomingStep(bool* done, int* err);
  bool HomingBeamSeen() const;
  void HomingEnd(bool* done);
  bool TargetSearchRun(bool* done, bool stop, float scan1, float scan2, const float* distance, int* err);
  int TargetSearchStep(bool* done, float scan1, float scan2, const float* distance);
  int TargetSearchLockOn(bool adapted);
  int AdmSearchStep(bool* done);

 private:
  CTracker2& t;
};

}  // namespace kav::motion
