/*
 * Test subclasses that give each device class the pure operations it lacks, so it can be
 * instantiated. FillDistinct writes a value into every field that differs from its default, and
 * AllFields returns all fields as doubles in declared order. Copy tests compare whole objects
 * through these two members, and Google Test names each typed case from the probe's kName. The
 * five hardware boards share one base template, BoardProbe, which lists address, bus, map, an
 * optional config word, the channel count and then each channel word, and reads and writes channel
 * words directly.
 */
#pragma once
// Test subclasses of the device classes: they supply the pure operations, set every field to a value
// that differs from its default, and list all fields in declared order (hardware bases followed by
// their channel words), so that tests can compare whole objects.

#include <cstdint>
#include <vector>

#include "kavtracker/devices.h"

namespace kav::test {

using FieldList = std::vector<double>;  // every 32-bit field fits a double exactly

// Each probe's field list has to follow the base's declared fields exactly, so a field added to
// the device must also be added here, or copy tests will not see it.
class EncoderProbe : public ENCODER {
 public:
  static constexpr const char* kName = "Encoder";
  void FillDistinct() {
    // A negative raw value checks that the sign survives a copy.
    m_rawReading = -11;
    m_encoderLines = 12;
    m_subdivision = 13;
    // Fractions like 1.5f are exact in binary, so the float-to-double conversion in AllFields
    // compares exactly.
    m_engScale = 1.5f;
    m_error = 14;
    m_index = 15;
  }
  FieldList AllFields() const {
    return {double(m_rawReading), double(m_encoderLines), double(m_subdivision),
            m_engScale,           double(m_error),        double(m_index)};
  }
};

class AbsLaserProbe : public ABSLASER {
 public:
  static constexpr const char* kName = "AbsLaser";
  void FillDistinct() {
    m_rawReading = -21;
    m_factor = 2.5f;
    m_error = 22;
  }
  FieldList AllFields() const { return {double(m_rawReading), m_factor, double(m_error)}; }
};

class RollDetectorProbe : public ROLLDETECTOR {
 public:
  static constexpr const char* kName = "RollDetector";
  void FillDistinct() {
    // The value 31 lets a copy test see this field carried along; value tests read it through
    // Reserved.
    m_reserved = 31;
    m_rawAngle = -32;
    m_intensity = 33;
    m_factor1 = 3.5f;
    m_factor2 = 4.5f;
  }
  FieldList AllFields() const {
    return {double(m_reserved), double(m_rawAngle), double(m_intensity), m_factor1, m_factor2};
  }
  std::int32_t Reserved() const { return m_reserved; }
};

class TiltSensorProbe : public TILTSENSOR {
 public:
  static constexpr const char* kName = "TiltSensor";
  void FillDistinct() {
    // The double braces initialize the array member v inside the vector aggregate.
    m_rawReading = LVECTOR2{{41, -42}};
    m_factor = FVECTOR2{{0.25f, 0.75f}};
  }
  FieldList AllFields() const {
    return {double(m_rawReading.v[0]), double(m_rawReading.v[1]), m_factor.v[0], m_factor.v[1]};
  }
};

class PhotosensorProbe : public PHOTOSENSOR {
 public:
  static constexpr const char* kName = "Photosensor";
  // Overrides of pure operations return 1 only so that the probe can be instantiated; tests never
  // rely on what they do.
  int ParamReceiptAckldg() override { return 1; }
  void FillDistinct() {
    m_rawReading = LVECTOR4{{51, 52, -53, 54}};
    m_factor = FVECTOR4{{0.5f, 1.5f, 2.5f, 3.5f}};
    m_setpoint = FVECTOR2{{0.125f, -0.125f}};
    m_threshold = 0.0625f;
  }
  FieldList AllFields() const {
    FieldList fields;
    for (std::int32_t raw : m_rawReading.v) fields.push_back(raw);
    for (float factor : m_factor.v) fields.push_back(factor);
    fields.push_back(m_setpoint.v[0]);
    fields.push_back(m_setpoint.v[1]);
    fields.push_back(m_threshold);
    return fields;
  }
};

class SensorIdProbe : public SENSORID {
 public:
  static constexpr const char* kName = "SensorId";
  void FillDistinct() {
    m_manufacturersId = 61;
    m_modelNumber = 62;
    m_majorRevision = 63;
    m_minorRevision = 64;
    m_serialNumber = 65;
    m_remoteId = 66;
    // A value with its top bits set checks that the full 32-bit unsigned range survives a copy. As
    // a double it stays exact.
    m_tgSerialNumber = 0xFFFFFFF0u;
  }
  FieldList AllFields() const {
    return {double(m_manufacturersId), double(m_modelNumber), double(m_majorRevision), double(m_minorRevision),
            double(m_serialNumber),    double(m_remoteId),    double(m_tgSerialNumber)};
  }
};

class TimerProbe : public TIMER {
 public:
  static constexpr const char* kName = "Timer";
  void FillDistinct() { m_time = 71; }
  FieldList AllFields() const { return {double(m_time)}; }
};

class TckModeProbe : public TCKMODE {
 public:
  static constexpr const char* kName = "TckMode";
  // The copy test's guard loop fails if this value ever equals the default mode.
  void FillDistinct() { m_mode = kModeTracking; }
  FieldList AllFields() const { return {double(m_mode)}; }
};

class LedManagerProbe : public LED_MANAGER {
 public:
  static constexpr const char* kName = "LedManager";
  int updateStatus(LEDSTATUS /*status*/) override { return 1; }
  int ParamReceiptAckldg() override { return 1; }
  void FillDistinct() { m_status = 5; }
  FieldList AllFields() const { return {double(m_status)}; }
};

class BeepProbe : public BEEP_MANAGER {
 public:
  static constexpr const char* kName = "Beep";
  using BEEP_MANAGER::BEEP_MANAGER;
  int Beep() override { return 1; }
  void FillDistinct() {
    m_frequencyHz = 880;
    m_durationMs = 250;
  }
  FieldList AllFields() const { return {double(m_frequencyHz), double(m_durationMs)}; }
};

class ControlLawProbe : public CONTROLAW {
 public:
  static constexpr const char* kName = "ControlLaw";
  int Init() override { return 1; }
  int Reset() override { return 1; }
  int Enable() override { return 1; }
  int Disable() override { return 1; }
  int SetGains(const PIDBLK& /*gains*/) override { return 1; }
  int Gains(PIDBLK* /*gains*/) override { return 1; }
  int SetLimit(float /*limit*/) override { return 1; }
  int Update(float /*error*/, float* /*command*/) override { return 1; }
  void FillDistinct() {
    m_axis = 81;
    m_state = 82;
  }
  FieldList AllFields() const { return {double(m_axis), double(m_state)}; }
};

class AdcProbe : public ADC {
 public:
  static constexpr const char* kName = "Adc";
  using ADC::ADC;
  int Sample(float* value) override {
    *value = m_value;
    return 1;
  }
  void FillDistinct() { m_value = 2.75f; }
  FieldList AllFields() const { return {m_value}; }
};

class DacProbe : public DAC {
 public:
  static constexpr const char* kName = "Dac";
  using DAC::DAC;
  int Write(int counts) override {
    m_value = counts;
    return 1;
  }
  int Read(int* counts) override {
    *counts = m_value;
    return 1;
  }
  int Enable() override { return 1; }
  int Disable() override { return 1; }
  void FillDistinct() { m_value = -91; }
  FieldList AllFields() const { return {double(m_value)}; }
};

// The hardware bases share one shape; this mixes the common probe operations into each.
template <typename Board>
class BoardProbe : public Board {
 public:
  using Board::Board;

  // this-> is required because Board is a dependent base; unqualified names would not be found
  // inside the template.
  std::uint32_t ChannelCount() const { return this->m_channelCount; }
  const std::uint32_t* Channels() const { return this->m_channels.get(); }
  // The channel must be below ChannelCount; the array is indexed directly.
  void SetChannel(std::uint32_t channel, std::uint32_t word) { this->m_channels[channel] = word; }

 protected:
  // reset frees any array the board already owned before installing three words, so filling a
  // constructed board does not leak.
  void FillBoard() {
    this->m_baseAddress = 0x300;
    this->m_busType = kBusPci;
    this->m_mapType = kMapMemory;
    this->m_channelCount = 3;
    this->m_channels.reset(new std::uint32_t[3]{11, 22, 33});
  }
  // Example for a filled AdcBoard: {0x300, kBusPci, kMapMemory, 7, 3, 11, 22, 33}. Channel words
  // are read up to m_channelCount, so the count and array must stay consistent.
  FieldList BoardFields(bool withConfig, std::uint32_t config) const {
    FieldList fields = {double(this->m_baseAddress), double(this->m_busType), double(this->m_mapType)};
    // Only ADC and DAC boards pass true; they are the ones with an m_config field.
    if (withConfig) fields.push_back(config);
    fields.push_back(this->m_channelCount);
    for (std::uint32_t i = 0; i < this->m_channelCount; ++i) fields.push_back(this->m_channels[i]);
    return fields;
  }
};

class AdcBoardProbe : public BoardProbe<ADCHW> {
 public:
  static constexpr const char* kName = "AdcBoard";
  using BoardProbe::BoardProbe;
  int StartConversion(std::uint32_t /*channel*/) override { return 1; }
  int ReadChannel(std::uint32_t channel, std::int32_t* counts) override {
    *counts = static_cast<std::int32_t>(m_channels[channel]);
    return 1;
  }
  void FillDistinct() {
    FillBoard();
    m_config = 7;
  }
  FieldList AllFields() const { return BoardFields(true, m_config); }
};

class DacBoardProbe : public BoardProbe<DACHW> {
 public:
  static constexpr const char* kName = "DacBoard";
  using BoardProbe::BoardProbe;
  int WriteChannel(std::uint32_t channel, std::int32_t counts) override {
    // Stores the signed count as its unsigned bit pattern in the channel word.
    m_channels[channel] = static_cast<std::uint32_t>(counts);
    return 1;
  }
  void FillDistinct() {
    FillBoard();
    m_config = 8;
  }
  FieldList AllFields() const { return BoardFields(true, m_config); }
};

class EncoderBoardProbe : public BoardProbe<ENCODERHW> {
 public:
  static constexpr const char* kName = "EncoderBoard";
  using BoardProbe::BoardProbe;
  int ReadCounter(std::uint32_t /*channel*/, std::int32_t* /*counts*/) override { return 1; }
  int ResetCounter(std::uint32_t /*channel*/) override { return 1; }
  void FillDistinct() { FillBoard(); }
  // Encoder, laser and digital I/O boards have no config word, so their list goes straight from
  // the map type to the count.
  FieldList AllFields() const { return BoardFields(false, 0); }
};

class LaserBoardProbe : public BoardProbe<LASERHW> {
 public:
  static constexpr const char* kName = "LaserBoard";
  using BoardProbe::BoardProbe;
  int ReadCounter(std::uint32_t /*channel*/, std::int32_t* /*counts*/) override { return 1; }
  int ResetCounter(std::uint32_t /*channel*/) override { return 1; }
  void FillDistinct() { FillBoard(); }
  FieldList AllFields() const { return BoardFields(false, 0); }
};

class DigitalIoBoardProbe : public BoardProbe<DIGITALIOHW> {
 public:
  static constexpr const char* kName = "DigitalIoBoard";
  using BoardProbe::BoardProbe;
  int ReadPort(std::uint32_t /*port*/, std::uint32_t* /*bits*/) override { return 1; }
  int WritePort(std::uint32_t /*port*/, std::uint32_t /*bits*/) override { return 1; }
  void FillDistinct() { FillBoard(); }
  FieldList AllFields() const { return BoardFields(false, 0); }
};

}  // namespace kav::test
