/*
 * Reads the line-based scene description into a Scene. ParseScene starts from the built-in truth
 * text and splits each line into whitespace-separated tokens after dropping everything from '#'.
 * It hands each non-empty line to one StatementParser, which looks up the first token in a fixed
 * table of member handlers. Each handler checks its value count and values, then writes straight
 * into the scene. The first failure stops parsing and reports the message and line number.
 * Statements apply in order, so path steps, repeats and blocks must name a reflector declared
 * above them, and a later scalar setting overwrites an earlier one.
 */
#include "sim/scene_format.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/file.h"
#include "sim/default_scene.h"

namespace kav::sim {
namespace {

using Tokens = std::vector<std::string_view>;

// Blank and comment-only lines give no tokens. The tokens are views into the caller's text and
// live only as long as that text does.
Tokens Split(std::string_view line) {
  const std::size_t hash = line.find('#');
  // A '#' starts a comment anywhere on the line, even in the middle of a word.
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  Tokens tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    // Skips the empty token that trailing whitespace would otherwise leave.
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// Decimal numbers in the "C" notation whatever the locale.
bool ParseDouble(std::string_view token, double* value) {
  // from_chars refuses a leading '+', so it is stripped first; a lone '+' then fails as empty.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return false;
  const char* end = token.data() + token.size();
  const auto result = std::from_chars(token.data(), end, *value);
  // The whole token must be consumed, so '1.5mm' fails because parsing stops at 'm'; values out of
  // a double's range fail as well.
  return result.ec == std::errc() && result.ptr == end;
}

// No sign is accepted, since from_chars for an unsigned type takes neither '-' nor '+'; values
// beyond 64 bits fail as out of range.
bool ParseUnsigned(std::string_view token, std::uint64_t* value) {
  if (token.empty()) return false;
  const char* end = token.data() + token.size();
  const auto result = std::from_chars(token.data(), end, *value);
  return result.ec == std::errc() && result.ptr == end;
}

// Absolute paths and an empty base pass through unchanged. Otherwise the path is taken from the
// base directory, e.g. dir 'scenes' and 'truth.txt' give 'scenes/truth.txt'.
std::string JoinPath(const std::string& dir, const std::string& path) {
  if (path.empty() || path.front() == '/' || dir.empty()) return path;
  return dir.back() == '/' ? dir + path : dir + "/" + path;
}

// Parses one statement into the scene. Each handler reports its own fault.
class StatementParser {
 public:
  // The scene and base directory stay fixed for the whole file, while the tokens and the error
  // slot are rebound on each Parse call.
  StatementParser(Scene* scene, const std::string& baseDir) : m_scene(scene), m_baseDir(baseDir) {}

  // Precondition: t is non-empty, which ParseScene ensures. The pointers to t and error kept here
  // are used by the helpers only during this call.
  bool Parse(const Tokens& t, std::string* error) {
    m_tokens = &t;
    m_error = error;
    const std::string key(t[0]);
    const auto handler = Handlers().find(key);
    if (handler == Handlers().end()) return Fail("unknown key '" + key + "'");
    return (this->*(handler->second))();
  }

 private:
  using Handler = bool (StatementParser::*)();

  // Built once on first use; the key is always the first token of the line.
  static const std::map<std::string, Handler>& Handlers() {
    static const std::map<std::string, Handler> handlers = {
        {"name", &StatementParser::Name},
        {"truth", &StatementParser::Truth},
        {"deviation", &StatementParser::DeviationKey},
        {"adm_error", &StatementParser::AdmError},
        {"serial", &StatementParser::Serial},
        {"model", &StatementParser::Model},
        {"firmware", &StatementParser::Firmware},
        {"adm", &StatementParser::Adm},
        {"port", &StatementParser::Port},
        {"sample_rate", &StatementParser::SampleRate},
        {"seed", &StatementParser::Seed},
        {"power_on", &StatementParser::PowerOn},
        {"axis_speed", &StatementParser::AxisSpeed},
        {"axis_accel", &StatementParser::AxisAccel},
        {"in_position", &StatementParser::InPosition},
        {"az_limits", &StatementParser::AzLimits},
        {"el_limits", &StatementParser::ElLimits},
        {"index_search", &StatementParser::IndexSearch},
        {"unindexed_offset", &StatementParser::UnindexedOffset},
        {"capture_range", &StatementParser::CaptureRange},
        {"max_range", &StatementParser::MaxRange},
        {"scan_speed", &StatementParser::ScanSpeed},
        {"search_min", &StatementParser::SearchMin},
        {"adm_search", &StatementParser::AdmSearch},
        {"search_distance", &StatementParser::SearchDistance},
        {"nest", &StatementParser::Nest},
        {"reflector", &StatementParser::Reflector},
        {"move", &StatementParser::Move},
        {"pause", &StatementParser::Pause},
        {"circle", &StatementParser::Circle},
        {"repeat", &StatementParser::Repeat},
        {"block", &StatementParser::Block},
        {"tilt", &StatementParser::Tilt},
        {"level_zero", &StatementParser::LevelZero},
        {"air", &StatementParser::Air},
        {"env_sensors", &StatementParser::EnvSensors},
        {"noise", &StatementParser::Noise},
        {"adm_warmup", &StatementParser::AdmWarmup},
        {"capture_memory", &StatementParser::CaptureMemory},
        {"transfer_rate", &StatementParser::TransferRate},
        {"accessory", &StatementParser::Accessory},
        {"fault", &StatementParser::Fault},
        {"trigger", &StatementParser::Trigger},
    };
    return handlers;
  }

  // Stores the message and returns false, so a handler can end with 'return Fail(...)'.
  bool Fail(const std::string& message) {
    *m_error = message;
    return false;
  }
  // Values exclude the key, so Arg(0) is the first token after it.
  std::size_t Count() const { return m_tokens->size() - 1; }
  std::string_view Arg(std::size_t i) const { return (*m_tokens)[i + 1]; }
  // Both bounds are inclusive. Arity(1, 2) accepts one or two values, and on failure the message
  // reads 'takes 1 to 2 values'.
  bool Arity(std::size_t lo, std::size_t hi) {
    if (Count() >= lo && Count() <= hi) return true;
    return Fail("'" + std::string((*m_tokens)[0]) + "' takes " + std::to_string(lo) +
                (hi != lo ? " to " + std::to_string(hi) : std::string()) + " values");
  }
  bool Number(std::size_t i, double* value) {
    if (ParseDouble(Arg(i), value)) return true;
    return Fail("'" + std::string(Arg(i)) + "' is not a number");
  }
  bool Positive(std::size_t i, double* value) {
    if (!Number(i, value)) return false;
    if (*value > 0.0) return true;
    return Fail("'" + std::string(Arg(i)) + "' must be above 0");
  }
  bool NotNegative(std::size_t i, double* value) {
    if (!Number(i, value)) return false;
    if (*value >= 0.0) return true;
    return Fail("'" + std::string(Arg(i)) + "' must not be negative");
  }
  bool Integer(std::size_t i, std::uint64_t* value) {
    if (ParseUnsigned(Arg(i), value)) return true;
    return Fail("'" + std::string(Arg(i)) + "' is not a whole number");
  }
  // Parsed as 64 bits first, so a value above 32 bits gets its own message instead of wrapping.
  bool Uint32(std::size_t i, std::uint32_t* value) {
    std::uint64_t v = 0;
    if (!Integer(i, &v)) return false;
    if (v > 0xFFFFFFFFull) return Fail("'" + std::string(Arg(i)) + "' is too large");
    *value = static_cast<std::uint32_t>(v);
    return true;
  }
  // The token must match one of the two words exactly, including case.
  bool Choice(std::size_t i, std::string_view yes, std::string_view no, bool* value) {
    if (Arg(i) == yes || Arg(i) == no) {
      *value = Arg(i) == yes;
      return true;
    }
    return Fail("expected '" + std::string(yes) + "' or '" + std::string(no) + "'");
  }
  bool Point(std::size_t first, Vec3* p) {
    return Number(first, &p->x) && Number(first + 1, &p->y) && Number(first + 2, &p->z);
  }
  // Both ends must be non-negative and the end strictly later, so a window of zero length is
  // refused.
  bool Window(std::size_t first, TimeWindow* w) {
    if (!NotNegative(first, &w->from) || !NotNegative(first + 1, &w->to)) return false;
    if (w->to > w->from) return true;
    return Fail("a time window must end after it starts");
  }
  // Only reflectors declared on earlier lines are found. On a miss the error is already set, so
  // callers just return false.
  ReflectorSetup* FindReflector(std::string_view name) {
    for (ReflectorSetup& r : m_scene->reflectors) {
      if (r.name == name) return &r;
    }
    Fail("no reflector '" + std::string(name) + "' declared before");
    return nullptr;
  }

  // Runs of spaces or tabs between words collapse to single spaces, and a '#' cuts the name short.
  bool Name() {
    if (Count() == 0) return Fail("'name' needs a text");
    std::string name;
    for (std::size_t i = 0; i < Count(); ++i) name += (i ? " " : "") + std::string(Arg(i));
    m_scene->name = name;
    return true;
  }
  // A successful read replaces the built-in truth text and records the resolved path as its
  // source.
  bool Truth() {
    if (!Arity(1, 1)) return false;
    const std::string path = JoinPath(m_baseDir, std::string(Arg(0)));
    std::string why;
    if (!ReadTextFile(path, &m_scene->truthText, &why)) return Fail("cannot read truth file '" + path + "': " + why);
    m_scene->truthSource = path;
    return true;
  }
  // The index is read as a number so that '3.5' fails the whole-number test. It must lie below 24
  // for geometry or below 125 for record.
  bool DeviationKey() {
    if (!Arity(3, 3)) return false;
    Deviation d;
    double index = 0.0;
    if (Arg(0) == "geometry") {
      d.target = Deviation::Target::kGeometry;
    } else if (Arg(0) == "record") {
      d.target = Deviation::Target::kRecord;
    } else {
      return Fail("deviation target must be 'geometry' or 'record'");
    }
    if (!Number(1, &index) || !Number(2, &d.value)) return false;
    const int limit = d.target == Deviation::Target::kGeometry ? 24 : 125;
    if (index < 0.0 || index >= limit || index != static_cast<int>(index)) return Fail("deviation index out of range");
    d.index = static_cast<int>(index);
    m_scene->deviations.push_back(d);
    return true;
  }
  bool AdmError() { return Arity(2, 2) && Number(0, &m_scene->admOffsetMm) && Number(1, &m_scene->admScalePpm); }
  bool Serial() { return Arity(1, 1) && Uint32(0, &m_scene->serial); }
  bool Model() { return Arity(1, 1) && Uint32(0, &m_scene->model); }
  bool Firmware() { return Arity(2, 2) && Uint32(0, &m_scene->majorRevision) && Uint32(1, &m_scene->minorRevision); }
  bool Adm() {
    bool on = false;
    if (!Arity(1, 1) || !Choice(0, "on", "off", &on)) return false;
    m_scene->adm = on ? 1 : 0;
    return true;
  }
  // The port text is stored as given; the rate must fit in 32 bits.
  bool Port() {
    if (!Arity(2, 2)) return false;
    m_scene->port = std::string(Arg(0));
    return Uint32(1, &m_scene->rate);
  }
  // The rate must lie in (0, 10000] Hz.
  bool SampleRate() {
    if (!Arity(1, 1) || !Positive(0, &m_scene->sampleRateHz)) return false;
    if (m_scene->sampleRateHz <= 10000.0) return true;
    return Fail("sample rate above 10000 Hz");
  }
  bool Seed() { return Arity(1, 1) && Integer(0, &m_scene->seed); }
  bool PowerOn() { return Arity(1, 1) && NotNegative(0, &m_scene->powerOnSeconds); }
  bool AxisSpeed() { return Arity(1, 1) && Positive(0, &m_scene->axisSpeedDegS); }
  bool AxisAccel() { return Arity(1, 1) && Positive(0, &m_scene->axisAccelDegS2); }
  bool InPosition() { return Arity(1, 1) && Positive(0, &m_scene->inPositionDeg); }
  // The lower limit must be strictly below the upper one, so equal limits fail.
  bool Limits(double* limits) {
    if (!Arity(2, 2) || !Number(0, &limits[0]) || !Number(1, &limits[1])) return false;
    if (limits[0] < limits[1]) return true;
    return Fail("the lower limit must lie below the upper one");
  }
  bool AzLimits() { return Limits(m_scene->azLimitsDeg); }
  bool ElLimits() { return Limits(m_scene->elLimitsDeg); }
  // A second value of 'fail' makes the search fail. Without it the flag is reset, so a later line
  // overrides an earlier 'fail'.
  bool IndexSearch() {
    if (!Arity(1, 2) || !NotNegative(0, &m_scene->indexSearchSeconds)) return false;
    m_scene->indexSearchFails = false;
    if (Count() == 2) {
      bool ok = true;
      if (!Choice(1, "ok", "fail", &ok)) return false;
      m_scene->indexSearchFails = !ok;
    }
    return true;
  }
  bool UnindexedOffset() {
    return Arity(2, 2) && Number(0, &m_scene->unindexedOffsetDeg[0]) && Number(1, &m_scene->unindexedOffsetDeg[1]);
  }
  bool CaptureRange() { return Arity(1, 1) && Positive(0, &m_scene->captureRangeMm); }
  bool MaxRange() { return Arity(1, 1) && Positive(0, &m_scene->maxRangeMm); }
  bool ScanSpeed() { return Arity(1, 1) && Positive(0, &m_scene->scanSpeedDegS); }
  bool SearchMin() { return Arity(1, 1) && NotNegative(0, &m_scene->searchMinSeconds); }
  bool AdmSearch() { return Arity(1, 1) && NotNegative(0, &m_scene->admSearchSeconds); }
  bool SearchDistance() { return Arity(1, 1) && Positive(0, &m_scene->defaultSearchDistanceMm); }
  bool Nest() { return Arity(1, 1) && Choice(0, "occupied", "empty", &m_scene->nestOccupied); }
  // Takes four or six values: name, start x y z, then optionally 'accel' and a positive
  // acceleration. '*' and 'nest' are refused because Block treats them as special names, and a
  // repeated name fails.
  bool Reflector() {
    if (Count() != 4 && Count() != 6) return Fail("'reflector' takes a name, x, y, z and optionally 'accel' A");
    ReflectorSetup r;
    r.name = std::string(Arg(0));
    if (r.name == "*" || r.name == "nest") return Fail("'" + r.name + "' is reserved");
    for (const ReflectorSetup& other : m_scene->reflectors) {
      if (other.name == r.name) return Fail("reflector '" + r.name + "' declared twice");
    }
    if (!Point(1, &r.start)) return false;
    if (Count() == 6) {
      if (Arg(4) != "accel") return Fail("expected 'accel'");
      if (!Positive(5, &r.accel)) return false;
    }
    m_scene->reflectors.push_back(r);
    return true;
  }
  // 'move NAME x y z speed' appends a straight step. The name is looked up first, so an undeclared
  // reflector is the error reported.
  bool Move() {
    if (!Arity(5, 5)) return false;
    ReflectorSetup* r = FindReflector(Arg(0));
    PathStep step;
    step.kind = PathStep::Kind::kMove;
    if (!r || !Point(1, &step.point) || !Positive(4, &step.speed)) return false;
    r->path.push_back(step);
    return true;
  }
  // 'pause NAME seconds'; zero seconds is accepted.
  bool Pause() {
    if (!Arity(2, 2)) return false;
    ReflectorSetup* r = FindReflector(Arg(0));
    PathStep step;
    step.kind = PathStep::Kind::kPause;
    if (!r || !NotNegative(1, &step.seconds)) return false;
    r->path.push_back(step);
    return true;
  }
  // 'circle NAME cx cy speed [turns]'. The centre has only x and y because the circle keeps the
  // reflector's height. Turns is set only when given, and zero is accepted.
  bool Circle() {
    if (!Arity(4, 5)) return false;
    ReflectorSetup* r = FindReflector(Arg(0));
    PathStep step;
    step.kind = PathStep::Kind::kCircle;
    if (!r || !Number(1, &step.point.x) || !Number(2, &step.point.y) || !Positive(3, &step.speed)) return false;
    if (Count() == 5 && !NotNegative(4, &step.turns)) return false;
    r->path.push_back(step);
    return true;
  }
  bool Repeat() {
    if (!Arity(1, 1)) return false;
    ReflectorSetup* r = FindReflector(Arg(0));
    if (!r) return false;
    r->repeat = true;
    return true;
  }
  // '*' stands for every reflector and 'nest' needs no declaration; any other name must be
  // declared above.
  bool Block() {
    if (!Arity(3, 3)) return false;
    Obstruction o;
    o.reflector = std::string(Arg(0));
    if (o.reflector != "*" && o.reflector != "nest" && !FindReflector(Arg(0))) return false;
    if (!Window(1, &o.window)) return false;
    m_scene->obstructions.push_back(o);
    return true;
  }
  bool Tilt() { return Arity(2, 2) && Number(0, &m_scene->tiltArcsec[0]) && Number(1, &m_scene->tiltArcsec[1]); }
  bool LevelZero() {
    return Arity(2, 2) && Number(0, &m_scene->levelZeroArcsec[0]) && Number(1, &m_scene->levelZeroArcsec[1]);
  }
  bool Air() {
    return Arity(3, 3) && Number(0, &m_scene->airTemperatureC) && Positive(1, &m_scene->airPressureMmHg) &&
           NotNegative(2, &m_scene->humidityPercent);
  }
  bool EnvSensors() { return Arity(1, 1) && Choice(0, "ok", "broken", &m_scene->envSensorsOk); }
  // 'noise off' resets every level to NoiseLevels' defaults. Otherwise a kind and a non-negative
  // sigma are written through a member pointer into the scene's levels.
  bool Noise() {
    if (Count() == 1 && Arg(0) == "off") {
      m_scene->noise = NoiseLevels{};
      return true;
    }
    if (!Arity(2, 2)) return false;
    static const std::map<std::string_view, double NoiseLevels::*> kinds = {
        {"angle", &NoiseLevels::angleDeg},
        {"ifm", &NoiseLevels::ifmMm},
        {"adm", &NoiseLevels::admMm},
        {"adm_intensity", &NoiseLevels::admIntensityV},
        {"beam", &NoiseLevels::beamV},
        {"level", &NoiseLevels::levelArcsec},
        {"temperature", &NoiseLevels::temperatureC},
        {"pressure", &NoiseLevels::pressureMmHg},
    };
    const auto kind = kinds.find(Arg(0));
    if (kind == kinds.end()) return Fail("unknown noise '" + std::string(Arg(0)) + "'");
    return NotNegative(1, &(m_scene->noise.*(kind->second)));
  }
  bool AdmWarmup() {
    if (!Arity(2, 2) || !Positive(0, &m_scene->admColdFraction) || !Positive(1, &m_scene->admWarmupTauSeconds)) {
      return false;
    }
    if (m_scene->admColdFraction <= 1.0) return true;
    return Fail("the cold fraction lies in (0, 1]");
  }
  bool CaptureMemory() { return Arity(1, 1) && Uint32(0, &m_scene->captureMemoryRecords); }
  bool TransferRate() { return Arity(1, 1) && Positive(0, &m_scene->transferRecordsPerSecond); }
  // The state is read as a 32-bit whole number and stored as int. An optional second value sets
  // the detection time.
  bool Accessory() {
    if (!Arity(1, 2)) return false;
    std::uint32_t state = 0;
    if (!Uint32(0, &state)) return false;
    m_scene->accessory = static_cast<int>(state);
    return Count() == 1 || NotNegative(1, &m_scene->accessoryDetectSeconds);
  }
  // The first value picks the kind: 'silent' alone, 'refuse COMMAND', 'crc RATE', or a time window
  // for 'stream_stop', 'status2' or 'status3'.
  bool Fault() {
    if (Count() == 0) return Fail("'fault' needs a kind");
    const std::string_view kind = Arg(0);
    if (kind == "silent") {
      m_scene->silent = true;
      return Arity(1, 1);
    }
    if (kind == "refuse") {
      if (!Arity(2, 2)) return false;
      m_scene->refusedCommands.emplace_back(Arg(1));
      return true;
    }
    if (kind == "crc") return Arity(2, 2) && NotNegative(1, &m_scene->crcErrorsPerSecond);
    std::vector<TimeWindow>* windows = nullptr;
    if (kind == "stream_stop") windows = &m_scene->streamStops;
    if (kind == "status2") windows = &m_scene->statusFault2;
    if (kind == "status3") windows = &m_scene->statusFault3;
    if (!windows) return Fail("unknown fault '" + std::string(kind) + "'");
    TimeWindow w;
    if (!Arity(3, 3) || !Window(1, &w)) return false;
    windows->push_back(w);
    return true;
  }
  // 'trigger START [duration]' adds a press lasting 0.05 s unless a positive duration is given;
  // 'trigger 2' covers 2 to 2.05 s.
  bool Trigger() {
    if (!Arity(1, 2)) return false;
    TimeWindow w;
    double duration = 0.05;
    if (!NotNegative(0, &w.from)) return false;
    if (Count() == 2 && !Positive(1, &duration)) return false;
    w.to = w.from + duration;
    m_scene->triggerPresses.push_back(w);
    return true;
  }

  Scene* m_scene;
  std::string m_baseDir;
  const Tokens* m_tokens = nullptr;
  std::string* m_error = nullptr;
};

}  // namespace

// Reads at most kMaxTextFileBytes. On failure it fills why, if given, with the platform's
// description, plus the byte limit when the file is too large.
bool ReadTextFile(const std::string& path, std::string* text, std::string* why) {
  const plat::FileReadStatus status = plat::ReadRegularFile(path.c_str(), kMaxTextFileBytes, text);
  if (status == plat::FileReadStatus::kOk) return true;
  if (why) {
    *why = plat::Describe(status);
    if (status == plat::FileReadStatus::kTooLarge) *why += " (more than " + std::to_string(kMaxTextFileBytes) + " bytes)";
  }
  return false;
}

SceneParseResult ParseScene(std::string_view text, const std::string& baseDir) {
  SceneParseResult result;
  result.scene.truthText = DefaultTruthText();
  result.scene.truthSource = "built-in";
  StatementParser parser(&result.scene, baseDir);
  int lineNumber = 0;
  std::size_t pos = 0;
  // The <= lets the text after the last newline still be handled. Past the last newline find
  // returns npos, which min turns into the text end.
  while (pos <= text.size()) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    ++lineNumber;
    const Tokens tokens = Split(text.substr(pos, end - pos));
    // Blank lines still count toward the line number but reach no handler.
    if (!tokens.empty() && !parser.Parse(tokens, &result.message)) {
      // Stops at the first bad line without setting ok. The scene keeps what earlier lines
      // applied.
      result.line = lineNumber;
      return result;
    }
    pos = end + 1;
  }
  result.ok = true;
  return result;
}

// The directory of path becomes the base for relative truth paths. A path without '/' gives an
// empty base, so those paths are used unchanged.
SceneParseResult LoadSceneFile(const std::string& path) {
  std::string text;
  std::string why;
  if (!ReadTextFile(path, &text, &why)) {
    SceneParseResult result;
    result.message = "cannot read scene file '" + path + "': " + why;
    return result;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  return ParseScene(text, dir);
}

}  // namespace kav::sim
