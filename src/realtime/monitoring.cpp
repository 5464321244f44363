// The monitoring thread, the published real-time record, and the operations that pause, resume
// or re-target the stream.

#include <cstdio>

#include "core/platform_handles.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "realtime/realtime.h"

using kav::realtime::RealTime;

namespace {

// Limit in force from thread start until a re-referencing sequence sets its own.
constexpr float kInitialFlySpeedLimit = 5.0f;
// Bird-bath sampling takes one ADM distance each time at least this many time-stamp ms have
// gathered, and stops after this many samples.
constexpr std::uint32_t kBirdBathSampleSpacingMs = 20;
constexpr std::uint32_t kBirdBathSamples = 50;
// While the controller's per-sample event does not exist yet, the thread looks for it this often.
constexpr std::uint32_t kEventRetryMs = 100;

// Handles are kept as untyped pointers in the tracker record and cast back at each use.
plat::EventHandle AsEvent(void* h) { return static_cast<plat::EventHandle>(h); }
plat::ThreadHandle AsThread(void* h) { return static_cast<plat::ThreadHandle>(h); }

}  // namespace

// Thread body. It resets the ADM sampling counters under the lock, then waits on the controller's
// per-sample event or the stop event. Each sample runs one monitoring cycle under the lock. A stop
// or an interrupted wait returns m_rtExitCode.
std::uint32_t CTracker2::RealTime_Monitoring(void* arg) {
  auto* self = static_cast<CTracker2*>(arg);
  {
    kav::TrackerLock lock(self->m_cs);
    self->m_admSampleTicks = 0;
    self->m_admSampleLastTime = 0;
    self->m_flySpeedLimit = kInitialFlySpeedLimit;
  }
  char name[32];
  // The event name comes from the serial number; for example, serial 42 gives "Event42".
  std::snprintf(name, sizeof name, "Event%d", static_cast<int>(self->m_trackerSN));
  const plat::EventHandle stop = AsEvent(self->m_hRealtimeEvent);

  for (;;) {
    if (!self->m_hDataEvent) {
      // The controller creates its per-sample event when it streams; until it exists, wait for it
      // here (on the stop event) instead of spinning on a failed wait.
      self->m_hDataEvent = plat::OpenEvent(name);
      if (!self->m_hDataEvent) {
        const plat::WaitResult r = plat::Wait(stop, kEventRetryMs);
        // Stop or interruption while still looking for the data event ends the thread; a timeout
        // just tries again.
        if (r == plat::WaitResult::kSignaled || r == plat::WaitResult::kInterrupted) return self->m_rtExitCode;
        continue;
      }
    }
    const plat::EventHandle handles[2] = {AsEvent(self->m_hDataEvent), stop};
    int index = -1;
    // The stop event has index 1 and the data event index 0.
    const plat::WaitResult r = plat::WaitAny(handles, 2, plat::kInfinite, &index);
    if (r == plat::WaitResult::kInterrupted) return self->m_rtExitCode;
    // Any result other than signalled or interrupted just waits again.
    if (r != plat::WaitResult::kSignaled) continue;
    if (index == 1) {
      plat::ResetEvent(handles[0]);
      return self->m_rtExitCode;
    }
    // The controller's event stays set until reset: take this sample and wait for the next one.
    plat::ResetEvent(handles[0]);
    // The lock is held for the whole cycle and released at the end of this loop iteration.
    kav::TrackerLock lock(self->m_cs);
    RealTime(*self).MonitoringCycle();
  }
}

// Runs the calculation first, because the checks below read what it has just published. After that
// come the bird-bath sampling, the ADM averaging once sampling has ended, the simulation
// collection, and the update signal.
void RealTime::MonitoringCycle() {
  const std::uint32_t before = t.m_rtLive.timeStamp;
  const std::uint32_t fetchedBefore = t.m_samplesSeen;
  t.RealTime_Calculation();
  // A sample counts as new only when the fetch count moved and either it is the very first sample
  // or the time stamp changed. A repeated stamp therefore raises no update signal.
  const bool newSample = t.m_samplesSeen != fetchedBefore && (t.m_samplesSeen == 1 || t.m_rtLive.timeStamp != before);

  if (t.m_admSampling && t.m_admAvgIdle) {
    // With the last time still 0, as set at thread start, the first difference is the whole time
    // stamp, so the first sample is taken at once.
    t.m_admSampleTicks += t.m_rtLive.timeStamp - t.m_admSampleLastTime;
    t.m_admSampleLastTime = t.m_rtLive.timeStamp;
    if (t.m_admSampleTicks >= kBirdBathSampleSpacingMs) {
      t.m_admSampleTicks = 0;
      // Writes stay within the 50 slots even if the count check below were reached late.
      if (t.m_admSampleBuf && t.m_admSampleCount < kBirdBathSamples) {
        t.m_admSampleBuf[t.m_admSampleCount++] = t.m_rtLive.admDistance;
      }
      if (t.m_admSampleCount >= kBirdBathSamples) t.m_admSampling = 0;
    }
  }
  // Averaging runs once sampling has ended while the average is not yet marked idle.
  if (!t.m_admSampling && !t.m_admAvgIdle) t.ADMAverageProc();
  if (t.m_simActive) t.RealtimeDataCollection();
  if (newSample) kav::platform::Signal(t.m_hUpdateEvent);
}

// Copies the live record into the published one under the lock and stores the host's smoothing
// count. Status bit 4 is reported as a one-shot edge, and the environment is polled when its
// interval is due. Without a tracker, the previous record comes back unchanged.
REALTIME_INFO* CTracker2::TrackerMonitoringData(int smoothCount) {
  if (!m_pTracker) return &m_rtInfo;
  // Stored under the lock: the monitoring thread reads it in every cycle.
  kav::TrackerLock lock(m_cs);
  m_smoothCount = smoothCount;
  m_rtInfo.notInPosition = m_rtLive.notInPosition;
  m_rtInfo.beamLost = m_rtLive.beamLost;
  m_rtInfo.distanceError = m_rtLive.distanceError;
  // The bit is reported only on the first call that sees it set; for example, live values 1,1,0,1
  // read as 1,0,0,1.
  if (!m_rtLive.statusBit4) {
    m_rtInfo.statusBit4 = 0;
    m_statusBit4Seen = 0;
  } else if (!m_statusBit4Seen) {
    m_rtInfo.statusBit4 = 1;
    m_statusBit4Seen = 1;
  } else {
    m_rtInfo.statusBit4 = 0;
  }
  m_rtInfo.stable = m_rtLive.stable;
  m_rtInfo.timeStamp = m_rtLive.timeStamp;
  m_rtInfo.status = m_rtLive.status;
  m_rtInfo.photoIntensity = m_rtLive.photoIntensity;
  m_rtInfo.distance = m_rtLive.distance;
  m_rtInfo.azimuth = m_rtLive.azimuth;
  m_rtInfo.elevation = m_rtLive.elevation;
  m_rtInfo.temperature = m_rtLive.temperature;
  m_rtInfo.pressure = m_rtLive.pressure;
  m_rtInfo.x = m_rtLive.x;
  m_rtInfo.y = m_rtLive.y;
  m_rtInfo.z = m_rtLive.z;
  m_rtInfo.speed = m_rtLive.speed;
  m_rtInfo.beamOffsetX = m_rtLive.beamOffsetX;
  m_rtInfo.beamOffsetY = m_rtLive.beamOffsetY;
  m_rtInfo.aux1 = m_rtLive.aux1;
  m_rtInfo.aux2 = m_rtLive.aux2;
  m_rtInfo.aux1Flag = m_rtLive.aux1Flag;
  m_rtInfo.aux2Flag = m_rtLive.aux2Flag;
  m_rtInfo.admIntensity = m_rtLive.admIntensity;
  m_rtInfo.admSignal1 = m_rtLive.admSignal1;
  m_rtInfo.admSignal2 = m_rtLive.admSignal2;
  m_rtInfo.admSignal3 = m_rtLive.admSignal3;
  m_rtInfo.admValue = m_rtLive.admValue;
  m_rtInfo.admDistance = m_rtLive.admDistance;
  m_rtInfo.admLow = m_rtLive.admLow;
  m_rtInfo.admLowSignal = m_rtLive.admLowSignal;
  m_rtInfo.admNoDistance = m_rtLive.admNoDistance;
  m_rtInfo.resetDone = m_rtLive.resetDone;
  m_rtInfo.envValid = m_rtLive.envValid;
  m_rtInfo.admRecalNeeded = m_rtLive.admRecalNeeded;
  m_rtInfo.commandMask = m_commandMask;

  // An interval of 0 turns polling off; the signed difference keeps the due check right across a
  // wrap of the ms counter.
  if (m_envInterval != 0) {
    const std::int32_t now = static_cast<std::int32_t>(kav::platform::ProcessMs());
    if (now - m_envNextDue > 0) {
      FVECTOR4 scratch{};
      m_pTracker->GetEnvironmentVariables(&scratch, nullptr);
      // The next due time counts from now, so calls that come late do not queue up catch-up polls.
      m_envNextDue = now + m_envInterval;
    }
  }
  return &m_rtInfo;
}

void CTracker2::GetSampleCounts(std::uint32_t* processed, std::uint32_t* skipped) {
  kav::TrackerLock lock(m_cs);
  if (processed) *processed = m_processedSamples;
  if (skipped) *skipped = m_skippedSamples;
}

// Only the thread is suspended; the stream itself is not stopped here.
void CTracker2::PauseRtStream() {
  if (m_hRealtimeThread) plat::SuspendThread(AsThread(m_hRealtimeThread));
}

void CTracker2::ResumeRtStream() {
  if (m_pTracker) {
    m_pTracker->StartRTDataTransmission();
    m_pTracker->TckEnable();
  }
  // Transmission and tracking are restarted before the thread is woken; without a tracker the
  // thread stays suspended.
  if (m_pTracker && m_hRealtimeThread) plat::ResumeThread(AsThread(m_hRealtimeThread));
}

void CTracker2::Detach() {
  if (m_hRealtimeThread) {
    // End up suspended exactly once, whatever the count was before.
    const int previous = plat::SuspendThread(AsThread(m_hRealtimeThread));
    // A positive previous count means it was already suspended, so the extra suspension is undone;
    // for example, previous 0 leaves a count of 1, and previous 1 goes to 2 and back to 1.
    if (previous > 0) plat::ResumeThread(AsThread(m_hRealtimeThread));
  }
  kav::TrackerLock lock(m_cs);
  // Only a non-null tracker is kept, so a second Detach does not lose the saved pointer.
  if (m_pTracker) m_attached = m_pTracker;
  m_pTracker = nullptr;
}

void CTracker2::Attach(void* tracker) {
  kav::TrackerLock lock(m_cs);
  // A null argument restores the tracker kept by Detach.
  m_pTracker = tracker ? static_cast<SIXDTRACKER*>(tracker) : m_attached;
  m_systemState = 1;
}
