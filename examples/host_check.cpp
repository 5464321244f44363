// A host compiled only against the public headers: it checks what it sees of the library's records,
// error texts and identity before initialisation, and exits non-zero on any difference.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kavtracker/records.h"
#include "kavtracker/tracker2.h"

namespace {

// Number of failed checks; main turns any non-zero count into exit status 1.
int g_failures = 0;

// Prints nothing on success, so that only mismatches appear in the output.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("MISMATCH: %s\n", what);
    ++g_failures;
  }
}

// Prints every text it receives, matching or not, before counting any mismatch.
void CheckText(const char* got, const char* want, const char* what) {
  const bool ok = std::strcmp(got, want) == 0;
  std::printf("%-28s \"%s\"\n", what, got);
  Check(ok, what);
}

}  // namespace

int main() {
  std::printf("record sizes: REALTIME_INFO %zu, FIFO_RECORD %zu, LATCHED_DATA %zu, ETHER_DATA %zu\n",
              sizeof(REALTIME_INFO), sizeof(FIFO_RECORD), sizeof(LATCHED_DATA), sizeof(ETHER_DATA));
  // These sizes and offsets are the layout a host compiled against the public headers depends on;
  // for example, admRecalNeeded must sit at byte 250.
  Check(sizeof(FIFO_RECORD) == 200, "FIFO_RECORD is 200 bytes");
  Check(sizeof(LATCHED_DATA) == 64, "LATCHED_DATA is 64 bytes");
  Check(sizeof(ETHER_DATA) == 56, "ETHER_DATA is 56 bytes");
  Check(offsetof(REALTIME_INFO, admRecalNeeded) == 250, "REALTIME_INFO admRecalNeeded at 250");
  Check(offsetof(REALTIME_INFO, timeStamp) == 8 && offsetof(REALTIME_INFO, x) == 40, "REALTIME_INFO positions");
  Check(sizeof(RESET_CARTESIAN) == 16 && sizeof(RESET_ANGULAR) == 16, "reset records are 16 bytes");
  Check(sizeof(TARGET_EXTENDED) == 12 && sizeof(TARGET_Polar) == 24, "target records");

  // No initialisation is run, so the identity getters must return their fixed defaults; each
  // writes into the 64-byte buffer.
  CTracker2 tracker;
  char text[64];
  tracker.getTrackerKavObject(text);
  CheckText(text, "PX-Tracker", "product");
  tracker.getTrackerKavRevision(text);
  CheckText(text, "V5.3.1.1[KAV]", "revision");
  tracker.getTrackerKavRelease(text);
  CheckText(text, "6/27/2008", "release");
  tracker.getControlVersion(text);
  CheckText(text, "No Information", "controller version");
  tracker.getSerialNumber(text);
  CheckText(text, "No Information", "serial number");
  tracker.getDevNumber(text);
  CheckText(text, "No Information", "device");
  tracker.getRemoteTriggerID(text);
  CheckText(text, "No Information", "remote trigger id");
  // Preset to 1 so that a getter that leaves the value unwritten fails the check for 0.
  unsigned int model = 1;
  tracker.getModelNumber(&model);
  std::printf("%-28s %u\n", "model number", model);
  Check(model == 0, "model number 0 before initialisation");

  CheckText(tracker.errorMsg(0), "KAV Laser Tracking System is Ready.....!", "error 0");
  CheckText(tracker.errorMsg(93), "Failed to get response from controller. (93)", "error 93");
  // Numbers below 0 or beyond the table (96 and above here) all share one fallback text.
  for (int n : {-1, 96, 1000}) {
    CheckText(tracker.errorMsg(n), "The Error Message Number is wrong.......", "error out of table");
  }
  std::printf(g_failures ? "host check FAILED (%d)\n" : "host check passed\n", g_failures);
  return g_failures ? 1 : 0;
}
