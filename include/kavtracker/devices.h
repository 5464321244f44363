#pragma once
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

// Identification of a device object as the controller library's devices report it through
// ObjectID. The base classes leave the record untouched.
struct OBJECT_VERSIONINFO {
  std::uint32_t objectType;     // device kind, numbered by the controller library
  std::uint32_t majorRevision;  // firmware or driver revision of the device
  std::uint32_t minorRevision;
  std::uint32_t build;
};
static_assert(sizeof(OBJECT_VERSIONINFO) == 16, "OBJECT_VERSIONINFO");

// Bus through which a hardware-access object reaches its board.
enum BUSTYPE : std::int32_t {
  kBusIsa = 0,
  kBusPci = 1,
  kBusPc104 = 2,
};

// How the board's registers are addressed.
enum MAPTYPE : std::int32_t {
  kMapIoPort = 0,  // I/O port space
  kMapMemory = 1,  // memory-mapped registers
};

// One capture task's description as the capture manager exchanges it: twelve words, cleared on
// construction and copied word by word.
struct KAV_EXPORT SIMTASK {
  SIMTASK() : word{} {}
  std::uint32_t word[12];
};
static_assert(sizeof(SIMTASK) == 48, "SIMTASK");

// ---------------------------------------------------------------------------------------------
// Sensors

// Angle encoder: raw counts times the engineering scale (degrees per count).
class KAV_EXPORT ENCODER {
 public:
  ENCODER();
  // Scale = 360 / (lines x subdivision). A zero product would make every reading infinite, so it
  // keeps the default scale of 1.0 instead; lines and subdivision are stored as given.
  ENCODER(long lines, long subdivision);
  explicit ENCODER(const float& scale);
  ENCODER(const ENCODER& other);
  ENCODER& operator=(const ENCODER& other);

  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  virtual ~ENCODER();
  virtual int SetRawReading(long raw);
  virtual int Reading(float* degrees);
  virtual int Clear();
  virtual int EngScale(float* scale);
  virtual int SetEngScale(float scale);
  virtual int EncoderLines(long* lines);
  virtual int SetEncoderLines(const long& lines);
  virtual int EncoderSubdivision(long* subdivision);
  virtual int SetEncoderSubdivision(const long& subdivision);
  virtual int GetError(int* error);
  virtual int SetError(int error);
  virtual int GetIndex(int* index);
  virtual int SetIndex(int index);
  virtual int ParamReceiptAckldg();

 protected:
  std::int32_t m_rawReading;
  std::int32_t m_encoderLines;
  std::int32_t m_subdivision;
  float m_engScale;
  int m_error;
  int m_index;
};

// Absolute distance meter: raw counts times the factor.
class KAV_EXPORT ABSLASER {
 public:
  ABSLASER();
  ABSLASER(const ABSLASER& other);
  ABSLASER& operator=(const ABSLASER& other);

  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  virtual ~ABSLASER();
  virtual int RawReading(long* raw);
  // Nothing to reset in the value model; the controller library's meter does the work.
  virtual int Reset();
  virtual int Reading(float* distance);
  // The environment arguments are for meters that compensate themselves; the base ignores them.
  virtual int Reading(float* distance, float a, float b, float c);
  virtual int SetReading(long raw);
  virtual int GetError(int* error);
  virtual int SetError(int error);
  virtual int Factor(float* factor);
  virtual int SetFactor(float factor);
  virtual int ParamReceiptAckldg();

 protected:
  std::int32_t m_rawReading;
  float m_factor;
  int m_error;
};

// Roll detector: raw angle times factor 1, plus the received intensity.
class KAV_EXPORT ROLLDETECTOR {
 public:
  ROLLDETECTOR();
  ROLLDETECTOR(const ROLLDETECTOR& other);
  ROLLDETECTOR& operator=(const ROLLDETECTOR& other);

  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  virtual ~ROLLDETECTOR();
  virtual int Reading(float* angle);
  virtual int SetReading(long rawAngle, long intensity);
  virtual int SetIntensity(long intensity);
  virtual int Intensity(long* intensity);
  virtual int RawAngle(long* rawAngle);
  virtual int Factor(float* factor1, float* factor2);
  virtual int SetFactor(float factor1, float factor2);
  virtual int ParamReceiptAckldg();

 protected:
  std::int32_t m_reserved;  // kept for the controller library; the base never uses it
  std::int32_t m_rawAngle;
  std::int32_t m_intensity;
  float m_factor1;
  float m_factor2;
};

// Two-axis tilt sensor: raw counts times the factor, per axis.
class KAV_EXPORT TILTSENSOR {
 public:
  TILTSENSOR();
  TILTSENSOR(const TILTSENSOR& other);
  TILTSENSOR& operator=(const TILTSENSOR& other);

  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  virtual ~TILTSENSOR();
  virtual int Reading(FVECTOR2* tilt);
  virtual int SetReading(LVECTOR2* raw);
  virtual int Factor(FVECTOR2* factor);
  virtual int SetFactor(FVECTOR2* factor);
  virtual int ParamReceiptAckldg();

 protected:
  LVECTOR2 m_rawReading;
  FVECTOR2 m_factor;
};

// Four-cell position photosensor of the tracking loop: raw counts times the factor, per cell,
// with the beam set-point and the presence threshold.
class KAV_EXPORT PHOTOSENSOR {
 public:
  PHOTOSENSOR();
  PHOTOSENSOR(const PHOTOSENSOR& other);
  PHOTOSENSOR& operator=(const PHOTOSENSOR& other);

  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  virtual ~PHOTOSENSOR();
  virtual int Photoreading(FVECTOR4* reading);
  virtual int SetPhotoreading(LVECTOR4* raw);
  virtual int PhotoFactor(FVECTOR4* factor);
  virtual int SetPhotoFactor(FVECTOR4* factor);
  virtual int PhotoSetpt(FVECTOR2* setpoint);
  virtual int ChgPhotoSetpt(const FVECTOR2& setpoint);
  virtual int PhotoThreshold(float* threshold);
  virtual int ChgPhotoThreshold(const float& threshold);
  virtual int ParamReceiptAckldg() = 0;

 protected:
  LVECTOR4 m_rawReading;
  FVECTOR4 m_factor;
  FVECTOR2 m_setpoint;
  float m_threshold;
};

// ---------------------------------------------------------------------------------------------
// Identity and bookkeeping

// Identity of the controller and of the current target.
class KAV_EXPORT SENSORID {
 public:
  SENSORID();
  SENSORID(const SENSORID& other);
  SENSORID& operator=(const SENSORID& other);

  virtual ~SENSORID();
  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  virtual int GetManufacturersId(unsigned long* id);
  virtual int GetModelNumber(unsigned long* model);
  virtual int GetMajorRevision(unsigned long* revision);
  virtual int GetMinorRevision(unsigned long* revision);
  virtual int GetSerialNumber(unsigned long* serial);
  virtual int GetRemoteID(unsigned long* id);
  // Reports the stored target serial number, like every other getter here.
  virtual int GetTgSerialNumber(unsigned long* serial);
  virtual int SetManufacturersId(unsigned long id);
  virtual int SetModelNumber(unsigned long model);
  virtual int SetMajorRevision(unsigned long revision);
  virtual int SetMinorRevision(unsigned long revision);
  virtual int SetSerialNumber(unsigned long serial);
  virtual int SetRemoteID(unsigned long id);
  virtual int SetTgSerialNumber(unsigned long serial);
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

// A tick counter. Incrementing wraps from the largest value to the smallest, as the controller's
// 32-bit counter does.
class KAV_EXPORT TIMER {
 public:
  TIMER();
  TIMER(const TIMER& other);
  TIMER& operator=(const TIMER& other);

  virtual ~TIMER();
  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  virtual int GetTime(long* time);
  virtual int SetTime(long time);
  virtual int IncrementTime();
  virtual int ParamReceiptAckldg();

 protected:
  std::int32_t m_time;
};

// Operating mode of the tracker.
class KAV_EXPORT TCKMODE {
 public:
  TCKMODE();
  TCKMODE(const TCKMODE& other);
  TCKMODE& operator=(const TCKMODE& other);

  virtual int ObjectID(OBJECT_VERSIONINFO* info);
  virtual ~TCKMODE();
  virtual int GetMode(TRACKEROPMODE* mode);
  virtual int SetMode(TRACKEROPMODE mode);
  virtual int ParamReceiptAckldg();

 protected:
  TRACKEROPMODE m_mode;
};

// Status lamp of the tracker head. The lamp state lives in the controller: the base only remembers
// the initial status, and setStatus is a request that the controller library's manager carries out.
class KAV_EXPORT LED_MANAGER {
 public:
  LED_MANAGER();
  LED_MANAGER(const LED_MANAGER& other);
  LED_MANAGER& operator=(const LED_MANAGER& other);

  virtual ~LED_MANAGER();
  virtual int getStatus(LEDSTATUS* status);
  virtual int setStatus(int status);
  virtual int updateStatus(LEDSTATUS status) = 0;
  virtual int ParamReceiptAckldg() = 0;

 protected:
  int m_status;
};

// Beeper of the tracker head: the tone it sounds. Only the controller can sound it.
class KAV_EXPORT BEEP_MANAGER {
 public:
  explicit BEEP_MANAGER(std::int32_t frequencyHz = 2000, std::int32_t durationMs = 100);
  BEEP_MANAGER(const BEEP_MANAGER& other);
  BEEP_MANAGER& operator=(const BEEP_MANAGER& other);

  virtual ~BEEP_MANAGER();
  virtual int Tone(std::int32_t* frequencyHz, std::int32_t* durationMs);
  virtual int SetTone(std::int32_t frequencyHz, std::int32_t durationMs);
  virtual int Beep() = 0;

 protected:
  std::int32_t m_frequencyHz;
  std::int32_t m_durationMs;
};

// ---------------------------------------------------------------------------------------------
// Control law and converters. Only the controller library gives these operations a meaning.

// Servo control law of one axis.
class KAV_EXPORT CONTROLAW {
 public:
  CONTROLAW();
  CONTROLAW(const CONTROLAW& other);
  CONTROLAW& operator=(const CONTROLAW& other);

  virtual ~CONTROLAW();
  virtual int Init() = 0;
  virtual int Reset() = 0;
  virtual int Enable() = 0;
  virtual int Disable() = 0;
  virtual int SetGains(const PIDBLK& gains) = 0;
  virtual int Gains(PIDBLK* gains) = 0;
  virtual int SetLimit(float limit) = 0;
  // One control step: error in, command out.
  virtual int Update(float error, float* command) = 0;

 protected:
  std::int32_t m_axis;
  std::int32_t m_state;
};

// Analog input: the last converted value.
class KAV_EXPORT ADC {
 public:
  explicit ADC(float value = 0.0f);
  ADC(const ADC& other);
  ADC& operator=(const ADC& other);

  virtual ~ADC();
  virtual int Sample(float* value) = 0;

 protected:
  float m_value;
};

// Analog output: the last written count.
class KAV_EXPORT DAC {
 public:
  explicit DAC(int value = 0);
  DAC(const DAC& other);
  DAC& operator=(const DAC& other);

  virtual ~DAC();
  virtual int Write(int counts) = 0;
  virtual int Read(int* counts) = 0;
  virtual int Enable() = 0;
  virtual int Disable() = 0;

 protected:
  int m_value;
};

// Digital input and output lines.
class KAV_EXPORT DIGITALIO {
 public:
  DIGITALIO();
  DIGITALIO(const DIGITALIO& other);
  DIGITALIO& operator=(const DIGITALIO& other);

  virtual ~DIGITALIO();
  virtual int ReadBits(std::uint32_t* bits) = 0;
  virtual int WriteBits(std::uint32_t bits) = 0;
};

// ---------------------------------------------------------------------------------------------
// Hardware access. Each object addresses one board: its base address, bus and mapping, and an
// array of one word per channel that holds the last value read or written on that channel (some
// boards cannot read their outputs back). The object owns the array; copies get their own.
// Allocation failure leaves no array and a channel count of 0.

class KAV_EXPORT ADCHW {
 public:
  ADCHW();
  ADCHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels);
  ADCHW(const ADCHW& other);
  ADCHW& operator=(const ADCHW& other);

  virtual ~ADCHW();
  virtual int StartConversion(std::uint32_t channel) = 0;
  virtual int ReadChannel(std::uint32_t channel, std::int32_t* counts) = 0;
  // Re-addresses the object; the channel array is replaced by a cleared one. Returns 0 when the
  // array cannot be allocated.
  virtual int Setup(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels);

 protected:
  std::uint32_t m_baseAddress;
  BUSTYPE m_busType;
  MAPTYPE m_mapType;
  std::uint32_t m_config;  // converter configuration (range, gain), kept for the controller library
  std::uint32_t m_channelCount;
  std::unique_ptr<std::uint32_t[]> m_channels;
};

class KAV_EXPORT DACHW {
 public:
  DACHW();
  DACHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels);
  DACHW(const DACHW& other);
  DACHW& operator=(const DACHW& other);

  virtual ~DACHW();
  virtual int WriteChannel(std::uint32_t channel, std::int32_t counts) = 0;

 protected:
  std::uint32_t m_baseAddress;
  BUSTYPE m_busType;
  MAPTYPE m_mapType;
  std::uint32_t m_config;  // converter configuration (range), kept for the controller library
  std::uint32_t m_channelCount;
  std::unique_ptr<std::uint32_t[]> m_channels;
};

class KAV_EXPORT ENCODERHW {
 public:
  ENCODERHW();
  ENCODERHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels);
  ENCODERHW(const ENCODERHW& other);
  ENCODERHW& operator=(const ENCODERHW& other);

  virtual ~ENCODERHW();
  virtual int ReadCounter(std::uint32_t channel, std::int32_t* counts) = 0;
  virtual int ResetCounter(std::uint32_t channel) = 0;

 protected:
  std::uint32_t m_baseAddress;
  BUSTYPE m_busType;
  MAPTYPE m_mapType;
  std::uint32_t m_channelCount;
  std::unique_ptr<std::uint32_t[]> m_channels;
};

// Interferometer fringe counters.
class KAV_EXPORT LASERHW {
 public:
  LASERHW();
  LASERHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels);
  LASERHW(const LASERHW& other);
  LASERHW& operator=(const LASERHW& other);

  virtual ~LASERHW();
  virtual int ReadCounter(std::uint32_t channel, std::int32_t* counts) = 0;
  virtual int ResetCounter(std::uint32_t channel) = 0;

 protected:
  std::uint32_t m_baseAddress;
  BUSTYPE m_busType;
  MAPTYPE m_mapType;
  std::uint32_t m_channelCount;
  std::unique_ptr<std::uint32_t[]> m_channels;
};

// Digital ports; a channel is one port of up to 32 lines.
class KAV_EXPORT DIGITALIOHW {
 public:
  DIGITALIOHW();
  DIGITALIOHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels);
  DIGITALIOHW(const DIGITALIOHW& other);
  DIGITALIOHW& operator=(const DIGITALIOHW& other);

  virtual ~DIGITALIOHW();
  virtual int ReadPort(std::uint32_t port, std::uint32_t* bits) = 0;
  virtual int WritePort(std::uint32_t port, std::uint32_t bits) = 0;

 protected:
  std::uint32_t m_baseAddress;
  BUSTYPE m_busType;
  MAPTYPE m_mapType;
  std::uint32_t m_channelCount;
  std::unique_ptr<std::uint32_t[]> m_channels;
};
