/*
 * Names some of the error numbers whose texts ErrorText returns, and provides a helper that writes
 * a number through an optional out-pointer that callers may leave null.
 */
#pragma once
// Error numbers that operations report (texts in error_table.cpp).

namespace kav {

// Each value equals its row in the message table, so ErrorText(kErrDistance) gives row 35. Numbers
// with no name here, such as 14 to 25, still have texts.
enum Error : int {
  kOk = 0,
  kErrPrmFormat = 1,
  kErrControllerNotStrapped = 2,
  kErrNoConfigFile = 3,
  kErrIndexSearchOvertime = 4,
  kErrNotInitialized = 5,
  kErrNoParameters = 6,
  kErrServoFree = 7,
  kErrServoPowerOff = 8,
  kErrTermination = 9,
  kErrServoEngaging = 10,
  kErrWarmingUp = 11,
  kErrTrackIdle = 12,
  kErrNotAllowed = 13,
  kErrInitFailed = 26,
  kErrOtherOperation = 27,
  kErrResetCommand = 30,
  kErrEnvironmentSetting = 31,
  kErrNoQvcData = 33,
  kErrParamsMismatch = 34,
  kErrDistance = 35,
  kErrArgument = 36,
  kErrScanMode = 37,
  kErrScanFailed = 38,
  kErrAzPositiveLimit = 39,
  kErrAzNegativeLimit = 40,
  kErrElPositiveLimit = 41,
  kErrElNegativeLimit = 42,
  kErrEnvironmentRange = 44,
  kErrEnvironmentRead = 45,
  kErrLevelX = 46,
  kErrLevelY = 47,
  kErrSerialInit = 49,
  kErrSerialWrite = 50,
  kErrAdmSearch = 51,
  kErrAdmIntensityLow = 52,
  kErrTimeout = 53,
  kErrPrmFileMissing = 54,
  kErrObjectConstruction = 57,
  kErrRealtimeEvent = 58,
  kErrUpdateEvent = 59,
  kErrRealtimeThread = 62,
  kErrAdmReference = 70,
  kErrTargetMoved = 73,
  kErrAdmNegative = 74,
};

// Stores an error number when the caller gave somewhere to put it.
inline void SetError(int* err, int value) {
  // With a null err the number is dropped, and the caller sees only the operation's return value.
  if (err) *err = value;
}

}  // namespace kav
