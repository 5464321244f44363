#pragma once
// CTracker2: one object per laser tracker. The host constructs it, initialises it against the
// tracker's controller, calls its measurement, motion, capture and calibration operations, and
// closes it. A real-time thread of the object turns every controller sample into compensated
// coordinates.
//
// The virtual table is part of the exported interface: seventeen protected operations first, then
// the public ones, in a fixed order that a unit test pins. New operations go at the end only.

#include <cstdint>

#include "kavtracker/controller.h"
#include "kavtracker/export.h"
#include "kavtracker/records.h"
#include "kavtracker/serial_port.h"
#include "kavtracker/vectors.h"

struct _DCB;  // serial line settings, see serial_port.h

namespace kav {
namespace numeric {
struct AdmCurves;  // the ADM model's curves, see src/numeric/adm_model.h
}  // namespace numeric
class ParameterLoader;  // maps a parsed parameter file into the object
}  // namespace kav

// Spline table of one level channel: k knot abscissae followed by three values (lowest valid
// output, highest valid output, divisor for inputs outside the knots), and k sets of cubic
// coefficients.
struct LEVEL_TABLE {
  std::int32_t count;
  std::int32_t capacity;  // knots the arrays were allocated for
  float* knots;           // count + 3 floats
  double* coef;           // count sets of four doubles
};

// First-face position kept by the two-face stable-point capture.
struct CAPTURE_POINT {
  float x, y, z;
};

// The destructor is deliberately not virtual (the class has no base and hosts do not derive from
// it); a virtual destructor would also shift every slot of the table.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
class KAV_EXPORT CTracker2 {
 public:
  CTracker2();
  explicit CTracker2(unsigned long light);
  CTracker2(const CTracker2& other);
  CTracker2& operator=(const CTracker2& other);
  ~CTracker2();

  friend class kav::ParameterLoader;

  // ---------------------------------------------------------------------------------------------
  // Virtual operations, in table order. The seventeen protected ones come first.
 protected:
  virtual void RealTime_Calculation();
  virtual void RealtimeDataCollection();
  virtual void SetupDataStructure(float* staging, void* record, float* calParams);
  virtual double exponential_filter(int channel, bool reset, double value, int count);
  virtual float calibrate_encoder(double angle, int n, float* table);
  virtual bool FacingOperation(unsigned char* step, float* target, unsigned char seconds, float* result,
                               double* tolerance, bool hNonNeg);
  virtual void CalibrationProcedure(float* distance, double* h, double* v, float* params);
  virtual int mid_value(float a, float b, float c);
  virtual bool GoToBirdBath(unsigned char* step);
  virtual bool TwoFaceOperation(bool* pointDone, int mode, unsigned char* pointIndex, unsigned char* verifyStep,
                                unsigned char* step, unsigned char* birdBathStep, float* data, int* cycle, bool* ready,
                                bool* measure, unsigned char* point, int* err);
  virtual bool TrackerParametersSetup(char* base, int* err);
  virtual bool TrackerPrmFileCopy(int* err);
  virtual void LogFileOperation(int entry, float* table, float* results, float* repeat);
  virtual void CubicSplines(float* x, float* y, int n, double* coef);
  virtual float CalcSpline(bool enable, float* knots, double* coef, int n, float value, bool* outOfRange);
  virtual void tridiag(double* rows, int n, double* x);
  virtual double PolyCalc(double x, double* c, int n);

 public:
  // Object resources.
  virtual bool Create(int* err);
  virtual void Destroy();
  // Identity and version.
  virtual void getTrackerKavObject(char* out);
  virtual void getTrackerKavRevision(char* out);
  virtual void getTrackerKavRelease(char* out);
  virtual void getControlVersion(char* out);
  virtual void getModelNumber(unsigned int* out);
  virtual void getDevNumber(char* out);
  virtual void setModelNumber(unsigned int model);
  virtual void getSerialNumber(char* out);
  virtual void getRemoteTriggerID(char* out);
  virtual bool setRemoteTriggerID(int id, int* err);
  virtual char* errorMsg(int n);
  // Initialisation: four step-wise forms, then four blocking forms.
  virtual bool TrackerInitialization(bool* done, bool stop, const char* port, unsigned long rate, char* prm,
                                     char* reserved, int* err);
  virtual bool TrackerInitialization(bool* done, bool stop, const char* port, char* prm, char* reserved, int* err);
  virtual bool TrackerInitialization(bool* done, bool stop, char* prm, char* reserved, int* err);
  virtual bool TrackerInitialization(bool* done, bool stop, int* err);
  virtual bool TrackerInitialization(const char* port, unsigned long rate, char* prm, char* reserved, int* err);
  virtual bool TrackerInitialization(const char* port, char* prm, char* reserved, int* err);
  virtual bool TrackerInitialization(char* prm, char* reserved, int* err);
  virtual bool TrackerInitialization(int* err);
  // Distance reset.
  virtual void TrackerResetPosition(RESET_CARTESIAN* point);
  virtual void TrackerResetPosition(RESET_ANGULAR* point);
  virtual bool TrackerResetOperation(bool* done, bool stop, RESET_CARTESIAN* point, int* err);
  virtual bool TrackerResetOperation(bool* done, bool stop, RESET_ANGULAR* point, int* err);
  // Target search.
  virtual bool TrackerTargetSearch(bool* done, bool stop, float scan, float ignored, float distance, int* err);
  virtual bool TrackerTargetSearch(bool* done, bool stop, float a, float b, int* err);
  // Homing, monitoring, modes.
  virtual bool TrackerHomingOperation(bool* done, bool stop, int* err);
  virtual REALTIME_INFO* TrackerMonitoringData(int smoothCount);
  virtual bool TrackerChangingMode(int mode, int* err);
  // Jogging.
  virtual bool TrackerJoggingMotion(bool* done, bool stop, TARGET_Polar* target, int* err);
  virtual bool TrackerJoggingMotion(bool* done, bool stop, TARGET_Cartesian* target, int* err);
  virtual bool TrackerJoggingMotion(bool* done, bool stop, TARGET_EX* target, int* err);
  virtual bool TrackerJoggingMotion(bool* done, bool stop, TARGET_EXTENDED* target, bool addAzOffset, int* err);
  virtual bool TrackerJoggingMotion(bool* done, bool stop, TARGET_EXTENDED* target, int* err);
  virtual bool TrackerJoggingMotion(TARGET* target, int* err);
  virtual bool TrackerJogEx(bool* done, bool stop, TARGET_EXTENDED* target, int* err);
  // Data capture.
  virtual bool TrackerCapturingOperation(int mode, FIFO_RECORD* records, unsigned long numPoints,
                                         unsigned long trigParam, int* err);
  virtual bool TrackerCapturingOperation(int mode, FIFO_RECORD* records, unsigned long numPoints, float step,
                                         float spare, int* err);
  virtual bool TrackerCapturingOperation(int mode, FIFO_RECORD* records, unsigned long numPoints, long dwellMs,
                                         float tolerance, float speedLimit, unsigned long samples, int* err);
  virtual bool TrackerCapturingOperation(int mode, FIFO_RECORD* records, unsigned long numPoints, unsigned long count,
                                         float spare, int* err);
  virtual bool TrackerCommandTrigger(int* err);
  virtual bool TrackerFifoRetrieval(bool* done, bool abort, FIFO_RECORD* records, int* err);
  virtual bool TrackerTaskingStop(int* err);
  virtual void TrackerFIFOinformation(FIFO_INFO* info, int* err);
  // Two-face verification, QVC.
  virtual bool TrackerVerifyingOperation(int mode, bool* done, bool abort, bool* ready, bool* measure,
                                         unsigned char* point, float* results, int* err);
  virtual bool TrackerVerifyingOperation(bool* done, bool abort, bool* ready, bool* measure, unsigned char* point,
                                         float* results, int* err);
  virtual bool TrackerQvcUpdate(int* err);
  virtual bool TrackerDefaultRecovery(int* err);
  // Checking and backsight.
  virtual bool TrackerCheckingOperation(bool* done, bool abort, unsigned char seconds, float* diff, float* angles,
                                        int* err);
  virtual bool TrackerBacksightOperation(bool* done, bool abort, int* err);
  // Point readings.
  virtual bool TrackerToolingBall(bool* done, bool stop, float a, float b, float c, unsigned int count, float* progress,
                                  RESET_CARTESIAN* mean, float* meanDeviation, float* maxDeviation, float* rmsDeviation,
                                  int* err);
  virtual bool TrackerNestReading(bool* done, bool stop, unsigned int count, float* progress, RESET_CARTESIAN* mean,
                                  float* meanDeviation, float* maxDeviation, float* rmsDeviation, int* err);
  // Environment.
  virtual bool TrackerSetEnvironment(unsigned char seconds, float pressure, float temperature, float humidity,
                                     int* err);
  virtual bool TrackerSetEnvironment(float pressure, float temperature, float humidity, int* err);
  virtual bool TrackerGetEnvironment(float* pressure, float* temperature, float* humidity, int* err);
  // Shutdown.
  virtual bool TrackerClosingOperation(int* err);
  // Level alignment.
  virtual bool TrackerLevelAlign(bool& running, bool stop, float* result, int* err);
  // Latched data and the serial output port.
  virtual bool TrackerGetLatchedData(LATCHED_DATA* data);
  virtual bool TrackerSendLatchedData(int* err);
  virtual bool InitPort(char* name, bool defaults, _DCB* settings, int* err);
  // Link quality, servo gains.
  virtual long GetErrNum();
  virtual bool SetCRCOn();
  virtual bool SetCRCOff();
  virtual bool ReadbkPID(int axis, float* out);
  // ADM.
  virtual bool TrackerADMSearch(bool* done, bool stop, float* result, int* err);
  virtual void DistanceCalibrationUpdate(float birdBathOffset);
  virtual bool ADMTrackerAvailability();
  virtual void SetAdmTargetOffset(float offset);
  virtual void SetLEDState(int state);
  virtual bool ReadADM(bool* done, bool stop, float* result, int* err);
  virtual void UpdateAdmParam(float* params);
  virtual bool GetAdmParam(float* params);
  virtual float GetAdmTargetOffset();
  virtual bool OnCommand(unsigned long code);
  virtual bool OffCommand(unsigned long code);
  virtual void ConvertCartesianToSphericalCoordinates(RESET_CARTESIAN* point);
  virtual bool AdmFlySwitch(bool on);
  virtual bool AdmFlyState();
  virtual bool IsLevelAvailable();
  virtual bool SetTrackerParameters(char* base, int* err);
  virtual void SetAdmflyCriteria(float a, float b);
  virtual int GetThermalStatus();
  virtual void AdmCalibrationSwitch(bool on);
  virtual bool AdmBBCalibration(bool* done, bool stop, float* result, int* err);
  virtual bool SetModel(unsigned long model);
  virtual bool LastGoodConfig(char* port, unsigned long* rate);
  virtual void GimbalSW(bool on);
  virtual bool AccessorySearch(bool* done, bool stop, int* state, int* err);
  virtual bool ResumeDataTransfer();
  virtual unsigned long GetTgSN();
  virtual unsigned long GetTckSN();
  virtual void UpdateOnePointQVC(const float* deviations);
  virtual void Attach(void* tracker);
  virtual void Detach();
  virtual void* GetTck();
  virtual void PauseRtStream();
  virtual void ResumeRtStream();
  virtual void TrackerGetEtherData(ETHER_DATA* data);
  virtual bool SetADMAvgNumber(int n);
  virtual void UpdateBirdBathCalib(float offset);
  virtual float GetBirdBathOffset();
  virtual double GetRefIndex();

  // ---------------------------------------------------------------------------------------------
  // Public operations outside the virtual table.
  bool InitializeSocket(int port, char* text, int* err);
  // The network data server listens on every interface unless this asks for the loopback interface
  // only (local clients alone can then take the stream). Takes effect at the next InitializeSocket.
  void SetServerLoopbackOnly(bool loopbackOnly);
  bool TrackerSendEtherData(ETHER_DATA* data);
  void UpdateRotationMatrix(D_VECTOR3 translation, const double* rotation);
  bool ResetDistance(float distance);
  double CalcLaserDis(RESET_CARTESIAN* points, float length);
  bool GetRawAngles(double& elevation, double& azimuth, float distance);
  bool StaticPosReading(bool* done, bool stop, unsigned int count, float* progress, RESET_CARTESIAN* mean,
                        float* meanDeviation, float* maxDeviation, float* rmsDeviation, int* err);

  static std::uint32_t RealTime_Monitoring(void* tracker);
  static std::uint32_t RequestListener(void* tracker);
  static std::uint32_t DataSender(void* tracker);

 protected:
  bool TrackerQuit();
  void Qsort(float* const values, unsigned int first, unsigned int last);
  int cmpfun(float a, float b);
  void ADMAverageProc();

  // Internal helpers (not part of the table).
  void SetDefaults();
  void ReleaseBuffers();
  // Initialised and not yet closed: closing keeps the state and the controller object.
  bool IsReady() const { return m_systemState == 1 && !m_closed; }
  // The distance base and the latch of the published record, changed together so that what a
  // procedure reports as done reads as done at once.
  void SetDistanceBase(float base);
  void ClearDistanceError();
  void RestartMotionState();
  bool DistanceSettling() const { return m_distanceSettleSamples != 0; }
  // Steps of the real-time calculation.
  void KeepCaptureValues(const RT_SAMPLE& sample);
  double AdmDistance(const RT_SAMPLE& sample);
  double AdmCompensate(double corrected, double intensity) const;
  void FillAdmCurves(kav::numeric::AdmCurves* curves) const;
  void UpdateSpeed();
  void ResetSpeed();
  void SetLamp(std::int16_t status);
  void UpdateLamp(std::uint8_t state);
  void Smooth(const RT_SAMPLE& sample, double elevation, double azimuth, double beamX, double beamY);
  // Automatic ADM re-referencing, in the order the cycle runs them.
  void FlyLostStep(std::uint8_t state);
  void FlyReacquireStep();
  void FlySettleStep();
  bool FlyActive() const { return m_admFly && m_admAvailable; }
  void FlyClearPhases();
  // One cycle of the monitoring thread, under the lock.
  void MonitoringCycle();
  // Steps of the jogs and the averaged readings.
  // The one step machine of the incremental jogs; `form` selects the record kind and its rules.
  bool JogRun(int form, bool* done, bool stop, const void* record, int* err);
  int JogStep(int form, bool* done, const void* record);
  bool JogSettled(int successes, int spacingMs, bool timeLimit, bool restampOnMiss);
  // Targets, soft limits and commands shared by every jog.
  int JogSoftLimitError(double az, double el, bool fourAxes, double az2, double el2) const;
  int JogAimAngles(bool absolute, float az, float el, bool fourAxes, float az2, float el2);
  int JogAimPoint(double x, double y, double z, float az2, float el2);
  void JogServoMode();
  void JogMoveAngles(bool absolute, float az, float el, float az2, float el2);
  void JogWaitFor(bool absolute, float az, float el, float az2, float el2);
  void JogMoveEncoderCorrected(float az, float el);
  void DirectJogTo(float azimuth, float elevation);
  // The averaged readings: `source` 0 samples x, y, z, 1 azimuth, elevation, distance.
  bool ReadingRun(int source, bool* done, bool stop, unsigned int count, float* progress, RESET_CARTESIAN* mean,
                  float* meanDeviation, float* maxDeviation, float* rmsDeviation, int* err);
  int ReadingStart(unsigned int count);
  bool MakeReadingBuffer();
  bool DistanceMeasurable() const;
  bool ReadingHolds(unsigned int count) const;
  int ReadingSample(int source, unsigned int count, float* progress);
  void ReadingMean(unsigned int count, RESET_CARTESIAN* mean);
  void ReadingDeviations(unsigned int count, const RESET_CARTESIAN& mean, float* meanDeviation, float* maxDeviation);
  void ReadingFinish(unsigned int count, float* rmsDeviation);
  void ReadingRelease();
  // Steps of the ADM settings, ADM referencing and distance resets.
  // Interferometer base for a nominal distance along the beam at the current elevation.
  float ResetDistanceBase(double alongBeam) const;
  // The one step machine of both reset operations; `cartesian` selects the record kind.
  bool ResetRun(bool cartesian, bool* done, bool stop, const void* record, int* err);
  int ResetStep(bool cartesian, bool* done, const void* record);
  int ResetAim(bool cartesian, const void* record);
  int ResetTargetError(bool cartesian, const void* record) const;
  // Shared by the resets and the bird-bath sequence.
  bool BeamPresent() const;
  bool LockedOnBeam() const { return m_rtLive.status == 2 && !m_rtLive.beamLost; }
  bool NearLockedPosition(double elTolerance, double azTolerance) const;
  void StartLaserOnBeam(float base);
  int BirdBathStep(std::uint8_t& step);
  // ADM beam-offset reading and the bird-bath referencing.
  int ReadAdmStep(bool* done);
  int AdmBBStep(bool* done, float* result);
  void AdmBBRelease();
  // Steps of the level alignment.
  int LevelAlignStep(bool& running, float* result);
  void LevelJog(float azimuth);
  // Steps of homing, modes and the searches.
  bool RefuseStart(bool* done, int* err) const;
  bool StampElapsed(std::int32_t ms) const;
  std::uint32_t TicksElapsed() const;
  void DeadlineFromNow(std::int32_t ms);
  bool DeadlinePassed() const;
  int HomingStep(bool* done, int* err);
  bool HomingBeamSeen() const;
  void HomingEnd(bool* done);
  bool TargetSearchRun(bool* done, bool stop, float scan1, float scan2, const float* distance, int* err);
  int TargetSearchStep(bool* done, float scan1, float scan2, const float* distance);
  int TargetSearchLockOn(bool adapted);
  int AdmSearchStep(bool* done);
  // Captures: arming, the capture step of the real-time cycle, triggers and the retrieval.
  int CaptureStartError() const;
  int ArmControllerCapture(int mode, FIFO_RECORD* records, unsigned long numPoints, unsigned long trigParam);
  int ArmLibraryCapture(int mode, FIFO_RECORD* records, unsigned long numPoints);
  void CaptureDeadlineIn(std::int32_t ms);
  bool CaptureDeadlinePassed() const;
  bool CaptureReadingCompleted();
  bool CaptureBacksightCompleted();
  bool CaptureSteady() const;
  double CaptureDistanceTo(const double* point) const;
  void CaptureStableTest();
  void CaptureKeepPosition();
  void CaptureStablePoint();
  void CaptureSecondFacePoint();
  void CaptureFillFromLive(FIFO_RECORD& record) const;
  void CaptureStoreLive(bool beamPositions);
  void CaptureStoreAveraged(std::uint32_t index);
  void CaptureRecordWritten();
  void CaptureEnd();
  int TriggerError();
  int TaskingStopError(bool* deleteTask);
  int ControllerTaskStopError();
  int FifoRetrievalStep(bool* done, FIFO_RECORD* records);
  void FifoRetrievalRelease();
  void ConvertRawRecord(const float* raw, FIFO_RECORD& record);
  double CapturedAdmDistance(double rawDistance, double intensity) const;
  // Steps of the checking and backsight operations and of the face change they share.
  bool FaceRun(bool checking, bool* done, bool abort, unsigned char seconds, float* diff, float* angles, int* err);
  int FaceRunStep(bool checking, bool* done, unsigned char seconds, float* diff, float* angles);
  int BacksightStep(bool* done);
  int CheckingStep(bool* done, unsigned char seconds, float* diff, float* angles);
  void FaceRunEnd(std::uint8_t& step, bool* done);
  double BackFaceVertical() const;
  double FaceTolerance() const;
  bool AxesWithin(double elevation, double azimuth, double tolerance) const;
  void FaceAverageBegin(double* sums, std::int32_t& count, std::uint32_t durationMs);
  bool FaceAverageStep(double* sums, std::int32_t& count, std::uint32_t durationMs);
  // Steps of the two-face verification and of the per-point two-face measurement.
  int VerifyStep(int mode, bool* done, bool* ready, bool* measure, unsigned char* point, float* results, int* err);
  int VerifyPointStep(int mode, bool* ready, bool* measure, unsigned char* point, float* results);
  int VerifyEvaluate(float* results, int* err);
  void VerifyEnd(bool* done);
  int TwoFaceStep(int mode, bool* pointDone, unsigned char* pointIndex, unsigned char* step,
                  unsigned char* birdBathStep, float* data, int* cycle, bool* ready, bool* measure,
                  unsigned char* point);
  bool TwoFacePointSuits(int pointIndex) const;
  void TwoFaceAverageRestart(bool backFace);
  bool TwoFaceAverageStep(bool backFace);
  void TwoFaceAverageMean(bool backFace, float* entry) const;
  void TwoFaceAimBackFace();
  void TwoFaceMoveTo(const double* target);
  // Steps of initialisation and closing.
  bool InitializationStep(bool* done, const char* port, unsigned long rate, char* prm, int* err);
  bool InitializationRun(bool* done, bool stop, const char* port, unsigned long rate, char* prm, int* err);
  void AbandonInitialization(std::uint8_t step);
  bool BlockingInitialization(const char* port, unsigned long rate, char* prm, int* err);
  bool InitializationTwoRates(bool* done, bool stop, const char* port, char* prm, int* err);
  bool InitializationPorts(bool* done, bool stop, char* prm, int* err);
  bool MayScanOn(int err) const;
  void KeepPortName(const char* port);
  bool BlockingTwoRates(const char* port, char* prm, std::int32_t* scanError);
  bool BlockingPorts(char* prm, std::int32_t* scanError);
  void CacheIdentityTexts();
  bool LoadParametersForInitialization(char* prm, int* err);
  void WaitForFirstSample();
  void PrepareStartMove();
  void FinishInitialization();
  void StartStream();
  void RemakeController();
  void StopMonitoringThread();
  // Network data server.
  void StopNetworkServer();
  std::intptr_t AdoptClient(std::intptr_t client);
  void StartStreaming();
  void StopStreaming();
  void SendPacketLocked(const std::uint8_t* packet);

  // ---------------------------------------------------------------------------------------------
  // Fields, grouped by role. Every field is a plain value (numbers, arrays, pointers, handles):
  // the light constructor clears them by range and copies take them by range.

  // Controller link and connection state.
  SIXDTRACKER* m_pTracker;
  SIXDTRACKER* m_ownedTracker;  // the controller this object made; others are only borrowed
  std::uint8_t m_systemState;   // 0 not initialised, 1 ready, 2 failed, 3 identified without parameters
  std::uint8_t m_portIndex;
  std::uint8_t m_baudIndex;
  char m_comPort[8];
  std::uint32_t m_baudRate;
  SIXDTRACKER* m_attached;
  std::uint8_t m_busy[20];
  float* m_pParams;  // 125 entries, 500 bytes
  char m_prmPath[100];
  bool m_initJogDone;            // completion flag of the start move
  TARGET_EXTENDED m_initTarget;  // the start move
  std::int32_t m_scanError;      // most telling error the running step-wise port or rate scan met

  // Identity cache.
  std::uint32_t m_modelNumber;
  std::uint32_t m_trackerSN;
  std::uint32_t m_targetSN;
  char m_prmLabel[40];
  char m_deviceName[16];
  char m_serialText[16];

  // ADM presence.
  std::uint8_t m_admAvailable;
  std::uint8_t m_admThermalModel;
  std::uint8_t m_fwFeatureFlag;
  float m_filterFactorNormal;
  float m_filterFactor;
  std::uint8_t m_filterRestore;

  // Controller switches.
  std::uint8_t m_gimbalSwitch;
  std::uint32_t m_commandMask;

  // Threads, events and the lock.
  void* m_cs;  // the one re-entrant lock of the object
  void* m_hRealtimeThread;
  std::uint32_t m_rtThreadId;
  std::uint32_t m_rtExitCode;
  void* m_hRealtimeEvent;
  void* m_hUpdateEvent;
  void* m_hDataEvent;
  std::uint8_t m_threadCreated;

  // Real-time records and monitoring.
  REALTIME_INFO m_rtLive;
  REALTIME_INFO m_rtInfo;
  std::int32_t m_smoothCount;
  std::int32_t m_envInterval;
  std::int32_t m_envNextDue;
  std::uint8_t m_statusBit4Seen;
  std::uint32_t m_samplesSeen;  // samples fetched by the calculation
  std::uint32_t m_measuredSamples;  // fresh samples measured on a settled distance (readings count these)
  std::uint8_t m_closed;            // closed: a new initialisation needs a new object

  // Parameters and calibration tables.
  float m_calParams[24];
  std::int32_t m_encCountAz;
  std::int32_t m_encCountEl;
  std::int32_t m_encCapacityAz;
  std::int32_t m_encCapacityEl;
  float* m_encTableAz;
  float* m_encTableEl;
  std::uint8_t m_levelCalLoaded;
  LEVEL_TABLE m_levelTable1;
  LEVEL_TABLE m_levelTable2;
  double m_azTolerance;
  double m_elTolerance;
  double m_softLimits[4];   // max az, min az, max el, min el
  double m_softLimits2[4];  // the same for the second axes
  double m_elHomeOffset;
  double m_birdBathDistance;
  double m_expansionCoef;
  double m_refTemperature;
  float m_factoryGeometry[6];

  // Real-time calculation.
  float m_beamOffsetBias[2];
  float m_levelRaw;
  float m_distanceBase;
  float m_lastDistance;
  std::int32_t m_bit3Count;
  std::int32_t m_bit2Count;
  std::int32_t m_bit1AbsentCount;
  std::int32_t m_bit0AbsentCount;
  std::uint8_t m_beamBreakLatch;
  // Samples still to pass after the distance base changed: one fetched sample may predate the
  // controller's reset, so it neither latches a beam break nor counts for speed or readings.
  std::uint8_t m_distanceSettleSamples;
  std::int32_t m_speedTime;
  std::uint8_t m_speedFirst;
  float m_prevPos[3];
  double m_displacement;   // smoothed travel between speed updates
  double m_speedInterval;  // smoothed time between speed updates, ms
  double m_pos[3];         // coordinates of the last tracking cycle before smoothing
  std::uint8_t m_stableCandidate;
  std::uint8_t m_stable;
  std::int16_t m_ledStatus;
  std::uint8_t m_ledState;
  std::uint8_t m_fifoPending;
  std::uint8_t m_prevState;
  std::int32_t m_thermalState;
  double m_curEl;
  double m_curAz;
  float m_curEl2;
  float m_curAz2;
  double m_calEl;
  double m_calAz;
  double m_beamOffsetRaw[2];
  double m_beamSampleRaw[2];
  double m_angles[2];
  float m_photoIntensity[2];
  double m_filterState[16];

  // Environment.
  float m_airTemperature;
  float m_airPressure;

  // ADM averaging.
  std::int32_t m_admAvgNumber;
  std::uint32_t m_admAvgSize;
  float* m_admAvgDist;
  float* m_admAvgInt;
  std::uint32_t m_admAvgIndex;
  std::uint32_t m_admAvgLastTime;
  std::uint8_t m_admAvgIdle;
  std::uint8_t m_admAvgFailed;
  std::int32_t m_admAvgError;
  double m_admAvgDistance;
  float m_admAvgIntensity;

  // ADM distance model.
  float m_admTables[4][6];
  float m_admThermalRef;
  float m_admThermalRefFactory;
  std::uint8_t m_admWarm;
  float m_admChannelLimit;
  float m_admWarmupHours;
  float m_admColdSlope;
  float m_admWarmSlope;
  float m_admStartHours;
  std::uint8_t m_admPhaseStarted;
  std::uint8_t m_admStepDone;
  float m_admStepOffset;
  std::int32_t m_admPhase;
  float m_admThermalCorrected;
  float m_admBBThermal;
  float m_admDriftLimitCold;
  float m_admDriftLimitWarm;
  float m_admBand[2];
  float m_admIntensityCurve[3][4];
  float m_admCross[3];
  float m_admCrossExtra[3];
  float m_admDistanceCurve[4];
  float m_admTargetOffset;
  float m_admParam[4];
  float m_admBBRef;
  float m_admBBRefFactory;
  float m_admSearchParam[2];

  // Automatic ADM re-referencing.
  std::uint8_t m_admFly;
  float m_admFlyCriteria1;
  float m_admFlyCriteria2;
  float m_flySpeedLimit;
  std::uint8_t m_admFlyBusy;
  std::uint8_t m_flyReacquired;
  std::uint8_t m_flyWaiting;
  std::uint8_t m_flyMonitoring;
  std::uint8_t m_flySettling;
  std::uint8_t m_flySearch;
  std::uint32_t m_flyTime;
  std::uint8_t m_flySearchDone;
  std::uint8_t m_flySearchStop;
  std::uint8_t m_distanceOpActive;

  // Homing, searches and shared step timers.
  double m_servoTarget[4];
  float m_birdBathOffset;
  float m_admBirdBathOffset;
  float m_admBBResult;  // result of the ADM nest referencing that homing runs
  std::int32_t m_deadline;
  std::int32_t m_stepStamp;
  std::int32_t m_settleCount;
  std::uint32_t m_stepTicks;
  std::uint8_t m_searchWasTracking;
  float m_motionLimit;
  float m_admStartAz;
  float m_admStartEl;
  std::uint8_t m_admMoved;
  double m_admReading;
  float m_admRawDistance;
  float m_admResultIntensity;

  // Jogging.
  float m_jogElTarget;
  float m_jogAzTarget;
  double m_jogWaitTarget[4];
  double m_jogFrame[9];
  double m_jogFrameInverse[9];
  float m_jogConverted[3];
  float m_jogAzOffset;

  // Distance reset.
  double m_resetTolerance;
  float m_resetWork[4];

  // ADM referencing at the bird bath.
  std::uint8_t m_admCalibSwitch;
  float m_admCalibThermalValue;
  float m_admSpreadLimit;
  float* m_admSampleBuf;
  std::uint32_t m_admSampleCount;
  std::uint8_t m_admSampling;
  std::uint32_t m_admSampleTicks;
  std::uint32_t m_admSampleLastTime;
  double m_bbSum;
  std::int32_t m_bbStamp;
  float m_admOffsetAz;
  float m_admOffsetEl;

  // Level alignment.
  float m_levelSum;
  float m_levelAvg[4];

  // Point readings and the user frame.
  double* m_readSamples;
  std::uint32_t m_readIndex;
  std::uint32_t m_readLastSample;  // m_measuredSamples when the reading last took a value
  std::uint32_t m_readLastTicks;   // tick count of that value
  double m_rotation[3][3];
  double m_translation[3];
  double m_rotation2[3][3];

  // Captures.
  std::uint8_t m_simTaskState;
  std::uint32_t m_simTaskId;
  std::uint8_t m_simActive;
  std::uint8_t m_simTaskSetUp;
  std::uint8_t m_statusChannel;
  std::uint32_t m_simRecordWords;
  std::uint32_t m_simRecordsToLatch;
  FIFO_RECORD* m_captureRecords;
  std::uint32_t m_capturePoints;
  std::uint32_t m_captureCount;
  std::uint32_t m_captureCount2;
  float m_captureParam;
  std::int32_t m_captureDwell;
  std::int32_t m_captureDeadline;
  float m_captureTolerance;
  float m_captureSpeedLimit;
  std::uint8_t m_captureTrigger;
  bool m_captureReadingDone;
  CAPTURE_POINT* m_captureFirstFace;
  double m_captureRef[3];
  std::int32_t m_captureElapsed;
  std::int32_t m_captureLastTime;
  RESET_CARTESIAN m_captureAverage;
  float* m_fifoRaw;

  // Two-face verification and QVC.
  float m_qvcData[3][4][5];
  float m_qvcRepeat[8];
  float m_qvcResult[6];
  std::uint8_t m_qvcReady;
  std::uint8_t m_twoFaceStep;       // step of TwoFaceOperation within the verification
  std::int32_t m_qvcCycle;          // cycle of the measurement table being filled
  double m_twoFaceSum[3];           // running sums of the face average (v, h, d or v', h')
  std::int32_t m_twoFaceCount;      // samples in the sums
  std::int32_t m_twoFaceSampleDue;  // process clock of the next sample of the average
  std::int32_t m_twoFaceEndDue;     // process clock at which the average ends
  std::int32_t m_twoFaceDeadline;   // process clock the current step waits for
  std::uint32_t m_twoFaceTicks;     // tick count at the start of the move to the back face
  double m_twoFaceFront[2];         // encoder position of the front face (el, az)
  double m_twoFaceBack[2];          // encoder target of the back face (el, az)
  double m_twoFaceTolerance;        // how close both axes must come to a target, degrees
  float m_twoFaceDistance;          // interferometer distance of the front face
  float m_twoFaceSigmaH;            // azimuth turn of the face change, +180 or -180

  // Checking and backsight: the face change they share and what each keeps between its steps.
  std::uint8_t m_faceStep;        // step of FacingOperation
  std::uint8_t m_faceDone;        // the last face change has completed
  std::uint8_t m_faceHNonNeg;     // the front face's azimuth was not negative
  float m_faceTarget[4];          // encoder target of the running face change (el, az, 0, 0)
  float m_faceGoal[4];            // what the operation hands over: the back face, then the way back
  double m_faceTolerance;         // degrees: both axes this close to the target are there
  double m_faceFront[2];          // front-face sums, then averages: horizontal, vertical
  std::int32_t m_faceFrontCount;  // 0: the average starts again at the next tracked call
  double m_faceBack[2];           // back-face sums: horizontal, vertical
  std::int32_t m_faceBackCount;
  std::uint32_t m_faceSampleDue;  // next sample of an average (process clock)
  std::uint32_t m_facePhaseDue;   // end of an average or of a wait (process clock)
  float m_checkFront[4];          // checking: front-face encoder position to return to
  float m_checkAngles[4];         // checking: front azimuth, elevation; back azimuth, signed elevation

  // Network data server.
  std::intptr_t m_listenSocket;
  std::intptr_t m_clientSocket;
  std::uint8_t m_serverAddr[16];
  std::uint8_t m_streaming;
  void* m_hListenerThread;
  void* m_hSenderThread;
  std::int32_t m_lastSendResult;

  // Serial output port.
  CSComm m_serialOut;
  std::uint8_t m_serialOutOpen;
  char m_sendBuf[1027];
  char* m_pSendPos;
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
