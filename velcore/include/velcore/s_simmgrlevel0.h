#pragma once
// The capture manager of our controller: capture tasks run by the simulated controller, which stores
// raw records at the sample rate (see sim/capture_store.h for the record layout and task states).
// Commands go over the owning controller's link; they return 0 when it cannot carry them.

#include <cstdint>

#include "kavtracker/controller.h"

class S_SIXDTRACKER;

class S_SIMMGRLEVEL0 : public SIMMGRLEVEL0 {
 public:
  explicit S_SIMMGRLEVEL0(const S_SIXDTRACKER& owner) : m_owner(owner) {}
  S_SIMMGRLEVEL0(const S_SIMMGRLEVEL0&) = delete;
  S_SIMMGRLEVEL0& operator=(const S_SIMMGRLEVEL0&) = delete;

  int Init() override;
  int CreateSimTask(std::uint32_t* task) override;
  int StartSimTask(std::uint32_t task) override;
  int DeleteSimTask(std::uint32_t task) override;
  int GetSimTaskStatus(std::uint32_t task, std::uint32_t* status) override;
  int ReportStoredRecordSize(std::uint32_t task, std::uint32_t* records) override;
  int RetrieveStoredRecord(std::uint32_t task, float* buffer, std::uint32_t words) override;
  int SetNumDataRecordTobeLatched(std::uint32_t task, std::uint32_t records) override;
  // event 1: the task stores from its start; 2: from the software trigger (or its start, which the
  // library issues at its trigger). trigParam: samples to skip after the start before storing.
  int SelectTrigEvent(std::uint32_t task, int event, std::uint32_t trigParam) override;
  int Trig_SoftTrigger(std::uint32_t task, int channel) override;
  int SelectStoreChannel(std::uint32_t task, std::uint32_t mask) override;
  std::uint32_t NumOfDataRecordReceived(std::uint32_t task) override;

 private:
  const S_SIXDTRACKER& m_owner;
};
