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

// A run that could not reach a working controller moves on to the next rate or port; a call that
// was refused outright (already initialised, completion flag left true) does not.
bool MayTryNext(int err) { return err != kav::kErrOtherOperation && err != kav::kErrInitFailed; }

}  // namespace

bool CTracker2::TrackerQuit() {
  if (!m_pTracker) return false;
  m_pTracker->Close();
  m_pTracker->Close_ComPort();
  return m_pTracker->Quit() == 1;
}

bool CTracker2::LastGoodConfig(char* port, unsigned long* rate) {
  if (m_systemState != 1) return false;
  if (port) std::strcpy(port, m_comPort);
  if (rate) *rate = m_baudRate;
  return true;
}

// The controller answered but the parameter file did not load: keep its revision and serial texts
// for the getters, then close the link.
void CTracker2::CacheIdentityTexts() {
  unsigned long major = 0;
  unsigned long minor = 0;
  m_pTracker->TckGetMajorRevision(&major);
  m_pTracker->TckGetMinorRevision(&minor);
  std::snprintf(m_deviceName, sizeof m_deviceName, "%lu.%lu", major, minor);
  std::snprintf(m_serialText, sizeof m_serialText, "%lu", static_cast<unsigned long>(m_trackerSN));
  Clock().SleepMs(kQuitPauseMs);
  TrackerQuit();
}

// State 3 while the parameter file loads; the serial number names the per-sample event. A failed
// load keeps the controller's texts and closes the link.
bool CTracker2::LoadParametersForInitialization(char* prm, int* err) {
  m_systemState = 3;
  const bool loaded = TrackerParametersSetup(prm ? prm : kEmpty, err);
  unsigned long serial = 0;
  m_pTracker->TckGetSerialNumber(&serial);
  m_trackerSN = static_cast<std::uint32_t>(serial);
  if (!loaded) CacheIdentityTexts();
  return loaded;
}

void CTracker2::WaitForFirstSample() {
  auto update = static_cast<plat::EventHandle>(m_hUpdateEvent);
  plat::ResetEvent(update);
  plat::Wait(update, kFirstSampleWaitMs);
}

// The start move: azimuth 0 and the nest's elevation offset, relative to home, waiting to settle.
void CTracker2::PrepareStartMove() {
  m_initJogDone = false;
  m_initTarget = TARGET_EXTENDED{true, true, 0.0f, static_cast<float>(m_elHomeOffset)};
}

void CTracker2::StartStream() {
  if (m_hRealtimeThread) plat::ResumeThread(static_cast<plat::ThreadHandle>(m_hRealtimeThread));
}

// ADM detection, ADM compensation and checksums once the tracker is ready.
void CTracker2::FinishInitialization() {
  if (ADMTrackerAvailability()) {
    OnCommand(1);
    SetCRCOn();
  }
  if ((m_admAvailable || m_fwFeatureFlag) && m_pTracker->SetAdmCompOn() != 0) m_commandMask = 1;
}

void CTracker2::RemakeController() {
  auto thread = static_cast<plat::ThreadHandle>(m_hRealtimeThread);
  if (thread) {
    plat::SuspendThread(thread);
    // Suspension takes effect at the thread's next safe point, outside the lock: wait for it before
    // the controller it may be using goes away.
    plat::WaitThreadParked(thread, kParkWaitMs);
  }
  if (m_pTracker == m_ownedTracker) m_pTracker = nullptr;
  delete m_ownedTracker;
  m_ownedTracker = velcore::CreateController();
  m_pTracker = m_ownedTracker;
  if (thread) plat::ResumeThread(thread);
  Clock().SleepMs(kRemakePauseMs);
}

// One step of the step-wise core. Returns false with *err on failure.
bool CTracker2::InitializationStep(bool* done, const char* port, unsigned long rate, char* prm, int* err) {
  std::uint8_t& step = m_busy[0];
  auto fail = [err](int code) {
    kav::SetError(err, code);
    return false;
  };
  if (!m_pTracker && step != kStepCheck) return fail(kav::kErrControllerNotStrapped);
  switch (step) {
    case kStepCheck:
      if (*done) return fail(kav::kErrOtherOperation);
      if (m_systemState == 1) return fail(kav::kErrInitFailed);
      if (!m_pTracker) {
        m_systemState = 2;
        return fail(kav::kErrControllerNotStrapped);
      }
      step = kStepConnect;
      return true;
    case kStepConnect: {
      PORT_BLOCK block = PortBlock(port, rate);
      if (m_pTracker->Init(&block) != 1) {
        m_systemState = 2;
        return fail(kav::kErrControllerNotStrapped);
      }
      m_pTracker->TckObjectBind(kBindTimeoutMs);
      if (m_pTracker->Ping() != 1) {
        TrackerQuit();
        return fail(kav::kErrControllerNotStrapped);
      }
      unsigned long model = 0;
      m_pTracker->TckGetModelNumber(&model);
      m_modelNumber = static_cast<std::uint32_t>(model);
      std::snprintf(m_comPort, sizeof m_comPort, "%s", port ? port : "");
      m_baudRate = static_cast<std::uint32_t>(rate);
      step = kStepDisable;
      return true;
    }
    case kStepDisable:
      if (m_pTracker->TckDisable() != 1) {
        TrackerQuit();
        m_systemState = 2;
        return fail(kav::kErrControllerNotStrapped);
      }
      step = kStepParameters;
      return true;
    case kStepParameters:
      if (!LoadParametersForInitialization(prm, err)) return false;
      step = kStepStream;
      return true;
    case kStepStream:
      if (m_pTracker->StartRTDataTransmission() == 0) return fail(kav::kErrInitFailed);
      StartStream();
      step = kStepFirstSample;
      return true;
    case kStepFirstSample:
      WaitForFirstSample();
      step = kStepEnable;
      return true;
    case kStepEnable:
      m_pTracker->TckEnable();
      if (!m_gimbalSwitch) {
        m_pTracker->TckIdxSearch();
        step = kStepIndexSearch;
      } else {
        m_systemState = 1;
        StartStream();
        step = kStepFinish;
      }
      return true;
    case kStepIndexSearch: {
      TRACKEROPMODE mode = kIndexSearchRunning;
      m_pTracker->TckOpmode(&mode);
      if (mode == kIndexSearchDone) {
        m_systemState = 1;
        m_stepTicks = Clock().TickCount();
        PrepareStartMove();
        step = kStepStartMove;
      } else if (mode == kIndexSearchFailed) {
        m_systemState = 2;
        TrackerQuit();
        return fail(kav::kErrIndexSearchOvertime);
      }
      return true;
    }
    case kStepStartMove: {
      if (!m_initJogDone && !TrackerJoggingMotion(&m_initJogDone, false, &m_initTarget, err)) return false;
      if (m_initJogDone || Clock().TickCount() - m_stepTicks > kStartMoveLimitMs) step = kStepFinish;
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

bool CTracker2::TrackerInitialization(bool* done, bool stop, const char* port, unsigned long rate, char* prm,
                                      char* /*second*/, int* err) {
  kav::SetError(err, kav::kOk);
  bool ignored = false;
  if (!done) done = &ignored;
  const bool ok = InitializationStep(done, port, rate, prm, err);
  if (stop || !ok) {
    // A start move still running when the run ends is left to finish on its own.
    if (m_busy[0] == kStepStartMove && !m_initJogDone) TrackerJoggingMotion(&m_initJogDone, true, &m_initTarget, err);
    m_busy[0] = kStepCheck;
    *done = true;
  }
  return ok;
}

bool CTracker2::InitializationTwoRates(bool* done, bool stop, const char* port, char* prm, char* second, int* err) {
  const bool ok = TrackerInitialization(done, stop, port, kRates[m_baudIndex], prm, second, err);
  bool result = ok;
  if (!ok && m_systemState != 3 && MayTryNext(err ? *err : 0)) {
    ++m_baudIndex;
    RemakeController();
    if (m_baudIndex < kRateCount) {
      *done = false;
      result = true;
    }
  }
  if (*done) m_baudIndex = 0;
  return result;
}

bool CTracker2::TrackerInitialization(bool* done, bool stop, const char* port, char* prm, char* second, int* err) {
  bool ignored = false;
  return InitializationTwoRates(done ? done : &ignored, stop, port, prm, second, err);
}

bool CTracker2::TrackerInitialization(bool* done, bool stop, char* prm, char* second, int* err) {
  bool ignored = false;
  if (!done) done = &ignored;
  const bool ok = InitializationTwoRates(done, stop, kPorts[m_portIndex], prm, second, err);
  bool result = ok;
  if (!ok && m_systemState != 3 && MayTryNext(err ? *err : 0)) {
    ++m_portIndex;
    if (m_portIndex < kPortCount) {
      *done = false;
      result = true;
    } else {
      *done = true;
    }
  }
  if (*done) m_portIndex = 0;
  return result;
}

bool CTracker2::TrackerInitialization(bool* done, bool stop, int* err) {
  return TrackerInitialization(done, stop, kEmpty, kEmpty, err);
}

bool CTracker2::BlockingInitialization(const char* port, unsigned long rate, char* prm, int* err) {
  kav::SetError(err, kav::kOk);
  auto fail = [err](int code) {
    kav::SetError(err, code);
    return false;
  };
  if (m_systemState == 1 || !m_pTracker) return fail(kav::kErrControllerNotStrapped);
  PORT_BLOCK block = PortBlock(port, rate);
  if (m_pTracker->Init(&block) != 1) return fail(kav::kErrControllerNotStrapped);
  if (m_pTracker->Ping() != 1) {
    TrackerQuit();
    return fail(kav::kErrControllerNotStrapped);
  }
  // As the step-wise core does: servos off while the parameters go in (quitting here would close the
  // link that the rest of the sequence talks over).
  if (m_pTracker->TckDisable() != 1) {
    TrackerQuit();
    return fail(kav::kErrControllerNotStrapped);
  }
  m_pTracker->TckObjectBind(kBindTimeoutMs);
  if (!LoadParametersForInitialization(prm, err)) return false;
  // The host gets a running stream, as after the step-wise forms.
  if (m_pTracker->StartRTDataTransmission() == 0) return fail(kav::kErrInitFailed);
  StartStream();
  WaitForFirstSample();

  m_pTracker->TckEnable();
  if (m_gimbalSwitch) {
    m_systemState = 1;
    FinishInitialization();
    return true;
  }
  m_pTracker->TckIdxSearch();
  TRACKEROPMODE mode = kIndexSearchRunning;
  const std::uint32_t searchStart = Clock().TickCount();
  for (;;) {
    m_pTracker->TckOpmode(&mode);
    if (mode != kIndexSearchRunning) break;
    if (Clock().TickCount() - searchStart > kIndexSearchLimitMs) {
      mode = kIndexSearchFailed;
      break;
    }
    Clock().SleepMs(kIndexPollMs);
  }
  if (mode == kIndexSearchFailed) {
    m_systemState = 2;
    TrackerQuit();
    return fail(kav::kErrIndexSearchOvertime);
  }
  if (mode != kIndexSearchDone) return true;

  m_systemState = 1;
  bool result = true;
  PrepareStartMove();
  const std::uint32_t moveStart = Clock().TickCount();
  while (!m_initJogDone) {
    if (!TrackerJoggingMotion(&m_initJogDone, false, &m_initTarget, err)) {
      result = false;
      break;
    }
    if (Clock().TickCount() - moveStart > 2 * kStartMoveLimitMs) {
      TrackerJoggingMotion(&m_initJogDone, true, &m_initTarget, err);
      break;
    }
    Clock().SleepMs(1);
  }
  if (ADMTrackerAvailability()) {
    OnCommand(1);
    SetCRCOn();
  }
  m_stepTicks = Clock().TickCount();
  while (m_rtLive.notInPosition && Clock().TickCount() - m_stepTicks < kSettleLimitMs) Clock().SleepMs(kSettlePollMs);
  if (m_rtLive.beamLost) Clock().SleepMs(kQuitPauseMs);
  return result;
}

bool CTracker2::TrackerInitialization(const char* port, unsigned long rate, char* prm, char* /*second*/, int* err) {
  return BlockingInitialization(port, rate, prm, err);
}

bool CTracker2::BlockingTwoRates(const char* port, char* prm, char* second, int* err) {
  for (unsigned long rate : kRates) {
    if (TrackerInitialization(port, rate, prm, second, err)) return true;
    if (m_systemState == 3 || !MayTryNext(err ? *err : 0) || m_systemState == 1) return false;
    RemakeController();
  }
  return false;
}

bool CTracker2::TrackerInitialization(const char* port, char* prm, char* second, int* err) {
  return BlockingTwoRates(port, prm, second, err);
}

bool CTracker2::TrackerInitialization(char* prm, char* second, int* err) {
  for (const char* port : kPorts) {
    if (BlockingTwoRates(port, prm, second, err)) return true;
    if (m_systemState == 3 || m_systemState == 1) return false;
  }
  return false;
}

bool CTracker2::TrackerInitialization(int* err) {
  // The port names double as parameter file bases, so a file named after the port is found too.
  for (const char* port : kPorts) {
    char base[8];
    std::snprintf(base, sizeof base, "%s", port);
    if (TrackerInitialization(base, kEmpty, err)) return true;
    if (m_systemState == 3 || m_systemState == 1) return false;
  }
  return false;
}
