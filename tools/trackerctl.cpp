// trackerctl: a command-line host of the tracker library.
//
//   trackerctl session     construct a tracker and report its identity and error texts

#include <cstdio>
#include <cstring>

#include "kavtracker/tracker2.h"

namespace {

int Session() {
  CTracker2 tracker;
  char text[64];
  tracker.getTrackerKavObject(text);
  std::printf("product            %s\n", text);
  tracker.getTrackerKavRevision(text);
  std::printf("library revision   %s\n", text);
  tracker.getTrackerKavRelease(text);
  std::printf("release            %s\n", text);
  tracker.getControlVersion(text);
  std::printf("controller         %s\n", text);
  tracker.getSerialNumber(text);
  std::printf("serial number      %s\n", text);
  std::printf("error texts:\n");
  for (int n = 0; n <= 93; ++n) std::printf("  %2d %s\n", n, tracker.errorMsg(n));
  int err = 0;
  tracker.TrackerClosingOperation(&err);
  return 0;
}

void Usage() { std::fprintf(stderr, "usage: trackerctl session\n"); }

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "session") == 0) return Session();
  Usage();
  return 2;
}
