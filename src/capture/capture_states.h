#pragma once
// Values of the capture state (m_simTaskState), the capture task handle and the step bytes that the
// captures and their retrieval use.

#include <cstddef>
#include <cstdint>

#include "kavtracker/controller.h"

namespace kav::capture {

// m_simTaskState: the mode while armed, then the step of a library capture.
enum State : std::uint8_t {
  kControllerImmediate = 0,  // controller task started at arming
  kControllerTriggered = 1,  // controller task started by the trigger
  kTriggeredPoints = 2,      // an averaged point per trigger
  kContinuousReadings = 3,   // averaged readings one after the other, nothing stored
  kTimeInterval = 4,         // waits for the trigger, then a live sample every interval
  kDistanceStep = 5,         // waits for the trigger, then a live sample every step of travel
  kStableArmed = 6,          // stable points, one face: waits for the first trigger
  kTwoFaceArmed = 7,         // stable points, both faces: waits for the first trigger
  kTimeIntervalRunning = 8,
  kDistanceStepRunning = 9,
  kStablePoints = 10,
  kFirstFace = 11,
  kReturnToFirstPoint = 12,
  kChangeFace = 13,
  kSecondFace = 14,
  kBackToFirstFace = 15,
  kNoCapture = 255,
};

constexpr std::uint32_t kNoTask = kNoSimTask;

// Entries of m_busy.
constexpr std::size_t kRetrievalStepByte = 4;
constexpr std::size_t kBacksightStepByte = 8;

}  // namespace kav::capture
