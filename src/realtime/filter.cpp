// Smoothing filter channels and the trimmed ADM averaging of the real-time cycle.

#include <cmath>

#include "core/tracker_lock.h"
#include "core/errors.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"

namespace {

// Upper bound on the filter's count, so the weight 1/count in exponential_filter never drops below
// 1/100.
constexpr int kMaxSmoothCount = 100;
constexpr int kFixedWeightChannelA = 4;  // level channels: fixed weight 1/8
constexpr int kFixedWeightChannelB = 5;
constexpr int kFactorChannel = 6;        // divides by the filter factor
constexpr double kFixedWeight = 0.125;

constexpr int kMinAvgNumber = 1;
constexpr int kMaxAvgNumber = 10;
// Window size is this times the averaging number: number 4 collects 100 distances and 100
// intensities.
constexpr std::uint32_t kSamplesPerAvgNumber = 25;
// Timeout grows with the averaging number: number 4 gives up after 8000 ms from m_stepTicks.
constexpr std::uint32_t kAvgTimeoutPerNumberMs = 2000;
// A sample is stored only when its time stamp is more than 10 ms past the last stored one.
constexpr std::uint32_t kAvgSpacingMs = 10;
constexpr float kMinAdmIntensity = 0.15f;


// Ranges at most this long are finished by insertion sort.
constexpr unsigned kInsertionSortLimit = 17;
// Capacity of the explicit stack; when it is full, the larger part is insertion-sorted at once
// instead of being pushed.
constexpr int kSortStackDepth = 32;

// Sorts v[first..last] inclusive; the j > first test keeps the shifting inside the range.
void InsertionSort(float* v, unsigned first, unsigned last) {
  for (unsigned i = first + 1; i <= last; ++i) {
    const float value = v[i];
    unsigned j = i;
    while (j > first && v[j - 1] > value) {
      v[j] = v[j - 1];
      --j;
    }
    v[j] = value;
  }
}

void Swap(float* v, unsigned a, unsigned b) {
  const float t = v[a];
  v[a] = v[b];
  v[b] = t;
}

}  // namespace

// Channels outside m_filterState pass the value through unfiltered. A count below 2 or a reset
// loads the state with the value. Otherwise the state moves toward the value by a weight:
// 1/m_filterFactor on channel 6, 1/8 on channels 4 and 5, and 1/count elsewhere. Example: state
// 10, value 14, count 4 gives 11.
double CTracker2::exponential_filter(int channel, bool reset, double value, int count) {
  if (channel < 0 || channel >= static_cast<int>(sizeof m_filterState / sizeof m_filterState[0])) return value;
  double& state = m_filterState[channel];
  if (count >= kMaxSmoothCount) count = kMaxSmoothCount;
  if (count < 2 || reset) {
    state = value;
    return state;
  }
  if (channel == kFactorChannel) {
    state += (value - state) / m_filterFactor;
  } else if (channel == kFixedWeightChannelA || channel == kFixedWeightChannelB) {
    state += (value - state) * kFixedWeight;
  } else {
    state += (value - state) / count;
  }
  return state;
}

// Three-way comparison done in double; with a NaN operand both tests fail and the result is 0.
int CTracker2::cmpfun(float a, float b) {
  const double da = a;
  const double db = b;
  return da > db ? 1 : da < db ? -1 : 0;
}

// Iterative quicksort (median of three, explicit stack, smaller part first so the stack stays
// within log2 of the length) finished by insertion sort on short ranges.
void CTracker2::Qsort(float* const values, unsigned int first, unsigned int last) {
  if (!values || last <= first) return;
  unsigned stackLo[kSortStackDepth];
  unsigned stackHi[kSortStackDepth];
  int top = 0;
  unsigned lo = first;
  unsigned hi = last;
  for (;;) {
    while (hi - lo + 1 > kInsertionSortLimit) {
      const unsigned mid = lo + (hi - lo) / 2;
      // Orders lo, mid and hi so that values[lo] <= pivot <= values[hi], which stops both inner
      // scans before they leave the range.
      if (cmpfun(values[mid], values[lo]) < 0) Swap(values, mid, lo);
      if (cmpfun(values[hi], values[lo]) < 0) Swap(values, hi, lo);
      if (cmpfun(values[hi], values[mid]) < 0) Swap(values, hi, mid);
      const float pivot = values[mid];
      unsigned i = lo;
      unsigned j = hi;
      for (;;) {
        while (cmpfun(values[i], pivot) < 0) ++i;
        while (cmpfun(values[j], pivot) > 0) --j;
        if (i >= j) break;
        Swap(values, i, j);
        ++i;
        --j;
      }
      // [lo, j] and [j + 1, hi]; both non-empty because the pivot is inside the range.
      const bool leftSmaller = (j - lo) < (hi - j - 1);
      const unsigned bigLo = leftSmaller ? j + 1 : lo;
      const unsigned bigHi = leftSmaller ? hi : j;
      if (top < kSortStackDepth) {
        stackLo[top] = bigLo;
        stackHi[top] = bigHi;
        ++top;
      } else {
        InsertionSort(values, bigLo, bigHi);
      }
      if (leftSmaller) {
        hi = j;
      } else {
        lo = j + 1;
      }
    }
    // The short range left over is finished here, then the next kept range is popped until the
    // stack is empty.
    InsertionSort(values, lo, hi);
    if (top == 0) return;
    --top;
    lo = stackLo[top];
    hi = stackHi[top];
  }
}

// Only numbers 1 to 10 are accepted. The new zeroed arrays are allocated before the old ones are
// freed, under m_cs.
bool CTracker2::SetADMAvgNumber(int n) {
  if (n < kMinAvgNumber || n > kMaxAvgNumber) return false;
  kav::TrackerLock lock(m_cs);
  const std::uint32_t size = kSamplesPerAvgNumber * static_cast<std::uint32_t>(n);
  float* distances = new float[size]();
  float* intensities = new float[size]();
  delete[] m_admAvgDist;
  delete[] m_admAvgInt;
  m_admAvgDist = distances;
  m_admAvgInt = intensities;
  m_admAvgNumber = n;
  m_admAvgSize = size;
  // A running averaging starts its collection again in the new arrays, so nothing is ever stored
  // beyond them and no mean mixes two window sizes.
  m_admAvgIndex = 0;
  return true;
}

// Each call stores at most one sample. The mean is computed only once the window is full. finish
// records the error and marks the averaging idle.
void CTracker2::ADMAverageProc() {
  auto finish = [this](int error) {
    m_admAvgError = error;
    m_admAvgFailed = error != 0 ? 1 : 0;
    m_admAvgIdle = 1;
  };
  if (m_rtLive.admDistance < 0.0f) {
    finish(kav::kErrAdmNegative);
    return;
  }
  const std::uint32_t elapsed = plat::Clock::Instance().TickCount() - m_stepTicks;
  if (elapsed > static_cast<std::uint32_t>(m_admAvgNumber) * kAvgTimeoutPerNumberMs) {
    finish(kav::kErrTimeout);
    return;
  }
  if (!m_admAvgDist || !m_admAvgInt || m_admAvgSize == 0) {
    finish(kav::kErrTimeout);
    return;
  }
  // The signed difference keeps the spacing test right across a time-stamp wraparound.
  if (static_cast<std::int32_t>(m_rtLive.timeStamp - m_admAvgLastTime) > static_cast<std::int32_t>(kAvgSpacingMs) &&
      m_admAvgIndex < m_admAvgSize) {
    m_admAvgDist[m_admAvgIndex] = m_rtLive.admDistance;
    m_admAvgInt[m_admAvgIndex] = m_rtLive.admIntensity;
    ++m_admAvgIndex;
    m_admAvgLastTime = m_rtLive.timeStamp;
  }
  if (m_admAvgIndex < m_admAvgSize) return;

  const unsigned n = m_admAvgSize;
  Qsort(m_admAvgInt, 0, n - 1);
  // After the sort, index 0 holds the lowest intensity, so any sample below 0.15 V fails the whole
  // average.
  if (m_admAvgInt[0] < kMinAdmIntensity) {
    finish(kav::kErrAdmIntensityLow);
    return;
  }
  Qsort(m_admAvgDist, 0, n - 1);
  // Each array is sorted on its own and trimmed by 10% at each end. With n = 25, k = 2, and
  // indices 2 to 22 are averaged, which is 21 values.
  const unsigned k = n / 10;
  double distanceSum = 0.0;
  double intensitySum = 0.0;
  for (unsigned i = k; i < n - k; ++i) {
    distanceSum += m_admAvgDist[i];
    intensitySum += m_admAvgInt[i];
  }
  const double count = static_cast<double>(n - 2 * k);
  m_admAvgDistance = distanceSum / count;
  m_admAvgIntensity = static_cast<float>(intensitySum / count);
  finish(0);
}
