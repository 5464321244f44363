#pragma once
// Our tracker controller: the controller interface over a simulated controller reached through the
// registry (registry.h). Init opens the link to the controller registered on the port at the rate;
// every command then goes to it. A command that the link cannot carry (closed link, silent or
// refusing controller) returns 0.
//
// While the real-time transmission runs, a producer thread keeps the simulated controller in step
// with the process clock and sets the named event "Event<serial>" whenever new samples have come;
// RetrieveRTData hands out the newest one.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "kavtracker/controller.h"
#include "platform/event.h"
#include "velcore/registry.h"

class S_SIMMGRLEVEL0;
class S_LED_MANAGER;

class S_SIXDTRACKER : public SIXDTRACKER {
 public:
  S_SIXDTRACKER();
  S_SIXDTRACKER(float a, float b, float c, float d, float e);
  ~S_SIXDTRACKER() override;
  S_SIXDTRACKER(const S_SIXDTRACKER&) = delete;
  S_SIXDTRACKER& operator=(const S_SIXDTRACKER&) = delete;

  int Init(void* portBlock) override;
  int TckObjectBind(long timeoutMs) override;
  int Ping() override;
  int SetMaster() override;
  int Close() override;
  int Close_ComPort() override;
  int Quit() override;

  int TckGetModelNumber(unsigned long* out) override;
  int TckGetMajorRevision(unsigned long* out) override;
  int TckGetMinorRevision(unsigned long* out) override;
  int TckGetSerialNumber(unsigned long* out) override;
  int TckGetRemoteID(unsigned long* out) override;
  int TckSetModelNumber(unsigned long model) override;
  int SetTckRemoteID(unsigned long id) override;

  int TckParamSetup(void* record) override;

  int TckEnable() override;
  int TckDisable() override;
  int TckIdxSearch() override;
  int TckIdle() override;
  int TckServo() override;
  int TckTrack() override;
  int TckTgtSearch() override;
  int TckTgtSearch(float scan1, float scan2) override;
  int TckADMSearch() override;
  int TckOpmode(TRACKEROPMODE* mode) override;

  int TckServoMoveTo(const FVECTOR4& target) override;
  int TckServoMoveBy(const FVECTOR4& offset) override;
  int TckResetLaser() override;
  int SetTckInitTrackDistance(float mm) override;
  int SetTckSearchDistance(float mm) override;

  int SetEnvironmentVariables(float pressure, float temperature, float humidity, float* out) override;
  int GetEnvironmentVariables(FVECTOR4* sensors, FVECTOR2* extra) override;

  int StartRTDataTransmission() override;
  int StopRTDataTransmission() override;
  int RetrieveRTData(void* sample) override;
  int getLatchedData(void* latched) override;
  int ProbeTrigger() override;
  int TckRemoteTriggerReturn(bool ok) override;

  int UseADM() override;
  int UseIFM() override;
  int SetADMFlag() override;
  int SetAdmCompOn() override;
  int SetAdmCompOff() override;
  int DetectAccessory() override;
  int GetAccessoryState(int* state) override;

  int Set_CRC_On() override;
  int Set_CRC_Off() override;
  int init_crc_table() override;
  long GetCrcErrNum() override;
  bool ReadbackPID(int axis, PIDBLK& out) override;

  // The simulated controller behind the open link, null when the link is closed.
  velcore::SimulatorHandle Simulator() const;

  // Scan parameters of the target search without arguments: pitch and reach in radians.
  static constexpr float kDefaultScanPitch = 0.002f;
  static constexpr float kDefaultScanReach = 0.005f;

 private:
  friend class S_SIMMGRLEVEL0;
  friend class S_LED_MANAGER;

  // The controller, if the link is open and it answers this command.
  velcore::SimulatorHandle Answering(std::string_view command) const;
  // Runs fn on the instrument when the command is answered; 0 otherwise.
  template <typename Fn>
  int Command(std::string_view command, Fn&& fn) const {
    const velcore::SimulatorHandle c = Answering(command);
    return c ? c->With(std::forward<Fn>(fn)) : 0;
  }
  bool Connect(const std::string& port, unsigned long rate);
  void Disconnect();
  void OpenSampleEvent(std::uint32_t serial);
  void StartProducer(const velcore::SimulatorHandle& controller);
  void StopProducer();
  void ProducerLoop(const velcore::SimulatorHandle& controller, plat::EventHandle event);

  mutable std::mutex m_mutex;  // the link fields below
  velcore::SimulatorHandle m_link;
  std::string m_port;
  unsigned long m_rate = 0;
  bool m_everConnected = false;
  std::uint32_t m_eventSerial = 0;
  plat::EventHandle m_sampleEvent = nullptr;

  std::mutex m_producerControl;  // starting and stopping the producer
  std::mutex m_producerMutex;
  std::condition_variable m_producerWake;
  bool m_producerStop = false;
  std::thread m_producer;

  std::unique_ptr<S_SIMMGRLEVEL0> m_simManager;
  std::unique_ptr<S_LED_MANAGER> m_ledManager;
};
