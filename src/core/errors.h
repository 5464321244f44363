#pragma once
// Error numbers that operations report (texts in error_table.cpp).

namespace kav {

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
  kErrNotAllowed = 13,
  kErrInitFailed = 26,
  kErrOtherOperation = 27,
  kErrEnvironmentSetting = 31,
  kErrParamsMismatch = 34,
  kErrEnvironmentRange = 44,
  kErrEnvironmentRead = 45,
  kErrSerialInit = 49,
  kErrSerialWrite = 50,
  kErrObjectConstruction = 57,
  kErrRealtimeEvent = 58,
  kErrUpdateEvent = 59,
  kErrRealtimeThread = 62,
};

// Stores an error number when the caller gave somewhere to put it.
inline void SetError(int* err, int value) {
  if (err) *err = value;
}

}  // namespace kav
