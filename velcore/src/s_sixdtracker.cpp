/*
 * Implements a tracker object whose commands act on a simulated controller found in the velcore
 * registry by port and rate. Init checks the port block and connects; Connect stores the link
 * handle, port and rate under m_mutex and opens a named event keyed by the controller's serial.
 * Most calls go through Answering, which yields no handle when the link is absent or refuses the
 * named command, or through Command with the command name and a lambda acting on the Instrument.
 * Starting real-time transmission launches a producer thread that pumps the controller every
 * millisecond and sets the event when new samples arrive. Every path here that drops the link
 * stops that thread first.
 */
#include "velcore/s_sixdtracker.h"

#include <string>

#include "sim/instrument.h"
#include "velcore/s_led_manager.h"
#include "velcore/s_simmgrlevel0.h"

using kav::sim::Instrument;

S_SIXDTRACKER::S_SIXDTRACKER()
    : m_simManager(std::make_unique<S_SIMMGRLEVEL0>(*this)), m_ledManager(std::make_unique<S_LED_MANAGER>(*this)) {
  // m_simMgr and m_ledMgr alias the managers owned through the unique_ptrs; each manager keeps a
  // reference back to this object for its commands.
  m_simMgr = m_simManager.get();
  m_ledMgr = m_ledManager.get();
}

S_SIXDTRACKER::S_SIXDTRACKER(float a, float b, float c, float d, float e)
    : SIXDTRACKER(a, b, c, d, e),
      m_simManager(std::make_unique<S_SIMMGRLEVEL0>(*this)),
      m_ledManager(std::make_unique<S_LED_MANAGER>(*this)) {
  m_simMgr = m_simManager.get();
  m_ledMgr = m_ledManager.get();
}

// The producer thread is joined before the link and the event it uses are released.
S_SIXDTRACKER::~S_SIXDTRACKER() {
  StopProducer();
  Disconnect();
  if (m_sampleEvent) plat::CloseEvent(m_sampleEvent);
}

// ---------------------------------------------------------------------------------------------
// Link

velcore::SimulatorHandle S_SIXDTRACKER::Answering(std::string_view command) const {
  velcore::SimulatorHandle c;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    c = m_link;
  }
  // The handle is copied under m_mutex, and Refuses is asked after the lock is released, so no
  // controller call runs while m_mutex is held.
  if (!c || c->Refuses(command)) return nullptr;
  return c;
}

velcore::SimulatorHandle S_SIXDTRACKER::Simulator() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_link;
}

bool S_SIXDTRACKER::Connect(const std::string& port, unsigned long rate) {
  const velcore::SimulatorHandle c = velcore::FindSimulator(port, rate);
  // Fails with no state change when the registry has no controller for this exact port and rate,
  // or when OpenLink fails.
  if (!c || !c->OpenLink()) return false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_link = c;
    m_port = port;
    m_rate = rate;
    // m_everConnected lets TckObjectBind reconnect to this port and rate after Quit.
    m_everConnected = true;
  }
  // Called after the lock is released because OpenSampleEvent takes m_mutex itself, and std::mutex
  // is not recursive.
  OpenSampleEvent(c->Serial());
  return true;
}

void S_SIXDTRACKER::Disconnect() {
  velcore::SimulatorHandle c;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Swapping empties m_link under the lock and closes the link outside it; a second Disconnect
    // finds nothing to close.
    c.swap(m_link);
  }
  if (c) c->CloseLink();
}

void S_SIXDTRACKER::OpenSampleEvent(std::uint32_t serial) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Reconnecting to a controller with the same serial keeps the existing event. A different serial
  // closes it and creates a new one; serial 1234, for example, gives Event1234.
  if (m_sampleEvent && m_eventSerial == serial) return;
  if (m_sampleEvent) plat::CloseEvent(m_sampleEvent);
  // The library's monitoring thread opens this event by name and waits on it for every sample.
  const std::string name = "Event" + std::to_string(serial);
  m_sampleEvent = plat::CreateEvent(true, false, name.c_str());
  m_eventSerial = serial;
}

int S_SIXDTRACKER::Init(void* portBlock) {
  const auto* block = static_cast<const PORT_BLOCK*>(portBlock);
  // A null block or port fails without touching the current connection.
  if (!block || !block->port) return 0;
  // From here the old connection is always torn down, so a block with the wrong framing leaves the
  // object disconnected and returns 0.
  StopProducer();
  Disconnect();
  // A controller only answers frames of its own format: 8 data bits, no parity, one stop bit.
  if (block->dataBits != 8 || block->parity != 0 || block->stopBits != 0) return 0;
  return Connect(block->port, block->rate) ? 1 : 0;
}

int S_SIXDTRACKER::TckObjectBind(long /*timeoutMs*/) {
  if (Answering("TckObjectBind")) return 1;
  // After Quit the object binds again to the controller on the port of its last Init.
  std::string port;
  unsigned long rate = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns 0 when a link exists but refused the command, or when Init never connected. After
    // Quit, for example, m_link is empty and m_everConnected is true, so the stored port and rate
    // are used.
    if (m_link || !m_everConnected) return 0;
    port = m_port;
    rate = m_rate;
  }
  return Connect(port, rate) && Answering("TckObjectBind") ? 1 : 0;
}

int S_SIXDTRACKER::Ping() { return Answering("Ping") ? 1 : 0; }

int S_SIXDTRACKER::SetMaster() { return Answering("SetMaster") ? 1 : 0; }

int S_SIXDTRACKER::Close() {
  StopProducer();
  // Stops the stream but keeps the link, unlike Close_ComPort and Quit. Simulator is used instead
  // of Answering, so the stream stops even if the controller refuses commands.
  if (const velcore::SimulatorHandle c = Simulator()) c->StopStream();
  return 1;
}

int S_SIXDTRACKER::Close_ComPort() {
  StopProducer();
  Disconnect();
  return 1;
}

int S_SIXDTRACKER::Quit() {
  StopProducer();
  Disconnect();
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Identity and parameters

int S_SIXDTRACKER::TckGetModelNumber(unsigned long* out) {
  // A null output pointer fails before Command is reached; the other identity getters below do the
  // same.
  if (!out) return 0;
  return Command("TckGetModelNumber", [&](Instrument& i) {
    *out = i.Model();
    return 1;
  });
}

int S_SIXDTRACKER::TckGetMajorRevision(unsigned long* out) {
  if (!out) return 0;
  return Command("TckGetMajorRevision", [&](Instrument& i) {
    *out = i.MajorRevision();
    return 1;
  });
}

int S_SIXDTRACKER::TckGetMinorRevision(unsigned long* out) {
  if (!out) return 0;
  return Command("TckGetMinorRevision", [&](Instrument& i) {
    *out = i.MinorRevision();
    return 1;
  });
}

int S_SIXDTRACKER::TckGetSerialNumber(unsigned long* out) {
  if (!out) return 0;
  return Command("TckGetSerialNumber", [&](Instrument& i) {
    *out = i.Serial();
    return 1;
  });
}

int S_SIXDTRACKER::TckGetRemoteID(unsigned long* out) {
  if (!out) return 0;
  return Command("TckGetRemoteID", [&](Instrument& i) {
    *out = i.RemoteId();
    return 1;
  });
}

int S_SIXDTRACKER::TckSetModelNumber(unsigned long model) {
  return Command("TckSetModelNumber", [&](Instrument& i) {
    // Where unsigned long is wider than 32 bits, the higher bits are dropped.
    i.SetModel(static_cast<std::uint32_t>(model));
    return 1;
  });
}

int S_SIXDTRACKER::SetTckRemoteID(unsigned long id) {
  return Command("SetTckRemoteID", [&](Instrument& i) {
    i.SetRemoteId(static_cast<std::uint32_t>(id));
    return 1;
  });
}

int S_SIXDTRACKER::TckParamSetup(void* record) {
  if (!record) return 0;
  return Command("TckParamSetup", [&](Instrument& i) { return i.ParamSetup(static_cast<const float*>(record)); });
}

// ---------------------------------------------------------------------------------------------
// Modes and motion

int S_SIXDTRACKER::TckEnable() {
  return Command("TckEnable", [](Instrument& i) { return i.Enable(); });
}
int S_SIXDTRACKER::TckDisable() {
  return Command("TckDisable", [](Instrument& i) { return i.Disable(); });
}
int S_SIXDTRACKER::TckIdxSearch() {
  return Command("TckIdxSearch", [](Instrument& i) { return i.IndexSearch(); });
}
int S_SIXDTRACKER::TckIdle() {
  return Command("TckIdle", [](Instrument& i) { return i.Idle(); });
}
int S_SIXDTRACKER::TckServo() {
  return Command("TckServo", [](Instrument& i) { return i.Servo(); });
}
int S_SIXDTRACKER::TckTrack() {
  return Command("TckTrack", [](Instrument& i) { return i.Track(); });
}
int S_SIXDTRACKER::TckTgtSearch() { return TckTgtSearch(kDefaultScanPitch, kDefaultScanReach); }

int S_SIXDTRACKER::TckTgtSearch(float scan1, float scan2) {
  return Command("TckTgtSearch", [&](Instrument& i) { return i.TargetSearch(scan1, scan2); });
}

int S_SIXDTRACKER::TckADMSearch() {
  return Command("TckADMSearch", [](Instrument& i) { return i.AdmSearch(); });
}

int S_SIXDTRACKER::TckOpmode(TRACKEROPMODE* mode) {
  if (!mode) return 0;
  return Command("TckOpmode", [&](Instrument& i) {
    *mode = i.Mode();
    return 1;
  });
}

int S_SIXDTRACKER::TckServoMoveTo(const FVECTOR4& target) {
  const double t[4] = {target.v[0], target.v[1], target.v[2], target.v[3]};
  return Command("TckServoMoveTo", [&](Instrument& i) { return i.MoveTo(t); });
}

int S_SIXDTRACKER::TckServoMoveBy(const FVECTOR4& offset) {
  const double o[4] = {offset.v[0], offset.v[1], offset.v[2], offset.v[3]};
  return Command("TckServoMoveBy", [&](Instrument& i) { return i.MoveBy(o); });
}

int S_SIXDTRACKER::TckResetLaser() {
  return Command("TckResetLaser", [](Instrument& i) { return i.ResetLaser(); });
}

int S_SIXDTRACKER::SetTckInitTrackDistance(float mm) {
  return Command("SetTckInitTrackDistance", [&](Instrument& i) { return i.SetInitTrackDistance(mm); });
}

int S_SIXDTRACKER::SetTckSearchDistance(float mm) {
  return Command("SetTckSearchDistance", [&](Instrument& i) { return i.SetSearchDistance(mm); });
}

// ---------------------------------------------------------------------------------------------
// Environment

int S_SIXDTRACKER::SetEnvironmentVariables(float pressure, float temperature, float humidity, float* out) {
  return Command("SetEnvironmentVariables", [&](Instrument& i) {
    const int result = i.SetEnvironment(pressure, temperature, humidity);
    // out echoes the requested values, not values read back, and is filled even when
    // SetEnvironment reports failure.
    if (out) {
      out[0] = pressure;
      out[1] = temperature;
      out[2] = humidity;
    }
    return result;
  });
}

int S_SIXDTRACKER::GetEnvironmentVariables(FVECTOR4* sensors, FVECTOR2* extra) {
  return Command("GetEnvironmentVariables", [&](Instrument& i) {
    float temperature = 0.0f;
    float pressure = 0.0f;
    float humidity = 0.0f;
    i.EnvironmentSensors(&temperature, &pressure, &humidity);
    // The sensor order is temperature, pressure, humidity, with a zero fourth slot; extra repeats
    // humidity. Both outputs are optional.
    if (sensors) *sensors = FVECTOR4{{temperature, pressure, humidity, 0.0f}};
    if (extra) *extra = FVECTOR2{{humidity, 0.0f}};
    return 1;
  });
}

// ---------------------------------------------------------------------------------------------
// Real-time data

void S_SIXDTRACKER::StartProducer(const velcore::SimulatorHandle& controller) {
  // m_producerControl serializes start and stop, so m_producer is never launched and joined at the
  // same time.
  std::lock_guard<std::mutex> control(m_producerControl);
  // A second start while the thread runs is a no-op, and the first controller keeps being pumped.
  if (m_producer.joinable()) return;
  plat::EventHandle event = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    event = m_sampleEvent;
  }
  {
    std::lock_guard<std::mutex> lock(m_producerMutex);
    // Cleared under m_producerMutex so that a flag left by the previous stop does not end the new
    // thread at once.
    m_producerStop = false;
  }
  m_producer = std::thread(&S_SIXDTRACKER::ProducerLoop, this, controller, event);
}

void S_SIXDTRACKER::StopProducer() {
  std::lock_guard<std::mutex> control(m_producerControl);
  if (!m_producer.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_producerMutex);
    // Set under the mutex the loop waits with, so the wake-up cannot fall between the loop's
    // predicate check and its wait.
    m_producerStop = true;
  }
  m_producerWake.notify_all();
  // Blocks until the loop sees the flag and returns, so the caller must not hold m_producerMutex.
  m_producer.join();
}

void S_SIXDTRACKER::ProducerLoop(const velcore::SimulatorHandle& controller, plat::EventHandle event) {
  // Wakes every real millisecond and brings the controller up to the clock: in scaled time each
  // wake delivers a batch of samples, and the event tells the library that new ones have come.
  std::uint64_t announced = controller->Pump();
  std::unique_lock<std::mutex> lock(m_producerMutex);
  // wait_for returns true only when m_producerStop is set, which ends the loop. A timeout returns
  // false, and the body pumps again.
  while (!m_producerWake.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_producerStop; })) {
    // Pump runs unlocked so that StopProducer can set the flag without waiting for it.
    lock.unlock();
    const std::uint64_t delivered = controller->Pump();
    // The event fires only on a change. If announced is 40 and Pump returns 40, nothing happens;
    // if Pump returns 52, the event is set and announced becomes 52.
    if (delivered != announced) {
      announced = delivered;
      if (event) plat::SetEvent(event);
    }
    lock.lock();
  }
}

int S_SIXDTRACKER::StartRTDataTransmission() {
  const velcore::SimulatorHandle c = Answering("StartRTDataTransmission");
  if (!c) return 0;
  // StartStream runs each time, but StartProducer adds no second thread if one is already running.
  c->StartStream();
  StartProducer(c);
  return 1;
}

int S_SIXDTRACKER::StopRTDataTransmission() {
  // The producer stops even when the link is missing or refuses the command, in which case 0 is
  // returned.
  StopProducer();
  const velcore::SimulatorHandle c = Answering("StopRTDataTransmission");
  if (!c) return 0;
  c->StopStream();
  return 1;
}

int S_SIXDTRACKER::RetrieveRTData(void* sample) {
  if (!sample) return 0;
  const velcore::SimulatorHandle c = Answering("RetrieveRTData");
  return c && c->LatestSample(static_cast<RT_SAMPLE*>(sample)) ? 1 : 0;
}

int S_SIXDTRACKER::getLatchedData(void* latched) {
  if (!latched) return 0;
  return Command("getLatchedData", [&](Instrument& i) { return i.LatchedData(static_cast<LATCHED_RAW*>(latched)); });
}

int S_SIXDTRACKER::ProbeTrigger() {
  return Command("ProbeTrigger", [](Instrument& i) { return i.ProbeTrigger(); });
}

int S_SIXDTRACKER::TckRemoteTriggerReturn(bool ok) {
  return Command("TckRemoteTriggerReturn", [&](Instrument& i) { return i.RemoteTriggerReturn(ok); });
}

// ---------------------------------------------------------------------------------------------
// Distance meters, accessories, checksums, gains

int S_SIXDTRACKER::UseADM() {
  // UseADM and UseIFM drive the same UseAdm switch, with true and false.
  return Command("UseADM", [](Instrument& i) { return i.UseAdm(true); });
}
int S_SIXDTRACKER::UseIFM() {
  return Command("UseIFM", [](Instrument& i) { return i.UseAdm(false); });
}
int S_SIXDTRACKER::SetADMFlag() {
  return Command("SetADMFlag", [](Instrument& i) { return i.SetAdmFlag(); });
}

int S_SIXDTRACKER::SetAdmCompOn() {
  return Command("SetAdmCompOn", [](Instrument& i) { return i.SetAdmCompensation(true); });
}

int S_SIXDTRACKER::SetAdmCompOff() {
  return Command("SetAdmCompOff", [](Instrument& i) { return i.SetAdmCompensation(false); });
}

int S_SIXDTRACKER::DetectAccessory() {
  return Command("DetectAccessory", [](Instrument& i) { return i.DetectAccessory(); });
}

int S_SIXDTRACKER::GetAccessoryState(int* state) {
  if (!state) return 0;
  return Command("GetAccessoryState", [&](Instrument& i) { return i.AccessoryState(state); });
}

int S_SIXDTRACKER::Set_CRC_On() {
  return Command("Set_CRC_On", [](Instrument& i) { return i.SetCrc(true); });
}
int S_SIXDTRACKER::Set_CRC_Off() {
  return Command("Set_CRC_Off", [](Instrument& i) { return i.SetCrc(false); });
}
// Only checks that the link answers; no table is built here.
int S_SIXDTRACKER::init_crc_table() { return Answering("init_crc_table") ? 1 : 0; }

long S_SIXDTRACKER::GetCrcErrNum() {
  const velcore::SimulatorHandle c = Answering("GetCrcErrNum");
  // 0 is returned both for no errors and for a missing or refusing link.
  return c ? c->With([](Instrument& i) { return i.CrcErrors(); }) : 0;
}

bool S_SIXDTRACKER::ReadbackPID(int axis, PIDBLK& out) {
  // The gains are written into out.gain, and the int status is turned back into a bool.
  return Command("ReadbackPID", [&](Instrument& i) { return i.Pid(axis, out.gain) ? 1 : 0; }) != 0;
}
