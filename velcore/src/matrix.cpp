#include "velcore/matrix.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace {

// Scratch for the inverse: a working copy and the growing inverse, n*n each. Small matrices (the
// library inverts 3x3) stay on the stack.
class InverseScratch {
 public:
  explicit InverseScratch(int n) : m_count(static_cast<size_t>(n) * static_cast<size_t>(n)) {
    if (2 * m_count > kStackDoubles) {
      m_heap.reset(new (std::nothrow) double[2 * m_count]);
      m_data = m_heap.get();
    }
  }
  InverseScratch(const InverseScratch&) = delete;
  InverseScratch& operator=(const InverseScratch&) = delete;
  bool ok() const { return m_data != nullptr; }
  double* work() { return m_data; }
  double* inverse() { return m_data + m_count; }

 private:
  static constexpr size_t kStackDoubles = 128;  // two 8x8 matrices
  size_t m_count;
  double m_stack[kStackDoubles];  // not cleared: every cell is written before it is read
  std::unique_ptr<double[]> m_heap;
  double* m_data = m_stack;
};

bool all_finite(const double* a, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(a[i])) return false;
  }
  return true;
}

double largest_magnitude(const double* a, size_t count) {
  double largest = 0.0;
  for (size_t i = 0; i < count; ++i) largest = std::fmax(largest, std::fabs(a[i]));
  return largest;
}

void swap_rows(double* m, int n, int r1, int r2) {
  for (int j = 0; j < n; ++j) std::swap(m[r1 * n + j], m[r2 * n + j]);
}

// Gauss-Jordan elimination of `work` into the identity, applied alike to `inverse`. Fails when a
// pivot is negligible against the matrix's largest entry: the matrix is then singular to working
// precision and its "inverse" would be noise or infinite.
bool gauss_jordan(double* work, double* inverse, int n, double largest) {
  const double negligible = n * std::numeric_limits<double>::epsilon() * largest;
  for (int col = 0; col < n; ++col) {
    int pivot_row = col;
    for (int r = col + 1; r < n; ++r) {
      if (std::fabs(work[r * n + col]) > std::fabs(work[pivot_row * n + col])) pivot_row = r;
    }
    const double pivot = work[pivot_row * n + col];
    if (!(std::fabs(pivot) > negligible)) return false;
    if (pivot_row != col) {
      swap_rows(work, n, pivot_row, col);
      swap_rows(inverse, n, pivot_row, col);
    }
    for (int j = 0; j < n; ++j) {
      work[col * n + j] /= pivot;
      inverse[col * n + j] /= pivot;
    }
    for (int r = 0; r < n; ++r) {
      const double factor = work[r * n + col];
      if (r == col || factor == 0.0) continue;
      for (int j = 0; j < n; ++j) {
        work[r * n + j] -= factor * work[col * n + j];
        inverse[r * n + j] -= factor * inverse[col * n + j];
      }
    }
  }
  return true;
}

}  // namespace

void EyeMatrix(double* m, int n) {
  if (m == nullptr || n <= 0) return;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) m[i * n + j] = (i == j) ? 1.0 : 0.0;
  }
}

void MatrixMultiply(const double* A, const double* B, int m, int n, int p, double* R) {
  if (A == nullptr || B == nullptr || R == nullptr || m <= 0 || n <= 0 || p <= 0) return;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < p; ++j) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k) sum += A[i * n + k] * B[k * p + j];
      R[i * p + j] = sum;
    }
  }
}

bool MatrixInverse(double* a, int n) {
  if (a == nullptr || n <= 0) return false;
  const size_t count = static_cast<size_t>(n) * static_cast<size_t>(n);
  if (!all_finite(a, count)) return false;
  InverseScratch scratch(n);
  if (!scratch.ok()) return false;
  std::memcpy(scratch.work(), a, count * sizeof(double));
  EyeMatrix(scratch.inverse(), n);
  if (!gauss_jordan(scratch.work(), scratch.inverse(), n, largest_magnitude(a, count))) return false;
  // A result past the range of double (a tiny but regular matrix) is no inverse either.
  if (!all_finite(scratch.inverse(), count)) return false;
  std::memcpy(a, scratch.inverse(), count * sizeof(double));
  return true;
}
