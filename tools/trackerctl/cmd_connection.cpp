// Connecting and closing, identity, the environment, waiting and watching.

#include <cstring>

#include "commands.h"
#include "platform/clock.h"

namespace trackerctl {

namespace {

// The library's error number for a missing parameter file, the only number the connect explainer
// adds detail to.
constexpr int kErrorNoParameterFile = 3;

// A rate of 0 means no --rate was given, which is how Connect picks its overload.
struct ConnectArgs {
  std::string port;
  long long rate = 0;
  std::string prm;
};

// The files the library looks for, in its order, when the parameter file is missing.
std::vector<std::string> ParameterPathsTried(CTracker2& tracker, const std::string& base) {
  // serial is zero-filled, so it is still an empty string if nothing is written into it.
  char serial[64] = {};
  tracker.getSerialNumber(serial);
  // With base cal and serial S this gives cal.prm, calS.prm and S.prm.
  return {base + ".prm", base + serial + ".prm", std::string(serial) + ".prm"};
}

Fields Identity(CTracker2& tracker) {
  // Four reusable text buffers: the first three are turned into the library string before being
  // reused for controller, serial, device and remote trigger.
  char text[4][128] = {};
  tracker.getTrackerKavObject(text[0]);
  tracker.getTrackerKavRevision(text[1]);
  tracker.getTrackerKavRelease(text[2]);
  Fields fields{{"library", std::string(text[0]) + " " + text[1] + " (" + text[2] + ")"}};
  tracker.getControlVersion(text[0]);
  tracker.getSerialNumber(text[1]);
  tracker.getDevNumber(text[2]);
  tracker.getRemoteTriggerID(text[3]);
  unsigned int model = 0;
  tracker.getModelNumber(&model);
  fields.insert(fields.end(), {{"controller", text[0]},
                               {"serial", text[1]},
                               {"device", text[2]},
                               {"remote_trigger", text[3]},
                               {"model", static_cast<double>(model)}});
  return fields;
}

// Initialises the tracker with the overload the options select, runs it stepwise under
// Session::Run and, on success, marks the session connected and reports the link and the identity.
Outcome Connect(Session& s, const ConnectArgs& a) {
  if (s.ready()) return s.FailTool("already connected");
  CTracker2& t = s.tracker();
  // The library takes a writable char pointer, so the base is copied into a nul-terminated vector
  // that lives until the run ends.
  std::vector<char> prm(a.prm.begin(), a.prm.end());
  prm.push_back('\0');
  char second[] = "";
  const unsigned long rate = static_cast<unsigned long>(a.rate);
  StepFn step;
  // Port and rate try that one combination; port alone lets the library try both rates; no port
  // but a base tries every port; nothing at all uses the library's defaults.
  if (!a.port.empty() && a.rate != 0) {
    step = [&](bool* d, bool stop, int* e) {
      return t.TrackerInitialization(d, stop, a.port.c_str(), rate, prm.data(), second, e);
    };
  } else if (!a.port.empty()) {
    step = [&](bool* d, bool stop, int* e) {
      return t.TrackerInitialization(d, stop, a.port.c_str(), prm.data(), second, e);
    };
  } else if (!a.prm.empty()) {
    step = [&](bool* d, bool stop, int* e) { return t.TrackerInitialization(d, stop, prm.data(), second, e); };
  } else {
    step = [&](bool* d, bool stop, int* e) { return t.TrackerInitialization(d, stop, e); };
  }
  // The library reports a missing parameter file by number only; say which files it looked for.
  s.SetExplainer([&](int err, std::string* detail, std::vector<std::string>* paths) {
    // Other error numbers keep the library's own text.
    if (err != kErrorNoParameterFile) return;
    *detail = "no parameter file found for base '" + a.prm + "'";
    *paths = ParameterPathsTried(t, a.prm);
  });
  const Outcome outcome = s.Run("connect", step, kLongLimitMs);
  // Cleared right after the run because the explainer refers to this function's locals, which end
  // on return.
  s.SetExplainer(nullptr);
  if (outcome != Outcome::kOk) {
    // A run stopped during the start move has already made the tracker ready: close it again.
    int ignored = 0;
    t.TrackerClosingOperation(&ignored);
    return outcome;
  }
  // Marked only after a successful run, so a failed connect leaves the session unconnected.
  s.MarkConnected(true);
  char port[16] = {};
  unsigned long usedRate = 0;
  // Asks which port and rate the library ended up with, which matters when it tried several.
  t.LastGoodConfig(port, &usedRate);
  Fields fields{{"port", port}, {"rate", static_cast<double>(usedRate), "baud"}, {"adm", t.ADMTrackerAvailability()}};
  const Fields identity = Identity(t);
  fields.insert(fields.end(), identity.begin(), identity.end());
  s.out().Event("connected", "tracker ready", fields);
  return Outcome::kOk;
}

// Runs without NeedConnection and reports the connected state alongside whatever the library
// returns.
Outcome Info(Session& s) {
  CTracker2& t = s.tracker();
  Fields fields = Identity(t);
  float adm[4] = {};
  t.GetAdmParam(adm);
  fields.insert(fields.end(), {{"connected", s.ready()},
                               {"adm", t.ADMTrackerAvailability()},
                               {"level_sensor", t.IsLevelAvailable()},
                               {"thermal_state", static_cast<double>(t.GetThermalStatus())},
                               {"adm_fly", t.AdmFlyState()},
                               {"adm_target_offset", t.GetAdmTargetOffset(), "mm"},
                               {"nest_offset", t.GetBirdBathOffset(), "mm"},
                               {"adm_param_0", adm[0]},
                               {"adm_param_1", adm[1]},
                               {"adm_param_2", adm[2]},
                               {"adm_param_3", adm[3], "mm"},
                               {"link_errors", static_cast<double>(t.GetErrNum())},
                               {"tracker_serial", static_cast<double>(t.GetTckSN())},
                               {"target_serial", static_cast<double>(t.GetTgSN())},
                               {"refractive_index", t.GetRefIndex()}});
  s.out().Event("info", "tracker", fields);
  return Outcome::kOk;
}

struct EnvArgs {
  double pressure = 0.0;
  double temperature = 0.0;
  double humidity = 0.0;
  long long interval = -1;
};

Outcome EnvSet(Session& s, const EnvArgs& a) {
  int err = 0;
  const auto p = static_cast<float>(a.pressure);
  const auto t = static_cast<float>(a.temperature);
  const auto h = static_cast<float>(a.humidity);
  // interval stays -1 unless --interval is given; then the overload that also sets the period of
  // automatic sensor readings is used.
  const bool ok = a.interval >= 0
                      ? s.tracker().TrackerSetEnvironment(static_cast<unsigned char>(a.interval), p, t, h, &err)
                      : s.tracker().TrackerSetEnvironment(p, t, h, &err);
  // A refusal is explained with the ranges the controller accepts.
  if (!ok) return s.Fail(err, "accepted: pressure 580-800 mmHg or 0, temperature 5-45 deg C or 0, humidity 1-100 %");
  s.out().Event(
      "environment", "set",
      {{"pressure", a.pressure, "mmHg"}, {"temperature", a.temperature, "degC"}, {"humidity", a.humidity, "percent"}});
  return Outcome::kOk;
}

Outcome EnvGet(Session& s) {
  float p = 0.0f, t = 0.0f, h = 0.0f;
  int err = 0;
  if (!s.tracker().TrackerGetEnvironment(&p, &t, &h, &err)) return s.Fail(err);
  s.out().Event("environment", "controller sensors",
                {{"pressure", p, "mmHg"}, {"temperature", t, "degC"}, {"humidity", h, "percent"}});
  return Outcome::kOk;
}

struct WatchArgs {
  double rate = 2.0;
  double seconds = 5.0;
};

// Prints a line, then waits one period or the time left, whichever is shorter, so the last wait
// ends at the deadline.
Outcome Watch(Session& s, const WatchArgs& a) {
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  // --rate 2, for example, gives 500 ms between lines; the option's range keeps rate above zero.
  const double periodMs = 1000.0 / a.rate;
  const double endMs = plat::NowMsPrecise() + a.seconds * 1000.0;
  for (;;) {
    s.out().Event("live", "live values", LiveFields(*s.tracker().TrackerMonitoringData(8)));
    const double left = endMs - plat::NowMsPrecise();
    // A line is printed before this test, so --for 0 still prints one.
    if (left <= 0.0) return Outcome::kOk;
    if (Outcome o = s.Wait("watch", std::min(periodMs, left)); o != Outcome::kOk) return o;
  }
}

}  // namespace

void AddConnectionCommands(CommandSet& set) {
  const std::string group = "Connection";
  {
    auto a = std::make_shared<ConnectArgs>();
    CLI::App* c = set.Add("connect",
                          "Connect and initialise: one port at one rate, one port at both rates (115200, 19200), "
                          "or every port COM1-COM8; load the parameter file BASE.prm (or BASE<serial>.prm, "
                          "<serial>.prm), find the encoder index marks and make the start move",
                          group);
    c->add_option("--port", a->port, "controller port, e.g. COM1 (default: try COM1 to COM8)");
    // needs("--port") keeps a rate from reaching the port-less overloads, which take none.
    AddWhole(c, "--rate", a->rate, "baud rate with --port (default: 115200, then 19200)", 1, 10000000)->needs("--port");
    c->add_option("--prm", a->prm, "parameter file base, without .prm (default: named after the serial number)");
    set.SetAction(c, [a](Session& s) { return Connect(s, *a); });
  }
  set.SetAction(set.Add("info", "Identity, versions, ADM and level sensor presence, switches and offsets", group),
                Info);
  set.SetAction(set.Add("close", "Stop the tracker and close the link (also done at the end)", group),
                [](Session& s) { return s.Close(); });
  {
    CLI::App* c = set.Add("env", "The air: 'env get' reads the controller's sensors, 'env set' gives values", group);
    c->require_subcommand(1, 1);
    c->add_subcommand("get", "read temperature and pressure from the controller's sensors");
    CLI::App* put = c->add_subcommand("set", "hand pressure, temperature and humidity to the controller");
    auto a = std::make_shared<EnvArgs>();
    AddNumber(put, "--pressure", a->pressure, "mmHg, 580-800 or 0")->required();
    AddNumber(put, "--temperature", a->temperature, "deg C, 5-45 or 0")->required();
    AddNumber(put, "--humidity", a->humidity, "percent, 1-100")->required();
    AddWhole(put, "--interval", a->interval, "seconds between automatic sensor readings, 0-60 (0: off)", 0, 255);
    // require_subcommand(1, 1) means exactly one of get and set was parsed, so checking set alone
    // decides which to run.
    set.SetAction(c, [a, put](Session& s) { return put->parsed() ? EnvSet(s, *a) : EnvGet(s); });
  }
  set.SetAction(set.Add("refraction", "The refractive index of air for the current environment", group),
                [](Session& s) {
                  s.out().Event("refraction", "index of air", {{"index", s.tracker().GetRefIndex()}});
                  return Outcome::kOk;
                });
  {
    auto seconds = std::make_shared<double>(0.0);
    CLI::App* c = set.Add("wait", "Let SECONDS of tracker time pass", group);
    AddNumber(c, "seconds", *seconds, "seconds of tracker time")->required()->check(CLI::Range(0.0, 86400.0));
    set.SetAction(c, [seconds](Session& s) {
      // Session::Wait takes milliseconds; the progress callback returns true to keep waiting.
      const Outcome o = s.Wait("wait", *seconds * 1000.0, [&](double elapsed) {
        s.out().Progress("wait", "waiting", elapsed, {{"of", *seconds, "s"}});
        return true;
      });
      // The done event is printed only when the whole time has passed.
      if (o == Outcome::kOk) s.out().Event("waited", "tracker time passed", {{"for", *seconds, "s"}});
      return o;
    });
  }
  {
    auto a = std::make_shared<WatchArgs>();
    CLI::App* c = set.Add("watch", "Print the live values RATE times a second for SECONDS (tracker time)", group);
    AddNumber(c, "--rate", a->rate, "lines per second")->check(CLI::Range(0.01, 1000.0))->capture_default_str();
    AddNumber(c, "--for", a->seconds, "seconds")->check(CLI::Range(0.0, 86400.0))->capture_default_str();
    set.SetAction(c, [a](Session& s) { return Watch(s, *a); });
  }
  set.SetAction(set.Add("errors", "The tracker's error numbers and texts", group), [](Session& s) {
    // Every number of the table: past its end the texts turn into the table's last row.
    const std::string beyond = s.tracker().errorMsg(-1);
    // Stops at the first number whose text equals the text for -1, or at 1000 if none does.
    for (int n = 0; n < 1000 && beyond != s.tracker().errorMsg(n); ++n) {
      s.out().Event("error-text", s.tracker().errorMsg(n), {{"number", static_cast<double>(n)}});
    }
    return Outcome::kOk;
  });
}

}  // namespace trackerctl
