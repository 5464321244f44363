/*
 * Checks the natural cubic spline builder CubicSplines, the level-table evaluator CalcSpline, the
 * tridiagonal solver tridiag and PolyCalc. CubicSplines writes four coefficients per interval.
 * at() evaluates them by Horner's rule as value, slope, half the curvature and the cubic term at
 * the interval's left knot. The builder is checked against a published example, against an
 * independent dense construction and against the spline conditions themselves. CalcSpline is
 * driven through a knot array that carries three extra entries after the knots.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "numeric/polynomial.h"
#include "numeric/spline.h"

namespace kav::numeric {
namespace {

// n intervals for n + 1 knots. The -1 fill shows any coefficient the builder leaves unwritten.
std::vector<double> build(const std::vector<float>& x, const std::vector<float>& y) {
  const int n = static_cast<int>(x.size()) - 1;
  std::vector<double> coef(4 * n, -1.0);
  CubicSplines(x.data(), y.data(), n, coef.data());
  return coef;
}

// Value and first two derivatives of interval i at t = x - x[i].
struct Local {
  double value, slope, curvature;
};
// t is measured from the left knot of interval i. The curvature is 2 s[2] + 6 s[3] t, so s[2] is
// half the second derivative.
Local at(const std::vector<double>& coef, int i, double t) {
  const double* s = &coef[4 * i];
  return {s[0] + t * (s[1] + t * (s[2] + t * s[3])), s[1] + t * (2 * s[2] + t * 3 * s[3]), 2 * s[2] + 6 * s[3] * t};
}

TEST(CubicSplines, MatchesThePublishedNaturalSplineOfExp) {
  // The natural spline of e^x through x = 0..3, a textbook example (coefficients to 5 decimals).
  const std::vector<float> x = {0, 1, 2, 3};
  const std::vector<float> y = {1.0f, static_cast<float>(std::exp(1.0)), static_cast<float>(std::exp(2.0)),
                                static_cast<float>(std::exp(3.0))};
  const double published[3][4] = {
      {1.0, 1.46600, 0.0, 0.25228}, {2.71828, 2.22285, 0.75685, 1.69107}, {7.38906, 8.80977, 5.83007, -1.94336}};
  // The y values are rounded to float, so 1e-5 matches the five published decimals.
  const std::vector<double> coef = build(x, y);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(coef[4 * i + j], published[i][j], 1e-5) << "interval " << i << " term " << j;
  }
}

// The natural spline built another way: the moments (second derivatives) from the full dense
// system, including the two end rows, by Gaussian elimination with partial pivoting, then the
// moment form of each cubic.
class MomentSpline {
 public:
  // Rows 0 and m-1 force the end moments to zero. Each interior row is h0 M[i-1] + 2(h0 + h1) M[i]
  // + h1 M[i+1] = 6 times the change of slope. Column m holds the right-hand sides.
  MomentSpline(const std::vector<float>& x, const std::vector<float>& y)
      : m_x(x.begin(), x.end()), m_y(y.begin(), y.end()) {
    const int m = static_cast<int>(m_x.size());
    std::vector<std::vector<double>> a(m, std::vector<double>(m + 1, 0.0));
    a[0][0] = 1.0;
    a[m - 1][m - 1] = 1.0;
    for (int i = 1; i < m - 1; ++i) {
      const double h0 = m_x[i] - m_x[i - 1], h1 = m_x[i + 1] - m_x[i];
      a[i][i - 1] = h0;
      a[i][i] = 2 * (h0 + h1);
      a[i][i + 1] = h1;
      a[i][m] = 6 * ((m_y[i + 1] - m_y[i]) / h1 - (m_y[i] - m_y[i - 1]) / h0);
    }
    // Each column picks the row with the largest entry at or below the diagonal, swaps it up, and
    // clears the entries beneath.
    for (int col = 0; col < m; ++col) {
      int p = col;
      for (int r = col + 1; r < m; ++r) {
        if (std::fabs(a[r][col]) > std::fabs(a[p][col])) p = r;
      }
      std::swap(a[p], a[col]);
      for (int r = col + 1; r < m; ++r) {
        const double f = a[r][col] / a[col][col];
        for (int j = col; j <= m; ++j) a[r][j] -= f * a[col][j];
      }
    }
    m_moments.assign(m, 0.0);
    // Back substitution from the last row up, using moments already found.
    for (int i = m - 1; i >= 0; --i) {
      double sum = a[i][m];
      for (int j = i + 1; j < m; ++j) sum -= a[i][j] * m_moments[j];
      m_moments[i] = sum / a[i][i];
    }
  }

  // A linear scan picks the interval. Points before the first knot use the first cubic, and points
  // past the last knot use the last cubic.
  double operator()(double t) const {
    int i = 0;
    while (i + 2 < static_cast<int>(m_x.size()) && t > m_x[i + 1]) ++i;
    const double h = m_x[i + 1] - m_x[i], l = m_x[i + 1] - t, r = t - m_x[i];
    // Moment form of the cubic, where l and r are the distances to the right and left knots.
    return m_moments[i] * l * l * l / (6 * h) + m_moments[i + 1] * r * r * r / (6 * h) +
           (m_y[i] / h - m_moments[i] * h / 6) * l + (m_y[i + 1] / h - m_moments[i + 1] * h / 6) * r;
  }

 private:
  // Knots and values are widened to double, so all of the reference's arithmetic runs in double,
  // as the builder's does.
  std::vector<double> m_x, m_y, m_moments;
};

// Uneven knots, the shape of a level sensor's response.
const std::vector<float> kKnots = {-2.0f, -1.4f, -1.1f, -0.3f, 0.0f, 0.45f, 1.2f, 1.3f, 2.1f, 3.0f};
// A smooth curve with a cubic and a sine part, stored as float like real table values.
std::vector<float> response(const std::vector<float>& x) {
  std::vector<float> y;
  for (float v : x) y.push_back(static_cast<float>(0.8 * v + 0.05 * v * v * v + 0.2 * std::sin(3 * v)));
  return y;
}

TEST(CubicSplines, AgreesWithTheMomentConstruction) {
  const std::vector<float> y = response(kKnots);
  const std::vector<double> coef = build(kKnots, y);
  const MomentSpline reference(kKnots, y);
  const int n = static_cast<int>(kKnots.size()) - 1;
  for (int i = 0; i < n; ++i) {
    // Nine evenly spaced points per interval, both knots included.
    for (int k = 0; k <= 8; ++k) {
      const double t = (kKnots[i + 1] - kKnots[i]) * k / 8.0;
      EXPECT_NEAR(at(coef, i, t).value, reference(kKnots[i] + t), 1e-12) << "interval " << i << " step " << k;
    }
  }
}

TEST(CubicSplines, InterpolatesWithContinuousDerivativesAndNaturalEnds) {
  const std::vector<float> y = response(kKnots);
  const std::vector<double> coef = build(kKnots, y);
  const int n = static_cast<int>(kKnots.size()) - 1;
  for (int i = 0; i < n; ++i) {
    const double h = kKnots[i + 1] - kKnots[i];
    // The first coefficient is the knot value itself, so this holds exactly. The far end of the
    // interval is reached through rounding, hence 1e-14.
    EXPECT_DOUBLE_EQ(at(coef, i, 0).value, y[i]);
    EXPECT_NEAR(at(coef, i, h).value, y[i + 1], 1e-14);
    if (i + 1 < n) {
      EXPECT_NEAR(at(coef, i, h).slope, at(coef, i + 1, 0).slope, 1e-12) << "knot " << i + 1;
      EXPECT_NEAR(at(coef, i, h).curvature, at(coef, i + 1, 0).curvature, 1e-11) << "knot " << i + 1;
    }
  }
  // At the natural start the curvature is exactly zero. At the end it only has to vanish to within
  // rounding.
  EXPECT_EQ(at(coef, 0, 0).curvature, 0.0);
  EXPECT_NEAR(at(coef, n - 1, kKnots[n] - kKnots[n - 1]).curvature, 0.0, 1e-12);
}

TEST(CubicSplines, ReproducesStraightLinesAndOneInterval) {
  const std::vector<float> x = {0.0f, 0.5f, 2.0f, 2.25f, 4.0f};
  std::vector<float> y;
  // At these knots 3 - 1.5x is exact in float, so the spline must come out as the line with slope
  // -1.5.
  for (float v : x) y.push_back(3.0f - 1.5f * v);
  const std::vector<double> coef = build(x, y);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(coef[4 * i + 1], -1.5, 1e-14);
    EXPECT_NEAR(coef[4 * i + 2], 0.0, 1e-14);
    EXPECT_NEAR(coef[4 * i + 3], 0.0, 1e-14);
  }
  const std::vector<double> single = build({1.0f, 3.0f}, {2.0f, 6.0f});
  // One interval from (1, 2) to (3, 6) has slope 4 / 2 = 2 and no curvature.
  EXPECT_EQ(single, (std::vector<double>{2.0, 2.0, 0.0, 0.0}));
}

TEST(CubicSplines, KnotsThatAreNotAscendingHoldTheKnotValues) {
  const std::vector<float> y = {1.0f, 2.0f, 3.0f, 4.0f};
  // Equal knots, a descending pair, and a NaN knot.
  const std::vector<std::vector<float>> bad = {
      {0.0f, 1.0f, 1.0f, 2.0f}, {0.0f, 2.0f, 1.0f, 3.0f}, {0.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f, 3.0f}};
  for (const auto& x : bad) {
    EXPECT_FALSE(spline_knots_valid(x.data(), 3));
    // Each interval then becomes a constant equal to its left knot's value.
    EXPECT_EQ(build(x, y), (std::vector<double>{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
  }
  EXPECT_TRUE(spline_knots_valid(kKnots.data(), static_cast<int>(kKnots.size()) - 1));
}

TEST(CubicSplines, NoIntervalsWritesNothing) {
  const float x[] = {1.0f}, y[] = {2.0f};
  double coef[4] = {7, 7, 7, 7};
  // With zero intervals no coefficient is written.
  CubicSplines(x, y, 0, coef);
  EXPECT_EQ(coef[0], 7.0);
}

// A level table: knots, then lowest valid output, highest valid output, divisor outside the knots.
struct LevelTable {
  // Knots followed by the three extra entries, so n + 4 values.
  std::vector<float> knots;
  std::vector<double> coef;
  // Number of intervals, one less than the number of knots.
  int n;
};
// Four knots and three intervals, the same table as in the allocation test.
LevelTable level_table(float lowest, float highest, float divisor) {
  const std::vector<float> x = {-1.0f, 0.0f, 0.5f, 2.0f};
  const std::vector<float> y = {-2.0f, 0.1f, 1.0f, 3.5f};
  LevelTable t{x, build(x, y), 3};
  t.knots.insert(t.knots.end(), {lowest, highest, divisor});
  return t;
}

// At the last knot, 2.0, the last cubic gives 3.5, with no division. Outside the knots the input
// itself is divided by the divisor, so -1.5 gives -0.375 and is flagged.
TEST(CalcSpline, EvaluatesInsideAndDividesOutside) {
  const LevelTable t = level_table(-2.5f, 3.6f, 4.0f);
  const double inner = at(t.coef, 1, 0.3).value;
  struct Case {
    const char* what;
    float value;
    float expected;
    bool out;
  };
  const Case cases[] = {
      {"first knot", -1.0f, -2.0f, false},
      {"inner knot", 0.5f, 1.0f, false},
      {"last knot: last cubic, not divided", 2.0f, 3.5f, false},
      {"inside", 0.3f, static_cast<float>(inner), false},
      {"below the knots", -1.5f, -1.5f / 4.0f, true},
      {"above the knots", 2.5f, 2.5f / 4.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag starts at the opposite of the expected value, which shows that the call writes it.
    bool out = !c.out;
    EXPECT_FLOAT_EQ(CalcSpline(true, t.knots.data(), t.coef.data(), t.n, c.value, &out), c.expected);
    EXPECT_EQ(out, c.out);
  }
}

TEST(CalcSpline, FlagsOutputsOutsideTheValidRange) {
  struct Case {
    const char* what;
    float lowest, highest, value;
    bool out;
  };
  // An output of -2.0 against a lowest of -2.0 is in range, so the bound is inclusive. An input of
  // 2.0 gives 3.5, above a highest of 3.4.
  const Case cases[] = {
      {"inside the range", -2.5f, 3.6f, 1.7f, false},
      {"at the lowest valid output", -2.0f, 3.6f, -1.0f, false},
      {"below the lowest valid output", -1.9f, 3.6f, -1.0f, true},
      {"above the highest valid output", -2.5f, 3.4f, 2.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LevelTable t = level_table(c.lowest, c.highest, 4.0f);
    bool out = !c.out;
    CalcSpline(true, t.knots.data(), t.coef.data(), t.n, c.value, &out);
    EXPECT_EQ(out, c.out);
  }
}

TEST(CalcSpline, PassesThroughWhenDisabledAndGuardsBadInput) {
  LevelTable t = level_table(-2.5f, 3.6f, 4.0f);
  bool out = true;
  // When disabled, the input comes back unchanged and the flag is cleared. With zero intervals the
  // result is the same.
  EXPECT_EQ(CalcSpline(false, t.knots.data(), t.coef.data(), t.n, 0.3f, &out), 0.3f);
  EXPECT_FALSE(out);
  out = true;
  EXPECT_EQ(CalcSpline(true, t.knots.data(), t.coef.data(), 0, 0.3f, &out), 0.3f);
  EXPECT_FALSE(out);

  out = false;
  // A NaN input comes back as NaN and is flagged.
  EXPECT_TRUE(std::isnan(CalcSpline(true, t.knots.data(), t.coef.data(), t.n, std::nanf(""), &out)));
  EXPECT_TRUE(out);

  t.knots.back() = 0.0f;  // a zero divisor leaves outside values as they are instead of infinite
  EXPECT_EQ(CalcSpline(true, t.knots.data(), t.coef.data(), t.n, 7.0f, &out), 7.0f);
  EXPECT_TRUE(out);

  t.coef[4 * 1] = std::numeric_limits<double>::quiet_NaN();  // a NaN reading is never in range
  out = false;
  CalcSpline(true, t.knots.data(), t.coef.data(), t.n, 0.2f, &out);
  EXPECT_TRUE(out);
}

TEST(Tridiag, SolvesAKnownSystem) {
  // Rows 1..4: diagonal, super-diagonal, right-hand side, sub-diagonal; solution 1, -2, 3, 0.5.
  const double solution[] = {0, 1, -2, 3, 0.5};
  // Each row is {diagonal, super-diagonal, right-hand side, sub-diagonal}, starting at row 1. Row
  // 0 is padding, and x[0] must stay 42.
  double rows[5][4] = {{99, 99, 99, 99}, {4, 1, 0, 0}, {3, 2, 0, 1}, {5, -1, 0, 2}, {2, 0, 0, -1}};
  for (int i = 1; i <= 4; ++i) {
    // The right-hand sides are built from the chosen solution: row 1 gives 4·1 + 1·(-2) = 2, and
    // row 4 gives 2·0.5 - 1·3 = -2.
    rows[i][2] = rows[i][0] * solution[i] + (i < 4 ? rows[i][1] * solution[i + 1] : 0) +
                 (i > 1 ? rows[i][3] * solution[i - 1] : 0);
  }
  double x[5] = {42, 0, 0, 0, 0};
  tridiag(&rows[0][0], 4, x);
  EXPECT_EQ(x[0], 42.0);
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(x[i], solution[i], 1e-14) << i;
  // Row 2's multiplier is its sub-diagonal over row 1's diagonal, 1 / 4.
  EXPECT_DOUBLE_EQ(rows[2][3], 1.0 / 4);  // sub-diagonals hold the multipliers
}

TEST(Tridiag, NegligibleMultiplierLeavesTheRowAlone) {
  // Row 2's multiplier 1e-21 (or exactly 1e-20) is dropped, although against the huge super-diagonal
  // of row 1 it would change row 2 completely; 1e-19 is eliminated as usual.
  struct Case {
    double sub;
    bool dropped;
  };
  const Case cases[] = {{1e-21, true}, {1e-20, true}, {-1e-20, true}, {1e-19, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub);
    // Row 2's multiplier is c.sub / 1, measured against a super-diagonal of 1e21 in row 1.
    double rows[3][4] = {{0, 0, 0, 0}, {1, 1e21, 5, 0}, {2, 0, 8, c.sub}};
    double x[3] = {};
    tridiag(&rows[0][0], 2, x);
    // At 1e-19 elimination gives 2 - 1e-19·1e21 = -98 as row 2's pivot. When the multiplier is
    // dropped, 8 / 2 = 4.
    const double x2 = c.dropped ? 8.0 / 2 : (8 - c.sub * 5) / (2 - c.sub * 1e21);
    EXPECT_DOUBLE_EQ(x[2], x2);
    EXPECT_DOUBLE_EQ(x[1], 5 - 1e21 * x2);
    // A dropped multiplier is stored as zero.
    EXPECT_EQ(rows[2][3], c.dropped ? 0.0 : c.sub);
  }
}

TEST(Tridiag, OneEquationAndNone) {
  double rows[2][4] = {{0, 0, 0, 0}, {4, 7, 2, 9}};
  double x[2] = {0, 0};
  // A single equation gives rhs over diagonal, 2 / 4. Its super- and sub-diagonal entries, 7 and
  // 9, play no part.
  tridiag(&rows[0][0], 1, x);
  EXPECT_EQ(x[1], 0.5);
  tridiag(&rows[0][0], 0, x);  // nothing to solve, nothing read
  EXPECT_EQ(x[1], 0.5);
}

TEST(PolyCalc, EvaluatesByPower) {
  const double c[] = {2.0, -3.0, 0.5, 4.0};
  struct Case {
    double x;
    int n;
    double expected;
  };
  const Case cases[] = {
      {1.5, 3, 2 - 4.5 + 1.125 + 13.5}, {-2.0, 3, 2 + 6 + 2 - 32}, {-2.0, 1, 8}, {9.0, 0, 2}, {9.0, -1, 0}};
  // Sums c[j] x^j for j up to n. For x = -2, n = 1 gives 2 + 6 = 8, n = 0 gives the constant 2,
  // and a negative n gives 0.
  for (const auto& c1 : cases) EXPECT_DOUBLE_EQ(PolyCalc(c1.x, c, c1.n), c1.expected) << c1.x << " " << c1.n;
}

}  // namespace
}  // namespace kav::numeric
