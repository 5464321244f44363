#pragma once
// The simulator's own random numbers: xoshiro256** seeded through splitmix64, and normal deviates by
// Box-Muller. Written out here so that one scene and seed give the same sample stream with every
// compiler and standard library (the standard distributions differ between libraries).

#include <cstdint>

namespace kav::sim {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1);

  std::uint64_t Next();
  // Uniform in [0, 1), 53 bits.
  double Uniform();
  // Standard normal deviate.
  double Gaussian();
  // Normal deviate with the given standard deviation; exactly 0 (and no draw) when sigma is 0, so
  // that a noise-free scene is free of rounding from the generator.
  double Noise(double sigma);

 private:
  std::uint64_t m_state[4];
  double m_spare = 0.0;
  bool m_hasSpare = false;
};

}  // namespace kav::sim
