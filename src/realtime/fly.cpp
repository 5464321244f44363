// Automatic ADM re-referencing: after the beam was lost and found again, the interferometer is
// re-initialised from the ADM, and once the target stands still an ADM search re-references it.

#include <cmath>

#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "realtime/constants.h"

using namespace kav::realtime;

namespace {
constexpr float kLostTrackDistance = 25000.0f;  // mm, nominal distance while the beam is lost
constexpr float kLostSpeedLimit = 5.0f;
constexpr std::uint32_t kReacquireWaitMs = 500;
constexpr std::uint32_t kSettleMs = 1000;
constexpr double kAdmIfmAgreementMm = 10.0;

std::uint32_t Ticks() { return plat::Clock::Instance().TickCount(); }
}  // namespace

void CTracker2::FlyClearPhases() {
  m_flyReacquired = 0;
  m_flyWaiting = 0;
  m_flyMonitoring = 0;
  m_flySearch = 0;
  m_flySettling = 0;
  m_admFlyBusy = 0;
}

void CTracker2::FlyLostStep(std::uint8_t state) {
  if (state != kModeTrackingNoReflector || m_distanceOpActive || !FlyActive()) return;
  m_pTracker->SetTckInitTrackDistance(kLostTrackDistance);
  m_pTracker->TckResetLaser();
  SetDistanceBase(kLostTrackDistance);
  m_flySpeedLimit = kLostSpeedLimit;
  FlyClearPhases();
}

void CTracker2::FlyReacquireStep() {
  if (m_distanceOpActive && m_admFly) FlyClearPhases();
  if (m_prevState == kModeTrackingNoReflector && !m_flyReacquired && !m_flyWaiting && !m_distanceOpActive &&
      FlyActive()) {
    m_prevState = kModeTracking;
    m_flyReacquired = 1;
    m_admFlyBusy = 1;
    m_flyTime = Ticks();
  }
  if (m_flyReacquired && FlyActive()) {
    m_flyWaiting = 1;
    m_flyReacquired = 0;
  }
  if (!(m_flyWaiting && m_prevState == kModeTracking && m_admAvailable && m_admFly &&
        Ticks() - m_flyTime >= kReacquireWaitMs)) {
    return;
  }
  m_smoothCount = 1;
  m_flySpeedLimit = m_admFlyCriteria2 * m_rtLive.admDistance + m_admFlyCriteria1;
  if (!(m_rtLive.admIntensity > kAdmMinIntensity)) return;
  // The live distance is still that of the previous tracking cycle here.
  if (std::fabs(m_rtLive.admDistance - m_rtLive.distance) >= kAdmIfmAgreementMm) {
    if (m_pTracker->SetTckInitTrackDistance(m_rtLive.admDistance) != 0) {
      m_pTracker->TckResetLaser();
      SetDistanceBase(m_rtLive.admDistance);
    }
    return;
  }
  m_flyReacquired = 0;
  m_flyWaiting = 0;
  m_flyMonitoring = 1;
  m_flyTime = Ticks();
  m_ledStatus = kLampPending;
}

void CTracker2::FlySettleStep() {
  const double speed = m_rtLive.speed;
  const bool trigger = m_captureTrigger != 0;
  if (((m_flyMonitoring && speed < m_flySpeedLimit) || trigger) && m_admFly && m_admFlyBusy) {
    m_flySettling = 1;
    m_flyMonitoring = 0;
    m_flyTime = Ticks();
  }
  if (m_flySettling && speed > m_flySpeedLimit && !trigger) {
    m_flySettling = 0;
    m_flyMonitoring = 1;
    m_flySpeedLimit = m_admFlyCriteria2 * m_rtLive.admDistance + m_admFlyCriteria1;
  }
  const bool settled = m_flySettling && Ticks() - m_flyTime > kSettleMs && speed < m_flySpeedLimit;
  if ((settled || trigger) && m_admFly && m_rtLive.admIntensity >= kAdmMinIntensity) {
    m_flySearch = 1;
    m_flySettling = 0;
    m_flySearchDone = 0;
    m_flySearchStop = 0;
    m_flySpeedLimit = m_admFlyCriteria2 * m_rtLive.admDistance + m_admFlyCriteria1;
  }
  if ((m_flySearch || trigger) && m_admFly && m_admFlyBusy) {
    bool done = m_flySearchDone != 0;
    float result[2] = {0.0f, 0.0f};
    int error = 0;
    const bool ok = TrackerADMSearch(&done, m_flySearchStop != 0, result, &error);
    m_flySearchDone = done ? 1 : 0;
    if (!ok) {
      m_flySearch = 0;
      m_admFlyBusy = 0;
    } else if (done) {
      m_flySearch = 0;
      m_admFlyBusy = 0;
      ClearDistanceError();
    }
  }
}
