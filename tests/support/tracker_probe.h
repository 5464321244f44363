#pragma once
// A CTracker2 whose protected fields and operations are visible to tests.

#include "kavtracker/tracker2.h"

namespace kavtest {

class TrackerProbe final : public CTracker2 {
 public:
  TrackerProbe() = default;
  explicit TrackerProbe(unsigned long light) : CTracker2(light) {}

  // Operations.
  using CTracker2::CalcSpline;
  using CTracker2::calibrate_encoder;
  using CTracker2::CalibrationProcedure;
  using CTracker2::CubicSplines;
  using CTracker2::PolyCalc;
  using CTracker2::RealTime_Calculation;
  using CTracker2::SetupDataStructure;
  using CTracker2::TrackerParametersSetup;
  using CTracker2::tridiag;

  // Fields.
  using CTracker2::m_admAvailable;
  using CTracker2::m_admAvgDist;
  using CTracker2::m_admAvgNumber;
  using CTracker2::m_admAvgSize;
  using CTracker2::m_admFlyCriteria1;
  using CTracker2::m_admFlyCriteria2;
  using CTracker2::m_admThermalModel;
  using CTracker2::m_baudRate;
  using CTracker2::m_busy;
  using CTracker2::m_calParams;
  using CTracker2::m_comPort;
  using CTracker2::m_commandMask;
  using CTracker2::m_cs;
  using CTracker2::m_deviceName;
  using CTracker2::m_filterFactor;
  using CTracker2::m_filterFactorNormal;
  using CTracker2::m_fwFeatureFlag;
  using CTracker2::m_gimbalSwitch;
  using CTracker2::m_hRealtimeEvent;
  using CTracker2::m_hRealtimeThread;
  using CTracker2::m_hUpdateEvent;
  using CTracker2::m_jogFrame;
  using CTracker2::m_modelNumber;
  using CTracker2::m_pParams;
  using CTracker2::m_pSendPos;
  using CTracker2::m_pTracker;
  using CTracker2::m_rotation;
  using CTracker2::m_rotation2;
  using CTracker2::m_rtExitCode;
  using CTracker2::m_rtInfo;
  using CTracker2::m_rtLive;
  using CTracker2::m_sendBuf;
  using CTracker2::m_serialText;
  using CTracker2::m_simTaskId;
  using CTracker2::m_simTaskState;
  using CTracker2::m_smoothCount;
  using CTracker2::m_statusChannel;
  using CTracker2::m_systemState;
  using CTracker2::m_targetSN;
  using CTracker2::m_threadCreated;
  using CTracker2::m_trackerSN;
  using CTracker2::m_translation;
};

}  // namespace kavtest
