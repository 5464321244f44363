// Threads of the network data server.

#include "kavtracker/tracker2.h"

std::uint32_t CTracker2::RequestListener(void* /*tracker*/) { return 0; }

std::uint32_t CTracker2::DataSender(void* /*tracker*/) { return 0; }
