#pragma once
/// \file
/// The controller interfaces that the tracker object drives, implemented by the controller library.
//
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

/// Operating modes as the controller reports them in TckOpmode and in the sample's tracking state.
typedef int TRACKEROPMODE;
enum : int {
  kModeIdle = 0,                 ///< idle
  kModeServo = 1,                ///< servo: holds or moves to commanded angles
  kModeTracking = 2,             ///< tracking the reflector
  kModeTrackingNoReflector = 3,  ///< tracking mode, reflector lost
  kModeIndexSearch = 5,          ///< encoder index search
  kModeTargetSearch = 7,         ///< target search
  kModeAdmSearch = 8,            ///< ADM search
};
// TckOpmode while an index search is under way: 1 ended well, 0 failed, 5 running.
enum : int { kIndexSearchFailed = 0, kIndexSearchDone = 1, kIndexSearchRunning = 5 };

/// Status of the tracker head's lamp.
typedef int LEDSTATUS;

/// Port block handed to SIXDTRACKER::Init().
struct PORT_BLOCK {
  const char* port;        ///< port name, "COM1".."COM8"
  unsigned long rate;      ///< baud rate
  std::uint8_t dataBits;  ///< 8
  std::uint8_t parity;    ///< 0
  std::uint8_t stopBits;  ///< 0
};

// Status bits of a real-time sample.
enum : std::uint32_t {
  kStatusLocked = 1u << 0,      // beam locked, distance valid
  kStatusInPosition = 1u << 1,  // servo in position
  kStatusFault2 = 1u << 2,
  kStatusFault3 = 1u << 3,
  kStatusTrigger = 1u << 4,  // remote trigger button
};

/// One real-time sample as SIXDTRACKER::RetrieveRTData() fills it (192 bytes, little-endian). The
/// comments give each field's byte position.
struct RT_SAMPLE {
  std::uint32_t timeStamp;   ///< byte 0: ms
  std::uint8_t state;        ///< byte 4: tracking state
  std::uint8_t reserved5[3];  ///< reserved
  float elevation;           ///< byte 8: encoder angle, degrees
  float azimuth;             ///< byte 12: encoder angle, degrees
  float axis3;               ///< byte 16: further controller axes
  float axis4;               ///< byte 20: further controller axis
  float photoSignalA;        ///< byte 24: photosensor signal A
  float beamPositionX;       ///< byte 28: raw, first axis
  float photoSignalB;        ///< byte 32: photosensor signal B
  float beamPositionY;       ///< byte 36: raw, second axis
  float keptValues[4];       ///< byte 40: kept as doubles for captures
  float ifmDisplacement;     ///< byte 56: mm since the last reset
  float levelA;              ///< byte 60: raw; on ADM trackers an ADM channel
  float levelB;              ///< byte 64: raw level channel B
  std::uint32_t keptWord68;  ///< byte 68: kept for captures
  float channel72;           ///< byte 72: smoothed and kept for captures
  float temperature;         ///< byte 76: deg C
  float pressure;            ///< byte 80: mmHg
  std::uint8_t reserved84[16];  ///< reserved
  std::uint32_t statusBits;  ///< byte 100: status bits (kStatusLocked ...)
  std::uint16_t keptWord104; ///< byte 104: kept for the network packet
  std::uint8_t reserved106[2];  ///< reserved
  std::uint32_t keptWord108; ///< byte 108: kept for captures
  std::uint8_t reserved112[48];  ///< reserved
  float admChannel1;         ///< byte 160: 16-bit converter counts
  float admChannel2;         ///< byte 164: 16-bit converter counts
  float admChannel3;         ///< byte 168: 16-bit converter counts
  float admIntensity;        ///< byte 172: counts
  float admAux;              ///< byte 176: counts
  float admRawDistance;      ///< byte 180: mm, 0 when the ADM has none
  std::uint8_t reserved184[4];  ///< reserved
  std::uint32_t keptWord188; ///< byte 188: kept for captures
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

/// One latched sample as SIXDTRACKER::getLatchedData() fills it (40 bytes).
struct LATCHED_RAW {
  std::uint32_t valid;  ///< 0 = nothing latched
  std::uint32_t timeStamp;  ///< sample time, ms
  float w[7];  ///< w2..w8: w3, w5 beam offsets; w6 elevation; w7 azimuth; w8 IFM distance
  std::uint8_t status;  ///< tracking state
  std::uint8_t reserved[3];  ///< reserved
};
static_assert(sizeof(LATCHED_RAW) == 40 && offsetof(LATCHED_RAW, w) == 8 && offsetof(LATCHED_RAW, status) == 36,
              "LATCHED_RAW layout");

// Capture task states reported by GetSimTaskStatus.
enum : std::uint32_t { kSimTaskRunning = 1, kSimTaskComplete = 3 };
/// Handle value meaning "no task".
constexpr std::uint32_t kNoSimTask = 65534;

/// Capture manager of the controller: tasks that store raw records in the controller's memory.
class KAV_EXPORT SIMMGRLEVEL0 {
 public:
  /// Destroys the object.
  virtual ~SIMMGRLEVEL0();
  /// Prepares the capture manager.
  /// \return non-zero on success.
  virtual int Init() = 0;
  /// Creates a capture task.
  /// \param[out] task capture task handle.
  /// \return non-zero on success.
  virtual int CreateSimTask(std::uint32_t* task) = 0;
  /// Starts a capture task.
  /// \param task capture task handle.
  /// \return non-zero on success.
  virtual int StartSimTask(std::uint32_t task) = 0;
  /// Deletes a capture task and its records.
  /// \param task capture task handle.
  /// \return non-zero on success.
  virtual int DeleteSimTask(std::uint32_t task) = 0;
  /// State of a capture task (kSimTaskRunning, kSimTaskComplete).
  /// \param task capture task handle.
  /// \param[out] status lamp status.
  /// \return non-zero on success.
  virtual int GetSimTaskStatus(std::uint32_t task, std::uint32_t* status) = 0;
  /// Records a task has stored.
  /// \param task capture task handle.
  /// \param[out] records records.
  /// \return non-zero on success.
  virtual int ReportStoredRecordSize(std::uint32_t task, std::uint32_t* records) = 0;
  /// Copies stored raw records of a task into a buffer.
  /// \param task capture task handle.
  /// \param[out] buffer caller buffer.
  /// \param words 32-bit words to copy.
  /// \return non-zero on success.
  virtual int RetrieveStoredRecord(std::uint32_t task, float* buffer, std::uint32_t words) = 0;
  /// Sets how many records a task stores.
  /// \param task capture task handle.
  /// \param records records.
  /// \return non-zero on success.
  virtual int SetNumDataRecordTobeLatched(std::uint32_t task, std::uint32_t records) = 0;
  /// Selects the event that starts a task.
  /// \param task capture task handle.
  /// \param event trigger event.
  /// \param trigParam trigger event parameter.
  /// \return non-zero on success.
  virtual int SelectTrigEvent(std::uint32_t task, int event, std::uint32_t trigParam) = 0;
  /// Fires the software trigger of a task.
  /// \param task capture task handle.
  /// \param channel channel index.
  /// \return non-zero on success.
  virtual int Trig_SoftTrigger(std::uint32_t task, int channel) = 0;
  /// Selects the channels a task stores.
  /// \param task capture task handle.
  /// \param mask channels to store, one bit each.
  /// \return non-zero on success.
  virtual int SelectStoreChannel(std::uint32_t task, std::uint32_t mask) = 0;
  /// Records received from a task so far.
  /// \param task capture task handle.
  /// \return the value.
  virtual std::uint32_t NumOfDataRecordReceived(std::uint32_t task) = 0;
};

/// The tracker controller.
class KAV_EXPORT SIXDTRACKER {
 public:
  /// An object with the default values.
  SIXDTRACKER();
  /// A controller with five set-up values (kept for the controller library).
  /// \param a not used by the base.
  /// \param b not used by the base.
  /// \param c not used by the base.
  /// \param d set-up value.
  /// \param e set-up value.
  SIXDTRACKER(float a, float b, float c, float d, float e);
  /// Destroys the object.
  virtual ~SIXDTRACKER();

  /// Opens the link; 1 on success.
  /// \param portBlock a PORT_BLOCK.
  /// \return non-zero on success.
  virtual int Init(void* portBlock) = 0;
  /// Binds the controller's objects; non-zero on success.
  /// \param timeoutMs time-out, ms.
  /// \return non-zero on success.
  virtual int TckObjectBind(long timeoutMs) = 0;
  /// Checks the link; 1 when the controller answers.
  /// \return non-zero on success.
  virtual int Ping() = 0;
  /// Makes this link the controller's master.
  /// \return non-zero on success.
  virtual int SetMaster() = 0;
  /// Closes the controller's objects.
  /// \return non-zero on success.
  virtual int Close() = 0;
  /// Closes the port.
  /// \return non-zero on success.
  virtual int Close_ComPort() = 0;
  /// Ends the session; 1 on success.
  /// \return non-zero on success.
  virtual int Quit() = 0;
  /// The model number.
  /// \param[out] out the value.
  /// \return non-zero on success.
  virtual int TckGetModelNumber(unsigned long* out) = 0;
  /// The firmware major revision (4 or more: a tracker with an ADM).
  /// \param[out] out the value.
  /// \return non-zero on success.
  virtual int TckGetMajorRevision(unsigned long* out) = 0;
  /// The firmware minor revision.
  /// \param[out] out the value.
  /// \return non-zero on success.
  virtual int TckGetMinorRevision(unsigned long* out) = 0;
  /// The tracker serial number.
  /// \param[out] out the value.
  /// \return non-zero on success.
  virtual int TckGetSerialNumber(unsigned long* out) = 0;
  /// The remote trigger id.
  /// \param[out] out the value.
  /// \return non-zero on success.
  virtual int TckGetRemoteID(unsigned long* out) = 0;
  /// Sets the model number.
  /// \param model the model number.
  /// \return non-zero on success.
  virtual int TckSetModelNumber(unsigned long model) = 0;
  /// Sets the remote trigger id.
  /// \param id the id.
  /// \return non-zero on success.
  virtual int SetTckRemoteID(unsigned long id) = 0;
  /// Hands over the 500-byte parameter record.
  /// \param record the parameter record.
  /// \return non-zero on success.
  virtual int TckParamSetup(void* record) = 0;
  /// Enables the servos.
  /// \return non-zero on success.
  virtual int TckEnable() = 0;
  /// Disables the servos (1 on success during initialisation).
  /// \return non-zero on success.
  virtual int TckDisable() = 0;
  /// Starts the encoder index search.
  /// \return non-zero on success.
  virtual int TckIdxSearch() = 0;
  /// Idle mode.
  /// \return non-zero on success.
  virtual int TckIdle() = 0;
  /// Servo mode.
  /// \return non-zero on success.
  virtual int TckServo() = 0;
  /// Tracking mode.
  /// \return non-zero on success.
  virtual int TckTrack() = 0;
  /// Starts the target search with the controller's own parameters.
  /// \return non-zero on success.
  virtual int TckTgtSearch() = 0;
  /// Starts the spiral target search.
  /// \param scan1 first scan parameter.
  /// \param scan2 second scan parameter.
  /// \return non-zero on success.
  virtual int TckTgtSearch(float scan1, float scan2) = 0;
  /// Starts the ADM search.
  /// \return non-zero on success.
  virtual int TckADMSearch() = 0;
  /// State of the index search: 1 ended well, 0 failed, 5 running.
  /// \param[out] mode operating mode.
  /// \return non-zero on success.
  virtual int TckOpmode(TRACKEROPMODE* mode) = 0;
  /// Moves the axes to absolute encoder angles.
  /// \param target encoder angles, degrees (elevation, azimuth, second elevation, second azimuth).
  /// \return non-zero on success.
  virtual int TckServoMoveTo(const FVECTOR4& target) = 0;
  /// Moves the axes by offsets.
  /// \param offset offsets, degrees, in the same axis order.
  /// \return non-zero on success.
  virtual int TckServoMoveBy(const FVECTOR4& offset) = 0;
  /// Resets the interferometer.
  /// \return non-zero on success.
  virtual int TckResetLaser() = 0;
  /// Sets the interferometer's distance.
  /// \param mm distance, mm.
  /// \return non-zero on success.
  virtual int SetTckInitTrackDistance(float mm) = 0;
  /// Sets the distance the target search assumes.
  /// \param mm distance, mm.
  /// \return non-zero on success.
  virtual int SetTckSearchDistance(float mm) = 0;
  /// Hands over the air values.
  /// \param pressure mmHg.
  /// \param temperature deg C.
  /// \param humidity percent.
  /// \param out the value.
  /// \return non-zero on success.
  virtual int SetEnvironmentVariables(float pressure, float temperature, float humidity, float* out) = 0;
  /// Reads the environment sensors.
  /// \param[out] sensors temperature (deg C) and pressure (mmHg) first.
  /// \param[out] extra further values, may be null.
  /// \return non-zero on success.
  virtual int GetEnvironmentVariables(FVECTOR4* sensors, FVECTOR2* extra) = 0;
  /// Starts the sample stream.
  /// \return non-zero on success.
  virtual int StartRTDataTransmission() = 0;
  /// Stops the sample stream.
  /// \return non-zero on success.
  virtual int StopRTDataTransmission() = 0;
  /// Copies the newest sample.
  /// \param[out] sample an RT_SAMPLE.
  /// \return non-zero on success.
  virtual int RetrieveRTData(void* sample) = 0;
  /// Copies the latched sample.
  /// \param[out] latched a LATCHED_RAW.
  /// \return non-zero on success.
  virtual int getLatchedData(void* latched) = 0;
  /// Latches a sample now.
  /// \return non-zero on success.
  virtual int ProbeTrigger() = 0;
  /// Acknowledges the remote trigger.
  /// \param ok the acknowledgement.
  /// \return non-zero on success.
  virtual int TckRemoteTriggerReturn(bool ok) = 0;
  /// Re-references the distance from the ADM after a beam break.
  /// \return non-zero on success.
  virtual int UseADM() = 0;
  /// Keeps the interferometer alone after a beam break.
  /// \return non-zero on success.
  virtual int UseIFM() = 0;
  /// Marks the tracker as one with an ADM.
  /// \return non-zero on success.
  virtual int SetADMFlag() = 0;
  /// Switches the ADM compensation on.
  /// \return non-zero on success.
  virtual int SetAdmCompOn() = 0;
  /// Switches the ADM compensation off.
  /// \return non-zero on success.
  virtual int SetAdmCompOff() = 0;
  /// Starts the accessory detection.
  /// \return non-zero on success.
  virtual int DetectAccessory() = 0;
  /// The accessory state once known.
  /// \param[out] state accessory state.
  /// \return non-zero on success.
  virtual int GetAccessoryState(int* state) = 0;
  /// Adds checksums to the link.
  /// \return non-zero on success.
  virtual int Set_CRC_On() = 0;
  /// Removes the checksums from the link.
  /// \return non-zero on success.
  virtual int Set_CRC_Off() = 0;
  /// Builds the checksum table.
  /// \return non-zero on success.
  virtual int init_crc_table() = 0;
  /// Checksum errors counted on the link.
  /// \return the value.
  virtual long GetCrcErrNum() = 0;
  /// Reads the servo gains of one axis.
  /// \param axis axis index.
  /// \param out the value.
  /// \return true on success.
  virtual bool ReadbackPID(int axis, PIDBLK& out) = 0;

  /// \return the capture manager the controller owns.
  SIMMGRLEVEL0* SimManager() const { return m_simMgr; }
  /// \return the lamp manager the controller owns.
  LED_MANAGER* LedManager() const { return m_ledMgr; }

 protected:
  SIMMGRLEVEL0* m_simMgr = nullptr;
  LED_MANAGER* m_ledMgr = nullptr;
  float m_setup[5];
  float m_position[4];
  std::uint32_t m_status[4];
};
