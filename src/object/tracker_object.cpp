// Object life: the two constructors, Create, Destroy, the destructor and copies.

#include <cstring>
#include <initializer_list>

#include "core/errors.h"
#include "core/platform_handles.h"
#include "kavtracker/tracker2.h"
#include "velcore/factory.h"
#include "velcore/matrix.h"
#include "object/lifetime.h"
#include "links/links.h"
#include "readings/readings.h"
#include "realtime/realtime.h"

using kav::object::Lifetime;
using kav::links::Links;
using kav::readings::Readings;
using kav::realtime::RealTime;

namespace {

constexpr std::uint32_t kNoTask = 65534;
constexpr std::uint8_t kNoCapture = 255;
constexpr std::uint32_t kRealtimeExitCode = 101;
constexpr int kDefaultSmoothCount = 8;
constexpr std::uint32_t kAdmAveragingWindow = 25;

template <typename T>
void Clear(T& value) {
  std::memset(static_cast<void*>(&value), 0, sizeof value);
}

void Identity3(double (&m)[3][3]) { EyeMatrix(&m[0][0], 3); }

void ClearFieldRange(char* first, char* end) { std::memset(first, 0, static_cast<std::size_t>(end - first)); }

}  // namespace

// Light construction: no resources, every pointer and handle cleared; the host calls Create.
CTracker2::CTracker2(unsigned long /*light*/) {
  // Every field is a plain value (the serial port wrapper holds only a handle), so the object
  // starts from all-zero bytes and then takes its non-zero defaults.
  ClearFieldRange(reinterpret_cast<char*>(&m_pTracker), reinterpret_cast<char*>(&m_serialOut));
  ClearFieldRange(reinterpret_cast<char*>(&m_serialOutOpen), reinterpret_cast<char*>(&m_pSendPos + 1));
  m_simTaskId = kNoTask;
  m_pSendPos = m_sendBuf;
}

// Full construction: the controller object, then everything Create does, reporting nothing.
CTracker2::CTracker2() : CTracker2(0ul) {
  int ignored = 0;
  Create(&ignored);
}

bool CTracker2::Create(int* err) {
  if (!m_pTracker) {
    m_pTracker = velcore::CreateController();
    m_ownedTracker = m_pTracker;
    if (!m_pTracker) {
      kav::SetError(err, kav::kErrObjectConstruction);
      return false;
    }
  }
  Lifetime(*this).SetDefaults();
  Readings(*this).MakeReadingBuffer();
  if (!m_cs) m_cs = kav::platform::NewLock();
  m_pSendPos = m_sendBuf;

  if (!m_hRealtimeEvent) m_hRealtimeEvent = kav::platform::NewEvent(nullptr);
  if (!m_hRealtimeEvent) {
    kav::SetError(err, kav::kErrRealtimeEvent);
    return false;
  }
  if (!m_hUpdateEvent) m_hUpdateEvent = kav::platform::NewEvent("UpdateEvent");
  if (!m_hUpdateEvent) {
    kav::SetError(err, kav::kErrUpdateEvent);
    return false;
  }
  if (!m_hRealtimeThread) {
    m_hRealtimeThread = kav::platform::NewSuspendedThread(&CTracker2::RealTime_Monitoring, this, &m_rtThreadId);
  }
  if (!m_hRealtimeThread) {
    kav::SetError(err, kav::kErrRealtimeThread);
    return false;
  }
  m_threadCreated = 1;
  return true;
}

// Defaults of every group; the parameter record, the parameter file path and the tables loaded
// from it are kept.
void Lifetime::SetDefaults() {
  t.m_envNextDue = static_cast<std::int32_t>(kav::platform::ProcessMs());
  t.m_portIndex = 0;
  t.m_baudIndex = 0;
  t.m_systemState = 0;
  t.m_simTaskState = kNoCapture;
  std::memset(t.m_busy, 0, sizeof t.m_busy);
  std::strcpy(t.m_comPort, "COM1");
  t.m_baudRate = 115200;
  t.m_rtExitCode = kRealtimeExitCode;
  Identity3(t.m_rotation);
  Identity3(t.m_rotation2);
  std::memset(t.m_translation, 0, sizeof t.m_translation);
  EyeMatrix(t.m_jogFrame, 3);

  // Real-time group.
  Clear(t.m_rtLive);
  Clear(t.m_rtInfo);
  t.m_smoothCount = kDefaultSmoothCount;
  t.m_statusBit4Seen = 0;
  RealTime(t).ResetSpeed();
  t.m_filterFactorNormal = 1.0f;
  t.m_filterFactor = 1.0f;
  std::memset(t.m_filterState, 0, sizeof t.m_filterState);
  t.m_flySpeedLimit = 5.0f;
  t.m_motionLimit = 5.0f;

  // Capture group.
  t.m_simTaskId = kNoTask;
  t.m_simActive = 0;
  t.m_simTaskSetUp = 0;
  t.m_captureTrigger = 0;

  // ADM group.
  t.m_admFlyCriteria1 = 0.4f;
  t.m_admFlyCriteria2 = 0.0001f;
  t.m_admSpreadLimit = 0.5f;
  t.m_admAvgIdle = 1;
  if (!t.m_admAvgDist) {
    t.m_admAvgNumber = 1;
    t.m_admAvgSize = kAdmAveragingWindow;
    t.m_admAvgDist = new float[t.m_admAvgSize]();
    t.m_admAvgInt = new float[t.m_admAvgSize]();
  }

  // Output group.
  t.m_lastSendResult = -1;
  t.m_pSendPos = t.m_sendBuf;
}

void Lifetime::ReleaseBuffers() {
  delete[] t.m_encTableAz;
  delete[] t.m_encTableEl;
  t.m_encTableAz = t.m_encTableEl = nullptr;
  t.m_encCapacityAz = t.m_encCapacityEl = 0;
  for (LEVEL_TABLE* table : {&t.m_levelTable1, &t.m_levelTable2}) {
    if (table->knots) {
      delete[] table->knots;
      delete[] table->coef;
    }
    table->knots = nullptr;
    table->coef = nullptr;
    table->capacity = 0;
  }
  delete[] t.m_admAvgDist;
  delete[] t.m_admAvgInt;
  t.m_admAvgDist = t.m_admAvgInt = nullptr;
  // Work buffers that a stopped operation may still hold.
  delete[] t.m_readSamples;
  t.m_readSamples = nullptr;
  delete[] t.m_admSampleBuf;
  t.m_admSampleBuf = nullptr;
  delete[] t.m_captureFirstFace;
  t.m_captureFirstFace = nullptr;
  delete[] t.m_fifoRaw;
  t.m_fifoRaw = nullptr;
}

void CTracker2::Destroy() {
  // The server's threads use the object: they end before anything is freed.
  Links(*this).StopNetworkServer();
  Lifetime(*this).ReleaseBuffers();
  // Only the controller this object made is deleted; one borrowed through Attach belongs to its
  // maker.
  if (m_attached == m_ownedTracker) m_attached = nullptr;
  delete m_ownedTracker;
  m_ownedTracker = nullptr;
  m_pTracker = nullptr;
}

CTracker2::~CTracker2() {
  // A host that skipped the closing operation would leave the monitoring thread running over a
  // freed object; end it here first.
  kav::platform::StopThread(m_hRealtimeThread, m_hRealtimeEvent, m_rtExitCode);
  m_hRealtimeThread = nullptr;
  Destroy();
  delete[] m_pParams;
  m_pParams = nullptr;
  kav::platform::CloseEventHandle(m_hRealtimeEvent);
  kav::platform::CloseEventHandle(m_hUpdateEvent);
  kav::platform::CloseEventHandle(m_hDataEvent);
  kav::platform::DeleteLock(m_cs);
  m_cs = nullptr;
}

// A copy carries the settings and measured values but no resource of the original: it owns no
// controller, thread, event, lock or buffer, so both objects can be destroyed safely.
CTracker2::CTracker2(const CTracker2& other) : CTracker2(0ul) { *this = other; }

CTracker2& CTracker2::operator=(const CTracker2& other) {
  if (this == &other) return *this;
  // The copy takes no server of the other's; one of its own would lose its threads' handles.
  Links(*this).StopNetworkServer();
  // Keep this object's own resources, take the other's plain values.
  SIXDTRACKER* tracker = m_pTracker;
  SIXDTRACKER* ownedTracker = m_ownedTracker;
  SIXDTRACKER* attached = m_attached;
  float* params = m_pParams;
  void* cs = m_cs;
  void* thread = m_hRealtimeThread;
  void* stopEvent = m_hRealtimeEvent;
  void* updateEvent = m_hUpdateEvent;
  void* dataEvent = m_hDataEvent;
  float* encAz = m_encTableAz;
  float* encEl = m_encTableEl;
  const std::int32_t encCapAz = m_encCapacityAz;
  const std::int32_t encCapEl = m_encCapacityEl;
  const LEVEL_TABLE level1 = m_levelTable1;
  const LEVEL_TABLE level2 = m_levelTable2;
  float* avgDist = m_admAvgDist;
  float* avgInt = m_admAvgInt;
  const std::uint32_t avgSize = m_admAvgSize;
  const std::int32_t avgNumber = m_admAvgNumber;
  double* readSamples = m_readSamples;
  float* sampleBuf = m_admSampleBuf;
  CAPTURE_POINT* firstFace = m_captureFirstFace;
  float* fifoRaw = m_fifoRaw;
  const std::uint32_t threadId = m_rtThreadId;
  const std::uint8_t threadCreated = m_threadCreated;

  std::memcpy(reinterpret_cast<char*>(&m_pTracker), reinterpret_cast<const char*>(&other.m_pTracker),
              reinterpret_cast<const char*>(&other.m_serialOut) - reinterpret_cast<const char*>(&other.m_pTracker));

  m_pTracker = tracker;
  m_ownedTracker = ownedTracker;
  m_attached = attached;
  m_cs = cs;
  m_hRealtimeThread = thread;
  m_hRealtimeEvent = stopEvent;
  m_hUpdateEvent = updateEvent;
  m_hDataEvent = dataEvent;
  m_rtThreadId = threadId;
  m_threadCreated = threadCreated;
  m_hListenerThread = m_hSenderThread = nullptr;
  m_listenSocket = m_clientSocket = 0;
  m_streaming = 0;
  m_captureRecords = nullptr;
  m_simActive = 0;

  // Tables are copied into this object's own storage.
  m_pParams = params;
  if (other.m_pParams) {
    if (!m_pParams) m_pParams = new float[125];
    std::memcpy(m_pParams, other.m_pParams, 125 * sizeof(float));
  }
  auto copyTable = [](float*& mine, std::int32_t& capacity, const float* theirs, std::int32_t count) {
    if (!theirs || count <= 0) return;
    if (capacity < count) {
      delete[] mine;
      mine = new float[2 * static_cast<std::size_t>(count)];
      capacity = count;
    }
    std::memcpy(mine, theirs, 2 * static_cast<std::size_t>(count) * sizeof(float));
  };
  m_encTableAz = encAz;
  m_encTableEl = encEl;
  m_encCapacityAz = encCapAz;
  m_encCapacityEl = encCapEl;
  copyTable(m_encTableAz, m_encCapacityAz, other.m_encTableAz, other.m_encCountAz);
  copyTable(m_encTableEl, m_encCapacityEl, other.m_encTableEl, other.m_encCountEl);
  auto copyLevel = [](LEVEL_TABLE& mine, const LEVEL_TABLE& kept, const LEVEL_TABLE& theirs) {
    mine = kept;
    if (!theirs.knots || theirs.count <= 0) {
      mine.count = theirs.count;
      return;
    }
    if (mine.capacity < theirs.count) {
      delete[] mine.knots;
      delete[] mine.coef;
      mine.knots = new float[static_cast<std::size_t>(theirs.count) + 3];
      mine.coef = new double[4 * static_cast<std::size_t>(theirs.count)];
      mine.capacity = theirs.count;
    }
    mine.count = theirs.count;
    std::memcpy(mine.knots, theirs.knots, (static_cast<std::size_t>(theirs.count) + 3) * sizeof(float));
    std::memcpy(mine.coef, theirs.coef, 4 * static_cast<std::size_t>(theirs.count) * sizeof(double));
  };
  copyLevel(m_levelTable1, level1, other.m_levelTable1);
  copyLevel(m_levelTable2, level2, other.m_levelTable2);

  // Work buffers stay with their owner; the averaging window keeps this object's size.
  m_admAvgDist = avgDist;
  m_admAvgInt = avgInt;
  m_admAvgSize = avgSize;
  m_admAvgNumber = avgNumber;
  m_admAvgIndex = 0;
  m_admAvgIdle = 1;
  m_readSamples = readSamples;
  m_admSampleBuf = sampleBuf;
  m_admSampling = 0;
  m_captureFirstFace = firstFace;
  m_fifoRaw = fifoRaw;

  m_serialOutOpen = 0;
  std::memcpy(m_sendBuf, other.m_sendBuf, sizeof m_sendBuf);
  m_pSendPos = m_sendBuf + (other.m_pSendPos - other.m_sendBuf);
  return *this;
}
