// Connecting a tracker as a host does, against the simulated controller: the parameter file among
// things that are not files, scans that fail after the controller answered, stopped and repeated
// initialisations, the error a failed scan reports, the refractive index before the first sample,
// and bad arguments.

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "integration/tracker/tracker_fixture.h"

namespace connection_it {
namespace {

namespace fs = std::filesystem;
using tracker_it::FixtureBase;
using tracker_it::TrackerFixture;

// Steps of the step-wise initialisation as the object counts them.
constexpr std::uint8_t kStepDisable = 2;
// These step values are compared with m_busy[0], the counter the step-wise initialisation
// advances; DriveTo and the stop test halt a run at whichever step is chosen here.
constexpr std::uint8_t kStepStream = 4;
constexpr std::uint8_t kStepIndexSearch = 7;
constexpr std::uint8_t kStepStartMove = 8;

// Error numbers the tracker writes through its error pointer; checks compare against them and
// print errorMsg of the actual value when they differ.
constexpr int kErrNotStrapped = 2;
constexpr int kErrNoConfigFile = 3;
constexpr int kErrIndexSearch = 4;
constexpr int kErrInitFailed = 26;
constexpr int kErrOtherOperation = 27;
constexpr int kErrElNegativeLimit = 42;
constexpr int kErrPrmFileMissing = 54;

// Derives from CTracker2 only to make four protected members public, so checks can read the system
// state, the step counter, the command mask and the selected parameter path directly; it adds no
// behaviour of its own.
class Probe final : public CTracker2 {
 public:
  using CTracker2::m_busy;
  using CTracker2::m_commandMask;
  using CTracker2::m_prmPath;
  using CTracker2::m_systemState;
};

// One call of an initialisation form: (completion flag, error pointer) -> result. The blocking forms
// ignore the flag and set it themselves.
using Form = std::function<bool(Probe&, bool* done, int* err)>;

// Pairs a form with the label used in SCOPED_TRACE; stepWise is true for forms that take the
// completion flag, false for blocking forms whose lambdas set it themselves.
struct NamedForm {
  const char* name;
  Form call;
  bool stepWise;
};

// A modifiable array rather than a string literal, so it converts to char* where the forms take
// their second text argument.
char kNoText[] = "";

class ConnectionTest : public TrackerFixture {
 protected:
  // Each test gets its own folder named after the process id and the test name, so runs in
  // parallel or one after another never share parameter files.
  void SetUp() override {
    TrackerFixture::SetUp();
    dir = fs::temp_directory_path() /
          ("kav_conn_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  // Order matters here: the probe is destroyed before the fixture's own teardown, and the folder
  // is removed last; remove_all takes an error_code so leftovers cannot throw out of TearDown.
  void TearDown() override {
    probe.reset();
    TrackerFixture::TearDown();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Tests that need a different scene copy this one and change a field, as the index search test
  // does with indexSearchFails.
  static kav::sim::Scene Scene() { return kav::sim::DefaultScene(); }

  // The ADM tracker's parameter file with one text replaced, written as `name`.
  std::string Variant(const std::string& name, const std::string& from, const std::string& to) {
    std::ifstream in(FixtureBase("adm_tracker.prm"));
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    // Only the first occurrence of `from` is replaced; when it is absent the EXPECT fails but the
    // unchanged text is still written, so the test goes on against the original file.
    const std::size_t at = content.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) content.replace(at, from.size(), to);
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // handed back.
    std::ofstream(dir / name) << content;
    return (dir / name).string();
  }

  // The soft limits of the file keep the elevation above -30 degrees, but the start move goes to the
  // nest's elevation of -36.25 degrees: the tracker answers and indexes, and the start move is refused.
  std::string StartMoveRefusedBase() {
    // Raises the negative elevation limit in the row of soft limits from -60 to -30, which puts
    // the nest's -36.25 outside it. The returned value is the base without ".prm"; the tracker
    // builds file names from it, as the folder tests show with <base>.prm and <base><serial>.prm.
    Variant("refused.prm", "270.000000\t-270.000000\t250.000000\t-60.000000",
            "270.000000\t-270.000000\t250.000000\t-30.000000");
    return (dir / "refused").string();
  }

  // Calls a form until its completion flag turns true; the last result.
  static bool RunForm(const Form& form, Probe& t, int* err, bool* doneOut = nullptr) {
    // Each WaitFor pass makes one call; ok keeps only the latest result. If the 120000.0 limit
    // runs out, done stays false and callers see that through doneOut.
    bool done = false;
    bool ok = false;
    WaitFor(
        [&] {
          ok = form(t, &done, err);
          return done;
        },
        120000.0);
    if (doneOut) *doneOut = done;
    return ok;
  }

  // Calls the eight-port step-wise form until the object's step counter shows `step`.
  static bool DriveTo(Probe& t, char* prm, std::uint8_t step) {
    bool done = false;
    int err = 0;
    // A false call result ends the wait at once, as does done. The helper returns true only when
    // the run is still going and the counter shows the step: for step 7, calls go on until
    // m_busy[0] == 7, while a run that completes or fails first yields false.
    return WaitFor(
        [&] {
          if (!t.TrackerInitialization(&done, false, prm, kNoText, &err)) return true;
          return done || t.m_busy[0] == step;
        },
        60000.0) &&
           !done && t.m_busy[0] == step;
  }

  // True when the live time stamp moves on: the link is up and the monitoring thread runs.
  static bool SamplesFlow(Probe& t) {
    // Reads the time stamp of the record returned for 8 and waits up to 10000.0 for a different
    // one; an unchanged stamp means no new samples arrive.
    const std::uint32_t first = t.TrackerMonitoringData(8)->timeStamp;
    return WaitFor([&] { return t.TrackerMonitoringData(8)->timeStamp != first; }, 10000.0);
  }

  // Created with the fixture; tests that need an untouched object assign a new one, which destroys
  // the previous object first.
  std::unique_ptr<Probe> probe = std::make_unique<Probe>();
  fs::path dir;
};

// ---------------------------------------------------------------------------------------------
// Only regular files count as parameter files; a folder of that name is "no file".

TEST_F(ConnectionTest, FoldersNamedLikeParameterFilesAreNoFiles) {
  auto sim = Register(Scene());
  const std::string base = (dir / "tracker").string();
  // <base>.prm is a folder in both cases; only what sits at <base>12345.prm changes between them.
  fs::create_directory(base + ".prm");
  struct Case {
    const char* what;
    bool serialFileIsFolder;
    bool ok;
    int err;
    std::uint8_t state;
  } cases[] = {
      {"folder <base>.prm, good <base><serial>.prm", false, true, 0, 1},
      {"both names are folders", true, false, kErrNoConfigFile, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, file or folder, since copy_file fails by default when
    // the target exists.
    fs::remove_all(base + "12345.prm");
    if (c.serialFileIsFolder) {
      fs::create_directory(base + "12345.prm");
    } else {
      fs::copy_file(FixtureBase("adm_tracker.prm"), base + "12345.prm");
    }
    // A fresh object per case, so neither the path nor the state selected in the first case
    // carries into the second.
    probe = std::make_unique<Probe>();
    std::string prm = base;
    // Starts at -1 so that a call that never writes the error is told apart from one that writes
    // 0.
    int err = -1;
    const bool ok = RunForm([&](Probe& t, bool* done, int* e) { return t.TrackerInitialization(done, false, prm.data(), kNoText, e); },
                            *probe, &err);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(err, c.err) << probe->errorMsg(err);
    EXPECT_EQ(probe->m_systemState, c.state);
    if (c.ok) {
      // The serial's file was picked even though a folder carries the plain <base>.prm name.
      EXPECT_EQ(std::string(probe->m_prmPath), base + "12345.prm");
      EXPECT_TRUE(probe->TrackerClosingOperation(&err));
    }
  }
}

TEST_F(ConnectionTest, SelectingAndRecoveringFromAFolderFailCleanly) {
  auto sim = Register(Scene());
  // The tracker is first made ready from the fixture file; the later selections act on an
  // initialised object.
  ASSERT_TRUE(RunForm([](Probe& t, bool* done, int* e) {
    std::string prm = FixtureBase("adm_tracker");
    return t.TrackerInitialization(done, false, prm.data(), kNoText, e);
  }, *probe, nullptr));
  const std::string folderBase = (dir / "folder").string();
  fs::create_directory(folderBase + ".prm");
  fs::create_directory(folderBase + "12345.prm");
  const std::string goodBase = (dir / "good").string();
  // goodBase mirrors the first test: a folder at <base>.prm and a real file at <base>12345.prm.
  fs::create_directory(goodBase + ".prm");
  fs::copy_file(FixtureBase("adm_tracker.prm"), goodBase + "12345.prm");

  struct Case {
    const char* what;
    std::string base;
    bool selected;
    std::string path;
  } cases[] = {
      {"a folder, then the serial's file", goodBase, true, goodBase + "12345.prm"},
      {"only folders", folderBase, false, folderBase + "12345.prm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string base = c.base;
    int err = 0;
    EXPECT_EQ(probe->SetTrackerParameters(base.data(), &err), c.selected);
    EXPECT_EQ(err, c.selected ? 0 : kErrNoConfigFile);
    // Even a refused selection leaves m_prmPath holding the last name it tried, here the folder
    // <base>12345.prm.
    EXPECT_EQ(std::string(probe->m_prmPath), c.path);
  }
  // The refused selection leaves a folder's name as the file: the recovery reports it missing.
  int err = 0;
  EXPECT_FALSE(probe->TrackerDefaultRecovery(&err));
  EXPECT_EQ(err, kErrPrmFileMissing);
  // A selected file that has become a folder since.
  std::string base = goodBase;
  // Selects the real file again, then replaces it with a folder of the same name, so the recovery
  // meets a folder where a file was selected.
  ASSERT_TRUE(probe->SetTrackerParameters(base.data(), &err));
  fs::remove(goodBase + "12345.prm");
  fs::create_directory(goodBase + "12345.prm");
  EXPECT_FALSE(probe->TrackerDefaultRecovery(&err));
  EXPECT_EQ(err, kErrPrmFileMissing);
  EXPECT_TRUE(probe->TrackerClosingOperation(&err));
}

// ---------------------------------------------------------------------------------------------
// A scan stops at a tracker that answered and became ready, whatever the error pointer.

TEST_F(ConnectionTest, RefusedStartMoveKeepsTheReadyTrackerAndItsLink) {
  auto sim = Register(Scene());
  const std::string base = StartMoveRefusedBase();
  std::string prm = base;
  // Three forms, each run twice, with and without an error pointer; all reach the start move
  // before failing.
  const NamedForm forms[] = {
      {"two rates", [&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, "COM1", prm.data(), kNoText, e); }, true},
      {"eight ports", [&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, prm.data(), kNoText, e); }, true},
      {"blocking eight ports", [&](Probe& t, bool* d, int* e) { *d = true; return t.TrackerInitialization(prm.data(), kNoText, e); }, false},
  };
  for (const NamedForm& form : forms) {
    for (bool nullError : {false, true}) {
      SCOPED_TRACE(std::string(form.name) + (nullError ? ", null error pointer" : ""));
      probe = std::make_unique<Probe>();
      // The controller pointer taken before the run must be the same one afterwards, so a failure
      // late in the scan does not swap controllers.
      void* controller = probe->GetTck();
      int err = -1;
      bool done = false;
      // The call result is false, yet the run ends with done set and, as the next checks require,
      // a ready tracker with an open link and flowing samples.
      EXPECT_FALSE(RunForm(form.call, *probe, nullError ? nullptr : &err, &done));
      EXPECT_TRUE(done);
      if (!nullError) {
        EXPECT_EQ(err, kErrElNegativeLimit) << probe->errorMsg(err);
      }
      EXPECT_EQ(probe->m_systemState, 1);
      EXPECT_EQ(probe->m_commandMask, 1u) << "a ready tracker has its ADM detected";
      EXPECT_EQ(probe->GetTck(), controller) << "the working controller is kept";
      EXPECT_TRUE(sim->LinkOpen());
      EXPECT_TRUE(SamplesFlow(*probe));
      // Closing is what releases the link; LinkOpen turns false only after this call.
      EXPECT_TRUE(probe->TrackerClosingOperation(&err)) << probe->errorMsg(err);
      EXPECT_FALSE(sim->LinkOpen());
    }
  }
}

TEST_F(ConnectionTest, SecondInitialisationOfAReadyTrackerChangesNothing) {
  auto sim = Register(Scene());
  // The tracker is made ready once; every form below then runs against that ready object.
  std::string prm = FixtureBase("adm_tracker");
  ASSERT_TRUE(RunForm([&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, prm.data(), kNoText, e); },
                      *probe, nullptr));
  void* controller = probe->GetTck();
  struct Case {
    NamedForm form;
    int err;
  } cases[] = {
      {{"core", [&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, "COM1", 115200, prm.data(), kNoText, e); }, true}, kErrInitFailed},
      {{"two rates", [&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, "COM1", prm.data(), kNoText, e); }, true}, kErrInitFailed},
      {{"eight ports", [&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, prm.data(), kNoText, e); }, true}, kErrInitFailed},
      {{"no file", [&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, e); }, true}, kErrInitFailed},
      {{"blocking two rates", [&](Probe& t, bool* d, int* e) { *d = true; return t.TrackerInitialization("COM1", prm.data(), kNoText, e); }, false}, kErrNotStrapped},
      {{"blocking eight ports", [&](Probe& t, bool* d, int* e) { *d = true; return t.TrackerInitialization(prm.data(), kNoText, e); }, false}, kErrNotStrapped},
  };
  for (const Case& c : cases) {
    for (bool nullError : {true, false}) {
      SCOPED_TRACE(std::string(c.form.name) + (nullError ? ", null error pointer" : ""));
      int err = 0;
      bool done = false;
      // Called once directly rather than through RunForm: a single call must already return false
      // and set done, with state, controller and link untouched.
      EXPECT_FALSE(c.form.call(*probe, &done, nullError ? nullptr : &err));
      EXPECT_TRUE(done);
      if (!nullError) {
        EXPECT_EQ(err, c.err);
      }
      EXPECT_EQ(probe->m_systemState, 1);
      EXPECT_EQ(probe->GetTck(), controller);
      EXPECT_TRUE(sim->LinkOpen());
    }
  }
  // Samples still flow after the refused calls, so none of them stopped the monitoring thread.
  EXPECT_TRUE(SamplesFlow(*probe));
  int err = 0;
  EXPECT_TRUE(probe->TrackerClosingOperation(&err)) << probe->errorMsg(err);
}

// ---------------------------------------------------------------------------------------------
// A stopped initialisation leaves an object that can be initialised again.

TEST_F(ConnectionTest, StoppedInitialisationCanStartAgain) {
  auto sim = Register(Scene());
  std::string prm = FixtureBase("adm_tracker");
  struct Case {
    const char* what;
    std::uint8_t step;
    // Only the start move step needs extra calls: two calls are made there so the stop meets a
    // move in progress.
    int extraCalls;  // calls made at that step before the stop
  } cases[] = {
      {"connected", kStepDisable, 0},
      {"parameters loaded", kStepStream, 0},
      {"index search running", kStepIndexSearch, 0},
      {"start move running", kStepStartMove, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probe = std::make_unique<Probe>();
    ASSERT_TRUE(DriveTo(*probe, prm.data(), c.step));
    bool done = false;
    int err = 0;
    // Each extra call must return true and leave the counter at the same step, which the next
    // assertion checks.
    for (int i = 0; i < c.extraCalls; ++i) ASSERT_TRUE(probe->TrackerInitialization(&done, false, prm.data(), kNoText, &err));
    ASSERT_EQ(probe->m_busy[0], c.step);
    // The stop flag is true: the call returns true, sets done and writes error 0, and the object
    // is neither ready nor connected.
    EXPECT_TRUE(probe->TrackerInitialization(&done, true, prm.data(), kNoText, &err));
    EXPECT_TRUE(done);
    EXPECT_EQ(err, 0);
    EXPECT_NE(probe->m_systemState, 1) << "a stopped run is not a ready tracker";
    EXPECT_FALSE(sim->LinkOpen()) << "the stopped run's link is released";

    err = -1;
    // The same stopped object runs a full initialisation; success proves the stop left nothing
    // that blocks a new run.
    ASSERT_TRUE(RunForm([&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, prm.data(), kNoText, e); },
                        *probe, &err))
        << probe->errorMsg(err);
    EXPECT_EQ(probe->m_systemState, 1);
    EXPECT_TRUE(probe->ADMTrackerAvailability());
    EXPECT_EQ(probe->m_commandMask, 1u) << "the ADM was detected and its compensation switched on";
    // An azimuth near zero within 0.003 shows the second run made its own start move.
    EXPECT_NEAR(sim->Truth().correctedAz, 0.0, 0.003) << "the new run made its start move";
    EXPECT_TRUE(probe->TrackerClosingOperation(&err)) << probe->errorMsg(err);
  }
}

TEST_F(ConnectionTest, BlockingInitialisationIsRefusedWhileAStepWiseOneRuns) {
  auto sim = Register(Scene());
  std::string prm = FixtureBase("adm_tracker");
  // The step-wise run is left at the index search step with its link open while the blocking forms
  // are tried.
  ASSERT_TRUE(DriveTo(*probe, prm.data(), kStepIndexSearch));
  const NamedForm blocking[] = {
      {"core", [&](Probe& t, bool*, int* e) { return t.TrackerInitialization("COM1", 115200, prm.data(), kNoText, e); }, false},
      {"two rates", [&](Probe& t, bool*, int* e) { return t.TrackerInitialization("COM1", prm.data(), kNoText, e); }, false},
      {"eight ports", [&](Probe& t, bool*, int* e) { return t.TrackerInitialization(prm.data(), kNoText, e); }, false},
  };
  void* controller = probe->GetTck();
  for (const NamedForm& form : blocking) {
    SCOPED_TRACE(form.name);
    int err = 0;
    // Blocking forms take no completion flag, so nullptr is passed; each must refuse with
    // kErrOtherOperation and keep the running controller and link.
    EXPECT_FALSE(form.call(*probe, nullptr, &err));
    EXPECT_EQ(err, kErrOtherOperation);
    EXPECT_EQ(probe->GetTck(), controller);
    EXPECT_TRUE(sim->LinkOpen());
  }
  int err = -1;
  // The interrupted step-wise run is then carried to its end with further step-wise calls.
  EXPECT_TRUE(RunForm([&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, prm.data(), kNoText, e); },
                      *probe, &err))
      << "the step-wise run goes on: " << probe->errorMsg(err);
  EXPECT_EQ(probe->m_systemState, 1);
  EXPECT_TRUE(probe->TrackerClosingOperation(&err));
}

// ---------------------------------------------------------------------------------------------
// A failed scan reports the most telling error it met.

TEST_F(ConnectionTest, IndexSearchFailureIsNotHiddenByPortsWithoutController) {
  kav::sim::Scene scene = Scene();
  scene.indexSearchFails = true;
  auto sim = Register(scene);
  std::string prm = FixtureBase("adm_tracker");
  const NamedForm forms[] = {
      {"two rates", [&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, "COM1", prm.data(), kNoText, e); }, true},
      {"eight ports", [&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, prm.data(), kNoText, e); }, true},
      {"blocking two rates", [&](Probe& t, bool* d, int* e) { *d = true; return t.TrackerInitialization("COM1", prm.data(), kNoText, e); }, false},
      {"blocking eight ports", [&](Probe& t, bool* d, int* e) { *d = true; return t.TrackerInitialization(prm.data(), kNoText, e); }, false},
  };
  for (const NamedForm& form : forms) {
    SCOPED_TRACE(form.name);
    probe = std::make_unique<Probe>();
    bool done = false;
    int err = -1;
    bool ok = true;
    // Counts calls that returned true with a nonzero error; such a call would report an error
    // while the scan goes on.
    int trueCallsWithError = 0;
    WaitFor(
        [&] {
          ok = form.call(*probe, &done, &err);
          if (ok && err != 0) ++trueCallsWithError;
          return done;
        },
        120000.0);
    EXPECT_TRUE(done);
    EXPECT_FALSE(ok);
    // kErrIndexSearch, not the error of ports without a controller, must be the one left after the
    // scan.
    EXPECT_EQ(err, kErrIndexSearch) << probe->errorMsg(err);
    EXPECT_EQ(trueCallsWithError, 0) << "a call that carries the scan on reports no error";
    // The next scan starts afresh: nothing answers any more, so it ends with 2.
    sim->SetSilent(true);
    err = -1;
    EXPECT_FALSE(RunForm(form.call, *probe, &err));
    EXPECT_EQ(err, kErrNotStrapped);
    sim->SetSilent(false);
  }
}

// ---------------------------------------------------------------------------------------------
// The refractive index before any sample is that of standard air (20 degrees C, 760 mmHg), which is
// also the simulated scene's air.

TEST_F(ConnectionTest, RefractiveIndexBeforeTheFirstSampleIsStandardAir) {
  // Read before any simulator is registered, so no sample can have set it; the bounds admit only
  // values near standard air.
  const double before = probe->GetRefIndex();
  EXPECT_GT(before, 1.00026);
  EXPECT_LT(before, 1.00029);
  auto sim = Register(Scene());
  std::string prm = FixtureBase("adm_tracker");
  ASSERT_TRUE(RunForm([&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, prm.data(), kNoText, e); },
                      *probe, nullptr));
  WaitSamples(3);
  // After three samples the index must not move by more than 1e-9, since the scene's air gives the
  // same value.
  EXPECT_NEAR(probe->GetRefIndex(), before, 1e-9);
  int err = 0;
  EXPECT_TRUE(probe->TrackerClosingOperation(&err));
}

// ---------------------------------------------------------------------------------------------
// Bad arguments: each gives its error, connects nothing, and leaves an object that then starts.

TEST_F(ConnectionTest, BadConnectionArgumentsFailAndLeaveTheObjectUsable) {
  auto sim = Register(Scene());
  std::string prm = FixtureBase("adm_tracker");
  // 200 and 300 characters, well beyond any port or path the object could store.
  const std::string longPort(200, 'C');
  std::string longPrm(300, 'p');
  struct Case {
    const char* what;
    const char* port;
    unsigned long rate;
    char* prm;
    int err;
  } cases[] = {
      {"null port", nullptr, 115200, prm.data(), kErrNotStrapped},
      {"empty port", "", 115200, prm.data(), kErrNotStrapped},
      {"long port name nothing answers on", longPort.c_str(), 115200, prm.data(), kErrNotStrapped},
      {"unknown port", "COM9", 115200, prm.data(), kErrNotStrapped},
      {"rate 0", "COM1", 0, prm.data(), kErrNotStrapped},
      {"unusual rate", "COM1", 12345, prm.data(), kErrNotStrapped},
      {"largest rate", "COM1", std::numeric_limits<unsigned long>::max(), prm.data(), kErrNotStrapped},
      {"overlong parameter base", "COM1", 115200, longPrm.data(), kErrNoConfigFile},
      {"null parameter base (no file named after the serial here)", "COM1", 115200, nullptr, kErrNoConfigFile},
  };
  for (const Case& c : cases) {
    // The same probe is reused across every case and both forms, so each failure must leave it
    // ready for the next attempt.
    for (bool stepWise : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (stepWise ? ", step-wise" : ", blocking"));
      int err = -1;
      bool ok = true;
      if (stepWise) {
        // The core step-wise form, with nullptr as the second text argument.
        ok = RunForm([&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, c.port, c.rate, c.prm, nullptr, e); },
                     *probe, &err);
      } else {
        ok = probe->TrackerInitialization(c.port, c.rate, c.prm, nullptr, &err);
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(err, c.err) << probe->errorMsg(err);
      EXPECT_NE(probe->m_systemState, 1);
      EXPECT_FALSE(sim->LinkOpen());
      // After the 300-character base, m_prmPath must still end with a terminating zero inside its
      // array.
      EXPECT_LT(std::strlen(probe->m_prmPath), sizeof probe->m_prmPath);
      char port[8] = "x";
      unsigned long rate = 1;
      // With no good connection yet, LastGoodConfig returns false and leaves both outputs
      // untouched, which the "x" proves.
      EXPECT_FALSE(probe->LastGoodConfig(port, &rate));
      EXPECT_STREQ(port, "x");
    }
  }
  // Null completion flag and error pointer: the call still runs and fails cleanly.
  EXPECT_TRUE(probe->TrackerInitialization(nullptr, false, "COM9", 115200, prm.data(), nullptr, nullptr));
  EXPECT_FALSE(probe->TrackerInitialization(nullptr, false, "COM9", 115200, prm.data(), nullptr, nullptr));
  EXPECT_FALSE(probe->SetTrackerParameters(nullptr, nullptr));

  int err = -1;
  ASSERT_TRUE(RunForm([&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, "COM1", 115200, prm.data(), nullptr, e); },
                      *probe, &err))
      << probe->errorMsg(err);
  // Null outputs are accepted once a connection has succeeded.
  EXPECT_TRUE(probe->LastGoodConfig(nullptr, nullptr));
  char port[8] = "";
  unsigned long rate = 0;
  // The port and rate of the successful run are what the object reports back.
  EXPECT_TRUE(probe->LastGoodConfig(port, &rate));
  EXPECT_STREQ(port, "COM1");
  EXPECT_EQ(rate, 115200ul);
  // The environment call accepts four null outputs and still returns true.
  EXPECT_TRUE(probe->TrackerGetEnvironment(nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(probe->TrackerClosingOperation(&err));
}

TEST_F(ConnectionTest, PortNameLongerThanTheObjectKeepsConnectsButIsNotReportedCut) {
  // The literal is nine characters, \\.\COM10, after the escapes.
  const char* device = "\\\\.\\COM10";  // how a host names ports above COM9
  auto sim = Register(Scene(), device);
  std::string prm = FixtureBase("adm_tracker");
  int err = -1;
  ASSERT_TRUE(RunForm([&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, device, 115200, prm.data(), nullptr, e); },
                      *probe, &err))
      << probe->errorMsg(err);
  EXPECT_TRUE(sim->LinkOpen());
  char port[8] = "x";
  unsigned long rate = 1;
  // The connection itself succeeds; only reporting the name fails, and the port buffer keeps its
  // "x" rather than receiving a shortened name.
  EXPECT_FALSE(probe->LastGoodConfig(port, &rate)) << "the name does not fit the object's field";
  EXPECT_STREQ(port, "x");
  EXPECT_TRUE(probe->TrackerClosingOperation(&err));
}

TEST_F(ConnectionTest, ClosedTrackerRefusesToStartAndClosesOnlyOnce) {
  auto sim = Register(Scene());
  std::string prm = FixtureBase("adm_tracker");
  ASSERT_TRUE(RunForm([&](Probe& t, bool* d, int* e) { return t.TrackerInitialization(d, false, prm.data(), kNoText, e); },
                      *probe, nullptr));
  int err = 0;
  ASSERT_TRUE(probe->TrackerClosingOperation(&err));
  // Taken after the close; neither the refused starts nor the second close may change it.
  void* controller = probe->GetTck();

  err = -1;
  // A second close returns true and leaves err at -1, so nothing is written.
  EXPECT_TRUE(probe->TrackerClosingOperation(&err)) << "nothing is left to close: " << probe->errorMsg(err);
  EXPECT_EQ(err, -1) << "no error is reported";
  bool done = false;
  // The step-wise form refuses a closed object with kErrInitFailed and sets done; the blocking
  // form below refuses with kErrNotStrapped.
  EXPECT_FALSE(probe->TrackerInitialization(&done, false, prm.data(), kNoText, &err));
  EXPECT_EQ(err, kErrInitFailed);
  EXPECT_TRUE(done);
  EXPECT_FALSE(probe->TrackerInitialization(prm.data(), kNoText, &err));
  EXPECT_EQ(err, kErrNotStrapped);
  EXPECT_EQ(probe->GetTck(), controller);
  EXPECT_FALSE(sim->LinkOpen());
}

}  // namespace
}  // namespace connection_it
