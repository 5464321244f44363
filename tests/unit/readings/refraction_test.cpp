// The refractive index of air from the live environment, and how it compares with published
// formulas for the refractive index of air at the helium-neon wavelength.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "support/ready_tracker.h"

namespace {

using kavtest::ReadyTracker;

class RefractionTest : public ::testing::Test, public ReadyTracker {
 protected:
  double IndexAt(float celsius, float mmHg) {
    t.m_rtLive.temperature = celsius;
    t.m_rtLive.pressure = mmHg;
    return t.GetRefIndex();
  }
};

// ---- Independent references ------------------------------------------------------------------

constexpr double kVacuumWavelengthUm = 0.632991;  // helium-neon laser
constexpr double kPascalPerTorr = 133.322368;

double WavenumberSquared() { return 1.0 / (kVacuumWavelengthUm * kVacuumWavelengthUm); }

// Saturation vapour pressure of water in Pa (CIPM-2007 equation for the density of moist air).
double SaturationVapourPressure(double celsius) {
  const double kelvin = celsius + 273.15;
  return std::exp(1.2378847e-5 * kelvin * kelvin - 1.9121316e-2 * kelvin + 33.93711047 - 6.3431645e3 / kelvin);
}

// Edlen 1966 (Metrologia 2, 71): dispersion of standard air, the density factor with pressure in
// torr, and the water-vapour term with the partial pressure in torr.
double Edlen1966(double celsius, double torr, double humidity) {
  const double s2 = WavenumberSquared();
  const double ns = (8342.13 + 2406030.0 / (130.0 - s2) + 15997.0 / (38.9 - s2)) * 1e-8;
  const double ntp =
      ns * torr * (1.0 + torr * (0.817 - 0.0133 * celsius) * 1e-6) / (720.775 * (1.0 + 0.0036610 * celsius));
  const double f = humidity * SaturationVapourPressure(celsius) / kPascalPerTorr;
  return 1.0 + ntp - f * (5.722 - 0.0457 * s2) * 1e-8;
}

// Birch and Downs 1993/1994 (Metrologia 30, 155; 31, 315): the revised Edlen equation in SI units.
double BirchDowns(double celsius, double torr, double humidity) {
  const double s2 = WavenumberSquared();
  const double p = torr * kPascalPerTorr;
  const double ns = (8342.54 + 2406147.0 / (130.0 - s2) + 15998.0 / (38.9 - s2)) * 1e-8;
  const double ntp = p * ns / 96095.43 * (1.0 + 1e-8 * (0.601 - 0.00972 * celsius) * p) / (1.0 + 0.0036610 * celsius);
  const double f = humidity * SaturationVapourPressure(celsius);
  return 1.0 + ntp - f * (3.7345 - 0.0401 * s2) * 1e-10;
}

// ---- Tests -----------------------------------------------------------------------------------

TEST_F(RefractionTest, StandardConditions) {
  const double n = IndexAt(20.0f, 760.0f);
  EXPECT_NEAR((n - 1.0) * 1e6, 271.307, 1e-3);
  EXPECT_NEAR(n, 1.0002713, 1e-7);
}

TEST_F(RefractionTest, UsesTheLiveEnvironmentOfTheLatestSample) {
  const double expected = IndexAt(25.0f, 740.0f);
  t.m_rtLive.temperature = 0.0f;
  t.m_rtLive.pressure = 0.0f;
  Cycle(Tracking(1, 0, 0, 0).Environment(25.0f, 740.0f));
  EXPECT_DOUBLE_EQ(t.GetRefIndex(), expected);
  // Out-of-range sensor values fall back to 20 deg C and 760 mmHg in the live record.
  Cycle(Tracking(2, 0, 0, 0).Environment(4.99f, 700.0f));
  EXPECT_DOUBLE_EQ(t.GetRefIndex(), IndexAt(20.0f, 760.0f));
}

// The library's formula is Edlen's density equation with a water-vapour term fixed by the
// temperature (about half saturation). Compared at 50 % relative humidity over the range the live
// environment accepts (5-45 deg C, 580-800 mmHg).
TEST_F(RefractionTest, AgreesWithPublishedFormulasForMoistAir) {
  constexpr double kHumidity = 0.5;
  constexpr double kEdlenTolerancePpm = 0.06;
  constexpr double kBirchDownsTolerancePpm = 0.25;
  double worstEdlen = 0.0, worstBirchDowns = 0.0, worstDry = 0.0;
  for (double celsius : {5.0, 10.0, 15.0, 20.0, 25.0, 30.0, 35.0, 40.0}) {
    for (double torr : {580.0, 650.0, 700.0, 740.0, 760.0, 780.0, 800.0}) {
      SCOPED_TRACE(testing::Message() << celsius << " deg C, " << torr << " mmHg");
      const double n = IndexAt(static_cast<float>(celsius), static_cast<float>(torr));
      const double edlen = (n - Edlen1966(celsius, torr, kHumidity)) * 1e6;
      const double birchDowns = (n - BirchDowns(celsius, torr, kHumidity)) * 1e6;
      const double dry = (n - Edlen1966(celsius, torr, 0.0)) * 1e6;
      EXPECT_LT(std::fabs(edlen), kEdlenTolerancePpm);
      EXPECT_LT(std::fabs(birchDowns), kBirchDownsTolerancePpm);
      EXPECT_LT(dry, 0.0) << "moist air is less refractive than dry air";
      if ((celsius == 20.0 && torr == 760.0) || (celsius == 5.0 && torr == 580.0) ||
          (celsius == 40.0 && torr == 800.0)) {
        std::ostringstream point;
        point << "Edlen 1966 " << edlen << ", Birch-Downs " << birchDowns << ", dry " << dry << " ppm";
        RecordProperty("at " + std::to_string(static_cast<int>(celsius)) + " C " +
                           std::to_string(static_cast<int>(torr)) + " mmHg",
                       point.str());
      }
      if (std::fabs(edlen) > std::fabs(worstEdlen)) worstEdlen = edlen;
      if (std::fabs(birchDowns) > std::fabs(worstBirchDowns)) worstBirchDowns = birchDowns;
      if (std::fabs(dry) > std::fabs(worstDry)) worstDry = dry;
    }
  }
  std::ostringstream text;
  text << "largest differences in ppm: Edlen 1966 at 50% RH " << worstEdlen << ", Birch-Downs at 50% RH "
       << worstBirchDowns << ", Edlen 1966 dry air " << worstDry;
  RecordProperty("differences", text.str());
}

}  // namespace
