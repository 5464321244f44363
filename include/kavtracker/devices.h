#pragma once
/// \file
/// Device classes shared by host programs and the controller library.
//
// Device classes shared by host programs and the controller library. Each gives one device a plain
// value model (a raw integer reading and a scale factor) and a default behaviour; the controller
// library derives its devices from them and overrides the virtual operations.
//
// These classes are an ABI: the order of the virtual operations is the order of their table slots
// and the order of the fields is the object layout. Append nothing in the middle, reorder nothing.
//
// Accessors return an int status: 1 in the base classes. An out-pointer or in-pointer that is null
// returns 0 and touches nothing, so a careless caller gets a failure instead of a crash.
//
// Integer fields are 32-bit. The operations keep the declared types (long, unsigned long) of the
// interface; values wider than 32 bits are truncated when stored.

#include <cstdint>
#include <memory>

#include "kavtracker/controller.h"
#include "kavtracker/export.h"
#include "kavtracker/vectors.h"

namespace kav {
namespace devices {
struct BoardCopy;  // copies of the hardware-access classes
}  // namespace devices
}  // namespace kav

/// Identification of a device object as the controller library's devices report it through
/// ObjectID. The base classes leave the record untouched.
struct OBJECT_VERSIONINFO {
  std::uint32_t objectType;     ///< device kind, numbered by the controller library
  std::uint32_t majorRevision;  ///< firmware or driver revision of the device
  std::uint32_t minorRevision;  ///< minor revision
  std::uint32_t build;          ///< build number
};
static_assert(sizeof(OBJECT_VERSIONINFO) == 16, "OBJECT_VERSIONINFO");

/// Bus through which a hardware-access object reaches its board.
enum BUSTYPE : std::int32_t {
  kBusIsa = 0,    ///< ISA
  kBusPci = 1,    ///< PCI
  kBusPc104 = 2,  ///< PC/104
};

/// How the board's registers are addressed.
enum MAPTYPE : std::int32_t {
  kMapIoPort = 0,  ///< I/O port space
  kMapMemory = 1,  ///< memory-mapped registers
};

/// One capture task's description as the capture manager exchanges it: twelve words, cleared on
/// construction and copied word by word.
struct KAV_EXPORT SIMTASK {
  /// A cleared description.
  SIMTASK() : word{} {}
  std::uint32_t word[12];  ///< the twelve words
};
static_assert(sizeof(SIMTASK) == 48, "SIMTASK");

// ---------------------------------------------------------------------------------------------
// Sensors

/// Angle encoder: raw counts times the engineering scale (degrees per count).
class KAV_EXPORT ENCODER {
 public:
  /// An object with the default values.
  ENCODER();
  /// Scale = 360 / (lines x subdivision). A zero product would make every reading infinite, so it
  /// keeps the default scale of 1.0 instead; lines and subdivision are stored as given.
  /// \param lines lines of the disc.
  /// \param subdivision interpolation per line.
  ENCODER(long lines, long subdivision);
  /// An encoder with a given scale.
  /// \param scale degrees per count.
  explicit ENCODER(const float& scale);
  /// Copies the value model.
  /// \param other the object copied.
  ENCODER(const ENCODER& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  ENCODER& operator=(const ENCODER& other);

  /// Identifies the device object.
  /// \param[out] info identification, filled by the controller library's devices; the base leaves it untouched.
  /// \return 1; 0 when a pointer argument is null.
  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  /// Destroys the object.
  virtual ~ENCODER();
  /// Stores a raw reading, counts.
  /// \param raw raw counts.
  /// \return 1.
  virtual int SetRawReading(long raw);
  /// The angle: raw reading times the scale, degrees.
  /// \param[out] degrees angle, degrees.
  /// \return 1; 0 when a pointer argument is null.
  virtual int Reading(float* degrees);
  /// Clears the raw reading.
  /// \return 1.
  virtual int Clear();
  /// The scale, degrees per count.
  /// \param[out] scale degrees per count.
  /// \return 1; 0 when a pointer argument is null.
  virtual int EngScale(float* scale);
  /// Sets the scale, degrees per count.
  /// \param scale degrees per count.
  /// \return 1.
  virtual int SetEngScale(float scale);
  /// Lines of the encoder disc.
  /// \param[out] lines lines of the disc.
  /// \return 1; 0 when a pointer argument is null.
  virtual int EncoderLines(long* lines);
  /// Sets the lines of the encoder disc.
  /// \param lines lines of the disc.
  /// \return 1.
  virtual int SetEncoderLines(const long& lines);
  /// Interpolation per line.
  /// \param[out] subdivision interpolation per line.
  /// \return 1; 0 when a pointer argument is null.
  virtual int EncoderSubdivision(long* subdivision);
  /// Sets the interpolation per line.
  /// \param subdivision interpolation per line.
  /// \return 1.
  virtual int SetEncoderSubdivision(const long& subdivision);
  /// The device's error code.
  /// \param[out] error error code.
  /// \return 1; 0 when a pointer argument is null.
  virtual int GetError(int* error);
  /// Sets the device's error code.
  /// \param error error code.
  /// \return 1.
  virtual int SetError(int error);
  /// The index mark state.
  /// \param[out] index index mark state.
  /// \return 1; 0 when a pointer argument is null.
  virtual int GetIndex(int* index);
  /// Sets the index mark state.
  /// \param index index mark state.
  /// \return 1.
  virtual int SetIndex(int index);
  /// Acknowledges that the device's parameters were received.
  /// \return 1.
  virtual int ParamReceiptAckldg();

 protected:
  std::int32_t m_rawReading;
  std::int32_t m_encoderLines;
  std::int32_t m_subdivision;
  float m_engScale;
  int m_error;
  int m_index;
};

/// Absolute distance meter: raw counts times the factor.
class KAV_EXPORT ABSLASER {
 public:
  /// An object with the default values.
  ABSLASER();
  /// Copies the value model.
  /// \param other the object copied.
  ABSLASER(const ABSLASER& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  ABSLASER& operator=(const ABSLASER& other);

  /// Identifies the device object.
  /// \param[out] info identification, filled by the controller library's devices; the base leaves it untouched.
  /// \return 1; 0 when a pointer argument is null.
  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  /// Destroys the object.
  virtual ~ABSLASER();
  /// The raw reading, counts.
  /// \param[out] raw raw counts.
  /// \return 1; 0 when a pointer argument is null.
  virtual int RawReading(long* raw);
  /// Nothing to reset in the value model; the controller library's meter does the work.
  /// \return 1.
  virtual int Reset();
  /// The distance: raw reading times the factor, mm.
  /// \param[out] distance distance, mm.
  /// \return 1; 0 when a pointer argument is null.
  virtual int Reading(float* distance);
  /// The distance; the environment arguments are for meters that compensate themselves, the base
  /// ignores them.
  /// \param[out] distance distance, mm.
  /// \param a not used by the base.
  /// \param b not used by the base.
  /// \param c not used by the base.
  /// \return 1; 0 when a pointer argument is null.
  virtual int Reading(float* distance, float a, float b, float c);
  /// Stores a raw reading, counts.
  /// \param raw raw counts.
  /// \return 1.
  virtual int SetReading(long raw);
  /// The device's error code.
  /// \param[out] error error code.
  /// \return 1; 0 when a pointer argument is null.
  virtual int GetError(int* error);
  /// Sets the device's error code.
  /// \param error error code.
  /// \return 1.
  virtual int SetError(int error);
  /// The factor, mm per count.
  /// \param[out] factor factor.
  /// \return 1; 0 when a pointer argument is null.
  virtual int Factor(float* factor);
  /// Sets the factor, mm per count.
  /// \param factor factor.
  /// \return 1.
  virtual int SetFactor(float factor);
  /// Acknowledges that the device's parameters were received.
  /// \return 1.
  virtual int ParamReceiptAckldg();

 protected:
  std::int32_t m_rawReading;
  float m_factor;
  int m_error;
};

/// Roll detector: raw angle times factor 1, plus the received intensity.
class KAV_EXPORT ROLLDETECTOR {
 public:
  /// An object with the default values.
  ROLLDETECTOR();
  /// Copies the value model.
  /// \param other the object copied.
  ROLLDETECTOR(const ROLLDETECTOR& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  ROLLDETECTOR& operator=(const ROLLDETECTOR& other);

  /// Identifies the device object.
  /// \param[out] info identification, filled by the controller library's devices; the base leaves it untouched.
  /// \return 1; 0 when a pointer argument is null.
  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  /// Destroys the object.
  virtual ~ROLLDETECTOR();
  /// The roll angle: raw angle times the first factor.
  /// \param[out] angle roll angle.
  /// \return 1; 0 when a pointer argument is null.
  virtual int Reading(float* angle);
  /// Stores a raw angle and the received intensity.
  /// \param rawAngle raw angle, counts.
  /// \param intensity received intensity.
  /// \return 1.
  virtual int SetReading(long rawAngle, long intensity);
  /// Stores the received intensity.
  /// \param intensity received intensity.
  /// \return 1.
  virtual int SetIntensity(long intensity);
  /// The received intensity.
  /// \param[out] intensity received intensity.
  /// \return 1; 0 when a pointer argument is null.
  virtual int Intensity(long* intensity);
  /// The raw angle, counts.
  /// \param[out] rawAngle raw angle, counts.
  /// \return 1; 0 when a pointer argument is null.
  virtual int RawAngle(long* rawAngle);
  /// The two factors.
  /// \param[out] factor1 first factor.
  /// \param[out] factor2 second factor.
  /// \return 1; 0 when a pointer argument is null.
  virtual int Factor(float* factor1, float* factor2);
  /// Sets the two factors.
  /// \param factor1 first factor.
  /// \param factor2 second factor.
  /// \return 1.
  virtual int SetFactor(float factor1, float factor2);
  /// Acknowledges that the device's parameters were received.
  /// \return 1.
  virtual int ParamReceiptAckldg();

 protected:
  std::int32_t m_reserved;  // kept for the controller library; the base never uses it
  std::int32_t m_rawAngle;
  std::int32_t m_intensity;
  float m_factor1;
  float m_factor2;
};

/// Two-axis tilt sensor: raw counts times the factor, per axis.
class KAV_EXPORT TILTSENSOR {
 public:
  /// An object with the default values.
  TILTSENSOR();
  /// Copies the value model.
  /// \param other the object copied.
  TILTSENSOR(const TILTSENSOR& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  TILTSENSOR& operator=(const TILTSENSOR& other);

  /// Identifies the device object.
  /// \param[out] info identification, filled by the controller library's devices; the base leaves it untouched.
  /// \return 1; 0 when a pointer argument is null.
  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  /// Destroys the object.
  virtual ~TILTSENSOR();
  /// The tilt per axis: raw counts times the factor.
  /// \param[out] tilt tilt of both axes.
  /// \return 1; 0 when a pointer argument is null.
  virtual int Reading(FVECTOR2* tilt);
  /// Stores the raw counts of both axes.
  /// \param raw raw counts.
  /// \return 1; 0 when a pointer argument is null.
  virtual int SetReading(LVECTOR2* raw);
  /// The factors of both axes.
  /// \param[out] factor factor.
  /// \return 1; 0 when a pointer argument is null.
  virtual int Factor(FVECTOR2* factor);
  /// Sets the factors of both axes.
  /// \param factor factor.
  /// \return 1; 0 when a pointer argument is null.
  virtual int SetFactor(FVECTOR2* factor);
  /// Acknowledges that the device's parameters were received.
  /// \return 1.
  virtual int ParamReceiptAckldg();

 protected:
  LVECTOR2 m_rawReading;
  FVECTOR2 m_factor;
};

/// Four-cell position photosensor of the tracking loop: raw counts times the factor, per cell,
/// with the beam set-point and the presence threshold.
class KAV_EXPORT PHOTOSENSOR {
 public:
  /// An object with the default values.
  PHOTOSENSOR();
  /// Copies the value model.
  /// \param other the object copied.
  PHOTOSENSOR(const PHOTOSENSOR& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  PHOTOSENSOR& operator=(const PHOTOSENSOR& other);

  /// Identifies the device object.
  /// \param[out] info identification, filled by the controller library's devices; the base leaves it untouched.
  /// \return 1; 0 when a pointer argument is null.
  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  /// Destroys the object.
  virtual ~PHOTOSENSOR();
  /// The four cells: raw counts times the factor.
  /// \param[out] reading the four cells.
  /// \return 1; 0 when a pointer argument is null.
  virtual int Photoreading(FVECTOR4* reading);
  /// Stores the raw counts of the four cells.
  /// \param raw raw counts.
  /// \return 1; 0 when a pointer argument is null.
  virtual int SetPhotoreading(LVECTOR4* raw);
  /// The factors of the four cells.
  /// \param[out] factor factor.
  /// \return 1; 0 when a pointer argument is null.
  virtual int PhotoFactor(FVECTOR4* factor);
  /// Sets the factors of the four cells.
  /// \param factor factor.
  /// \return 1; 0 when a pointer argument is null.
  virtual int SetPhotoFactor(FVECTOR4* factor);
  /// The beam set-point of the tracking loop.
  /// \param[out] setpoint beam set-point.
  /// \return 1; 0 when a pointer argument is null.
  virtual int PhotoSetpt(FVECTOR2* setpoint);
  /// Sets the beam set-point of the tracking loop.
  /// \param setpoint beam set-point.
  /// \return 1.
  virtual int ChgPhotoSetpt(const FVECTOR2& setpoint);
  /// The intensity above which a beam counts as present.
  /// \param[out] threshold presence threshold.
  /// \return 1; 0 when a pointer argument is null.
  virtual int PhotoThreshold(float* threshold);
  /// Sets the presence threshold.
  /// \param threshold presence threshold.
  /// \return 1.
  virtual int ChgPhotoThreshold(const float& threshold);
  /// Acknowledges that the device's parameters were received (controller library).
  /// \return non-zero on success.
  virtual int ParamReceiptAckldg() = 0;

 protected:
  LVECTOR4 m_rawReading;
  FVECTOR4 m_factor;
  FVECTOR2 m_setpoint;
  float m_threshold;
};

// ---------------------------------------------------------------------------------------------
// Identity and bookkeeping

/// Identity of the controller and of the current target.
class KAV_EXPORT SENSORID {
 public:
  /// An object with the default values.
  SENSORID();
  /// Copies the value model.
  /// \param other the object copied.
  SENSORID(const SENSORID& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  SENSORID& operator=(const SENSORID& other);

  /// Destroys the object.
  virtual ~SENSORID();
  /// Identifies the device object.
  /// \param[out] info identification, filled by the controller library's devices; the base leaves it untouched.
  /// \return 1; 0 when a pointer argument is null.
  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  /// The manufacturer's id.
  /// \param[out] id the id.
  /// \return 1; 0 when a pointer argument is null.
  virtual int GetManufacturersId(unsigned long* id);
  /// The model number.
  /// \param[out] model the model number.
  /// \return 1; 0 when a pointer argument is null.
  virtual int GetModelNumber(unsigned long* model);
  /// The firmware major revision.
  /// \param[out] revision the revision.
  /// \return 1; 0 when a pointer argument is null.
  virtual int GetMajorRevision(unsigned long* revision);
  /// The firmware minor revision.
  /// \param[out] revision the revision.
  /// \return 1; 0 when a pointer argument is null.
  virtual int GetMinorRevision(unsigned long* revision);
  /// The tracker serial number.
  /// \param[out] serial the serial number.
  /// \return 1; 0 when a pointer argument is null.
  virtual int GetSerialNumber(unsigned long* serial);
  /// The remote trigger id.
  /// \param[out] id the id.
  /// \return 1; 0 when a pointer argument is null.
  virtual int GetRemoteID(unsigned long* id);
  /// The target serial number stored last.
  /// \param[out] serial the serial number.
  /// \return 1; 0 when a pointer argument is null.
  virtual int GetTgSerialNumber(unsigned long* serial);
  /// Sets the manufacturer's id.
  /// \param id the id.
  /// \return 1.
  virtual int SetManufacturersId(unsigned long id);
  /// Sets the model number.
  /// \param model the model number.
  /// \return 1.
  virtual int SetModelNumber(unsigned long model);
  /// Sets the firmware major revision.
  /// \param revision the revision.
  /// \return 1.
  virtual int SetMajorRevision(unsigned long revision);
  /// Sets the firmware minor revision.
  /// \param revision the revision.
  /// \return 1.
  virtual int SetMinorRevision(unsigned long revision);
  /// Sets the tracker serial number.
  /// \param serial the serial number.
  /// \return 1.
  virtual int SetSerialNumber(unsigned long serial);
  /// Sets the remote trigger id.
  /// \param id the id.
  /// \return 1.
  virtual int SetRemoteID(unsigned long id);
  /// Sets the target serial number.
  /// \param serial the serial number.
  /// \return 1.
  virtual int SetTgSerialNumber(unsigned long serial);
  /// Acknowledges that the device's parameters were received.
  /// \return 1.
  virtual int ParamReceiptAckldg();

 protected:
  std::uint32_t m_manufacturersId;
  std::uint32_t m_modelNumber;
  std::uint32_t m_majorRevision;
  std::uint32_t m_minorRevision;
  std::uint32_t m_serialNumber;
  std::uint32_t m_remoteId;
  std::uint32_t m_tgSerialNumber;
};

/// A tick counter. Incrementing wraps from the largest value to the smallest, as the controller's
/// 32-bit counter does.
class KAV_EXPORT TIMER {
 public:
  /// An object with the default values.
  TIMER();
  /// Copies the value model.
  /// \param other the object copied.
  TIMER(const TIMER& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  TIMER& operator=(const TIMER& other);

  /// Destroys the object.
  virtual ~TIMER();
  /// Identifies the device object.
  /// \param[out] info identification, filled by the controller library's devices; the base leaves it untouched.
  /// \return 1; 0 when a pointer argument is null.
  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  /// The tick count.
  /// \param[out] time tick count.
  /// \return 1; 0 when a pointer argument is null.
  virtual int GetTime(long* time);
  /// Sets the tick count.
  /// \param time tick count.
  /// \return 1.
  virtual int SetTime(long time);
  /// Advances the tick count by one, wrapping from the largest value to the smallest.
  /// \return 1.
  virtual int IncrementTime();
  /// Acknowledges that the device's parameters were received.
  /// \return 1.
  virtual int ParamReceiptAckldg();

 protected:
  std::int32_t m_time;
};

/// Operating mode of the tracker.
class KAV_EXPORT TCKMODE {
 public:
  /// An object with the default values.
  TCKMODE();
  /// Copies the value model.
  /// \param other the object copied.
  TCKMODE(const TCKMODE& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  TCKMODE& operator=(const TCKMODE& other);

  /// Identifies the device object.
  /// \param[out] info identification, filled by the controller library's devices; the base leaves it untouched.
  /// \return 1; 0 when a pointer argument is null.
  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  /// Destroys the object.
  virtual ~TCKMODE();
  /// The operating mode (kModeIdle ... kModeAdmSearch).
  /// \param[out] mode operating mode.
  /// \return 1; 0 when a pointer argument is null.
  virtual int GetMode(TRACKEROPMODE* mode);
  /// Sets the operating mode.
  /// \param mode operating mode.
  /// \return 1.
  virtual int SetMode(TRACKEROPMODE mode);
  /// Acknowledges that the device's parameters were received.
  /// \return 1.
  virtual int ParamReceiptAckldg();

 protected:
  TRACKEROPMODE m_mode;
};

/// Status lamp of the tracker head. The lamp state lives in the controller: the base only remembers
/// the initial status, and setStatus is a request that the controller library's manager carries out.
class KAV_EXPORT LED_MANAGER {
 public:
  /// An object with the default values.
  LED_MANAGER();
  /// Copies the value model.
  /// \param other the object copied.
  LED_MANAGER(const LED_MANAGER& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  LED_MANAGER& operator=(const LED_MANAGER& other);

  /// Destroys the object.
  virtual ~LED_MANAGER();
  /// The lamp status remembered by the base.
  /// \param[out] status lamp status.
  /// \return 1; 0 when a pointer argument is null.
  virtual int getStatus(LEDSTATUS* status);
  /// Asks for a lamp status; the controller library's manager carries it out.
  /// \param status lamp status.
  /// \return 1.
  virtual int setStatus(int status);
  /// Shows a lamp status (controller library).
  /// \param status lamp status.
  /// \return non-zero on success.
  virtual int updateStatus(LEDSTATUS status) = 0;
  /// Acknowledges that the device's parameters were received (controller library).
  /// \return non-zero on success.
  virtual int ParamReceiptAckldg() = 0;

 protected:
  int m_status;
};

/// Beeper of the tracker head: the tone it sounds. Only the controller can sound it.
class KAV_EXPORT BEEP_MANAGER {
 public:
  /// A beeper with its tone.
  /// \param frequencyHz frequency, Hz.
  /// \param durationMs duration, ms.
  explicit BEEP_MANAGER(std::int32_t frequencyHz = 2000, std::int32_t durationMs = 100);
  /// Copies the value model.
  /// \param other the object copied.
  BEEP_MANAGER(const BEEP_MANAGER& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  BEEP_MANAGER& operator=(const BEEP_MANAGER& other);

  /// Destroys the object.
  virtual ~BEEP_MANAGER();
  /// The tone.
  /// \param[out] frequencyHz frequency, Hz.
  /// \param[out] durationMs duration, ms.
  /// \return 1; 0 when a pointer argument is null.
  virtual int Tone(std::int32_t* frequencyHz, std::int32_t* durationMs);
  /// Sets the tone.
  /// \param frequencyHz frequency, Hz.
  /// \param durationMs duration, ms.
  /// \return 1.
  virtual int SetTone(std::int32_t frequencyHz, std::int32_t durationMs);
  /// Sounds the tone (controller library).
  /// \return non-zero on success.
  virtual int Beep() = 0;

 protected:
  std::int32_t m_frequencyHz;
  std::int32_t m_durationMs;
};

// ---------------------------------------------------------------------------------------------
// Control law and converters. Only the controller library gives these operations a meaning.

/// Servo control law of one axis.
class KAV_EXPORT CONTROLAW {
 public:
  /// An object with the default values.
  CONTROLAW();
  /// Copies the value model.
  /// \param other the object copied.
  CONTROLAW(const CONTROLAW& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  CONTROLAW& operator=(const CONTROLAW& other);

  /// Destroys the object.
  virtual ~CONTROLAW();
  /// Prepares the control law (controller library).
  /// \return non-zero on success.
  virtual int Init() = 0;
  /// Clears the control law's state (controller library).
  /// \return non-zero on success.
  virtual int Reset() = 0;
  /// Switches the axis control on (controller library).
  /// \return non-zero on success.
  virtual int Enable() = 0;
  /// Switches the axis control off (controller library).
  /// \return non-zero on success.
  virtual int Disable() = 0;
  /// Sets the servo gains (controller library).
  /// \param gains servo gains.
  /// \return non-zero on success.
  virtual int SetGains(const PIDBLK& gains) = 0;
  /// The servo gains (controller library).
  /// \param[out] gains servo gains.
  /// \return non-zero on success.
  virtual int Gains(PIDBLK* gains) = 0;
  /// Limits the command (controller library).
  /// \param limit largest command.
  /// \return non-zero on success.
  virtual int SetLimit(float limit) = 0;
  /// One control step: error in, command out (controller library).
  /// \param error error code.
  /// \param[out] command the command.
  /// \return non-zero on success.
  virtual int Update(float error, float* command) = 0;

 protected:
  std::int32_t m_axis;
  std::int32_t m_state;
};

/// Analog input: the last converted value.
class KAV_EXPORT ADC {
 public:
  /// An input holding a value.
  /// \param value the value.
  explicit ADC(float value = 0.0f);
  /// Copies the value model.
  /// \param other the object copied.
  ADC(const ADC& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  ADC& operator=(const ADC& other);

  /// Destroys the object.
  virtual ~ADC();
  /// Converts and returns the input (controller library).
  /// \param[out] value the value.
  /// \return non-zero on success.
  virtual int Sample(float* value) = 0;

 protected:
  float m_value;
};

/// Analog output: the last written count.
class KAV_EXPORT DAC {
 public:
  /// An output holding a count.
  /// \param value the value.
  explicit DAC(int value = 0);
  /// Copies the value model.
  /// \param other the object copied.
  DAC(const DAC& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  DAC& operator=(const DAC& other);

  /// Destroys the object.
  virtual ~DAC();
  /// Writes a count (controller library).
  /// \param counts converter counts.
  /// \return non-zero on success.
  virtual int Write(int counts) = 0;
  /// The count written last (controller library).
  /// \param[out] counts converter counts.
  /// \return non-zero on success.
  virtual int Read(int* counts) = 0;
  /// Enables the output (controller library).
  /// \return non-zero on success.
  virtual int Enable() = 0;
  /// Disables the output (controller library).
  /// \return non-zero on success.
  virtual int Disable() = 0;

 protected:
  int m_value;
};

/// Digital input and output lines.
class KAV_EXPORT DIGITALIO {
 public:
  /// An object with the default values.
  DIGITALIO();
  /// Copies the value model.
  /// \param other the object copied.
  DIGITALIO(const DIGITALIO& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  DIGITALIO& operator=(const DIGITALIO& other);

  /// Destroys the object.
  virtual ~DIGITALIO();
  /// Reads the input lines (controller library).
  /// \param[out] bits line states, one bit per line.
  /// \return non-zero on success.
  virtual int ReadBits(std::uint32_t* bits) = 0;
  /// Writes the output lines (controller library).
  /// \param bits line states, one bit per line.
  /// \return non-zero on success.
  virtual int WriteBits(std::uint32_t bits) = 0;
};

// ---------------------------------------------------------------------------------------------
// Hardware access. Each object addresses one board: its base address, bus and mapping, and an
// array of one word per channel that holds the last value read or written on that channel (some
// boards cannot read their outputs back). The object owns the array; copies get their own.
// Allocation failure leaves no array and a channel count of 0.

/// Analog input board: one word per channel holds the last converted value.
class KAV_EXPORT ADCHW {
 public:
  /// An object with the default values.
  ADCHW();
  /// Addresses one board; the channel array starts cleared.
  /// \param baseAddress base address of the board.
  /// \param bus bus of the board.
  /// \param map how the registers are addressed.
  /// \param channels number of channels.
  ADCHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels);
  /// Copies the value model.
  /// \param other the object copied.
  ADCHW(const ADCHW& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  ADCHW& operator=(const ADCHW& other);

  /// Destroys the object.
  virtual ~ADCHW();
  /// Starts a conversion on a channel (controller library).
  /// \param channel channel index.
  /// \return non-zero on success.
  virtual int StartConversion(std::uint32_t channel) = 0;
  /// Reads a converted channel (controller library).
  /// \param channel channel index.
  /// \param[out] counts converter counts.
  /// \return non-zero on success.
  virtual int ReadChannel(std::uint32_t channel, std::int32_t* counts) = 0;
  /// Re-addresses the object; the channel array is replaced by a cleared one.
  /// \param baseAddress base address of the board.
  /// \param bus bus of the board.
  /// \param map how the registers are addressed.
  /// \param channels number of channels.
  /// \return 1.
  virtual int Setup(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels);

 protected:
  std::uint32_t m_baseAddress;
  BUSTYPE m_busType;
  MAPTYPE m_mapType;
  std::uint32_t m_config;  // converter configuration (range, gain), kept for the controller library
  std::uint32_t m_channelCount;
  std::unique_ptr<std::uint32_t[]> m_channels;

  friend struct kav::devices::BoardCopy;
};

/// Analog output board: one word per channel holds the last written value.
class KAV_EXPORT DACHW {
 public:
  /// An object with the default values.
  DACHW();
  /// Addresses one board; the channel array starts cleared.
  /// \param baseAddress base address of the board.
  /// \param bus bus of the board.
  /// \param map how the registers are addressed.
  /// \param channels number of channels.
  DACHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels);
  /// Copies the value model.
  /// \param other the object copied.
  DACHW(const DACHW& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  DACHW& operator=(const DACHW& other);

  /// Destroys the object.
  virtual ~DACHW();
  /// Writes a channel (controller library).
  /// \param channel channel index.
  /// \param counts converter counts.
  /// \return non-zero on success.
  virtual int WriteChannel(std::uint32_t channel, std::int32_t counts) = 0;

 protected:
  std::uint32_t m_baseAddress;
  BUSTYPE m_busType;
  MAPTYPE m_mapType;
  std::uint32_t m_config;  // converter configuration (range), kept for the controller library
  std::uint32_t m_channelCount;
  std::unique_ptr<std::uint32_t[]> m_channels;

  friend struct kav::devices::BoardCopy;
};

/// Encoder counter board: one word per channel holds the last count read.
class KAV_EXPORT ENCODERHW {
 public:
  /// An object with the default values.
  ENCODERHW();
  /// Addresses one board; the channel array starts cleared.
  /// \param baseAddress base address of the board.
  /// \param bus bus of the board.
  /// \param map how the registers are addressed.
  /// \param channels number of channels.
  ENCODERHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels);
  /// Copies the value model.
  /// \param other the object copied.
  ENCODERHW(const ENCODERHW& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  ENCODERHW& operator=(const ENCODERHW& other);

  /// Destroys the object.
  virtual ~ENCODERHW();
  /// Reads a counter (controller library).
  /// \param channel channel index.
  /// \param[out] counts converter counts.
  /// \return non-zero on success.
  virtual int ReadCounter(std::uint32_t channel, std::int32_t* counts) = 0;
  /// Clears a counter (controller library).
  /// \param channel channel index.
  /// \return non-zero on success.
  virtual int ResetCounter(std::uint32_t channel) = 0;

 protected:
  std::uint32_t m_baseAddress;
  BUSTYPE m_busType;
  MAPTYPE m_mapType;
  std::uint32_t m_channelCount;
  std::unique_ptr<std::uint32_t[]> m_channels;

  friend struct kav::devices::BoardCopy;
};

/// Interferometer fringe counters.
class KAV_EXPORT LASERHW {
 public:
  /// An object with the default values.
  LASERHW();
  /// Addresses one board; the channel array starts cleared.
  /// \param baseAddress base address of the board.
  /// \param bus bus of the board.
  /// \param map how the registers are addressed.
  /// \param channels number of channels.
  LASERHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels);
  /// Copies the value model.
  /// \param other the object copied.
  LASERHW(const LASERHW& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  LASERHW& operator=(const LASERHW& other);

  /// Destroys the object.
  virtual ~LASERHW();
  /// Reads a fringe counter (controller library).
  /// \param channel channel index.
  /// \param[out] counts converter counts.
  /// \return non-zero on success.
  virtual int ReadCounter(std::uint32_t channel, std::int32_t* counts) = 0;
  /// Clears a fringe counter (controller library).
  /// \param channel channel index.
  /// \return non-zero on success.
  virtual int ResetCounter(std::uint32_t channel) = 0;

 protected:
  std::uint32_t m_baseAddress;
  BUSTYPE m_busType;
  MAPTYPE m_mapType;
  std::uint32_t m_channelCount;
  std::unique_ptr<std::uint32_t[]> m_channels;

  friend struct kav::devices::BoardCopy;
};

/// Digital ports; a channel is one port of up to 32 lines.
class KAV_EXPORT DIGITALIOHW {
 public:
  /// An object with the default values.
  DIGITALIOHW();
  /// Addresses one board; the channel array starts cleared.
  /// \param baseAddress base address of the board.
  /// \param bus bus of the board.
  /// \param map how the registers are addressed.
  /// \param channels number of channels.
  DIGITALIOHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels);
  /// Copies the value model.
  /// \param other the object copied.
  DIGITALIOHW(const DIGITALIOHW& other);
  /// Copies the value model.
  /// \param other the object copied.
  /// \return this object.
  DIGITALIOHW& operator=(const DIGITALIOHW& other);

  /// Destroys the object.
  virtual ~DIGITALIOHW();
  /// Reads a port (controller library).
  /// \param port port index.
  /// \param[out] bits line states, one bit per line.
  /// \return non-zero on success.
  virtual int ReadPort(std::uint32_t port, std::uint32_t* bits) = 0;
  /// Writes a port (controller library).
  /// \param port port index.
  /// \param bits line states, one bit per line.
  /// \return non-zero on success.
  virtual int WritePort(std::uint32_t port, std::uint32_t bits) = 0;

 protected:
  std::uint32_t m_baseAddress;
  BUSTYPE m_busType;
  MAPTYPE m_mapType;
  std::uint32_t m_channelCount;
  std::unique_ptr<std::uint32_t[]> m_channels;

  friend struct kav::devices::BoardCopy;
};
