// Automatic ADM re-referencing: after the beam was lost and found again, the interferometer is
// re-initialised from the ADM, and once the target stands still an ADM search re-references it.

#include <cmath>

#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "realtime/constants.h"
#include "realtime/realtime.h"

using kav::realtime::RealTime;

using namespace kav::realtime;

namespace {
constexpr float kLostTrackDistance = 25000.0f;  // mm, nominal distance while the beam is lost
// Speed limit that replaces any earlier one whenever the beam is lost; once a reacquired beam has
// waited out its delay, a limit derived from the ADM distance replaces it.
constexpr float kLostSpeedLimit = 5.0f;
// Least time, in clock ticks since reacquisition, before the ADM distance is consulted.
constexpr std::uint32_t kReacquireWaitMs = 500;
// The speed must stay below the limit for longer than this, counted from the start of settling,
// before the ADM search starts.
constexpr std::uint32_t kSettleMs = 1000;
// Disagreement of this many mm or more between the ADM and the live distance re-seeds the
// interferometer from the ADM; less moves the sequence on to monitoring.
constexpr double kAdmIfmAgreementMm = 10.0;

// All elapsed times are taken as unsigned differences of this count, so a wrap of the tick counter
// still gives the right interval.
std::uint32_t Ticks() { return plat::Clock::Instance().TickCount(); }
}  // namespace

// Drops the sequence back to no phase and releases the busy flag; the search flags and the speed
// limit are left as they are.
void RealTime::FlyClearPhases() {
  t.m_flyReacquired = 0;
  t.m_flyWaiting = 0;
  t.m_flyMonitoring = 0;
  t.m_flySearch = 0;
  t.m_flySettling = 0;
  t.m_admFlyBusy = 0;
}

void RealTime::FlyLostStep(std::uint8_t state) {
  // While lost, this runs on every qualifying cycle, so the tracker is re-seeded and the phases
  // cleared again until the beam returns.
  if (state != kModeTrackingNoReflector || t.m_distanceOpActive || !FlyActive()) return;
  t.m_pTracker->SetTckInitTrackDistance(kLostTrackDistance);
  t.m_pTracker->TckResetLaser();
  SetDistanceBase(kLostTrackDistance);
  t.m_flySpeedLimit = kLostSpeedLimit;
  FlyClearPhases();
}

void RealTime::FlyReacquireStep() {
  // A distance operation abandons any sequence in progress.
  if (t.m_distanceOpActive && t.m_admFly) FlyClearPhases();
  if (t.m_prevState == kModeTrackingNoReflector && !t.m_flyReacquired && !t.m_flyWaiting && !t.m_distanceOpActive &&
      FlyActive()) {
    // Moving the remembered state off the lost state makes this edge fire only once for each loss.
    t.m_prevState = kModeTracking;
    t.m_flyReacquired = 1;
    t.m_admFlyBusy = 1;
    t.m_flyTime = Ticks();
  }
  // Runs in the same call as the edge above, so the reacquired flag only lasts until this step and
  // the sequence goes straight to waiting.
  if (t.m_flyReacquired && FlyActive()) {
    t.m_flyWaiting = 1;
    t.m_flyReacquired = 0;
  }
  if (!(t.m_flyWaiting && t.m_prevState == kModeTracking && t.m_admAvailable && t.m_admFly &&
        Ticks() - t.m_flyTime >= kReacquireWaitMs)) {
    return;
  }
  t.m_smoothCount = 1;
  // Limit grows linearly with the ADM distance; for example, with a criteria2 of 0.001 and a
  // criteria1 of 2, an ADM distance of 5000 mm gives 0.001*5000+2 = 7 mm/s.
  t.m_flySpeedLimit = t.m_admFlyCriteria2 * t.m_rtLive.admDistance + t.m_admFlyCriteria1;
  // With too weak an ADM signal the sequence stays in waiting and tries again on the next cycle.
  if (!(t.m_rtLive.admIntensity > kAdmMinIntensity)) return;
  // The live distance is still that of the previous tracking cycle here.
  if (std::fabs(t.m_rtLive.admDistance - t.m_rtLive.distance) >= kAdmIfmAgreementMm) {
    // The laser and the distance base are reset only when the tracker takes the new distance. The
    // sequence stays in waiting either way, so the next cycle compares the distances again.
    if (t.m_pTracker->SetTckInitTrackDistance(t.m_rtLive.admDistance) != 0) {
      t.m_pTracker->TckResetLaser();
      SetDistanceBase(t.m_rtLive.admDistance);
    }
    return;
  }
  t.m_flyReacquired = 0;
  t.m_flyWaiting = 0;
  t.m_flyMonitoring = 1;
  t.m_flyTime = Ticks();
  t.m_ledStatus = kLampPending;
}

// Monitoring goes to settling once the speed drops below the limit. Settling goes back to
// monitoring on movement, or on to the search once it has lasted long enough. The search then runs
// one step per cycle until it finishes or fails, and both outcomes release the busy flag.
void RealTime::FlySettleStep() {
  const double speed = t.m_rtLive.speed;
  const bool trigger = t.m_captureTrigger != 0;
  // A capture trigger forces settling whatever the speed.
  if (((t.m_flyMonitoring && speed < t.m_flySpeedLimit) || trigger) && t.m_admFly && t.m_admFlyBusy) {
    t.m_flySettling = 1;
    t.m_flyMonitoring = 0;
    t.m_flyTime = Ticks();
  }
  // Movement above the limit during settling restarts monitoring, with the limit recomputed from
  // the current ADM distance.
  if (t.m_flySettling && speed > t.m_flySpeedLimit && !trigger) {
    t.m_flySettling = 0;
    t.m_flyMonitoring = 1;
    t.m_flySpeedLimit = t.m_admFlyCriteria2 * t.m_rtLive.admDistance + t.m_admFlyCriteria1;
  }
  const bool settled = t.m_flySettling && Ticks() - t.m_flyTime > kSettleMs && speed < t.m_flySpeedLimit;
  // Here an intensity equal to the minimum is enough, while the reacquire step needs it strictly
  // exceeded.
  if ((settled || trigger) && t.m_admFly && t.m_rtLive.admIntensity >= kAdmMinIntensity) {
    t.m_flySearch = 1;
    t.m_flySettling = 0;
    t.m_flySearchDone = 0;
    t.m_flySearchStop = 0;
    t.m_flySpeedLimit = t.m_admFlyCriteria2 * t.m_rtLive.admDistance + t.m_admFlyCriteria1;
  }
  if ((t.m_flySearch || trigger) && t.m_admFly && t.m_admFlyBusy) {
    // The search's done flag is carried between cycles in the tracker record, so each call resumes
    // where the previous one stopped.
    bool done = t.m_flySearchDone != 0;
    float result[2] = {0.0f, 0.0f};
    int error = 0;
    const bool ok = t.TrackerADMSearch(&done, t.m_flySearchStop != 0, result, &error);
    t.m_flySearchDone = done ? 1 : 0;
    // Only a completed search clears the distance error; a failed one just ends the sequence.
    if (!ok) {
      t.m_flySearch = 0;
      t.m_admFlyBusy = 0;
    } else if (done) {
      t.m_flySearch = 0;
      t.m_admFlyBusy = 0;
      ClearDistanceError();
    }
  }
}
