#pragma once
// The tracker library's per-sample measurement, written out independently of the simulator from
// the same numeric functions: encoder tables, zero offsets, geometric model, beam-offset
// correction, ADM model, level splines, applied to the raw values of a controller sample with the
// parameters of a parameter file. Tests compare what it makes of the simulator's samples with the
// simulator's truth.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kavtracker/controller.h"
#include "numeric/adm_model.h"
#include "numeric/encoder.h"
#include "numeric/geometry.h"
#include "numeric/spline.h"
#include "params/mapping.h"
#include "params/parameter_file.h"
#include "params/settings.h"
#include "sim/scene_format.h"

namespace simtest {

struct Measurement {
  double x = 0.0, y = 0.0, z = 0.0;
  double distance = 0.0;   // D'
  double azimuth = 0.0;    // degrees
  double elevation = 0.0;  // degrees
};

class LibraryModel {
 public:
  explicit LibraryModel(const std::string& prmPath) {
    std::string text;
    ok = kav::sim::ReadTextFile(prmPath, &text);
    const kav::params::ParseResult parsed = kav::params::ParseParameterFile(text);
    ok = ok && parsed.ok();
    const kav::params::ParameterFile& f = parsed.file;
    kav::params::MapFile(f, R.data(), K.data());
    for (const auto& p : f.encoderAz.pairs) encAz.insert(encAz.end(), {p.angle, p.error});
    for (const auto& p : f.encoderEl.pairs) encEl.insert(encEl.end(), {p.angle, p.error});
    kav::params::ApplyMotionSettings(f, &motion);
    levelLoaded = f.levelCalLoaded();
    for (int t = 0; t < 2 && levelLoaded; ++t) {
      const kav::params::LevelTable& lt = f.levelTables[static_cast<std::size_t>(t)];
      levelCount[t] = lt.knotCount;
      knots[t].assign(lt.abscissae.begin(), lt.abscissae.end());
      for (const auto& v : lt.trailing) knots[t].push_back(v.value);
      coef[t].assign(4 * static_cast<std::size_t>(lt.knotCount), 0.0);
      kav::numeric::CubicSplines(knots[t].data(), lt.values.data(), lt.knotCount - 1, coef[t].data());
    }
    kav::params::AdmSettings adm;
    kav::params::ApplyAdmSettings(f, &adm);
    std::copy(adm.band.begin(), adm.band.end(), curves.band);
    for (int i = 0; i < 3; ++i)
      std::copy(adm.intensityCurve[i].begin(), adm.intensityCurve[i].end(), curves.intensityCurve[i]);
    std::copy(adm.cross.begin(), adm.cross.end(), curves.cross);
    std::copy(adm.distanceCurve.begin(), adm.distanceCurve.end(), curves.distanceCurve);
    curves.targetOffset = adm.targetOffset;
    curves.param[0] = adm.param[0];
    curves.param[1] = adm.param[1];
    curves.bbRef = adm.bbRefFactory;
    curves.bbRefFactory = adm.bbRefFactory;
    thermal = kav::numeric::AdmThermalParams{adm.thermalRef,    true,          adm.channelLimit, adm.warmupHours,
                                             adm.coldSlope,     adm.warmSlope, adm.thermalRef,   adm.driftLimitCold,
                                             adm.driftLimitWarm};
  }

  // Home-relative angles of the encoders, as the library computes them (float correction).
  double El(float raw) const {
    return kav::numeric::calibrate_encoder(raw, static_cast<int>(encEl.size() / 2), encEl.data()) - R[78];
  }
  double Az(float raw) const {
    return kav::numeric::calibrate_encoder(raw, static_cast<int>(encAz.size() / 2), encAz.data()) - R[79];
  }

  // The tracking step of one sample with the distance base of the last reset.
  Measurement Measure(const RT_SAMPLE& s, double distanceBase) const {
    constexpr double d2r = 0.01745329251994;
    double el = El(s.elevation) * d2r;
    double az = Az(s.azimuth) * d2r;
    const double bx = s.beamPositionX * R[108] + K[7];
    const double by = s.beamPositionY * R[110] + K[8];
    double d = static_cast<double>(s.ifmDisplacement) + distanceBase;
    kav::numeric::CalibrationProcedure(&d, &az, &el, K.data());
    double dp = d;
    double daz = 0.0;
    double del = 0.0;
    if (std::fabs(bx) <= 2.0 && std::fabs(by) <= 2.0) {
      dp = std::sqrt(d * d + (bx * bx + by * by) * 0.25);
      daz = std::atan(bx / (2.0 * dp));
      del = std::asin(by / (2.0 * dp));
    }
    const double phi = az + daz + 1.570796326795;
    const double theta = el + del;
    Measurement m;
    m.x = dp * std::cos(theta) * std::cos(phi);
    m.y = dp * std::cos(theta) * std::sin(phi);
    m.z = dp * std::sin(theta);
    m.distance = dp;
    m.azimuth = (az + daz) * 57.29577951308;
    m.elevation = (el + del) * 57.29577951308;
    return m;
  }

  // Compensated ADM distance of a sample (the intensity taken as it arrives, unsmoothed).
  double AdmDistance(const RT_SAMPLE& s) {
    const double k = 5.0 / 65536.0;
    const double intensity = s.admIntensity * k;
    const double corrected = kav::numeric::AdmThermalCorrection(thermalState, thermal, s.timeStamp, s.admChannel2 * k,
                                                                s.levelA * k, s.admRawDistance, &recal);
    return kav::numeric::AdmCompensatedDistance(curves, corrected, intensity);
  }

  // Level reading of a raw channel through table t (0 or 1) plus its offset.
  double Level(int t, float raw) const {
    bool outside = false;
    return kav::numeric::CalcSpline(levelLoaded, knots[t].data(), coef[t].data(), levelCount[t] - 1, raw, &outside) +
           K[static_cast<std::size_t>(t)];
  }

  // The distance the library sets at the home nest for an air temperature.
  double NestDistance(double temperature) const {
    return motion.birdBathDistance * ((temperature - motion.refTemperature) * motion.expansionCoef * 0.000001 + 1.0);
  }

  bool ok = false;
  std::array<float, 125> R{};
  std::array<float, 24> K{};
  std::vector<float> encAz, encEl;
  kav::params::MotionSettings motion;
  bool levelLoaded = false;
  int levelCount[2] = {0, 0};
  std::vector<float> knots[2];
  std::vector<double> coef[2];
  kav::numeric::AdmCurves curves{};
  kav::numeric::AdmThermalParams thermal{};
  kav::numeric::AdmThermalState thermalState;
  bool recal = false;
};

inline std::string Fixture(const std::string& name) { return std::string(KAV_FIXTURES) + "/" + name; }

}  // namespace simtest
