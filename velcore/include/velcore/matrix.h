#pragma once
// Small dense matrix helpers, row-major.

// n-by-n identity into m. Nothing for n <= 0.
void EyeMatrix(double* m, int n);
// R = A (m-by-n) times B (n-by-p); R may not alias A or B. Nothing for a size <= 0.
void MatrixMultiply(const double* A, const double* B, int m, int n, int p, double* R);
// Inverts the n-by-n matrix in place (Gauss-Jordan with partial pivoting). A matrix that is singular
// to working precision (a pivot below n * epsilon times its largest entry), holds a non-finite
// entry, or whose inverse would overflow is left unchanged and the result is false; so is n <= 0.
// Matrices up to 8x8 need no heap.
bool MatrixInverse(double* a, int n);
