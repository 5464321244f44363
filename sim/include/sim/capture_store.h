#pragma once
// The controller's capture tasks: each stores raw records of selected sample channels at the
// sample rate into the controller's memory, and hands them over afterwards at the link's pace.
//
// A record holds one 32-bit float per selected channel, in the order of the channel bits:
//   0 time stamp, 1 tracking state, 2 elevation, 3 azimuth, 4 third axis, 5 fourth axis,
//   6 interferometer displacement, 7 photosensor signal A, 8 beam position X, 9 signal B,
//   10 beam position Y, 11-14 the four kept values, 15 level channel A, 16 level channel B,
//   17 the smoothed capture channel, 18 temperature, 19 pressure, 20 status word,
//   21 ADM intensity (counts), 22 ADM raw distance, 23 ADM channel 2, 24 channel 3, 25 channel 1,
//   26 ADM auxiliary count.
// Task states: 0 created, 1 running, 3 complete.

#include <cstdint>
#include <map>
#include <vector>

#include "kavtracker/controller.h"

namespace kav::sim {

constexpr int kChannelBits = 27;
constexpr std::uint32_t kTaskCreated = 0;

class CaptureStore {
 public:
  struct Limits {
    bool adm = true;         // ADM channels (21-26) can be stored
    bool statusWord = true;  // the status word (20) can be stored
    std::uint32_t memoryRecords = 500000;
    double transferRecordsPerSecond = 5000.0;
  };

  void Configure(const Limits& limits) { m_limits = limits; }

  // Each returns 1 on success and 0 when the controller refuses (unknown task, wrong state,
  // channels it does not have, more records than its memory holds).
  int Create(std::uint32_t* task);
  int Delete(std::uint32_t task);
  int SelectTrigger(std::uint32_t task, int event, std::uint32_t delaySamples);
  int SelectChannels(std::uint32_t task, std::uint32_t mask);
  int SetRecords(std::uint32_t task, std::uint32_t records);
  int Start(std::uint32_t task);
  int SoftTrigger(std::uint32_t task);
  int Status(std::uint32_t task, std::uint32_t* status) const;
  int Stored(std::uint32_t task, std::uint32_t* records) const;
  // Copies up to `words` words of the stored records (the task must be complete) and starts the
  // hand-over, which the receiving side sees progress through Received().
  int Retrieve(std::uint32_t task, float* buffer, std::uint32_t words, double nowSeconds);
  std::uint32_t Received(std::uint32_t task, double nowSeconds) const;

  // Stores one sample into every running task.
  void Store(const RT_SAMPLE& sample);
  bool AnyRunning() const { return m_running > 0; }

  static int WordsForMask(std::uint32_t mask);

 private:
  struct Task {
    std::uint32_t status = kTaskCreated;
    int event = 1;
    std::uint32_t delay = 0;
    std::uint32_t mask = 0;
    int words = 0;
    std::uint32_t records = 0;
    std::uint32_t stored = 0;
    std::uint32_t delayLeft = 0;
    std::vector<float> data;
    bool transferring = false;
    double transferStart = 0.0;
    std::uint32_t transferRecords = 0;
  };

  Task* Find(std::uint32_t task);
  const Task* Find(std::uint32_t task) const;
  int Begin(Task* t);
  void Finish(Task* t);

  Limits m_limits;
  std::map<std::uint32_t, Task> m_tasks;
  int m_running = 0;
  std::uint32_t m_nextId = 1;
};

}  // namespace kav::sim
