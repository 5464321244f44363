// Retrieval of a controller capture: its steps against the scripted controller, and the conversion
// of raw records into compensated records.

#include <cmath>
#include <cstring>

#include "capture_fixture.h"

namespace kavtest {
namespace {

// Degrees per radian.
constexpr double kDeg = 57.29577951308;

// The live air values differ from anything in the raw records, so the tests can show which source
// a converted record takes.
class RetrievalTest : public CaptureTest {
 protected:
  RetrievalTest() {
    t.m_rtLive.temperature = 19.0f;
    t.m_rtLive.pressure = 755.0f;
  }
  // A raw record of `words` words, tracking at the given encoder angles (degrees), interferometer
  // reading (mm) and beam positions.
  static std::vector<float> Raw(std::uint32_t words, float state, float el, float az, float ifm, float p = 0.0f,
                                float q = 0.0f) {
    // Word 0 is the time stamp (1234.9 becomes 1234 in the record), 1 is the state, 2 and 3 are
    // the encoder angles, 4 is the interferometer and 6 and 8 are the beam positions. Word 11 is
    // 1.0, bit 0 set, in records long enough to have a status word.
    std::vector<float> w(words, 0.0f);
    w[0] = 1234.9f;
    w[1] = state;
    w[2] = el;
    w[3] = az;
    w[4] = ifm;
    w[6] = p;
    w[8] = q;
    if (words >= 12) w[11] = 1.0f;
    return w;
  }
  // Arms a controller capture of these raw records and retrieves them into `out`.
  bool Retrieve(const std::vector<std::vector<float>>& raw, FIFO_RECORD* out) {
    // Concatenates the records into the fake's storage and reports all of them as received. State
    // 255 lets this arming replace any capture left before.
    fake->Sim().storedWords.clear();
    for (const auto& r : raw) fake->Sim().storedWords.insert(fake->Sim().storedWords.end(), r.begin(), r.end());
    fake->Sim().receivedRecords = static_cast<std::uint32_t>(raw.size());
    t.m_simTaskState = 255;
    if (!t.TrackerCapturingOperation(0, out, static_cast<unsigned long>(raw.size()), 0ul, &err)) return false;
    bool finished = false;
    bool ok = true;
    // Each step moves the clock 60 ms, so the 100 ms transfer poll fires every second step. The
    // loop stops at 50 steps, at the finish or at the first failure.
    for (int i = 0; i < 50 && !finished && ok; ++i) {
      plat::Clock::Instance().Advance(60);
      ok = t.TrackerFifoRetrieval(&finished, false, out, &err);
    }
    return ok && finished;
  }
  // The one record of a single raw record.
  FIFO_RECORD Convert(const std::vector<float>& raw) {
    FIFO_RECORD r;
    // Fills every byte with 0x5A, so the tests can find the bytes the conversion leaves unwritten.
    std::memset(&r, 0x5A, sizeof r);
    EXPECT_TRUE(Retrieve({raw}, &r)) << err;
    return r;
  }

  bool done = false;
};

TEST_F(RetrievalTest, StepsWaitForTheTaskAndTheTransfer) {
  FIFO_RECORD records[2];
  ASSERT_TRUE(t.TrackerCapturingOperation(0, records, 2ul, 0ul, &err));
  fake->Sim().taskStatus = kSimTaskRunning;
  fake->Sim().storedWords = Raw(11, 2, 0, 0, 100);
  const std::vector<float> second = Raw(11, 2, 0, 0, 200);
  fake->Sim().storedWords.insert(fake->Sim().storedWords.end(), second.begin(), second.end());

  auto step = [&] { return t.TrackerFifoRetrieval(&done, false, records, &err); };
  ASSERT_TRUE(step());  // checks
  ASSERT_TRUE(step());  // the task exists
  // Three more steps reach m_busy[4] == 2, where the retrieval waits while the task is running.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(step());
  EXPECT_EQ(t.m_busy[4], 2) << "waits for the capture to complete";
  fake->Sim().taskStatus = kSimTaskComplete;
  ASSERT_TRUE(step());
  ASSERT_TRUE(step());
  // 22 words asked for: 2 records of 11 words.
  EXPECT_EQ(Last("RetrieveStoredRecord"), (std::vector<double>{7, 22}));
  EXPECT_NE(t.m_fifoRaw, nullptr);

  // Transfer polled every 100 ms until every record has arrived.
  fake->Sim().receivedRecords = 1;
  // The receive count is not asked within 100 ms of the request.
  ASSERT_TRUE(step());
  EXPECT_EQ(Count("NumOfDataRecordReceived"), 0) << "not before 100 ms";
  plat::Clock::Instance().Advance(101);
  ASSERT_TRUE(step());
  EXPECT_EQ(Count("NumOfDataRecordReceived"), 1);
  // At 4 the retrieval waits for records still missing, reports the received count, and a stop is
  // refused with error 27.
  EXPECT_EQ(t.m_busy[4], 4);
  FIFO_INFO info{};
  t.TrackerFIFOinformation(&info, &err);
  EXPECT_EQ(info.received, 1u);
  EXPECT_FALSE(t.TrackerTaskingStop(&err));
  EXPECT_EQ(err, 27);

  fake->Sim().receivedRecords = 2;
  plat::Clock::Instance().Advance(101);
  ASSERT_TRUE(step());
  EXPECT_EQ(t.m_busy[4], 5);
  ASSERT_TRUE(step());  // converts
  EXPECT_NEAR(records[1].distance, 200.0, 1e-4);
  EXPECT_FALSE(done);
  // The final step deletes task 7, frees the raw buffer, clears the task id, state and busy slot,
  // and sets done.
  ASSERT_TRUE(step());
  EXPECT_TRUE(done);
  EXPECT_EQ(Last("DeleteSimTask"), std::vector<double>{7});
  EXPECT_EQ(t.m_simTaskId, kNoSimTask);
  EXPECT_EQ(t.m_simTaskState, 255);
  EXPECT_EQ(t.m_busy[4], 0);
  EXPECT_EQ(t.m_fifoRaw, nullptr);
}

// A retrieval is refused with error 27 when done is already true on entry, and with error 5
// (setting done) when m_systemState is 0. Neither touches the state 1 left by arming.
TEST_F(RetrievalTest, RefusedStartsLeaveTheCaptureAlone) {
  FIFO_RECORD records[1];
  ASSERT_TRUE(t.TrackerCapturingOperation(1, records, 1ul, 0ul, &err));
  done = true;
  EXPECT_FALSE(t.TrackerFifoRetrieval(&done, false, records, &err));
  EXPECT_EQ(err, 27);
  t.m_systemState = 0;
  done = false;
  EXPECT_FALSE(t.TrackerFifoRetrieval(&done, false, records, &err));
  EXPECT_EQ(err, 5);
  EXPECT_TRUE(done);
  EXPECT_EQ(t.m_simTaskState, 1);
}

TEST_F(RetrievalTest, FailureAndAbortEndTheRetrievalButKeepTheTask) {
  FIFO_RECORD records[1];
  // No task at all.
  EXPECT_TRUE(t.TrackerFifoRetrieval(&done, false, records, &err));
  EXPECT_FALSE(t.TrackerFifoRetrieval(&done, false, records, &err));
  EXPECT_EQ(err, 25);
  EXPECT_TRUE(done);
  EXPECT_EQ(t.m_busy[4], 0);

  // Abort while the transfer runs.
  t.m_admAvailable = 1;
  ASSERT_TRUE(t.TrackerCapturingOperation(0, records, 1ul, 0ul, &err));
  done = false;
  fake->Sim().receivedRecords = 0;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.TrackerFifoRetrieval(&done, false, records, &err));
  ASSERT_EQ(t.m_busy[4], 4);
  // An abort during the transfer ends the retrieval: done is set, the buffer is freed and the
  // state is reset, but task 7 is neither cleared nor deleted.
  ASSERT_TRUE(t.TrackerFifoRetrieval(&done, true, records, &err));
  EXPECT_TRUE(done);
  EXPECT_EQ(t.m_busy[4], 0);
  EXPECT_EQ(t.m_fifoRaw, nullptr);
  EXPECT_EQ(t.m_simTaskState, 255);
  EXPECT_EQ(t.m_simTaskSetUp, 0);
  EXPECT_EQ(t.m_simTaskId, 7u);
  EXPECT_EQ(Count("DeleteSimTask"), 0);

  // The task left behind is no capture: a new retrieval needs a new capture.
  done = false;
  EXPECT_TRUE(t.TrackerFifoRetrieval(&done, false, records, &err));
  EXPECT_FALSE(t.TrackerFifoRetrieval(&done, false, records, &err));
  EXPECT_EQ(err, 25);
}

// The zero offsets give elevation 40 - 10 and azimuth 50 - 20, both 30 degrees, and the distance
// is base plus interferometer: 1000 + 500 = 1500. The horizontal angle gains a quarter turn, so x
// = -649.5, y = 1125.0 and z = 750.
TEST_F(RetrievalTest, TrackingRecordIsCompensatedLikeALiveSample) {
  t.m_pParams[78] = 10.0f;  // zero offsets: elevation, azimuth
  t.m_pParams[79] = 20.0f;
  t.m_distanceBase = 1000.0f;
  const FIFO_RECORD r = Convert(Raw(11, 2, 40.0f, 50.0f, 500.0f));
  EXPECT_EQ(r.timeStamp, 1234u);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.distanceError, 0);
  EXPECT_NEAR(r.distance, 1500.0, 1e-3);
  EXPECT_NEAR(r.elevation, 30.0, 1e-5);
  EXPECT_NEAR(r.azimuth, 30.0, 1e-5);
  const double v = 30.0 / kDeg;
  const double h = 30.0 / kDeg + 1.570796326795;
  EXPECT_NEAR(r.x, 1500.0 * std::cos(v) * std::cos(h), 1e-3);
  EXPECT_NEAR(r.y, 1500.0 * std::cos(v) * std::sin(h), 1e-3);
  EXPECT_NEAR(r.z, 1500.0 * std::sin(v), 1e-3);
  EXPECT_EQ(r.temperature, 19.0f) << "the air values of now";
  EXPECT_EQ(r.pressure, 755.0f);
  const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&r);
  // An 11-word record without ADM words writes only the first 76 bytes.
  for (std::size_t i = 76; i < sizeof r; ++i) ASSERT_EQ(bytes[i], 0x5A) << "byte " << i << " is not written";
}

TEST_F(RetrievalTest, DistanceOutsideItsRangeIsZeroedAndTheRecordStaysFinite) {
  struct Case {
    float ifm;
    double distance;
  };
  // 50000.5 and -0.1 are out of range and give 0, 49999 is kept, and 0 stays 0.
  const Case cases[] = {{50000.5f, 0.0}, {-0.1f, 0.0}, {49999.0f, 49999.0}, {0.0f, 0.0}};
  for (const Case& c : cases) {
    const FIFO_RECORD r = Convert(Raw(11, 2, 5.0f, 6.0f, c.ifm, 0.5f, 0.5f));
    if (c.distance == 0.0) {
      EXPECT_EQ(r.distance, 0.0f) << c.ifm;
      EXPECT_EQ(r.x, 0.0f);
      EXPECT_EQ(r.z, 0.0f);
      EXPECT_NEAR(r.elevation, 5.0, 1e-5) << "encoder angles, not NaN or a quarter turn off";
      EXPECT_NEAR(r.azimuth, 6.0, 1e-5);
    } else {
      // Beam positions 0.5 and 0.5 add (0.5/2)^2 + (0.5/2)^2 = 0.125 to the squared distance.
      EXPECT_NEAR(r.distance, std::sqrt(c.distance * c.distance + 0.125), 1e-2);
    }
  }
}

TEST_F(RetrievalTest, BeamOffsetIsCorrectedUpToTwoMillimetres) {
  t.m_beamOffsetBias[0] = 0.0f;
  const double d = 1000.0;
  // Positions 2 and -2 add 2^2/4 + 2^2/4 = 2, so the distance becomes sqrt(1000^2 + 2) ≈ 1000.001.
  // The first position tilts the azimuth by atan(2/2000) ≈ 0.0573 degrees and the second tilts the
  // elevation by about -0.0573 degrees.
  const FIFO_RECORD edge = Convert(Raw(11, 2, 0.0f, 0.0f, 1000.0f, 2.0f, -2.0f));
  const double corrected = std::sqrt(d * d + 8.0 * 0.25);
  EXPECT_NEAR(edge.distance, corrected, 1e-3);
  EXPECT_NEAR(edge.azimuth, std::atan(2.0 / (2.0 * d)) * kDeg, 1e-6);
  EXPECT_NEAR(edge.elevation, std::asin(-2.0 / (2.0 * corrected)) * kDeg, 1e-6);

  // At 2.01, beyond the two-millimetre limit, no correction is made at all: not to the distance
  // and not to the azimuth.
  const FIFO_RECORD beyond = Convert(Raw(11, 2, 0.0f, 0.0f, 1000.0f, 2.01f, 0.0f));
  EXPECT_NEAR(beyond.distance, 1000.0, 1e-4);
  EXPECT_NEAR(beyond.azimuth, 0.0, 1e-7);
}

// A record with state 3 has only its angles converted: elevation 11 - 1 = 10, and azimuth 12
// because its offset is 0. The distance and coordinates keep the fill bytes.
TEST_F(RetrievalTest, RecordNotTrackingHasAnglesOnly) {
  t.m_pParams[78] = 1.0f;
  const FIFO_RECORD r = Convert(Raw(11, 3, 11.0f, 12.0f, 800.0f));
  EXPECT_EQ(r.status, 3);
  EXPECT_NEAR(r.elevation, 10.0, 1e-5);
  EXPECT_NEAR(r.azimuth, 12.0, 1e-5);
  std::uint32_t untouched = 0;
  std::memcpy(&untouched, &r.distance, 4);
  EXPECT_EQ(untouched, 0x5A5A5A5Au) << "the distance keeps what the array held";
  std::memcpy(&untouched, &r.y, 4);
  EXPECT_EQ(untouched, 0x5A5A5A5Au);
}

TEST_F(RetrievalTest, StatusWordFlagsOnlyTheInvalidSample) {
  // With a status channel, word 11 is read as a status word; a clear bit 0 flags only that record,
  // whose distance is still converted.
  t.m_statusChannel = 1;
  std::vector<float> good = Raw(12, 2, 0, 0, 300);
  std::vector<float> broken = Raw(12, 2, 0, 0, 310);
  broken[11] = 6.0f;  // bit 0 clear
  FIFO_RECORD out[3] = {};
  ASSERT_TRUE(Retrieve({good, broken, good}, out)) << err;
  EXPECT_EQ(out[0].distanceError, 0);
  EXPECT_EQ(out[1].distanceError, 1);
  EXPECT_EQ(out[2].distanceError, 0);
  EXPECT_NEAR(out[1].distance, 310.0, 1e-4);
}

// Counts become volts at 5/65536 per count, so 19661 gives 1.49998 V. That lies inside the band
// [1, 2] and picks the middle curve, whose correction is 0.2·s + 0.02 ≈ 0.32.
TEST_F(RetrievalTest, AdmChannelsAndTheCompensatedAdmDistance) {
  t.m_admAvailable = 1;
  t.m_admBand[0] = 1.0f;
  t.m_admBand[1] = 2.0f;
  const float curves[3][4] = {{0, 0, 0.1f, 0.01f}, {0, 0, 0.2f, 0.02f}, {0, 0, 0.3f, 0.03f}};
  std::memcpy(t.m_admIntensityCurve, curves, sizeof curves);
  t.m_admCross[0] = 0.001f;
  t.m_admCross[1] = 1000.0f;
  t.m_admCross[2] = 1.0f;
  const float q[4] = {0.0f, 0.0f, 0.0001f, 0.05f};
  std::memcpy(t.m_admDistanceCurve, q, sizeof q);
  t.m_admTargetOffset = 0.2f;
  t.m_admParam[0] = 0.01f;
  t.m_admParam[1] = 0.0002f;
  // The bird-bath reference change is not applied to captured records.
  t.m_admBBRef = 5.0f;
  t.m_admBBRefFactory = 1.0f;
  // The final linear step with m_admParam: x minus (0.0002·x + 0.01).
  const auto linear = [&](double x) { return x - (0.0002f * x + 0.01f); };

  std::vector<float> raw = Raw(18, 2, 0, 0, 1500);
  raw[9] = 111.0f;     // first level channel: an ADM channel on this tracker
  raw[10] = 222.0f;    // the level
  raw[12] = 19661.0f;  // 1.49998 V: the middle curve
  raw[13] = 1500.0f;
  raw[14] = 6553.6f;   // 0.5 V
  raw[15] = 13107.2f;  // 1 V
  raw[16] = 26214.4f;  // 2 V
  raw[17] = 32768.0f;  // 50
  FIFO_RECORD r = Convert(raw);
  const double s = 19661.0 * 5.0 / 65536.0;
  EXPECT_NEAR(r.admIntensity, s, 1e-6);
  EXPECT_NEAR(r.admSignal2, 0.5, 1e-6);
  EXPECT_NEAR(r.admSignal3, 1.0, 1e-6);
  EXPECT_NEAR(r.admSignal1, 2.0, 1e-6);
  EXPECT_NEAR(r.admValue, 50.0, 1e-6);
  EXPECT_EQ(r.aux1, 222.0f) << "word 10 is the level on an ADM tracker";
  EXPECT_EQ(r.aux2, 111.0f);
  // Traced: 1500 - 0.32 = 1499.680. The cross term 0.49998 × 499.68 × 0.001 ≈ 0.250 gives
  // 1499.430. The distance curve and target offset give 1499.030, and the linear step gives about
  // 1498.720.
  double d = 1500.0 - (0.2 * s + 0.02);
  d -= (s - 1.0) * (d - 1000.0) * 0.001;
  const double x = d - (0.0001 * d + 0.05) - 0.2;
  EXPECT_NEAR(r.admDistance, linear(x), 2e-3);

  // At or below 0.15 V the intensity curves give no distance.
  raw[12] = 1966.0f;  // 0.14999 V
  // At or below 0.15 V the ADM distance becomes 0, and the distance curve, the target offset and
  // the linear step still act on that 0.
  r = Convert(raw);
  EXPECT_NEAR(r.admDistance, linear(-0.05 - 0.2), 1e-5);
}

}  // namespace
}  // namespace kavtest
