// The scene file: what each statement sets, and how a faulty file is reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/default_scene.h"
#include "sim/scene_format.h"
#include "unit/sim/library_model.h"

namespace {

namespace fs = std::filesystem;
using kav::sim::ParseScene;
using kav::sim::PathStep;
using kav::sim::Scene;
using kav::sim::SceneParseResult;

// Every statement kind appears once. The checks sample at least one field set by most of them, and
// the trailing "#" text on the second reflector shows that a comment after a statement is ignored.
TEST(SceneFormat, ReadsEveryKindOfStatement) {
  const std::string text = R"(# a scene
name two reflectors
truth adm_tracker.prm
deviation geometry 4 0.02
deviation record 79 -0.001
adm_error 0.01 2.5
serial 777
model 510
firmware 4 216
adm on
port COM3 19200
sample_rate 500
seed 42
power_on 400
axis_speed 120
axis_accel 240
in_position 0.002
az_limits -200 200
el_limits -50 230
index_search 1.5 fail
unindexed_offset 0.3 -1.2
capture_range 6
max_range 40000
scan_speed 15
search_min 0.2
adm_search 0.3
search_distance 2500
nest empty
reflector a 0 3000 0
reflector b 100 2000 50 accel 500   # with its own acceleration
move a 500 3000 0 100
pause a 2
circle a 0 3000 200 0.5
repeat a
block b 1 2.5
tilt 3.5 -1.25
level_zero 0.5 0.25
air 22.5 750 40
env_sensors broken
noise angle 1e-5
noise ifm 0.0005
adm_warmup 0.6 300
capture_memory 1000
transfer_rate 2000
accessory 3 0.1
fault silent
fault refuse TckServo
fault stream_stop 3 4
fault status2 1 2
fault status3 5 6
fault crc 2
trigger 7 0.1
)";
  // The truth file is named by a relative path and is looked up in the fixtures folder passed as
  // the base.
  const SceneParseResult r = ParseScene(text, KAV_FIXTURES);
  ASSERT_TRUE(r.ok) << r.line << ": " << r.message;
  const Scene& s = r.scene;
  EXPECT_EQ(s.name, "two reflectors");
  // truthText holds the contents of the named file, so a string from the fixture must turn up in
  // it.
  EXPECT_NE(s.truthText.find("LT500-ADM"), std::string::npos);
  ASSERT_EQ(s.deviations.size(), 2u);
  EXPECT_EQ(s.deviations[1].target, kav::sim::Deviation::Target::kRecord);
  EXPECT_EQ(s.deviations[1].index, 79);
  EXPECT_DOUBLE_EQ(s.deviations[1].value, -0.001);
  EXPECT_DOUBLE_EQ(s.admScalePpm, 2.5);
  EXPECT_EQ(s.serial, 777u);
  EXPECT_EQ(s.model, 510u);
  EXPECT_EQ(s.minorRevision, 216u);
  EXPECT_TRUE(s.HasAdm());
  EXPECT_EQ(s.port, "COM3");
  EXPECT_EQ(s.rate, 19200u);
  EXPECT_DOUBLE_EQ(s.sampleRateHz, 500.0);
  EXPECT_EQ(s.seed, 42u);
  EXPECT_DOUBLE_EQ(s.powerOnSeconds, 400.0);
  EXPECT_DOUBLE_EQ(s.azLimitsDeg[0], -200.0);
  EXPECT_TRUE(s.indexSearchFails);
  EXPECT_DOUBLE_EQ(s.unindexedOffsetDeg[1], -1.2);
  EXPECT_FALSE(s.nestOccupied);
  ASSERT_EQ(s.reflectors.size(), 2u);
  EXPECT_DOUBLE_EQ(s.reflectors[1].accel, 500.0);
  // move, pause and circle each add one path step to reflector a, while repeat only sets a flag.
  ASSERT_EQ(s.reflectors[0].path.size(), 3u);
  EXPECT_EQ(s.reflectors[0].path[2].kind, PathStep::Kind::kCircle);
  EXPECT_DOUBLE_EQ(s.reflectors[0].path[2].turns, 0.5);
  EXPECT_TRUE(s.reflectors[0].repeat);
  // Only the block statement creates an obstruction. For "block b 1 2.5", 2.0 lies inside the
  // window and 2.5 does not, so the window's end is excluded.
  ASSERT_EQ(s.obstructions.size(), 1u);
  EXPECT_TRUE(s.obstructions[0].window.Contains(2.0));
  EXPECT_FALSE(s.obstructions[0].window.Contains(2.5));
  EXPECT_DOUBLE_EQ(s.tiltArcsec[1], -1.25);
  EXPECT_DOUBLE_EQ(s.airPressureMmHg, 750.0);
  EXPECT_FALSE(s.envSensorsOk);
  EXPECT_DOUBLE_EQ(s.noise.ifmMm, 0.0005);
  EXPECT_DOUBLE_EQ(s.admColdFraction, 0.6);
  EXPECT_EQ(s.accessory, 3);
  EXPECT_TRUE(s.silent);
  ASSERT_EQ(s.refusedCommands.size(), 1u);
  EXPECT_EQ(s.refusedCommands[0], "TckServo");
  EXPECT_EQ(s.streamStops.size(), 1u);
  EXPECT_DOUBLE_EQ(s.crcErrorsPerSecond, 2.0);
  ASSERT_EQ(s.triggerPresses.size(), 1u);
  // From "trigger 7 0.1", the second number is a length added to the start: 7 + 0.1 gives an end
  // of 7.1.
  EXPECT_DOUBLE_EQ(s.triggerPresses[0].to, 7.1);
}

// One faulty scene text, the 1-based line the fault must be reported on, and a piece the message
// must contain.
struct Fault {
  const char* text;
  int line;
  const char* message;
};

// Each text has a single fault. The two leading blank lines in the number case show that blank
// lines still count towards the reported line, and "block * 5 4" is rejected because its end comes
// before its start.
TEST(SceneFormat, ReportsTheFirstFaultWithItsLine) {
  const Fault faults[] = {
      {"frobnicate 1", 1, "unknown key"},
      {"\n\naxis_speed fast", 3, "not a number"},
      {"axis_speed -5", 1, "above 0"},
      {"seed 1 2", 1, "takes 1"},
      {"move ghost 1 2 3 4", 1, "no reflector 'ghost'"},
      {"reflector a 0 0 0\nreflector a 1 1 1", 2, "declared twice"},
      {"block * 5 4", 1, "end after"},
      {"truth no_such_file.prm", 1, "cannot read truth"},
      {"deviation geometry 24 1", 1, "out of range"},
      {"adm maybe", 1, "'on' or 'off'"},
      {"noise colour 1", 1, "unknown noise"},
      {"fault gremlins", 1, "unknown fault"},
  };
  for (const Fault& f : faults) {
    const SceneParseResult r = ParseScene(f.text, KAV_FIXTURES);
    EXPECT_FALSE(r.ok) << f.text;
    EXPECT_EQ(r.line, f.line) << f.text;
    // The message is matched by substring, so surrounding wording may change without breaking the
    // test.
    EXPECT_NE(r.message.find(f.message), std::string::npos) << f.text << " -> " << r.message;
  }
}

// A scene names files by path; only regular files of a bounded size are read, so a device, a pipe
// or a folder cannot hang the reader or fill the memory (devices and pipes: the POSIX cases' file).
TEST(SceneFormat, NamedFilesAreRegularFilesOfBoundedSize) {
  // The process number keeps test processes that run side by side apart, and the first remove_all
  // clears anything left by an earlier run with the same number.
  const fs::path dir = fs::temp_directory_path() / ("kav_scene_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path huge = dir / "huge.prm";
  // Writing one byte creates the file, which resize_file needs to exist before it can extend it.
  std::ofstream(huge).put('#');
  fs::resize_file(huge, kav::sim::kMaxTextFileBytes + 1);  // sparse: no disk is used
  const fs::path fits = dir / "fits.prm";
  fs::copy_file(std::string(KAV_FIXTURES) + "/adm_tracker.prm", fits);
  fs::resize_file(fits, kav::sim::kMaxTextFileBytes);  // the bound itself is accepted

  struct Case {
    std::string path;
    const char* message;  // null: read
  };
  // A folder, a file one byte over the bound, a missing file, and a file exactly at the bound,
  // which is the only one read.
  for (const Case& c : {Case{dir.string(), "not a regular file"}, Case{huge.string(), "too large"},
                        Case{(dir / "missing").string(), "cannot be opened"}, Case{fits.string(), nullptr}}) {
    // The base folder is empty because every path here is absolute.
    const SceneParseResult r = ParseScene("truth " + c.path + "\n", "");
    EXPECT_EQ(r.ok, c.message == nullptr) << c.path;
    if (c.message) {
      EXPECT_NE(r.message.find("truth file '" + c.path + "': " + c.message), std::string::npos) << r.message;
    } else {
      // An accepted file is read whole: truthText comes back at exactly the bound's size.
      EXPECT_EQ(r.scene.truthText.size(), kav::sim::kMaxTextFileBytes);
    }
  }
  // The scene file itself goes through the same regular-file check as the files it names.
  const SceneParseResult folder = kav::sim::LoadSceneFile(dir.string());
  EXPECT_FALSE(folder.ok);
  EXPECT_NE(folder.message.find("not a regular file"), std::string::npos) << folder.message;
  fs::remove_all(dir);
}

TEST(SceneFormat, WithoutATruthStatementTheBuiltInTruthIsUsed) {
  const SceneParseResult r = ParseScene("name bare\n", "");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.scene.truthText, kav::sim::DefaultTruthText());
}

TEST(SceneFormat, ShippedScenesLoad) {
  for (const char* name : {"adm_tracker.scene", "level_tracker.scene"}) {
    // The shipped scenes are reached from the fixtures folder, and a failure reports the line and
    // message.
    const SceneParseResult r = kav::sim::LoadSceneFile(std::string(KAV_FIXTURES) + "/../../sim/scenes/" + name);
    EXPECT_TRUE(r.ok) << name << ":" << r.line << ": " << r.message;
  }
}

TEST(DefaultScene, EmbeddedTruthHasTheValuesOfTheAdmFixture) {
  // The built-in tracker is the ADM fixture: if one of them changes, the other must follow.
  std::string fixture;
  ASSERT_TRUE(kav::sim::ReadTextFile(simtest::Fixture("adm_tracker.prm"), &fixture));
  const kav::params::ParseResult a = kav::params::ParseParameterFile(fixture);
  const kav::params::ParseResult b = kav::params::ParseParameterFile(kav::sim::DefaultTruthText());
  ASSERT_TRUE(a.ok() && b.ok());
  // Zero-initialised so that entries MapFile leaves unset compare equal on both sides; 125 and 24
  // match the sizes of LibraryModel's R and K.
  float ra[125] = {}, ka[24] = {}, rb[125] = {}, kb[24] = {};
  kav::params::MapFile(a.file, ra, ka);
  kav::params::MapFile(b.file, rb, kb);
  // The floats are compared exactly, since both sides come from parsing; any differing value
  // fails.
  for (int i = 0; i < 125; ++i) EXPECT_EQ(ra[i], rb[i]) << "record " << i;
  for (int i = 0; i < 24; ++i) EXPECT_EQ(ka[i], kb[i]) << "geometry " << i;
  // The encoder tables are compared only by pair count, and the serial block by its text.
  EXPECT_EQ(a.file.encoderAz.pairs.size(), b.file.encoderAz.pairs.size());
  EXPECT_EQ(a.file.serialText.text, b.file.serialText.text);
}

}  // namespace
