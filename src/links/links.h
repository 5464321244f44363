#pragma once
// The TCP data server's threads and client, and the packets it sends. Works on the fields of
// "Network data server".

#include <cstdint>

#include "kavtracker/tracker2.h"

namespace kav::links {

class Links {
 public:
  explicit Links(CTracker2& tracker) : t(tracker) {}

  // Network data server.
  void StopNetworkServer();
  std::intptr_t AdoptClient(std::intptr_t client);
  void StartStreaming();
  void StopStreaming();
  void SendPacketLocked(const std::uint8_t* packet);

 private:
  CTracker2& t;
};

}  // namespace kav::links
