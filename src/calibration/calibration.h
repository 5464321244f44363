#pragma once
// Field checks and calibration: the two-face verification and its per-point measurement, the
// checking and backsight operations and the face change they share. Works on the fields of
// "Two-face verification and QVC" and "Checking and backsight"; reads the live record and the
// geometric model.

#include <cstdint>

#include "kavtracker/tracker2.h"

namespace kav::calibration {

class Calibration {
 public:
  explicit Calibration(CTracker2& tracker) : t(tracker) {}

  // Steps of the checking and backsight operations and of the face change they share.
  bool FaceRun(bool checking, bool* done, bool abort, unsigned char seconds, float* diff, float* angles, int* err);
  int FaceRunStep(bool checking, bool* done, unsigned char seconds, float* diff, float* angles);
  int BacksightStep(bool* done);
  int CheckingStep(bool* done, unsigned char seconds, float* diff, float* angles);
  void FaceRunEnd(std::uint8_t& step, bool* done);
  double BackFaceVertical() const;
  double FaceTolerance() const;
  bool AxesWithin(double elevation, double azimuth, double tolerance) const;
  void FaceAverageBegin(double* sums, std::int32_t& count, std::uint32_t durationMs);
  bool FaceAverageStep(double* sums, std::int32_t& count, std::uint32_t durationMs);
  // Steps of the two-face verification and of the per-point two-face measurement.
  int VerifyStep(int mode, bool* done, bool* ready, bool* measure, unsigned char* point, float* results, int* err);
  int VerifyPointStep(int mode, bool* ready, bool* measure, unsigned char* point, float* results);
  int VerifyEvaluate(float* results, int* err);
  void VerifyEnd(bool* done);
  int TwoFaceStep(int mode, bool* pointDone, unsigned char* pointIndex, unsigned char* step,
                  unsigned char* birdBathStep, float* data, int* cycle, bool* ready, bool* measure,
                  unsigned char* point);
  bool TwoFacePointSuits(int pointIndex) const;
  void TwoFaceAverageRestart(bool backFace);
  bool TwoFaceAverageStep(bool backFace);
  void TwoFaceAverageMean(bool backFace, float* entry) const;
  void TwoFaceAimBackFace();
  void TwoFaceMoveTo(const double* target);

 private:
  CTracker2& t;
};

}  // namespace kav::calibration
