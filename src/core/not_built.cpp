// Operations whose subsystems are not built yet. Each reports failure (error 13 where the operation
// takes an error number) and is listed in docs/status.md; the list shrinks as subsystems land.

#include "core/errors.h"
#include "kavtracker/tracker2.h"


// Returns at once without reading or changing any state.
void CTracker2::RealtimeDataCollection() {}



// Returns false and leaves every argument untouched. It takes no error pointer, so false is the
// only signal.
bool CTracker2::FacingOperation(unsigned char*, float*, unsigned char, float*, double*, bool) {
  return false;
}



// Through a non-null err the caller gets 13, whose table text says the operation is not allowed to
// end users.
bool CTracker2::TwoFaceOperation(bool*, int, unsigned char*, unsigned char*, unsigned char*, unsigned char*, float*, int*, bool*, bool*, unsigned char*, int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}



void CTracker2::LogFileOperation(int, float*, float*, float*) {}


















// All four overloads answer the same way: err gets 13, and no record or other argument is written.
bool CTracker2::TrackerCapturingOperation(int, FIFO_RECORD*, unsigned long, unsigned long, int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}

bool CTracker2::TrackerCapturingOperation(int, FIFO_RECORD*, unsigned long, float, float, int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}

bool CTracker2::TrackerCapturingOperation(int, FIFO_RECORD*, unsigned long, long, float, float, unsigned long, int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}

bool CTracker2::TrackerCapturingOperation(int, FIFO_RECORD*, unsigned long, unsigned long, float, int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}

bool CTracker2::TrackerCommandTrigger(int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}

bool CTracker2::TrackerFifoRetrieval(bool*, bool, FIFO_RECORD*, int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}

bool CTracker2::TrackerTaskingStop(int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}

// Returns nothing, so err is the only sign of failure, and with a null err the call is silent.
void CTracker2::TrackerFIFOinformation(FIFO_INFO*, int* err) { kav::SetError(err, kav::kErrNotAllowed); }

bool CTracker2::TrackerVerifyingOperation(int, bool*, bool, bool*, bool*, unsigned char*, float*, int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}

bool CTracker2::TrackerVerifyingOperation(bool*, bool, bool*, bool*, unsigned char*, float*, int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}



bool CTracker2::TrackerCheckingOperation(bool*, bool, unsigned char, float*, float*, int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}

bool CTracker2::TrackerBacksightOperation(bool*, bool, int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}





// Takes no error pointer either: callers see only false, and the LATCHED_DATA is not changed.
bool CTracker2::TrackerGetLatchedData(LATCHED_DATA*) {
  return false;
}

bool CTracker2::TrackerSendLatchedData(int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}

// The port name and the DCB are neither read nor changed.
bool CTracker2::InitPort(char*, bool, _DCB*, int* err) {
  kav::SetError(err, kav::kErrNotAllowed);
  return false;
}

























// Leaves the ETHER_DATA as the caller had it.
void CTracker2::TrackerGetEtherData(ETHER_DATA*) {}



