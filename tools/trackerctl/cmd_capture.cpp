// Captures: arming every kind, triggers, progress, stopping, and the retrieval into a file.

#include <cmath>
#include <map>

#include "capture_file.h"
#include "commands.h"

namespace trackerctl {

namespace {

// Maps each kind name to the library's capture mode; the two negative modes are the
// stillness-based kinds. The names must match the IsMember list of the capture command, since Arm
// looks them up with at(), which throws on a missing key.
const std::map<std::string, int> kCaptureModes = {{"immediate", 0}, {"triggered", 1}, {"points", 2},  {"averaged", 3},
                                                  {"interval", 4},  {"distance", 5},  {"stable", -2}, {"two-face", -3}};

// Modes 0 and 1 keep their records in the controller and need an explicit retrieval; Retrieve
// treats the buffer of every other mode as already filled.
bool ControllerCapture(int mode) { return mode == 0 || mode == 1; }

// Arguments of capture; count also receives --interval, which mode 4 passes as its parameter.
struct CaptureArgs {
  std::string kind;
  long long records = 0;
  long long trigParam = 0;
  long long count = 10;
  double step = 1.0;
  long long dwell = 1000;
  double tolerance = 10.0;
  double speed = 1.0;
  long long samples = 100;
};

// Picks the library overload by mode family and, only once the library accepts, makes the new
// buffer the session's capture buffer.
Outcome Arm(Session& s, const CaptureArgs& a) {
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  // at() cannot miss here because the kind option accepts only the map's names.
  const int mode = kCaptureModes.at(a.kind);
  // records is limited to 0-500000 by its option, so the cast to unsigned long is exact.
  const auto n = static_cast<unsigned long>(a.records);
  // A new buffer: a capture that still runs writes into the old one, which must stay alive until
  // the library has accepted the new capture (it refuses while one runs).
  std::vector<FIFO_RECORD> buffer(n);
  CTracker2& t = s.tracker();
  int err = 0;
  bool ok = false;
  // Immediate and triggered pass the trigger parameter; points, averaged and interval pass count,
  // so 'interval 200 --interval 50' passes 50; distance passes the step in mm; stable and two-face
  // pass dwell, tolerance, speed and samples.
  if (ControllerCapture(mode)) {
    ok = t.TrackerCapturingOperation(mode, buffer.data(), n, static_cast<unsigned long>(a.trigParam), &err);
  } else if (mode >= 2 && mode <= 4) {
    ok = t.TrackerCapturingOperation(mode, buffer.data(), n, static_cast<unsigned long>(a.count), 0.0f, &err);
  } else if (mode == 5) {
    ok = t.TrackerCapturingOperation(mode, buffer.data(), n, static_cast<float>(a.step), 0.0f, &err);
  } else {
    ok =
        t.TrackerCapturingOperation(mode, buffer.data(), n, static_cast<long>(a.dwell), static_cast<float>(a.tolerance),
                                    static_cast<float>(a.speed), static_cast<unsigned long>(a.samples), &err);
  }
  // On failure the session keeps its old buffer and mode, so a capture that still runs goes on
  // writing into memory that still exists.
  if (!ok) return s.Fail(err);
  // After the swap the local holds the previous buffer, which is freed when Arm returns.
  s.captureRecords().swap(buffer);
  // Retrieve reads this mode to decide how to wait and how to fetch.
  s.SetCaptureMode(mode);
  s.out().Event("capture", a.kind + " capture armed",
                {{"mode", static_cast<double>(mode)}, {"records", static_cast<double>(n)}});
  return Outcome::kOk;
}

// Records written so far by the capture that runs (first-face points do not count in mode -3).
unsigned long Written(CTracker2& t, int mode, FIFO_INFO* info) {
  int ignored = 0;
  // The error number is discarded; every caller passes a zero-initialised info.
  t.TrackerFIFOinformation(info, &ignored);
  // Controller captures count stored records, two-face counts received ones, and every other mode
  // takes the larger of the two, e.g. stored 30 and received 45 give 45.
  if (ControllerCapture(mode) || mode == -3) return ControllerCapture(mode) ? info->stored : info->received;
  return std::max(info->stored, info->received);
}

struct RetrieveArgs {
  std::string out;
  std::string format;
  bool now = false;
  double within = 600.0;
};

// Builds the fields of the retrieved event: the record count and, for a non-empty list, the first
// and last time stamps and the mean position.
Fields Summary(Session& s, const std::vector<FIFO_RECORD>& records) {
  Fields fields{{"records", static_cast<double>(records.size())}};
  if (records.empty()) return fields;
  double sum[3] = {0.0, 0.0, 0.0};
  for (const FIFO_RECORD& r : records) {
    sum[0] += r.x;
    sum[1] += r.y;
    sum[2] += r.z;
  }
  const double n = static_cast<double>(records.size());
  fields.insert(fields.end(), {{"first_time", static_cast<double>(records.front().timeStamp), "ms"},
                               {"last_time", static_cast<double>(records.back().timeStamp), "ms"},
                               {"mean_x", sum[0] / n, "mm"},
                               {"mean_y", sum[1] / n, "mm"},
                               {"mean_z", sum[2] / n, "mm"}});
  // In the simulator the mean is also compared with the target's true position taken now, so
  // movement since the capture adds to the error; a mean of (10, 0, 0) against a target at (13, 4,
  // 0) gives 5 mm.
  if (s.sim()) {
    const kav::sim::TruthSnapshot truth = s.sim()->Truth();
    if (truth.target >= 0) {
      const kav::sim::Vec3& p = truth.targetPosition;
      s.Compare({"capture mean, " + truth.targetName, {sum[0] / n, sum[1] / n, sum[2] / n}, {p.x, p.y, p.z}});
      const double dx = sum[0] / n - p.x, dy = sum[1] / n - p.y, dz = sum[2] / n - p.z;
      fields.emplace_back("mean_error_now", std::sqrt(dx * dx + dy * dy + dz * dz), "mm");
    }
  }
  return fields;
}

// Unless --now is given, waits until the capture has as many records as the buffer holds, then
// fetches controller-held records, trims the list to what was written, summarises it and
// optionally writes it to a file.
Outcome Retrieve(Session& s, const RetrieveArgs& a) {
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  const int mode = s.captureMode();
  // -100 is the mode value this code takes to mean that no capture has been armed in the session.
  if (mode == -100) return s.FailTool("no capture was armed");
  CTracker2& t = s.tracker();
  std::vector<FIFO_RECORD>& buffer = s.captureRecords();
  FIFO_INFO info{};
  if (!a.now) {
    // Arm sized the buffer to the requested record count, so its size is the target.
    const std::size_t wanted = buffer.size();
    const Outcome o = s.Run(
        "capture",
        [&](bool* d, bool, int*) {
          *d = Written(t, mode, &info) >= wanted;
          return true;
        },
        a.within * 1000.0,
        [&](Fields* f) {
          f->emplace_back("stored", static_cast<double>(info.stored));
          f->emplace_back("received", static_cast<double>(info.received));
          return std::string("recording");
        });
    // An interrupted wait also stops the capture, so it does not go on recording after the command
    // has ended.
    if (o == Outcome::kInterrupted) {
      int ignored = 0;
      t.TrackerTaskingStop(&ignored);
    }
    if (o != Outcome::kOk) return o;
  }
  std::size_t count = buffer.size();
  if (ControllerCapture(mode)) {
    // Controller captures are pulled into the buffer by the library's stepwise retrieval; its
    // progress line re-reads the FIFO information to show the received count.
    const Outcome o = s.Run(
        "retrieve", [&](bool* d, bool stop, int* e) { return t.TrackerFifoRetrieval(d, stop, buffer.data(), e); },
        kLongLimitMs,
        [&](Fields* f) {
          int ignored = 0;
          t.TrackerFIFOinformation(&info, &ignored);
          f->emplace_back("received", static_cast<double>(info.received));
          return std::string("transferring");
        });
    if (o != Outcome::kOk) return o;
  } else {
    // Other modes filled the buffer as they went, so only the written part counts: a 100-record
    // buffer with 40 written yields 40 records.
    count = std::min<std::size_t>(count, Written(t, mode, &info));
  }
  // Copies the first count records, leaving the session buffer as it is for a later retrieve.
  const std::vector<FIFO_RECORD> records(buffer.begin(), buffer.begin() + static_cast<long>(count));
  Fields fields = Summary(s, records);
  if (!a.out.empty()) {
    std::string error;
    // An explicit --format wins over the suffix of the file name.
    if (!WriteCaptureFile(a.out, FormatFor(a.out, a.format), records, &error)) return s.FailTool(error);
    fields.emplace_back("file", a.out);
  }
  s.out().Event("retrieved", "captured records", fields);
  return Outcome::kOk;
}

}  // namespace

void AddCaptureCommands(CommandSet& set) {
  const std::string group = "Capturing";
  {
    auto a = std::make_shared<CaptureArgs>();
    CLI::App* c = set.Add("capture",
                          "Arm a capture of RECORDS records: immediate or triggered (in the controller), points "
                          "(an averaged point per trigger), averaged (continuous readings), interval (a record "
                          "every --interval ms after a trigger), distance (a record every --step mm after a "
                          "trigger), stable or two-face (averaged points where the reflector stands still). Fetch "
                          "them with retrieve",
                          group);
    c->add_option("kind", a->kind, "the kind of capture")
        ->required()
        ->check(CLI::IsMember(
            {"immediate", "triggered", "points", "averaged", "interval", "distance", "stable", "two-face"}));
    AddWhole(c, "records", a->records, "records to capture", 0, 500000)->required();
    // The upper bound is the largest unsigned 32-bit value, which the cast to unsigned long in Arm
    // holds.
    AddWhole(c, "--trigger-param", a->trigParam, "trigger parameter (immediate, triggered)", 0, 4294967295LL);
    AddWhole(c, "--count", a->count, "samples per point (points, averaged, stable, two-face)", 0, 100000)
        ->capture_default_str();
    // Shares count with --count because mode 4 reads its interval from that field.
    AddWhole(c, "--interval", a->count, "ms between records (interval)", 0, 100000000);
    AddNumber(c, "--step", a->step, "mm between records (distance)")->capture_default_str();
    AddWhole(c, "--dwell", a->dwell, "ms the reflector must stand still (stable, two-face)", 0, 100000000)
        ->capture_default_str();
    AddNumber(c, "--tolerance", a->tolerance, "tenths of a mm: how far apart two points must be (stable, two-face)")
        ->capture_default_str();
    AddNumber(c, "--speed", a->speed, "mm/s below which the reflector counts as still (stable, two-face)")
        ->capture_default_str();
    AddWhole(c, "--samples", a->samples, "samples averaged per point (stable, two-face)", 0, 100000)
        ->capture_default_str();
    set.SetAction(c, [a](Session& s) { return Arm(s, *a); });
  }
  set.SetAction(set.Add("trigger", "Fire a trigger for the capture that runs", group), [](Session& s) {
    int err = 0;
    // A refusal by the library is reported through Session::Fail with its error number.
    if (!s.tracker().TrackerCommandTrigger(&err)) return s.Fail(err);
    s.out().Event("triggered", "trigger fired");
    return Outcome::kOk;
  });
  set.SetAction(set.Add("capture-stop", "End the capture that runs", group), [](Session& s) {
    int err = 0;
    if (!s.tracker().TrackerTaskingStop(&err)) return s.Fail(err);
    s.out().Event("capture-stopped", "capture ended");
    return Outcome::kOk;
  });
  set.SetAction(set.Add("fifo", "How many records the capture has stored and delivered", group), [](Session& s) {
    FIFO_INFO info{};
    int ignored = 0;
    // Reads progress without waiting; the error number is ignored.
    s.tracker().TrackerFIFOinformation(&info, &ignored);
    s.out().Event("fifo", "capture progress",
                  {{"stored", static_cast<double>(info.stored)}, {"received", static_cast<double>(info.received)}});
    return Outcome::kOk;
  });
  {
    auto a = std::make_shared<RetrieveArgs>();
    CLI::App* c =
        set.Add("retrieve", "Wait until the capture has all its records, fetch them and write them to a file", group);
    c->add_option("--out", a->out, "file to write (.json: JSON, otherwise CSV)");
    c->add_option("--format", a->format, "csv or json, whatever the file name")->check(CLI::IsMember({"csv", "json"}));
    c->add_flag("--now", a->now, "do not wait: take the records written so far");
    // Retrieve converts this to milliseconds before handing it to Session::Run.
    AddNumber(c, "--within", a->within, "seconds of tracker time to wait at most")->capture_default_str();
    set.SetAction(c, [a](Session& s) { return Retrieve(s, *a); });
  }
}

}  // namespace trackerctl
