#pragma once
// The controller interfaces that the tracker object drives: the tracker controller with its
// capture manager and lamp manager, the raw sample layouts they hand out, and the port block of
// Init. The controller library implements them; tests implement them with a scripted fake.
//
// Results are int: Init, Ping, TckDisable (during initialisation) and Quit succeed only when they
// return 1, every other operation when it returns non-zero.

#include <cstddef>
#include <cstdint>

#include "kavtracker/export.h"
#include "kavtracker/vectors.h"

class LED_MANAGER;

// Operating modes as the controller reports them in TckOpmode and in the sample's tracking state.
typedef int TRACKEROPMODE;
enum : int {
  kModeIdle = 0,
  kModeServo = 1,
  kModeTracking = 2,
  kModeTrackingNoReflector = 3,
  kModeIndexSearch = 5,
  kModeTargetSearch = 7,
  kModeAdmSearch = 8,
};
// TckOpmode while an index search is under way: 1 ended well, 0 failed, 5 running.
enum : int { kIndexSearchFailed = 0, kIndexSearchDone = 1, kIndexSearchRunning = 5 };

typedef int LEDSTATUS;

// Port block handed to Init.
struct PORT_BLOCK {
  const char* port;
  unsigned long rate;
  std::uint8_t dataBits;  // 8
  std::uint8_t parity;    // 0
  std::uint8_t stopBits;  // 0
};

// Status bits of a real-time sample.
enum : std::uint32_t {
  kStatusLocked = 1u << 0,      // beam locked, distance valid
  kStatusInPosition = 1u << 1,  // servo in position
  kStatusFault2 = 1u << 2,
  kStatusFault3 = 1u << 3,
  kStatusTrigger = 1u << 4,  // remote trigger button
};

// One real-time sample as RetrieveRTData fills it (little-endian).
struct RT_SAMPLE {
  std::uint32_t timeStamp;   // 0: ms
  std::uint8_t state;        // 4: tracking state
  std::uint8_t reserved5[3];
  float elevation;           // 8: encoder angle, degrees
  float azimuth;             // 12
  float axis3;               // 16: further controller axes
  float axis4;               // 20
  float photoSignalA;        // 24
  float beamPositionX;       // 28: raw, first axis
  float photoSignalB;        // 32
  float beamPositionY;       // 36: raw, second axis
  float keptValues[4];       // 40: kept as doubles for captures
  float ifmDisplacement;     // 56: mm since the last reset
  float levelA;              // 60: raw; on ADM trackers an ADM channel
  float levelB;              // 64
  std::uint32_t keptWord68;  // 68
  float channel72;           // 72: smoothed and kept for captures
  float temperature;         // 76: deg C
  float pressure;            // 80: mmHg
  std::uint8_t reserved84[16];
  std::uint32_t statusBits;  // 100
  std::uint16_t keptWord104; // 104
  std::uint8_t reserved106[2];
  std::uint32_t keptWord108; // 108
  std::uint8_t reserved112[48];
  float admChannel1;         // 160: 16-bit converter counts
  float admChannel2;         // 164
  float admChannel3;         // 168
  float admIntensity;        // 172: counts
  float admAux;              // 176: counts
  float admRawDistance;      // 180: mm, 0 when the ADM has none
  std::uint8_t reserved184[4];
  std::uint32_t keptWord188; // 188
};
static_assert(sizeof(RT_SAMPLE) == 192, "RT_SAMPLE size");
static_assert(offsetof(RT_SAMPLE, state) == 4 && offsetof(RT_SAMPLE, elevation) == 8 &&
                  offsetof(RT_SAMPLE, azimuth) == 12 && offsetof(RT_SAMPLE, axis3) == 16 &&
                  offsetof(RT_SAMPLE, axis4) == 20 && offsetof(RT_SAMPLE, photoSignalA) == 24 &&
                  offsetof(RT_SAMPLE, beamPositionX) == 28 && offsetof(RT_SAMPLE, photoSignalB) == 32 &&
                  offsetof(RT_SAMPLE, beamPositionY) == 36 && offsetof(RT_SAMPLE, keptValues) == 40 &&
                  offsetof(RT_SAMPLE, ifmDisplacement) == 56 && offsetof(RT_SAMPLE, levelA) == 60 &&
                  offsetof(RT_SAMPLE, levelB) == 64 && offsetof(RT_SAMPLE, keptWord68) == 68 &&
                  offsetof(RT_SAMPLE, channel72) == 72 && offsetof(RT_SAMPLE, temperature) == 76 &&
                  offsetof(RT_SAMPLE, pressure) == 80,
              "RT_SAMPLE measurement offsets");
static_assert(offsetof(RT_SAMPLE, statusBits) == 100 && offsetof(RT_SAMPLE, keptWord104) == 104 &&
                  offsetof(RT_SAMPLE, keptWord108) == 108 && offsetof(RT_SAMPLE, admChannel1) == 160 &&
                  offsetof(RT_SAMPLE, admChannel2) == 164 && offsetof(RT_SAMPLE, admChannel3) == 168 &&
                  offsetof(RT_SAMPLE, admIntensity) == 172 && offsetof(RT_SAMPLE, admAux) == 176 &&
                  offsetof(RT_SAMPLE, admRawDistance) == 180 && offsetof(RT_SAMPLE, keptWord188) == 188,
              "RT_SAMPLE status and ADM offsets");

// One latched sample as getLatchedData fills it.
struct LATCHED_RAW {
  std::uint32_t valid;  // 0 = nothing latched
  std::uint32_t timeStamp;
  float w[7];  // w2..w8: w3, w5 beam offsets; w6 elevation; w7 azimuth; w8 IFM distance
  std::uint8_t status;
  std::uint8_t reserved[3];
};
static_assert(sizeof(LATCHED_RAW) == 40 && offsetof(LATCHED_RAW, w) == 8 && offsetof(LATCHED_RAW, status) == 36,
              "LATCHED_RAW layout");

// Capture task states reported by GetSimTaskStatus.
enum : std::uint32_t { kSimTaskRunning = 1, kSimTaskComplete = 3 };
// Handle value meaning "no task".
constexpr std::uint32_t kNoSimTask = 65534;

// Capture manager of the controller: tasks that store raw records in the controller's memory.
class KAV_EXPORT SIMMGRLEVEL0 {
 public:
  virtual ~SIMMGRLEVEL0();
  virtual int Init() = 0;
  virtual int CreateSimTask(std::uint32_t* task) = 0;
  virtual int StartSimTask(std::uint32_t task) = 0;
  virtual int DeleteSimTask(std::uint32_t task) = 0;
  virtual int GetSimTaskStatus(std::uint32_t task, std::uint32_t* status) = 0;
  virtual int ReportStoredRecordSize(std::uint32_t task, std::uint32_t* records) = 0;
  virtual int RetrieveStoredRecord(std::uint32_t task, float* buffer, std::uint32_t words) = 0;
  virtual int SetNumDataRecordTobeLatched(std::uint32_t task, std::uint32_t records) = 0;
  virtual int SelectTrigEvent(std::uint32_t task, int event, std::uint32_t trigParam) = 0;
  virtual int Trig_SoftTrigger(std::uint32_t task, int channel) = 0;
  virtual int SelectStoreChannel(std::uint32_t task, std::uint32_t mask) = 0;
  virtual std::uint32_t NumOfDataRecordReceived(std::uint32_t task) = 0;
};

// The tracker controller.
class KAV_EXPORT SIXDTRACKER {
 public:
  SIXDTRACKER();
  SIXDTRACKER(float a, float b, float c, float d, float e);
  virtual ~SIXDTRACKER();

  // Life and link.
  virtual int Init(void* portBlock) = 0;
  virtual int TckObjectBind(long timeoutMs) = 0;
  virtual int Ping() = 0;
  virtual int SetMaster() = 0;
  virtual int Close() = 0;
  virtual int Close_ComPort() = 0;
  virtual int Quit() = 0;
  // Identity.
  virtual int TckGetModelNumber(unsigned long* out) = 0;
  virtual int TckGetMajorRevision(unsigned long* out) = 0;
  virtual int TckGetMinorRevision(unsigned long* out) = 0;
  virtual int TckGetSerialNumber(unsigned long* out) = 0;
  virtual int TckGetRemoteID(unsigned long* out) = 0;
  virtual int TckSetModelNumber(unsigned long model) = 0;
  virtual int SetTckRemoteID(unsigned long id) = 0;
  // Parameters: the 500-byte parameter record.
  virtual int TckParamSetup(void* record) = 0;
  // Modes.
  virtual int TckEnable() = 0;
  virtual int TckDisable() = 0;
  virtual int TckIdxSearch() = 0;
  virtual int TckIdle() = 0;
  virtual int TckServo() = 0;
  virtual int TckTrack() = 0;
  virtual int TckTgtSearch() = 0;
  virtual int TckTgtSearch(float scan1, float scan2) = 0;
  virtual int TckADMSearch() = 0;
  virtual int TckOpmode(TRACKEROPMODE* mode) = 0;
  // Motion; axis order elevation, azimuth, second elevation, second azimuth.
  virtual int TckServoMoveTo(const FVECTOR4& target) = 0;
  virtual int TckServoMoveBy(const FVECTOR4& offset) = 0;
  virtual int TckResetLaser() = 0;
  virtual int SetTckInitTrackDistance(float mm) = 0;
  virtual int SetTckSearchDistance(float mm) = 0;
  // Environment.
  virtual int SetEnvironmentVariables(float pressure, float temperature, float humidity, float* out) = 0;
  virtual int GetEnvironmentVariables(FVECTOR4* sensors, FVECTOR2* extra) = 0;
  // Real-time data.
  virtual int StartRTDataTransmission() = 0;
  virtual int StopRTDataTransmission() = 0;
  virtual int RetrieveRTData(void* sample) = 0;
  virtual int getLatchedData(void* latched) = 0;
  virtual int ProbeTrigger() = 0;
  virtual int TckRemoteTriggerReturn(bool ok) = 0;
  // Distance meters and accessories.
  virtual int UseADM() = 0;
  virtual int UseIFM() = 0;
  virtual int SetADMFlag() = 0;
  virtual int SetAdmCompOn() = 0;
  virtual int SetAdmCompOff() = 0;
  virtual int DetectAccessory() = 0;
  virtual int GetAccessoryState(int* state) = 0;
  // Link checksums and servo gains.
  virtual int Set_CRC_On() = 0;
  virtual int Set_CRC_Off() = 0;
  virtual int init_crc_table() = 0;
  virtual long GetCrcErrNum() = 0;
  virtual bool ReadbackPID(int axis, PIDBLK& out) = 0;

  // The capture manager and lamp manager the controller owns.
  SIMMGRLEVEL0* SimManager() const { return m_simMgr; }
  LED_MANAGER* LedManager() const { return m_ledMgr; }

 protected:
  SIMMGRLEVEL0* m_simMgr = nullptr;
  LED_MANAGER* m_ledMgr = nullptr;
  float m_setup[5];
  float m_position[4];
  std::uint32_t m_status[4];
};
