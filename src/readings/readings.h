#pragma once
// The averaged point readings (nest, static and tooling-ball readings): one value per fresh
// measured sample, then mean and deviations. Works on the fields of "Point readings and the user
// frame"; reads the live record.

#include <cstdint>

#include "kavtracker/tracker2.h"

namespace kav::readings {

class Readings {
 public:
  explicit Readings(CTracker2& tracker) : t(tracker) {}

  // The averaged readings: `source` 0 samples x, y, z, 1 azimuth, elevation, distance.
  bool ReadingRun(int source, bool* done, bool stop, unsigned int count, float* progress, RESET_CARTESIAN* mean,
                  float* meanDeviation, float* maxDeviation, float* rmsDeviation, int* err);
  int ReadingStart(unsigned int count);
  bool MakeReadingBuffer();
  bool DistanceMeasurable() const;
  bool ReadingHolds(unsigned int count) const;
  int ReadingSample(int source, unsigned int count, float* progress);
  void ReadingMean(unsigned int count, RESET_CARTESIAN* mean);
  void ReadingDeviations(unsigned int count, const RESET_CARTESIAN& mean, float* meanDeviation, float* maxDeviation);
  void ReadingFinish(unsigned int count, float* rmsDeviation);
  void ReadingRelease();

 private:
  CTracker2& t;
};

}  // namespace kav::readings
