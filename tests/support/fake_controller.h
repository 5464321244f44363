#pragma once
// A scripted fake of the tracker controller for unit tests: records every call with its arguments,
// returns what the test programmed (1 by default), and hands out real-time samples that the test
// built byte by byte.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kavtracker/controller.h"
#include "kavtracker/devices.h"

namespace kavtest {

struct Call {
  std::string name;
  std::vector<double> args;
};

// Records calls and programmed results; shared by the controller and its two managers.
class CallLog {
 public:
  int Record(const char* name, std::initializer_list<double> args = {});
  void SetResult(const std::string& name, int result);
  // The next calls of name return these results in turn, then the programmed result.
  void QueueResults(const std::string& name, std::vector<int> results);

  std::vector<Call> Calls() const;
  int Count(const std::string& name) const;
  // Arguments of the latest call of name; empty when it was never called.
  std::vector<double> LastArgs(const std::string& name) const;
  std::vector<std::string> Names() const;
  void Clear();
  // For allocation tests: calls succeed and are not recorded.
  void SetQuiet(bool quiet) { m_quiet.store(quiet, std::memory_order_relaxed); }

 private:
  std::atomic<bool> m_quiet{false};
  mutable std::mutex m_mutex;
  std::vector<Call> m_calls;
  std::map<std::string, int> m_results;
  std::map<std::string, std::deque<int>> m_queued;
};

class FakeLedManager : public LED_MANAGER {
 public:
  explicit FakeLedManager(CallLog& log) : m_log(log) {}
  int setStatus(int status) override;
  int updateStatus(LEDSTATUS status) override;
  int ParamReceiptAckldg() override { return 1; }

 private:
  CallLog& m_log;
};

class FakeSimManager : public SIMMGRLEVEL0 {
 public:
  explicit FakeSimManager(CallLog& log) : m_log(log) {}
  int Init() override;
  int CreateSimTask(std::uint32_t* task) override;
  int StartSimTask(std::uint32_t task) override;
  int DeleteSimTask(std::uint32_t task) override;
  int GetSimTaskStatus(std::uint32_t task, std::uint32_t* status) override;
  int ReportStoredRecordSize(std::uint32_t task, std::uint32_t* records) override;
  int RetrieveStoredRecord(std::uint32_t task, float* buffer, std::uint32_t words) override;
  int SetNumDataRecordTobeLatched(std::uint32_t task, std::uint32_t records) override;
  int SelectTrigEvent(std::uint32_t task, int event, std::uint32_t trigParam) override;
  int Trig_SoftTrigger(std::uint32_t task, int channel) override;
  int SelectStoreChannel(std::uint32_t task, std::uint32_t mask) override;
  std::uint32_t NumOfDataRecordReceived(std::uint32_t task) override;

  // Programmed values.
  std::uint32_t taskId = 7;
  std::uint32_t taskStatus = kSimTaskComplete;
  std::uint32_t storedRecords = 0;
  std::uint32_t receivedRecords = 0;
  std::vector<float> storedWords;  // handed out by RetrieveStoredRecord

 private:
  CallLog& m_log;
};

// Builds one controller sample byte by byte in the controller's sample layout.
class SampleBuilder {
 public:
  SampleBuilder() { m_bytes.fill(0); }
  template <typename T>
  SampleBuilder& Put(std::size_t offset, T value) {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    std::memcpy(m_bytes.data() + offset, &value, sizeof value);
    return *this;
  }
  SampleBuilder& TimeStamp(std::uint32_t ms) { return Put<std::uint32_t>(0, ms); }
  SampleBuilder& State(std::uint8_t state) { return Put<std::uint8_t>(4, state); }
  SampleBuilder& Angles(float elevation, float azimuth) { return Put<float>(8, elevation).Put<float>(12, azimuth); }
  SampleBuilder& Ifm(float mm) { return Put<float>(56, mm); }
  SampleBuilder& Environment(float temperature, float pressure) {
    return Put<float>(76, temperature).Put<float>(80, pressure);
  }
  SampleBuilder& Status(std::uint32_t bits) { return Put<std::uint32_t>(100, bits); }
  const std::array<std::uint8_t, sizeof(RT_SAMPLE)>& Bytes() const { return m_bytes; }

 private:
  std::array<std::uint8_t, sizeof(RT_SAMPLE)> m_bytes;
};

class FakeController : public SIXDTRACKER {
 public:
  FakeController();
  ~FakeController() override;

  CallLog& Log() { return m_log; }
  FakeSimManager& Sim() { return m_sim; }
  FakeLedManager& Led() { return m_led; }

  // Samples are handed out first in, first out; with none queued RetrieveRTData returns 0.
  void PushSample(const SampleBuilder& sample);
  std::size_t PendingSamples() const;

  // Programmed values.
  unsigned long modelNumber = 0;
  unsigned long majorRevision = 4;
  unsigned long minorRevision = 220;
  unsigned long serialNumber = 12345;
  unsigned long remoteId = 0;
  long crcErrors = 0;
  PIDBLK pid[4] = {};
  FVECTOR4 sensors = {{20.0f, 760.0f, 0.0f, 0.0f}};
  FVECTOR2 sensorsExtra = {{0.0f, 0.0f}};
  TRACKEROPMODE opmode = kIndexSearchDone;
  int accessoryState = 0;
  LATCHED_RAW latched = {};
  std::vector<std::uint8_t> paramRecord;  // copy of the last record given to TckParamSetup
  PORT_BLOCK lastPort = {};
  std::string lastPortName;

  // Life and link.
  int Init(void* portBlock) override;
  int TckObjectBind(long timeoutMs) override { return m_log.Record("TckObjectBind", {double(timeoutMs)}); }
  int Ping() override { return m_log.Record("Ping"); }
  int SetMaster() override { return m_log.Record("SetMaster"); }
  int Close() override { return m_log.Record("Close"); }
  int Close_ComPort() override { return m_log.Record("Close_ComPort"); }
  int Quit() override { return m_log.Record("Quit"); }
  // Identity.
  int TckGetModelNumber(unsigned long* out) override { return Out("TckGetModelNumber", out, modelNumber); }
  int TckGetMajorRevision(unsigned long* out) override { return Out("TckGetMajorRevision", out, majorRevision); }
  int TckGetMinorRevision(unsigned long* out) override { return Out("TckGetMinorRevision", out, minorRevision); }
  int TckGetSerialNumber(unsigned long* out) override { return Out("TckGetSerialNumber", out, serialNumber); }
  int TckGetRemoteID(unsigned long* out) override { return Out("TckGetRemoteID", out, remoteId); }
  int TckSetModelNumber(unsigned long model) override {
    return m_log.Record("TckSetModelNumber", {double(model)});
  }
  int SetTckRemoteID(unsigned long id) override { return m_log.Record("SetTckRemoteID", {double(id)}); }
  int TckParamSetup(void* record) override;
  // Modes.
  int TckEnable() override { return m_log.Record("TckEnable"); }
  int TckDisable() override { return m_log.Record("TckDisable"); }
  int TckIdxSearch() override { return m_log.Record("TckIdxSearch"); }
  int TckIdle() override { return m_log.Record("TckIdle"); }
  int TckServo() override { return m_log.Record("TckServo"); }
  int TckTrack() override { return m_log.Record("TckTrack"); }
  int TckTgtSearch() override { return m_log.Record("TckTgtSearch"); }
  int TckTgtSearch(float a, float b) override { return m_log.Record("TckTgtSearch2", {a, b}); }
  int TckADMSearch() override { return m_log.Record("TckADMSearch"); }
  int TckOpmode(TRACKEROPMODE* mode) override;
  // Motion.
  int TckServoMoveTo(const FVECTOR4& t) override {
    return m_log.Record("TckServoMoveTo", {t.v[0], t.v[1], t.v[2], t.v[3]});
  }
  int TckServoMoveBy(const FVECTOR4& t) override {
    return m_log.Record("TckServoMoveBy", {t.v[0], t.v[1], t.v[2], t.v[3]});
  }
  int TckResetLaser() override { return m_log.Record("TckResetLaser"); }
  int SetTckInitTrackDistance(float mm) override { return m_log.Record("SetTckInitTrackDistance", {mm}); }
  int SetTckSearchDistance(float mm) override { return m_log.Record("SetTckSearchDistance", {mm}); }
  // Environment.
  int SetEnvironmentVariables(float pressure, float temperature, float humidity, float* out) override;
  int GetEnvironmentVariables(FVECTOR4* values, FVECTOR2* extra) override;
  // Real-time data.
  // Like the controller library, makes the named per-sample event when streaming starts (the fake
  // never sets it: tests feed samples to the calculation directly).
  int StartRTDataTransmission() override;
  int StopRTDataTransmission() override { return m_log.Record("StopRTDataTransmission"); }
  int RetrieveRTData(void* sample) override;
  int getLatchedData(void* out) override;
  int ProbeTrigger() override { return m_log.Record("ProbeTrigger"); }
  int TckRemoteTriggerReturn(bool ok) override { return m_log.Record("TckRemoteTriggerReturn", {ok ? 1.0 : 0.0}); }
  // Distance meters and accessories.
  int UseADM() override { return m_log.Record("UseADM"); }
  int UseIFM() override { return m_log.Record("UseIFM"); }
  int SetADMFlag() override { return m_log.Record("SetADMFlag"); }
  int SetAdmCompOn() override { return m_log.Record("SetAdmCompOn"); }
  int SetAdmCompOff() override { return m_log.Record("SetAdmCompOff"); }
  int DetectAccessory() override { return m_log.Record("DetectAccessory"); }
  int GetAccessoryState(int* state) override;
  // Link checksums and servo gains.
  int Set_CRC_On() override { return m_log.Record("Set_CRC_On"); }
  int Set_CRC_Off() override { return m_log.Record("Set_CRC_Off"); }
  int init_crc_table() override { return m_log.Record("init_crc_table"); }
  long GetCrcErrNum() override;
  bool ReadbackPID(int axis, PIDBLK& out) override;

  // The fake most recently made by the installed factory.
  static FakeController* last;
  // Port and rate of every Init of every fake since the factory was installed (controllers are
  // remade between attempts, so each one's own log is gone by then).
  static std::vector<std::pair<std::string, unsigned long>> initAttempts;
  // When set, Init answers only on this port at this rate (for the port and rate scans).
  static std::string answerPort;
  static unsigned long answerRate;

 private:
  int Out(const char* name, unsigned long* out, unsigned long value);

  CallLog m_log;
  FakeSimManager m_sim;
  FakeLedManager m_led;
  mutable std::mutex m_sampleMutex;
  std::deque<std::array<std::uint8_t, sizeof(RT_SAMPLE)>> m_samples;
  void* m_sampleEvent = nullptr;
};

// While alive, every controller object the library makes is a new FakeController.
class ScopedFakeFactory {
 public:
  ScopedFakeFactory();
  ~ScopedFakeFactory();
  ScopedFakeFactory(const ScopedFakeFactory&) = delete;
  ScopedFakeFactory& operator=(const ScopedFakeFactory&) = delete;
  // Makes the factory hand out null, as when the controller object cannot be made.
  static void FailNext(bool fail);
};

}  // namespace kavtest
