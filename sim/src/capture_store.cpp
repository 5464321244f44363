/*
 * Records the instrument's per-sample channels into capture tasks and hands them back. A task is
 * created under a handle. Its trigger, channel mask and record count can be set only while it is
 * not running. Start or the software trigger begins it. Store, called with each sample, first
 * skips the task's delay samples, then appends the masked channels in bit order until the record
 * count is reached, which completes the task. Retrieve copies out a completed task and starts a
 * simulated transfer, whose progress Received derives from elapsed time. m_running counts running
 * tasks so that Store can return at once when none run.
 */
#include "sim/capture_store.h"

#include <algorithm>
#include <cmath>

namespace kav::sim {
namespace {

// Channel bits 21 to 26 are the ADM channels; a mask naming any of them needs the ADM limit.
constexpr std::uint32_t kAdmBits = 0x7E00000u;  // 21-26
constexpr std::uint32_t kStatusBit = 1u << 20;
// Bits below kChannelBits are the valid channels; a mask with any higher bit is refused.
constexpr std::uint32_t kKnownBits = (1u << kChannelBits) - 1u;
constexpr std::size_t kMaxTasks = 16;

// Value of one channel as a float; the bit order is also the order of words within a record. Bits
// 11 to 14 read keptValues[0..3], and an unknown bit gives 0.
float Channel(const RT_SAMPLE& s, int bit) {
  switch (bit) {
    case 0:
      return static_cast<float>(s.timeStamp);
    case 1:
      return static_cast<float>(s.state);
    case 2:
      return s.elevation;
    case 3:
      return s.azimuth;
    case 4:
      return s.axis3;
    case 5:
      return s.axis4;
    case 6:
      return s.ifmDisplacement;
    case 7:
      return s.photoSignalA;
    case 8:
      return s.beamPositionX;
    case 9:
      return s.photoSignalB;
    case 10:
      return s.beamPositionY;
    case 11:
    case 12:
    case 13:
    case 14:
      return s.keptValues[bit - 11];
    case 15:
      return s.levelA;
    case 16:
      return s.levelB;
    case 17:
      return s.channel72;
    case 18:
      return s.temperature;
    case 19:
      return s.pressure;
    case 20:
      return static_cast<float>(s.statusBits);
    case 21:
      return s.admIntensity;
    case 22:
      return s.admRawDistance;
    case 23:
      return s.admChannel2;
    case 24:
      return s.admChannel3;
    case 25:
      return s.admChannel1;
    case 26:
      return s.admAux;
    default:
      return 0.0f;
  }
}

}  // namespace

// Each selected channel takes one float per record, so mask 0x7 gives 3 words.
int CaptureStore::WordsForMask(std::uint32_t mask) {
  int words = 0;
  for (int bit = 0; bit < kChannelBits; ++bit) words += static_cast<int>((mask >> bit) & 1u);
  return words;
}

CaptureStore::Task* CaptureStore::Find(std::uint32_t task) {
  const auto it = m_tasks.find(task);
  return it == m_tasks.end() ? nullptr : &it->second;
}

const CaptureStore::Task* CaptureStore::Find(std::uint32_t task) const {
  const auto it = m_tasks.find(task);
  return it == m_tasks.end() ? nullptr : &it->second;
}

int CaptureStore::Create(std::uint32_t* task) {
  // Refuses a null handle pointer, and refuses a new task once 16 exist.
  if (!task || m_tasks.size() >= kMaxTasks) return 0;
  // Handles count up and skip the library's "no task" value.
  while (m_tasks.count(m_nextId) || m_nextId == kNoSimTask) ++m_nextId;
  *task = m_nextId++;
  m_tasks[*task] = Task{};
  return 1;
}

int CaptureStore::Delete(std::uint32_t task) {
  Task* t = Find(task);
  if (!t) return 0;
  // Keeps the running count right when a running task is deleted, so Store's early return stays
  // valid.
  if (t->status == kSimTaskRunning) --m_running;
  m_tasks.erase(task);
  return 1;
}

int CaptureStore::SelectTrigger(std::uint32_t task, int event, std::uint32_t delaySamples) {
  Task* t = Find(task);
  // Only trigger events 1 and 2 are accepted. As with the other setters, a running task cannot be
  // changed.
  if (!t || t->status == kSimTaskRunning || (event != 1 && event != 2)) return 0;
  t->event = event;
  t->delay = delaySamples;
  return 1;
}

int CaptureStore::SelectChannels(std::uint32_t task, std::uint32_t mask) {
  Task* t = Find(task);
  if (!t || t->status == kSimTaskRunning || mask == 0 || (mask & ~kKnownBits)) return 0;
  if ((mask & kAdmBits) && !m_limits.adm) return 0;
  if ((mask & kStatusBit) && !m_limits.statusWord) return 0;
  t->mask = mask;
  t->words = WordsForMask(mask);
  return 1;
}

int CaptureStore::SetRecords(std::uint32_t task, std::uint32_t records) {
  Task* t = Find(task);
  // The record count must lie between 1 and the capture memory's record limit.
  if (!t || t->status == kSimTaskRunning || records == 0 || records > m_limits.memoryRecords) return 0;
  t->records = records;
  return 1;
}

// Needs a mask and a record count. It sizes a zeroed buffer of records times words, restarts the
// delay countdown and clears any earlier transfer. A completed task may be begun again, which
// discards its data.
int CaptureStore::Begin(Task* t) {
  if (t->status == kSimTaskRunning || t->mask == 0 || t->records == 0) return 0;
  t->data.assign(static_cast<std::size_t>(t->records) * static_cast<std::size_t>(t->words), 0.0f);
  t->stored = 0;
  t->delayLeft = t->delay;
  t->transferring = false;
  t->status = kSimTaskRunning;
  ++m_running;
  return 1;
}

void CaptureStore::Finish(Task* t) {
  t->status = kSimTaskComplete;
  --m_running;
}

int CaptureStore::Start(std::uint32_t task) {
  Task* t = Find(task);
  return t ? Begin(t) : 0;
}

int CaptureStore::SoftTrigger(std::uint32_t task) {
  Task* t = Find(task);
  if (!t) return 0;
  // A task waiting for the software trigger starts; a running or finished one takes it as a mark.
  if (t->event == 2 && t->status == kTaskCreated) return Begin(t);
  return 1;
}

int CaptureStore::Status(std::uint32_t task, std::uint32_t* status) const {
  const Task* t = Find(task);
  if (!t || !status) return 0;
  *status = t->status;
  return 1;
}

int CaptureStore::Stored(std::uint32_t task, std::uint32_t* records) const {
  const Task* t = Find(task);
  if (!t || !records) return 0;
  *records = t->stored;
  return 1;
}

int CaptureStore::Retrieve(std::uint32_t task, float* buffer, std::uint32_t words, double nowSeconds) {
  Task* t = Find(task);
  // Only a completed task can be read. The copy is capped at the caller's words, and the transfer
  // counts whole records: with 3 words per record and words = 10, it copies 10 floats but counts 3
  // records.
  if (!t || !buffer || t->status != kSimTaskComplete) return 0;
  const std::size_t available = static_cast<std::size_t>(t->stored) * static_cast<std::size_t>(t->words);
  const std::size_t n = std::min<std::size_t>(available, words);
  std::copy(t->data.begin(), t->data.begin() + static_cast<std::ptrdiff_t>(n), buffer);
  t->transferring = true;
  t->transferStart = nowSeconds;
  t->transferRecords = t->words > 0 ? static_cast<std::uint32_t>(n / static_cast<std::size_t>(t->words)) : 0;
  return 1;
}

std::uint32_t CaptureStore::Received(std::uint32_t task, double nowSeconds) const {
  const Task* t = Find(task);
  if (!t || !t->transferring) return 0;
  const double elapsed = std::max(0.0, nowSeconds - t->transferStart);
  // Records arrive at the configured rate, rounded down and capped at the transferred count. For
  // example, at 1000 records/s, 0.0025 s after Retrieve gives 2.
  const double done = std::floor(elapsed * m_limits.transferRecordsPerSecond);
  return done >= t->transferRecords ? t->transferRecords : static_cast<std::uint32_t>(done);
}

void CaptureStore::Store(const RT_SAMPLE& sample) {
  if (m_running == 0) return;
  for (auto& entry : m_tasks) {
    Task& t = entry.second;
    if (t.status != kSimTaskRunning) continue;
    // Delay samples are counted off before anything is recorded.
    if (t.delayLeft > 0) {
      --t.delayLeft;
      continue;
    }
    float* out = t.data.data() + static_cast<std::size_t>(t.stored) * static_cast<std::size_t>(t.words);
    for (int bit = 0; bit < kChannelBits; ++bit) {
      if ((t.mask >> bit) & 1u) *out++ = Channel(sample, bit);
    }
    // The task completes on the sample that fills its last record.
    if (++t.stored == t.records) Finish(&t);
  }
}

}  // namespace kav::sim
