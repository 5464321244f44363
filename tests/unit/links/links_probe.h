/*
 * LinksProbe re-publishes protected CTracker2 members so link tests can set them up and inspect
 * them directly: the encoder correction and calibration routines, the parameter and calibration
 * records, the encoder tables, and the socket and send-buffer state. It adds no behaviour of its
 * own.
 */
#pragma once
// A tracker with the fake controller whose link fields are visible to the tests.

#include "kavtracker/tracker2.h"

namespace linkstest {

class LinksProbe final : public CTracker2 {
 public:
  using CTracker2::calibrate_encoder;
  using CTracker2::CalibrationProcedure;
  using CTracker2::m_beamBreakLatch;
  using CTracker2::m_calParams;
  using CTracker2::m_clientSocket;
  using CTracker2::m_distanceBase;
  using CTracker2::m_encCapacityAz;
  using CTracker2::m_encCapacityEl;
  using CTracker2::m_encCountAz;
  using CTracker2::m_encCountEl;
  using CTracker2::m_encTableAz;
  using CTracker2::m_encTableEl;
  using CTracker2::m_lastSendResult;
  using CTracker2::m_listenSocket;
  using CTracker2::m_pParams;
  using CTracker2::m_pSendPos;
  using CTracker2::m_rtLive;
  using CTracker2::m_sendBuf;
  using CTracker2::m_serialOutOpen;
  using CTracker2::m_streaming;
};

}  // namespace linkstest
