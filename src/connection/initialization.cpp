// Initialisation: connecting to the controller over one of the ports at one of the rates, loading
// the parameter file, starting the real-time stream, the encoder index search and the start move.

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/platform_handles.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "velcore/factory.h"
#include "connection/connection.h"

using kav::connection::Connection;

namespace {

const char* const kPorts[] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};
constexpr int kPortCount = 8;
const unsigned long kRates[] = {115200, 19200};
constexpr int kRateCount = 2;

constexpr long kBindTimeoutMs = 2000;
constexpr std::uint32_t kFirstSampleWaitMs = 2000;
constexpr std::uint32_t kStartMoveLimitMs = 10000;
constexpr std::uint32_t kQuitPauseMs = 1000;
constexpr std::uint32_t kRemakePauseMs = 1000;
constexpr std::uint32_t kIndexPollMs = 50;
// A blocking index search that reports "running" for longer than this has failed.
constexpr std::uint32_t kIndexSearchLimitMs = 120000;
constexpr std::uint32_t kSettleLimitMs = 10000;
constexpr std::uint32_t kSettlePollMs = 100;
constexpr std::uint32_t kParkWaitMs = 5000;

enum InitStep : std::uint8_t {
  kStepCheck = 0,
  kStepConnect,
  kStepDisable,
  kStepParameters,
  kStepStream,
  kStepFirstSample,
  kStepEnable,
  kStepIndexSearch,
  kStepStartMove,
  kStepFinish,
};

char kEmpty[] = "";

plat::Clock& Clock() { return plat::Clock::Instance(); }

PORT_BLOCK PortBlock(const char* port, unsigned long rate) { return PORT_BLOCK{port, rate, 8, 0, 0}; }

// How much an error of a failed run tells the host. "Nothing answers on this port at this rate" (2)
// is what most runs of a scan meet; an error from a controller that did answer (an index search
// that failed, a refused start) says more and is not to be hidden behind it.
int Informativeness(int err) {
  if (err == kav::kOk) return 0;
  return err == kav::kErrControllerNotStrapped ? 1 : 2;
}

// The error a scan reports: the latest of the most telling errors it met.
void KeepMostTelling(std::int32_t* scanError, int err) {
  if (Informativeness(err) >= Informativeness(*scanError)) *scanError = static_cast<std::int32_t>(err);
}

// Ends a call of a scanning form: while the scan goes on the call reports no error; once it has
// ended in failure it reports the most telling error it met, and the next scan starts afresh.
bool EndScanCall(bool result, bool done, std::int32_t* scanError, int runError, int* err) {
  int reported = result ? kav::kOk : runError;
  if (!result && done) reported = *scanError != kav::kOk ? *scanError : runError;
  if (done) *scanError = kav::kOk;
  kav::SetError(err, reported);
  return result;
}

// No name at all is a port that does not open.
bool NamesAPort(const char* port) { return port && *port != '\0'; }

}  // namespace

bool CTracker2::TrackerQuit() {
  if (!m_pTracker) return false;
  m_pTracker->Close();
  m_pTracker->Close_ComPort();
  return m_pTracker->Quit() == 1;
}

// The name is kept only when it fits the field whole (a long device path does not): a cut name would
// name another port, so LastGoodConfig then has nothing to report.
void Connection::KeepPortName(const char* port) {
  if (std::strlen(port) < sizeof t.m_comPort) {
    std::memcpy(t.m_comPort, port, std::strlen(port) + 1);
  } else {
    t.m_comPort[0] = '\0';
  }
}

bool CTracker2::LastGoodConfig(char* port, unsigned long* rate) {
  if (m_systemState != 1 || m_comPort[0] == '\0') return false;
  if (port) std::strcpy(port, m_comPort);
  if (rate) *rate = m_baudRate;
  return true;
}

// The controller answered but the parameter file did not load: keep its revision and serial texts
// for the getters, then close the link.
void Connection::CacheIdentityTexts() {
  unsigned long major = 0;
  unsigned long minor = 0;
  t.m_pTracker->TckGetMajorRevision(&major);
  t.m_pTracker->TckGetMinorRevision(&minor);
  std::snprintf(t.m_deviceName, sizeof t.m_deviceName, "%lu.%lu", major, minor);
  std::snprintf(t.m_serialText, sizeof t.m_serialText, "%lu", static_cast<unsigned long>(t.m_trackerSN));
  Clock().SleepMs(kQuitPauseMs);
  t.TrackerQuit();
}

// State 3 while the parameter file loads; the serial number names the per-sample event. A failed
// load keeps the controller's texts and closes the link.
bool Connection::LoadParametersForInitialization(char* prm, int* err) {
  t.m_systemState = 3;
  const bool loaded = t.TrackerParametersSetup(prm ? prm : kEmpty, err);
  unsigned long serial = 0;
  t.m_pTracker->TckGetSerialNumber(&serial);
  t.m_trackerSN = static_cast<std::uint32_t>(serial);
  if (!loaded) CacheIdentityTexts();
  return loaded;
}

void Connection::WaitForFirstSample() {
  auto update = static_cast<plat::EventHandle>(t.m_hUpdateEvent);
  plat::ResetEvent(update);
  plat::Wait(update, kFirstSampleWaitMs);
}

// The start move: azimuth 0 and the nest's elevation offset, relative to home, waiting to settle.
void Connection::PrepareStartMove() {
  t.m_initJogDone = false;
  t.m_initTarget = TARGET_EXTENDED{true, true, 0.0f, static_cast<float>(t.m_elHomeOffset)};
}

void Connection::StartStream() {
  if (t.m_hRealtimeThread) plat::ResumeThread(static_cast<plat::ThreadHandle>(t.m_hRealtimeThread));
}

// ADM detection, ADM compensation and checksums once the tracker is ready.
void Connection::FinishInitialization() {
  if (t.ADMTrackerAvailability()) {
    t.OnCommand(1);
    t.SetCRCOn();
  }
  if ((t.m_admAvailable || t.m_fwFeatureFlag) && t.m_pTracker->SetAdmCompOn() != 0) t.m_commandMask = 1;
}

void Connection::RemakeController() {
  auto thread = static_cast<plat::ThreadHandle>(t.m_hRealtimeThread);
  if (thread) {
    plat::SuspendThread(thread);
    // Suspension takes effect at the thread's next safe point, outside the lock: wait for it before
    // the controller it may be using goes away.
    plat::WaitThreadParked(thread, kParkWaitMs);
  }
  if (t.m_pTracker == t.m_ownedTracker) t.m_pTracker = nullptr;
  delete t.m_ownedTracker;
  t.m_ownedTracker = velcore::CreateController();
  t.m_pTracker = t.m_ownedTracker;
  if (thread) plat::ResumeThread(thread);
  Clock().SleepMs(kRemakePauseMs);
}

// One step of the step-wise core. Returns false with *err on failure.
bool Connection::InitializationStep(bool* done, const char* port, unsigned long rate, char* prm, int* err) {
  std::uint8_t& step = t.m_busy[0];
  auto fail = [err](int code) {
    kav::SetError(err, code);
    return false;
  };
  if (!t.m_pTracker && step != kStepCheck) return fail(kav::kErrControllerNotStrapped);
  switch (step) {
    case kStepCheck:
      if (*done) return fail(kav::kErrOtherOperation);
      if (t.m_systemState == 1) return fail(kav::kErrInitFailed);
      if (!t.m_pTracker) {
        t.m_systemState = 2;
        return fail(kav::kErrControllerNotStrapped);
      }
      step = kStepConnect;
      return true;
    case kStepConnect: {
      PORT_BLOCK block = PortBlock(port, rate);
      if (!NamesAPort(port) || t.m_pTracker->Init(&block) != 1) {
        t.m_systemState = 2;
        return fail(kav::kErrControllerNotStrapped);
      }
      t.m_pTracker->TckObjectBind(kBindTimeoutMs);
      if (t.m_pTracker->Ping() != 1) {
        t.TrackerQuit();
        return fail(kav::kErrControllerNotStrapped);
      }
      unsigned long model = 0;
      t.m_pTracker->TckGetModelNumber(&model);
      t.m_modelNumber = static_cast<std::uint32_t>(model);
      KeepPortName(port);
      t.m_baudRate = static_cast<std::uint32_t>(rate);
      step = kStepDisable;
      return true;
    }
    case kStepDisable:
      if (t.m_pTracker->TckDisable() != 1) {
        t.TrackerQuit();
        t.m_systemState = 2;
        return fail(kav::kErrControllerNotStrapped);
      }
      step = kStepParameters;
      return true;
    case kStepParameters:
      if (!LoadParametersForInitialization(prm, err)) return false;
      step = kStepStream;
      return true;
    case kStepStream:
      if (t.m_pTracker->StartRTDataTransmission() == 0) return fail(kav::kErrInitFailed);
      StartStream();
      step = kStepFirstSample;
      return true;
    case kStepFirstSample:
      WaitForFirstSample();
      step = kStepEnable;
      return true;
    case kStepEnable:
      t.m_pTracker->TckEnable();
      if (!t.m_gimbalSwitch) {
        t.m_pTracker->TckIdxSearch();
        step = kStepIndexSearch;
      } else {
        t.m_systemState = 1;
        StartStream();
        step = kStepFinish;
      }
      return true;
    case kStepIndexSearch: {
      TRACKEROPMODE mode = kIndexSearchRunning;
      t.m_pTracker->TckOpmode(&mode);
      if (mode == kIndexSearchDone) {
        t.m_systemState = 1;
        t.m_stepTicks = Clock().TickCount();
        PrepareStartMove();
        step = kStepStartMove;
      } else if (mode == kIndexSearchFailed) {
        t.m_systemState = 2;
        t.TrackerQuit();
        return fail(kav::kErrIndexSearchOvertime);
      }
      return true;
    }
    case kStepStartMove: {
      if (!t.m_initJogDone && !t.TrackerJoggingMotion(&t.m_initJogDone, false, &t.m_initTarget, err)) return false;
      if (t.m_initJogDone || Clock().TickCount() - t.m_stepTicks > kStartMoveLimitMs) step = kStepFinish;
      return true;
    }
    case kStepFinish:
    default:
      step = kStepCheck;
      *done = true;
      FinishInitialization();
      return true;
  }
}

// A stop before the run completed leaves the object where a new initialisation can begin: the start
// move is stopped, and a link this run opened is taken down again (stream, servos, link), back to
// state 0. A ready tracker is never touched: the run's first step refuses it.
void Connection::AbandonInitialization(std::uint8_t step) {
  if (step == kStepStartMove && !t.m_initJogDone) {
    int ignored = 0;
    t.TrackerJoggingMotion(&t.m_initJogDone, true, &t.m_initTarget, &ignored);
  }
  if (step <= kStepConnect || step > kStepFinish || !t.m_pTracker) return;
  if (step > kStepStream) t.m_pTracker->StopRTDataTransmission();
  if (step > kStepEnable) {
    t.m_pTracker->TckIdle();
    t.m_pTracker->TckDisable();
  }
  t.TrackerQuit();
  t.m_systemState = 0;
}

// One call of the step-wise core; the error goes to *err, which the scans own (never null).
bool Connection::InitializationRun(bool* done, bool stop, const char* port, unsigned long rate, char* prm, int* err) {
  *err = kav::kOk;
  const bool ok = InitializationStep(done, port, rate, prm, err);
  if (stop && ok && !*done) AbandonInitialization(t.m_busy[0]);
  if (!ok && t.m_busy[0] == kStepStartMove && t.m_pTracker) {
    // The tracker is ready, only not at its start position: it gets its ADM detection like any ready
    // tracker, so the host may go on with it or close it.
    if (!t.m_initJogDone) {
      int ignored = 0;
      t.TrackerJoggingMotion(&t.m_initJogDone, true, &t.m_initTarget, &ignored);
    }
    FinishInitialization();
  }
  if (stop || !ok) {
    t.m_busy[0] = kStepCheck;
    *done = true;
  }
  return ok;
}

bool CTracker2::TrackerInitialization(bool* done, bool stop, const char* port, unsigned long rate, char* prm,
                                      char* /*second*/, int* err) {
  bool ignored = false;
  int error = kav::kOk;
  const bool ok = Connection(*this).InitializationRun(done ? done : &ignored, stop, port, rate, prm, &error);
  kav::SetError(err, error);
  return ok;
}

// A scan moves on from a failed run only when no controller was found working there: not from a
// ready tracker (state 1: a run that failed after the index search, or a second initialisation),
// not from an identified one (state 3), and not from a call refused for its completion flag.
bool Connection::MayScanOn(int err) const {
  return t.m_systemState != 1 && t.m_systemState != 3 && err != kav::kErrOtherOperation;
}

bool Connection::InitializationTwoRates(bool* done, bool stop, const char* port, char* prm, int* err) {
  const bool ok = InitializationRun(done, stop, port, kRates[t.m_baudIndex], prm, err);
  if (!ok) KeepMostTelling(&t.m_scanError, *err);
  bool result = ok;
  if (!ok && MayScanOn(*err)) {
    ++t.m_baudIndex;
    RemakeController();
    if (t.m_baudIndex < kRateCount) {
      *done = false;
      result = true;
    }
  }
  if (*done) t.m_baudIndex = 0;
  return result;
}

bool CTracker2::TrackerInitialization(bool* done, bool stop, const char* port, char* prm, char* /*second*/, int* err) {
  bool ignored = false;
  if (!done) done = &ignored;
  int error = kav::kOk;
  const bool result = Connection(*this).InitializationTwoRates(done, stop, port, prm, &error);
  return EndScanCall(result, *done, &m_scanError, error, err);
}

bool Connection::InitializationPorts(bool* done, bool stop, char* prm, int* err) {
  const bool ok = InitializationTwoRates(done, stop, kPorts[t.m_portIndex], prm, err);
  bool result = ok;
  if (!ok && MayScanOn(*err)) {
    ++t.m_portIndex;
    if (t.m_portIndex < kPortCount) {
      *done = false;
      result = true;
    } else {
      *done = true;
    }
  }
  if (*done) t.m_portIndex = 0;
  return result;
}

bool CTracker2::TrackerInitialization(bool* done, bool stop, char* prm, char* /*second*/, int* err) {
  bool ignored = false;
  if (!done) done = &ignored;
  int error = kav::kOk;
  const bool result = Connection(*this).InitializationPorts(done, stop, prm, &error);
  return EndScanCall(result, *done, &m_scanError, error, err);
}

bool CTracker2::TrackerInitialization(bool* done, bool stop, int* err) {
  return TrackerInitialization(done, stop, kEmpty, kEmpty, err);
}

bool Connection::BlockingInitialization(const char* port, unsigned long rate, char* prm, int* err) {
  kav::SetError(err, kav::kOk);
  auto fail = [err](int code) {
    kav::SetError(err, code);
    return false;
  };
  if (t.m_systemState == 1 || !t.m_pTracker) return fail(kav::kErrControllerNotStrapped);
  // A step-wise initialisation under way owns the link: connecting again would cut it.
  if (t.m_busy[0] != kStepCheck) return fail(kav::kErrOtherOperation);
  PORT_BLOCK block = PortBlock(port, rate);
  if (!NamesAPort(port) || t.m_pTracker->Init(&block) != 1) {
    return fail(kav::kErrControllerNotStrapped);
  }
  if (t.m_pTracker->Ping() != 1) {
    t.TrackerQuit();
    return fail(kav::kErrControllerNotStrapped);
  }
  // As the step-wise core does: servos off while the parameters go in (quitting here would close the
  // link that the rest of the sequence talks over).
  if (t.m_pTracker->TckDisable() != 1) {
    t.TrackerQuit();
    return fail(kav::kErrControllerNotStrapped);
  }
  t.m_pTracker->TckObjectBind(kBindTimeoutMs);
  if (!LoadParametersForInitialization(prm, err)) return false;
  // The host gets a running stream, as after the step-wise forms.
  if (t.m_pTracker->StartRTDataTransmission() == 0) return fail(kav::kErrInitFailed);
  StartStream();
  WaitForFirstSample();

  t.m_pTracker->TckEnable();
  if (t.m_gimbalSwitch) {
    t.m_systemState = 1;
    FinishInitialization();
    return true;
  }
  t.m_pTracker->TckIdxSearch();
  TRACKEROPMODE mode = kIndexSearchRunning;
  const std::uint32_t searchStart = Clock().TickCount();
  for (;;) {
    t.m_pTracker->TckOpmode(&mode);
    if (mode != kIndexSearchRunning) break;
    if (Clock().TickCount() - searchStart > kIndexSearchLimitMs) {
      mode = kIndexSearchFailed;
      break;
    }
    Clock().SleepMs(kIndexPollMs);
  }
  if (mode == kIndexSearchFailed) {
    t.m_systemState = 2;
    t.TrackerQuit();
    return fail(kav::kErrIndexSearchOvertime);
  }
  if (mode != kIndexSearchDone) return true;

  t.m_systemState = 1;
  bool result = true;
  PrepareStartMove();
  const std::uint32_t moveStart = Clock().TickCount();
  while (!t.m_initJogDone) {
    if (!t.TrackerJoggingMotion(&t.m_initJogDone, false, &t.m_initTarget, err)) {
      result = false;
      break;
    }
    if (Clock().TickCount() - moveStart > 2 * kStartMoveLimitMs) {
      t.TrackerJoggingMotion(&t.m_initJogDone, true, &t.m_initTarget, err);
      break;
    }
    Clock().SleepMs(1);
  }
  if (t.ADMTrackerAvailability()) {
    t.OnCommand(1);
    t.SetCRCOn();
  }
  t.m_stepTicks = Clock().TickCount();
  while (t.m_rtLive.notInPosition && Clock().TickCount() - t.m_stepTicks < kSettleLimitMs) Clock().SleepMs(kSettlePollMs);
  if (t.m_rtLive.beamLost) Clock().SleepMs(kQuitPauseMs);
  return result;
}

bool CTracker2::TrackerInitialization(const char* port, unsigned long rate, char* prm, char* /*second*/, int* err) {
  int error = kav::kOk;
  const bool ok = Connection(*this).BlockingInitialization(port, rate, prm, &error);
  kav::SetError(err, error);
  return ok;
}

// The blocking scans: *scanError collects the most telling error of the failed runs; a scan ends at
// the first success, and at a controller that answered and was identified (state 3) or is ready
// (state 1: a second initialisation, or a start move that failed).
bool Connection::BlockingTwoRates(const char* port, char* prm, std::int32_t* scanError) {
  for (unsigned long rate : kRates) {
    int error = kav::kOk;
    if (BlockingInitialization(port, rate, prm, &error)) return true;
    KeepMostTelling(scanError, error);
    if (!MayScanOn(error)) return false;
    RemakeController();
  }
  return false;
}

bool Connection::BlockingPorts(char* prm, std::int32_t* scanError) {
  for (const char* port : kPorts) {
    if (BlockingTwoRates(port, prm, scanError)) return true;
    if (!MayScanOn(*scanError)) return false;
  }
  return false;
}

bool CTracker2::TrackerInitialization(const char* port, char* prm, char* /*second*/, int* err) {
  std::int32_t scanError = kav::kOk;
  const bool ok = Connection(*this).BlockingTwoRates(port, prm, &scanError);
  kav::SetError(err, ok ? kav::kOk : scanError);
  return ok;
}

bool CTracker2::TrackerInitialization(char* prm, char* /*second*/, int* err) {
  std::int32_t scanError = kav::kOk;
  const bool ok = Connection(*this).BlockingPorts(prm, &scanError);
  kav::SetError(err, ok ? kav::kOk : scanError);
  return ok;
}

bool CTracker2::TrackerInitialization(int* err) {
  // The port names double as parameter file bases, so a file named after the port is found too.
  std::int32_t scanError = kav::kOk;
  for (const char* port : kPorts) {
    char base[8];
    std::snprintf(base, sizeof base, "%s", port);
    if (Connection(*this).BlockingPorts(base, &scanError)) {
      kav::SetError(err, kav::kOk);
      return true;
    }
    if (!Connection(*this).MayScanOn(scanError)) break;
  }
  kav::SetError(err, scanError);
  return false;
}
