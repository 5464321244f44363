// The TCP data server and the serial output port.

#include "commands.h"

namespace trackerctl {

namespace {

// Holds the parsed options of serve. It sits in a shared_ptr, so the CLI option bindings and the
// action lambda use the same storage after AddLinkCommands returns.
struct ServeArgs {
  long long port = 0;
  double seconds = 10.0;
  // Stays empty unless --frame was given. expected(12) then makes it hold exactly twelve numbers:
  // the origin at [0..2] and the 3x3 rotation, row by row, at [3..11].
  std::vector<double> frame;
};

Outcome Serve(Session& s, const ServeArgs& a) {
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  CTracker2& t = s.tracker();
  // With a frame, the tracker gets the origin and a pointer to the nine rotation values before the
  // socket opens. Without one, the frame is left as it is.
  if (!a.frame.empty()) {
    const D_VECTOR3 origin{a.frame[0], a.frame[1], a.frame[2]};
    t.UpdateRotationMatrix(origin, a.frame.data() + 3);
  }
  int err = 0;
  // The port is range-checked to 1..65535 at parse time, so the int cast keeps its value.
  if (!t.InitializeSocket(static_cast<int>(a.port), nullptr, &err)) {
    return s.Fail(err, "TCP port " + std::to_string(a.port));
  }
  s.out().Event("serving", "position packets to TCP clients",
                {{"port", static_cast<double>(a.port)}, {"for", a.seconds, "s"}});
  // The wait runs for --for seconds converted to milliseconds, so 10 s becomes 10000.0. Each
  // callback reads the current ether record and reports its x, y, z and flags as progress.
  const Outcome o = s.Wait("serve", a.seconds * 1000.0, [&](double elapsed) {
    ETHER_DATA d{};
    t.TrackerGetEtherData(&d);
    s.out().Progress("serve", "serving", elapsed,
                     {{"x", d.x, "mm"}, {"y", d.y, "mm"}, {"z", d.z, "mm"}, {"flags", static_cast<double>(d.flags)}});
    return true;
  });
  // The closing event is emitted only when the wait finished with kOk; any other outcome is passed
  // back unchanged.
  if (o == Outcome::kOk) s.out().Event("served", "", {{"port", static_cast<double>(a.port)}});
  return o;
}

}  // namespace

void AddLinkCommands(CommandSet& set) {
  const std::string group = "Links";
  {
    auto a = std::make_shared<ServeArgs>();
    CLI::App* c = set.Add("serve",
                          "Serve the live position on a TCP port for SECONDS (tracker time); the server stays up "
                          "until the link closes",
                          group);
    AddWhole(c, "--port", a->port, "TCP port", 1, 65535)->required();
    AddNumber(c, "--for", a->seconds, "seconds of tracker time")
        ->check(CLI::Range(0.0, 86400.0))
        ->capture_default_str();
    c->add_option("--frame", a->frame, "user frame: origin x y z (mm) then the 3x3 rotation, row by row")
        ->expected(12)
        ->check(kNumber);
    set.SetAction(c, [a](Session& s) { return Serve(s, *a); });
  }
  {
    // The device name sits in a shared string, so the positional option and the action lambda
    // share it.
    auto device = std::make_shared<std::string>();
    CLI::App* c = set.Add("serial-out", "Open the serial output port for latched samples (latched --send)", group);
    c->add_option("device", *device, "device, e.g. /dev/ttyUSB0")->required();
    set.SetAction(c, [device](Session& s) {
      // InitPort receives a pointer to a writable, NUL-terminated copy of the name;
      // "/dev/ttyUSB0", for example, becomes its 12 characters plus '\0'.
      std::vector<char> name(device->begin(), device->end());
      name.push_back('\0');
      int err = 0;
      if (!s.tracker().InitPort(name.data(), true, nullptr, &err)) return s.Fail(err, "device " + *device);
      s.out().Event("serial-out", "serial output port open", {{"device", *device}});
      return Outcome::kOk;
    });
  }
}

}  // namespace trackerctl
