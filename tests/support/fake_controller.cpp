/*
 * Implements the scripted fake controller. Each fake method records its name and numeric arguments
 * in one CallLog shared with the simulation and LED managers, then returns the result the log
 * picks: a queued result for that name first, then a programmed one, else 1. Output parameters are
 * filled from public programmed fields, some only when the call succeeds or the pointer is
 * non-null. Real-time samples wait in a mutex-guarded queue until RetrieveRTData takes them first
 * in, first out. While a ScopedFakeFactory is installed, each controller the library makes is a
 * new FakeController reachable through FakeController::last, and every Init is added to one static
 * list shared by all fakes.
 */
#include "support/fake_controller.h"

#include <algorithm>
#include <atomic>

#include "platform/event.h"
#include "velcore/factory.h"

namespace kavtest {

// The call is logged before its result is chosen, so calls that fail show in Calls too. Name
// lookups compare strings, so a call recorded as "Init" matches SetResult("Init").
int CallLog::Record(const char* name, std::initializer_list<double> args) {
  // Quiet: every call succeeds and nothing is kept, so that the log itself never allocates.
  if (m_quiet.load(std::memory_order_relaxed)) return 1;
  // One lock covers logging and the result lookup, so a queued result is popped exactly once even
  // when several threads record at the same time.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(Call{name, std::vector<double>(args)});
  auto queued = m_queued.find(name);
  // A queue that has been used up stays in the map but is skipped, so once its results run out the
  // programmed result (or 1) applies again.
  if (queued != m_queued.end() && !queued->second.empty()) {
    const int result = queued->second.front();
    queued->second.pop_front();
    return result;
  }
  auto programmed = m_results.find(name);
  return programmed == m_results.end() ? 1 : programmed->second;
}

// Replaces any earlier programmed result for the name; results already queued still come first.
void CallLog::SetResult(const std::string& name, int result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_results[name] = result;
}

// Appends to results already queued: QueueResults("Ping", {0}) and then {1} make the next two
// Pings return 0 and then 1.
void CallLog::QueueResults(const std::string& name, std::vector<int> results) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto& queue = m_queued[name];
  queue.insert(queue.end(), results.begin(), results.end());
}

// Returns a copy taken under the lock, so the caller can inspect it while other threads keep
// recording.
std::vector<Call> CallLog::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

// Counts every recorded call of the name, whatever it returned.
int CallLog::Count(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(
      std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) { return c.name == name; }));
}

// Searches from the newest call backwards.
std::vector<double> CallLog::LastArgs(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
    if (it->name == name) return it->args;
  }
  return {};
}

std::vector<std::string> CallLog::Names() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> names;
  for (const Call& c : m_calls) names.push_back(c.name);
  return names;
}

// Only the recorded calls go; programmed and queued results stay.
void CallLog::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

int FakeLedManager::setStatus(int status) { return m_log.Record("setStatus", {double(status)}); }

int FakeLedManager::updateStatus(LEDSTATUS status) { return m_log.Record("updateStatus", {double(status)}); }

int FakeSimManager::Init() { return m_log.Record("Sim.Init"); }

// The task id is written only on success, so a CreateSimTask programmed to return 0 leaves the
// caller's variable as it was.
int FakeSimManager::CreateSimTask(std::uint32_t* task) {
  const int result = m_log.Record("CreateSimTask");
  if (result && task) *task = taskId;
  return result;
}

int FakeSimManager::StartSimTask(std::uint32_t task) { return m_log.Record("StartSimTask", {double(task)}); }

int FakeSimManager::DeleteSimTask(std::uint32_t task) { return m_log.Record("DeleteSimTask", {double(task)}); }

// The status is written even when the call fails.
int FakeSimManager::GetSimTaskStatus(std::uint32_t task, std::uint32_t* status) {
  const int result = m_log.Record("GetSimTaskStatus", {double(task)});
  if (status) *status = taskStatus;
  return result;
}

int FakeSimManager::ReportStoredRecordSize(std::uint32_t task, std::uint32_t* records) {
  const int result = m_log.Record("ReportStoredRecordSize", {double(task)});
  if (records) *records = storedRecords;
  return result;
}

// Copies at most words floats: with words 10 and 4 stored words it copies 4 and leaves the rest of
// the buffer untouched. The copy happens whatever the call returns.
int FakeSimManager::RetrieveStoredRecord(std::uint32_t task, float* buffer, std::uint32_t words) {
  const int result = m_log.Record("RetrieveStoredRecord", {double(task), double(words)});
  if (buffer) {
    const std::size_t n = std::min<std::size_t>(words, storedWords.size());
    std::copy(storedWords.begin(), storedWords.begin() + static_cast<std::ptrdiff_t>(n), buffer);
  }
  return result;
}

int FakeSimManager::SetNumDataRecordTobeLatched(std::uint32_t task, std::uint32_t records) {
  return m_log.Record("SetNumDataRecordTobeLatched", {double(task), double(records)});
}

int FakeSimManager::SelectTrigEvent(std::uint32_t task, int event, std::uint32_t trigParam) {
  return m_log.Record("SelectTrigEvent", {double(task), double(event), double(trigParam)});
}

int FakeSimManager::Trig_SoftTrigger(std::uint32_t task, int channel) {
  return m_log.Record("Trig_SoftTrigger", {double(task), double(channel)});
}

int FakeSimManager::SelectStoreChannel(std::uint32_t task, std::uint32_t mask) {
  return m_log.Record("SelectStoreChannel", {double(task), double(mask)});
}

// The recorded result is discarded; the return is always receivedRecords.
std::uint32_t FakeSimManager::NumOfDataRecordReceived(std::uint32_t task) {
  m_log.Record("NumOfDataRecordReceived", {double(task)});
  return receivedRecords;
}

// Statics are shared by every fake and outlive each one.
FakeController* FakeController::last = nullptr;
std::vector<std::pair<std::string, unsigned long>> FakeController::initAttempts;
std::string FakeController::answerPort;
unsigned long FakeController::answerRate = 0;

// m_log is declared before the managers, so it exists when they take a reference to it. One log
// then holds the controller's and both managers' calls in a single order. The base class's manager
// pointers are aimed at the fake managers.
FakeController::FakeController() : m_sim(m_log), m_led(m_log) {
  m_simMgr = &m_sim;
  m_ledMgr = &m_led;
}

// last is cleared only while it still points at this fake, so a newer fake stays reachable.
FakeController::~FakeController() {
  if (last == this) last = nullptr;
  if (m_sampleEvent) plat::CloseEvent(static_cast<plat::EventHandle>(m_sampleEvent));
}

int FakeController::StartRTDataTransmission() {
  const int result = m_log.Record("StartRTDataTransmission");
  if (result && !m_sampleEvent) {
    // The name comes from the programmed serial number: 12345 gives "Event12345". The event is
    // made only on a successful call, and only once; later starts reuse it.
    const std::string name = "Event" + std::to_string(static_cast<int>(serialNumber));
    m_sampleEvent = plat::CreateEvent(true, false, name.c_str());
  }
  return result;
}

void FakeController::PushSample(const SampleBuilder& sample) {
  std::lock_guard<std::mutex> lock(m_sampleMutex);
  m_samples.push_back(sample.Bytes());
}

std::size_t FakeController::PendingSamples() const {
  std::lock_guard<std::mutex> lock(m_sampleMutex);
  return m_samples.size();
}

// Attempts are stored before the result is decided, so initAttempts also lists refused tries. A
// null port name is stored as an empty string.
int FakeController::Init(void* portBlock) {
  const auto* block = static_cast<const PORT_BLOCK*>(portBlock);
  if (block) {
    lastPort = *block;
    lastPortName = block->port ? block->port : "";
    initAttempts.emplace_back(lastPortName, block->rate);
  }
  const int result = m_log.Record("Init", {block ? double(block->rate) : 0.0});
  // With answerPort set, a call with no block, another port or another rate returns 0 whatever was
  // programmed. A call on the right port at a different rate fails too.
  if (!answerPort.empty() && (!block || lastPortName != answerPort || block->rate != answerRate)) return 0;
  return result;
}

int FakeController::TckParamSetup(void* record) {
  const auto* bytes = static_cast<const std::uint8_t*>(record);
  // Copies a fixed 500 bytes, so the record passed in must be at least that long. A null record
  // keeps the previous copy.
  if (bytes) paramRecord.assign(bytes, bytes + 500);
  return m_log.Record("TckParamSetup");
}

int FakeController::TckOpmode(TRACKEROPMODE* mode) {
  const int result = m_log.Record("TckOpmode");
  if (mode) *mode = opmode;
  return result;
}

int FakeController::SetEnvironmentVariables(float pressure, float temperature, float humidity, float* out) {
  // The three outputs are zeroed before the call is recorded, whatever its result.
  if (out) out[0] = out[1] = out[2] = 0.0f;
  return m_log.Record("SetEnvironmentVariables", {pressure, temperature, humidity});
}

int FakeController::GetEnvironmentVariables(FVECTOR4* values, FVECTOR2* extra) {
  const int result = m_log.Record("GetEnvironmentVariables");
  if (values) *values = sensors;
  if (extra) *extra = sensorsExtra;
  return result;
}

// With no sample queued the call is still recorded, which also uses up a queued result for
// RetrieveRTData, but it returns 0.
int FakeController::RetrieveRTData(void* sample) {
  std::array<std::uint8_t, sizeof(RT_SAMPLE)> bytes;
  {
    std::lock_guard<std::mutex> lock(m_sampleMutex);
    if (m_samples.empty()) {
      m_log.Record("RetrieveRTData");
      return 0;
    }
    // The sample leaves the queue before the result is known, so a call programmed to fail drops
    // it without copying it.
    bytes = m_samples.front();
    m_samples.pop_front();
  }
  const int result = m_log.Record("RetrieveRTData");
  if (result && sample) std::memcpy(sample, bytes.data(), bytes.size());
  return result;
}

int FakeController::getLatchedData(void* out) {
  const int result = m_log.Record("getLatchedData");
  if (out) std::memcpy(out, &latched, sizeof latched);
  return result;
}

int FakeController::GetAccessoryState(int* state) {
  const int result = m_log.Record("GetAccessoryState");
  if (result && state) *state = accessoryState;
  return result;
}

long FakeController::GetCrcErrNum() {
  m_log.Record("GetCrcErrNum");
  return crcErrors;
}

// Gains are copied only on success and only for axes 0 to 3; other axes leave out untouched.
bool FakeController::ReadbackPID(int axis, PIDBLK& out) {
  const int result = m_log.Record("ReadbackPID", {double(axis)});
  if (result && axis >= 0 && axis < 4) out = pid[axis];
  return result != 0;
}

// Shared by the identity getters: the value is written even when the call fails.
int FakeController::Out(const char* name, unsigned long* out, unsigned long value) {
  const int result = m_log.Record(name);
  if (out) *out = value;
  return result;
}

namespace {
// Shared by every factory and reset by ~ScopedFakeFactory.
std::atomic<bool> g_failNext{false};

// Nothing here deletes the fake that is made; its destructor clears last.
SIXDTRACKER* MakeFake() {
  // The flag stays set until FailNext(false) or the factory's destruction, so while it holds every
  // make returns null, not only the next one.
  if (g_failNext.load()) return nullptr;
  FakeController::last = new FakeController();
  return FakeController::last;
}
}  // namespace

// Clears the Init attempts and answerPort before installing. answerRate is left as it is, which
// has no effect while answerPort is empty.
ScopedFakeFactory::ScopedFakeFactory() {
  FakeController::initAttempts.clear();
  FakeController::answerPort.clear();
  velcore::SetControllerFactory(&MakeFake);
}

ScopedFakeFactory::~ScopedFakeFactory() {
  velcore::SetControllerFactory(nullptr);
  FakeController::answerPort.clear();
  g_failNext = false;
}

void ScopedFakeFactory::FailNext(bool fail) { g_failNext = fail; }

}  // namespace kavtest
