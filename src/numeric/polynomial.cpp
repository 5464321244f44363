/*
 * Evaluates a polynomial with ascending coefficients by Horner's scheme.
 */
#include "numeric/polynomial.h"

namespace kav::numeric {

double PolyCalc(double x, const double* c, int n) {
  if (n < 0) return 0.0;
  double sum = c[n];
  for (int i = n - 1; i >= 0; --i) sum = sum * x + c[i];
  return sum;
}

}  // namespace kav::numeric
