// The second process of the named-event tests: opens an event by name through the platform layer
// and reports by its exit code what it saw.
//   event_peer wait <name> <timeout ms>   0 signalled, 2 timed out
//   event_peer next <name> <timeout ms>   resets the event first, so only a new signal counts
//   event_peer set <name>                 0 set
// Exit code 1: no event of that name exists (or the arguments are wrong).
#include <cstdlib>
#include <cstring>

#include "platform/event.h"

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  const plat::EventHandle event = plat::OpenEvent(argv[2]);
  if (event == nullptr) return 1;
  int code = 1;
  const bool next = std::strcmp(argv[1], "next") == 0;
  if ((next || std::strcmp(argv[1], "wait") == 0) && argc == 4) {
    if (next) plat::ResetEvent(event);
    const plat::WaitResult r = plat::Wait(event, static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    code = r == plat::WaitResult::kSignaled ? 0 : r == plat::WaitResult::kTimeout ? 2 : 1;
  } else if (std::strcmp(argv[1], "set") == 0) {
    code = plat::SetEvent(event) ? 0 : 1;
  }
  plat::CloseEvent(event);
  return code;
}
