#pragma once

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace plat_test {

// The clock is process-wide: every test starts from real time and leaves it there.
class PlatClockTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static plat::Clock& clock() { return plat::Clock::Instance(); }

 private:
  static void Reset() {
    clock().SetReal();
    clock().SetTickOffset(0);
  }
};

// Real-thread tests: generous limits, so that a loaded machine or a sanitizer never fails them; a
// limit is only reached when the code under test is broken.
constexpr uint32_t kGenerousMs = 60000;

}  // namespace plat_test
