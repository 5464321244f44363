// QVC parameters from the differences between the faces. With the front-face angles v, h and the
// back-face angles folded onto the front v', h', each difference v - v' and h - h' is twice the
// model's error at that point; points A and B (level, near and far) separate the offsets from the
// beam deviations, C and D (steep up and down) give squareness and the T-V distance.

#include "calibration/qvc_parameters.h"

#include <cmath>

namespace kav::calibration {
namespace {

constexpr double kRadToDeg = 57.29577951308;

struct PointValues {
  double d, v, h, vBack, hBack;
};

PointValues PointOf(const float* cycle, int point) {
  const float* p = cycle + point * kQvcFieldsPerPoint;
  return {p[kQvcDistance], p[kQvcFrontV], p[kQvcFrontH], p[kQvcBackV], p[kQvcBackH]};
}

// Azimuth error left at a steep point once offset and beam deviation are taken out, over sin v:
// the squareness term of that point.
double SquarenessTerm(const PointValues& p, double tOffset, double tBeam) {
  return ((p.h - p.hBack) / 2.0 * std::cos(p.v) - tOffset / p.d - tBeam) / std::sin(p.v);
}

}  // namespace

void QvcParameters(const float* cycle, float* values) {
  const PointValues a = PointOf(cycle, kQvcPointA);
  const PointValues b = PointOf(cycle, kQvcPointB);
  const PointValues c = PointOf(cycle, kQvcPointC);
  const PointValues d = PointOf(cycle, kQvcPointD);

  const double k = 2.0 * (1.0 / a.d - 1.0 / b.d);
  const double tOffset = ((a.h - a.hBack) - (b.h - b.hBack)) / k;
  const double zOffset = ((a.vBack - a.v) - (b.vBack - b.v)) / k;
  const double tBeam = (b.h - b.hBack) / 2.0 - tOffset / b.d;
  const double zBeam = (b.v - b.vBack) / 2.0 + zOffset / b.d;
  const double squareness = -0.5 * (SquarenessTerm(c, tOffset, tBeam) + SquarenessTerm(d, tOffset, tBeam));
  const double tvDistance = (((c.v - c.vBack) - (d.v - d.vBack)) / 2.0 + (1.0 / c.d - 1.0 / d.d) * zOffset) /
                            (std::sin(c.v) / c.d - std::sin(d.v) / d.d);

  values[kQvcSquareness] = static_cast<float>(squareness * kRadToDeg);
  values[kQvcTOffset] = static_cast<float>(tOffset);
  values[kQvcZOffset] = static_cast<float>(zOffset);
  values[kQvcTBeam] = static_cast<float>(tBeam * kRadToDeg);
  values[kQvcZBeam] = static_cast<float>(zBeam * kRadToDeg);
  values[kQvcTvDistance] = static_cast<float>(tvDistance);
}

bool QvcDistancesDistinct(const float* cycle) {
  const double a = cycle[kQvcPointA * kQvcFieldsPerPoint + kQvcDistance];
  const double b = cycle[kQvcPointB * kQvcFieldsPerPoint + kQvcDistance];
  return std::fabs(a - b) >= kQvcMinDistanceSeparationMm;  // false for a distance that is not a number
}

bool QvcValuesFinite(const float* values) {
  for (int i = 0; i < kQvcValueCount; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

bool QvcValuesPlausible(const float* values) {
  if (!QvcValuesFinite(values)) return false;
  for (int i = 0; i < kQvcValueCount; ++i) {
    const bool length = i == kQvcTOffset || i == kQvcZOffset || i == kQvcTvDistance;
    if (std::fabs(values[i]) > (length ? kQvcMaxLengthMm : kQvcMaxAngleDeg)) return false;
  }
  return true;
}

}  // namespace kav::calibration
