/*
 * Forwards each level-0 capture-task call to the instrument's capture store through the owning
 * tracker's Command, under the call's own name, and returns the store's status. Retrieval and the
 * received-record count also pass the instrument's Seconds clock, so their results depend on
 * simulated time.
 */
#include "velcore/s_simmgrlevel0.h"

#include "sim/instrument.h"
#include "velcore/s_sixdtracker.h"

using kav::sim::Instrument;

// Only checks that the link is present and answers SimMgrInit; no capture state is set up here.
int S_SIMMGRLEVEL0::Init() { return m_owner.Answering("SimMgrInit") ? 1 : 0; }

int S_SIMMGRLEVEL0::CreateSimTask(std::uint32_t* task) {
  return m_owner.Command("CreateSimTask", [&](Instrument& i) { return i.captures().Create(task); });
}

int S_SIMMGRLEVEL0::StartSimTask(std::uint32_t task) {
  return m_owner.Command("StartSimTask", [&](Instrument& i) { return i.captures().Start(task); });
}

int S_SIMMGRLEVEL0::DeleteSimTask(std::uint32_t task) {
  return m_owner.Command("DeleteSimTask", [&](Instrument& i) { return i.captures().Delete(task); });
}

int S_SIMMGRLEVEL0::GetSimTaskStatus(std::uint32_t task, std::uint32_t* status) {
  return m_owner.Command("GetSimTaskStatus", [&](Instrument& i) { return i.captures().Status(task, status); });
}

int S_SIMMGRLEVEL0::ReportStoredRecordSize(std::uint32_t task, std::uint32_t* records) {
  return m_owner.Command("ReportStoredRecordSize", [&](Instrument& i) { return i.captures().Stored(task, records); });
}

int S_SIMMGRLEVEL0::RetrieveStoredRecord(std::uint32_t task, float* buffer, std::uint32_t words) {
  return m_owner.Command("RetrieveStoredRecord",
                         [&](Instrument& i) { return i.captures().Retrieve(task, buffer, words, i.Seconds()); });
}

int S_SIMMGRLEVEL0::SetNumDataRecordTobeLatched(std::uint32_t task, std::uint32_t records) {
  return m_owner.Command("SetNumDataRecordTobeLatched",
                         [&](Instrument& i) { return i.captures().SetRecords(task, records); });
}

int S_SIMMGRLEVEL0::SelectTrigEvent(std::uint32_t task, int event, std::uint32_t trigParam) {
  return m_owner.Command("SelectTrigEvent",
                         [&](Instrument& i) { return i.captures().SelectTrigger(task, event, trigParam); });
}

// The channel argument is ignored, and the soft trigger applies to the whole task.
int S_SIMMGRLEVEL0::Trig_SoftTrigger(std::uint32_t task, int /*channel*/) {
  return m_owner.Command("Trig_SoftTrigger", [&](Instrument& i) { return i.captures().SoftTrigger(task); });
}

int S_SIMMGRLEVEL0::SelectStoreChannel(std::uint32_t task, std::uint32_t mask) {
  return m_owner.Command("SelectStoreChannel", [&](Instrument& i) { return i.captures().SelectChannels(task, mask); });
}

std::uint32_t S_SIMMGRLEVEL0::NumOfDataRecordReceived(std::uint32_t task) {
  // Returns the count itself rather than a status. A result of 0 therefore stands for a missing or
  // refusing link as well as for no records received.
  const velcore::SimulatorHandle c = m_owner.Answering("NumOfDataRecordReceived");
  return c ? c->With([&](Instrument& i) { return i.captures().Received(task, i.Seconds()); }) : 0;
}
