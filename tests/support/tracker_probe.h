/*
 * Exposes CTracker2's protected operations and fields to tests by redeclaring each one public with
 * a using-declaration. A test can then call single steps such as RealTime_Calculation or
 * MonitoringCycle directly and set or read the state they work on. The probe adds no state or
 * behaviour, and its constructors only forward to CTracker2's, so it acts exactly as the tracker
 * it derives from. Each listed name must be a member that CTracker2 makes visible to derived
 * classes. Anything not listed stays hidden, so a test that needs another member adds a line here.
 */
#pragma once
// A CTracker2 whose protected fields and operations are visible to tests.

#include "kavtracker/tracker2.h"

namespace kavtest {

// Marked final: no class derives from the probe, and every name it exposes belongs to CTracker2.
class TrackerProbe final : public CTracker2 {
 public:
  // ReadyTracker builds the probe this way, through CTracker2's default constructor.
  TrackerProbe() = default;
  // Passes the argument to CTracker2's constructor unchanged.
  explicit TrackerProbe(unsigned long light) : CTracker2(light) {}

  // Operations.
  using CTracker2::ADMAverageProc;
  using CTracker2::cmpfun;
  using CTracker2::exponential_filter;
  using CTracker2::MonitoringCycle;
  using CTracker2::Qsort;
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
  using CTracker2::m_samplesSeen;
  using CTracker2::m_displacement;
  using CTracker2::m_lastDistance;
  using CTracker2::m_ownedTracker;
  using CTracker2::m_beamOffsetRaw;
  using CTracker2::m_levelTable2;
  using CTracker2::m_levelTable1;
  using CTracker2::m_levelCalLoaded;
  using CTracker2::m_encTableEl;
  using CTracker2::m_encTableAz;
  using CTracker2::m_encCountEl;
  using CTracker2::m_encCountAz;
  using CTracker2::m_admPhase;
  using CTracker2::m_admBBThermal;
  using CTracker2::m_admDriftLimitWarm;
  using CTracker2::m_admDriftLimitCold;
  using CTracker2::m_admChannelLimit;
  using CTracker2::m_admWarmupHours;
  using CTracker2::m_admWarmSlope;
  using CTracker2::m_admColdSlope;
  using CTracker2::m_admCross;
  using CTracker2::m_admBand;
  using CTracker2::m_admIntensityCurve;
  using CTracker2::m_admTargetOffset;
  using CTracker2::m_admDistanceCurve;
  using CTracker2::m_admParam;
  using CTracker2::m_admBBRefFactory;
  using CTracker2::m_admBBRef;
  using CTracker2::m_admThermalRef;
  using CTracker2::m_filterState;
  using CTracker2::m_attached;
  using CTracker2::m_hDataEvent;
  using CTracker2::m_admSampleCount;
  using CTracker2::m_admSampleBuf;
  using CTracker2::m_admSampling;
  using CTracker2::m_stable;
  using CTracker2::m_levelRaw;
  using CTracker2::m_angles;
  using CTracker2::m_calAz;
  using CTracker2::m_calEl;
  using CTracker2::m_curAz;
  using CTracker2::m_curEl;
  using CTracker2::m_admFlyBusy;
  using CTracker2::m_fifoPending;
  using CTracker2::m_simActive;
  using CTracker2::m_ledStatus;
  using CTracker2::m_ledState;
  using CTracker2::m_envNextDue;
  using CTracker2::m_envInterval;
  using CTracker2::m_distanceBase;
  using CTracker2::m_birdBathDistance;
  using CTracker2::m_beamBreakLatch;
  using CTracker2::m_stepTicks;
  using CTracker2::m_admAvgLastTime;
  using CTracker2::m_admAvgIntensity;
  using CTracker2::m_admAvgDistance;
  using CTracker2::m_admAvgError;
  using CTracker2::m_admAvgFailed;
  using CTracker2::m_admAvgIdle;
  using CTracker2::m_admAvgIndex;
  using CTracker2::m_admAvgInt;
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
