/*
 * Deterministic pseudo-random numbers for the simulation. The constructor spreads one 64-bit seed
 * over four words of state with SplitMix64. Next advances that state, and Uniform, Gaussian and
 * Noise turn its output into doubles. Gaussian makes values in pairs and keeps the second one for
 * the next call.
 */
#include "sim/random.h"

#include <cmath>

namespace kav::sim {
namespace {

std::uint64_t SplitMix64(std::uint64_t* x) {
  std::uint64_t z = (*x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Random::Random(std::uint64_t seed) {
  std::uint64_t x = seed;
  for (std::uint64_t& s : m_state) s = SplitMix64(&x);
}

std::uint64_t Random::Next() {
  const std::uint64_t result = Rotl(m_state[1] * 5, 7) * 9;
  const std::uint64_t t = m_state[1] << 17;
  m_state[2] ^= m_state[0];
  m_state[3] ^= m_state[1];
  m_state[1] ^= m_state[2];
  m_state[0] ^= m_state[3];
  m_state[2] ^= t;
  m_state[3] = Rotl(m_state[3], 45);
  return result;
}

// The top 53 bits fill a double's mantissa, so the result lies in [0, 1) in even steps of 2^-53.
double Random::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

double Random::Gaussian() {
  if (m_hasSpare) {
    m_hasSpare = false;
    return m_spare;
  }
  // 1 - Uniform() lies in (0, 1], so the logarithm is finite.
  const double u1 = 1.0 - Uniform();
  const double u2 = Uniform();
  const double r = std::sqrt(-2.0 * std::log(u1));
  const double a = 6.283185307179586 * u2;
  m_spare = r * std::sin(a);
  m_hasSpare = true;
  return r * std::cos(a);
}

// A zero sigma draws nothing, so switching one noise off leaves every other noise's sequence
// unchanged.
double Random::Noise(double sigma) { return sigma == 0.0 ? 0.0 : sigma * Gaussian(); }

}  // namespace kav::sim
