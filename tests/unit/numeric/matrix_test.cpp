/*
 * Checks the dense-matrix helpers EyeMatrix, MatrixMultiply and the in-place MatrixInverse on
 * row-major std::vector<double> matrices. product() sizes the m-by-p result and fills it with -7,
 * so any entry the multiply fails to write shows up. Inverses are compared with known answers,
 * multiplied back to the identity for a 12-by-12 case, and a refused matrix must come back byte
 * for byte unchanged.
 */
#include "velcore/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Matrix = std::vector<double>;

// a is m by n and b is n by p.
Matrix product(const Matrix& a, const Matrix& b, int m, int n, int p) {
  Matrix r(static_cast<size_t>(m) * p, -7.0);
  MatrixMultiply(a.data(), b.data(), m, n, p, r.data());
  return r;
}

TEST(MatrixHelpers, IdentityAndProduct) {
  // Starting at 5 everywhere shows that EyeMatrix writes the off-diagonal zeros too, not only the
  // ones.
  Matrix eye(9, 5.0);
  EyeMatrix(eye.data(), 3);
  EXPECT_EQ(eye, (Matrix{1, 0, 0, 0, 1, 0, 0, 0, 1}));

  // (2x3)(3x2), and a matrix times a vector as the jog uses it.
  EXPECT_EQ(product({1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, 2, 3, 2), (Matrix{58, 64, 139, 154}));
  // A 90-degree turn in the first two coordinates with the third doubled: (3, 4, 5) becomes (-4,
  // 3, 10).
  EXPECT_EQ(product({0, -1, 0, 1, 0, 0, 0, 0, 2}, {3, 4, 5}, 3, 3, 1), (Matrix{-4, 3, 10}));
}

TEST(MatrixInverse, InvertsKnownMatrices) {
  struct Case {
    const char* what;
    int n;
    Matrix a, inverse;
  };
  const Case cases[] = {
      {"2x2", 2, {4, 7, 2, 6}, {0.6, -0.7, -0.2, 0.4}},
      {"zero in the first pivot place", 3, {0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 1, 0}},
      {"3x3 with row swaps", 3, {2, -1, 0, -1, 2, -1, 0, -1, 2}, {0.75, 0.5, 0.25, 0.5, 1.0, 0.5, 0.25, 0.5, 0.75}},
      {"tiny but regular", 2, {1e-200, 0, 0, 2e-200}, {1e200, 0, 0, 5e199}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix a = c.a;
    ASSERT_TRUE(MatrixInverse(a.data(), c.n));
    // The relative part covers entries as large as 1e200. The absolute 1e-15 covers the exact
    // zeros.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], c.inverse[i], 1e-14 * std::fabs(c.inverse[i]) + 1e-15) << i;
  }
}

TEST(MatrixInverse, LargerMatrixTimesItsInverseIsTheIdentity) {
  const int n = 12;  // past the size kept on the stack
  Matrix a(n * n);
  for (int i = 0; i < n; ++i) {
    // Sine values of distinct arguments fill every entry, with 0.5 added on the diagonal.
    for (int j = 0; j < n; ++j) a[i * n + j] = std::sin(1.0 + i * 7.0 + j * 3.0) + (i == j ? 0.5 : 0.0);
  }
  Matrix inv = a;
  ASSERT_TRUE(MatrixInverse(inv.data(), n));
  const Matrix r = product(a, inv, n, n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) EXPECT_NEAR(r[i * n + j], i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
  }
}

TEST(MatrixInverse, RefusesSingularAndNonFiniteMatricesAndLeavesThemUnchanged) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    int n;
    Matrix a;
  };
  const Case cases[] = {
      {"zero matrix", 2, {0, 0, 0, 0}},
      {"rank one", 3, {1, 2, 3, 2, 4, 6, -1, -2, -3}},
      {"third row the sum of the others", 3, {1, 2, 3, 4, 5, 6, 5, 7, 9}},
      {"singular to working precision", 2, {1, 1, 1, 1 + 1e-17}},
      {"nearly dependent rows", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9 + 1e-15}},
      {"inverse beyond the range of double", 2, {1e-310, 0, 0, 1e-310}},
      {"NaN entry", 2, {1, nan, 0, 1}},
      {"infinite entry", 2, {inf, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix a = c.a;
    EXPECT_FALSE(MatrixInverse(a.data(), c.n));
    // memcmp rather than ==, because untouched NaN entries would still fail an element-wise
    // comparison.
    EXPECT_EQ(std::memcmp(a.data(), c.a.data(), a.size() * sizeof(double)), 0);
  }
  double one = 1.0;
  // A zero size and a null pointer are refused as well.
  EXPECT_FALSE(MatrixInverse(&one, 0));
  EXPECT_FALSE(MatrixInverse(nullptr, 2));
}

}  // namespace
