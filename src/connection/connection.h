#pragma once
// Initialisation and closing: the step-wise and blocking connection forms, the port and rate scans,
// the parameter load at connection and the start of the sample stream and the monitoring thread.
// Works on the fields of "Controller link and connection state", "Identity cache" and "Threads,
// events and the lock".

#include <cstdint>

#include "kavtracker/tracker2.h"

namespace kav::connection {

class Connection {
 public:
  explicit Connection(CTracker2& tracker) : t(tracker) {}

  // Steps of initialisation and closing.
  bool InitializationStep(bool* done, const char* port, unsigned long rate, char* prm, int* err);
  bool InitializationRun(bool* done, bool stop, const char* port, unsigned long rate, char* prm, int* err);
  void AbandonInitialization(std::uint8_t step);
  bool BlockingInitialization(const char* port, unsigned long rate, char* prm, int* err);
  bool InitializationTwoRates(bool* done, bool stop, const char* port, char* prm, int* err);
  bool InitializationPorts(bool* done, bool stop, char* prm, int* err);
  bool MayScanOn(int err) const;
  void KeepPortName(const char* port);
  bool BlockingTwoRates(const char* port, char* prm, std::int32_t* scanError);
  bool BlockingPorts(char* prm, std::int32_t* scanError);
  void CacheIdentityTexts();
  bool LoadParametersForInitialization(char* prm, int* err);
  void WaitForFirstSample();
  void PrepareStartMove();
  void FinishInitialization();
  void StartStream();
  void RemakeController();
  void StopMonitoringThread();

 private:
  CTracker2& t;
};

}  // namespace kav::connection
