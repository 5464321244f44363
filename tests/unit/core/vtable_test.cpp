// The virtual table of CTracker2 is part of the exported interface: hosts built against one
// version call operations by slot. This pins the slot of every virtual operation.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kavtracker/tracker2.h"

namespace {

// Slot of a virtual member function from its pointer-to-member (Itanium C++ ABI: the first word
// holds 1 + the byte offset of the entry in the virtual table).
template <typename Pmf>
long VirtualSlot(Pmf pmf) {
  // A pointer-to-member must be two words here: the first is the function address or the table
  // offset plus one, the second the this-adjustment. On an ABI where it is one word, the build
  // stops here instead of misreading the layout.
  static_assert(sizeof(Pmf) == 2 * sizeof(std::uintptr_t), "Itanium pointer-to-member layout");
  std::uintptr_t word = 0;
  // Only the first word is needed. memcpy reads it without breaking aliasing rules, which a
  // reinterpret_cast of the pointer-to-member would.
  std::memcpy(&word, &pmf, sizeof word);
  // An odd first word marks a virtual function. A nonvirtual one holds the function's address,
  // whose low bit is zero, so -1 can never be confused with a real slot.
  if ((word & 1u) == 0) return -1;  // not virtual
  // Example on 64-bit: the entry at byte offset 24 is stored as 25, and (25 - 1) / 8 gives slot 3.
  // Slot 0 is stored as 1 and yields 0.
  return static_cast<long>((word - 1) / sizeof(void*));
}

// One measured operation: the slot the interface requires, the slot this build gives it, and a
// printable name that makes a failing expectation say which operation moved.
struct SlotCase {
  long expected;
  long actual;
  const char* name;
};

// Derived only to name the protected operations.
class SlotProbe final : public CTracker2 {
 public:
  // Each operation is named through SlotProbe so that protected ones can be taken too. The
  // static_cast to the exact signature picks a single overload, so each TrackerInitialization,
  // TrackerJoggingMotion and TrackerCapturingOperation entry measures its own slot. #NAME #ARGS
  // joins into one literal such as "TrackerInitialization(int*)".
  static std::vector<SlotCase> Cases() {
#define SLOT(n, R, NAME, ARGS) \
  SlotCase { n, VirtualSlot(static_cast<R(CTracker2::*) ARGS>(&SlotProbe::NAME)), #NAME #ARGS }
    // Expected slots run without gaps from 0 to 119 in declaration order. An operation inserted
    // anywhere but after the last one shifts every later entry and fails here, as does reordering
    // two overloads.
    return {
      SLOT(0, void, RealTime_Calculation, ()),
      SLOT(1, void, RealtimeDataCollection, ()),
      SLOT(2, void, SetupDataStructure, (float*, void*, float*)),
      SLOT(3, double, exponential_filter, (int, bool, double, int)),
      SLOT(4, float, calibrate_encoder, (double, int, float*)),
      SLOT(5, bool, FacingOperation, (unsigned char*, float*, unsigned char, float*, double*, bool)),
      SLOT(6, void, CalibrationProcedure, (float*, double*, double*, float*)),
      SLOT(7, int, mid_value, (float, float, float)),
      SLOT(8, bool, GoToBirdBath, (unsigned char*)),
      SLOT(9, bool, TwoFaceOperation, (bool*, int, unsigned char*, unsigned char*, unsigned char*, unsigned char*, float*, int*, bool*, bool*, unsigned char*, int*)),
      SLOT(10, bool, TrackerParametersSetup, (char*, int*)),
      SLOT(11, bool, TrackerPrmFileCopy, (int*)),
      SLOT(12, void, LogFileOperation, (int, float*, float*, float*)),
      SLOT(13, void, CubicSplines, (float*, float*, int, double*)),
      SLOT(14, float, CalcSpline, (bool, float*, double*, int, float, bool*)),
      SLOT(15, void, tridiag, (double*, int, double*)),
      SLOT(16, double, PolyCalc, (double, double*, int)),
      SLOT(17, bool, Create, (int*)),
      SLOT(18, void, Destroy, ()),
      SLOT(19, void, getTrackerKavObject, (char*)),
      SLOT(20, void, getTrackerKavRevision, (char*)),
      SLOT(21, void, getTrackerKavRelease, (char*)),
      SLOT(22, void, getControlVersion, (char*)),
      SLOT(23, void, getModelNumber, (unsigned int*)),
      SLOT(24, void, getDevNumber, (char*)),
      SLOT(25, void, setModelNumber, (unsigned int)),
      SLOT(26, void, getSerialNumber, (char*)),
      SLOT(27, void, getRemoteTriggerID, (char*)),
      SLOT(28, bool, setRemoteTriggerID, (int, int*)),
      SLOT(29, char*, errorMsg, (int)),
      SLOT(30, bool, TrackerInitialization, (bool*, bool, const char*, unsigned long, char*, char*, int*)),
      SLOT(31, bool, TrackerInitialization, (bool*, bool, const char*, char*, char*, int*)),
      SLOT(32, bool, TrackerInitialization, (bool*, bool, char*, char*, int*)),
      SLOT(33, bool, TrackerInitialization, (bool*, bool, int*)),
      SLOT(34, bool, TrackerInitialization, (const char*, unsigned long, char*, char*, int*)),
      SLOT(35, bool, TrackerInitialization, (const char*, char*, char*, int*)),
      SLOT(36, bool, TrackerInitialization, (char*, char*, int*)),
      SLOT(37, bool, TrackerInitialization, (int*)),
      SLOT(38, void, TrackerResetPosition, (RESET_CARTESIAN*)),
      SLOT(39, void, TrackerResetPosition, (RESET_ANGULAR*)),
      SLOT(40, bool, TrackerResetOperation, (bool*, bool, RESET_CARTESIAN*, int*)),
      SLOT(41, bool, TrackerResetOperation, (bool*, bool, RESET_ANGULAR*, int*)),
      SLOT(42, bool, TrackerTargetSearch, (bool*, bool, float, float, float, int*)),
      SLOT(43, bool, TrackerTargetSearch, (bool*, bool, float, float, int*)),
      SLOT(44, bool, TrackerHomingOperation, (bool*, bool, int*)),
      SLOT(45, REALTIME_INFO*, TrackerMonitoringData, (int)),
      SLOT(46, bool, TrackerChangingMode, (int, int*)),
      SLOT(47, bool, TrackerJoggingMotion, (bool*, bool, TARGET_Polar*, int*)),
      SLOT(48, bool, TrackerJoggingMotion, (bool*, bool, TARGET_Cartesian*, int*)),
      SLOT(49, bool, TrackerJoggingMotion, (bool*, bool, TARGET_EX*, int*)),
      SLOT(50, bool, TrackerJoggingMotion, (bool*, bool, TARGET_EXTENDED*, bool, int*)),
      SLOT(51, bool, TrackerJoggingMotion, (bool*, bool, TARGET_EXTENDED*, int*)),
      SLOT(52, bool, TrackerJoggingMotion, (TARGET*, int*)),
      SLOT(53, bool, TrackerJogEx, (bool*, bool, TARGET_EXTENDED*, int*)),
      SLOT(54, bool, TrackerCapturingOperation, (int, FIFO_RECORD*, unsigned long, unsigned long, int*)),
      SLOT(55, bool, TrackerCapturingOperation, (int, FIFO_RECORD*, unsigned long, float, float, int*)),
      SLOT(56, bool, TrackerCapturingOperation, (int, FIFO_RECORD*, unsigned long, long, float, float, unsigned long, int*)),
      SLOT(57, bool, TrackerCapturingOperation, (int, FIFO_RECORD*, unsigned long, unsigned long, float, int*)),
      SLOT(58, bool, TrackerCommandTrigger, (int*)),
      SLOT(59, bool, TrackerFifoRetrieval, (bool*, bool, FIFO_RECORD*, int*)),
      SLOT(60, bool, TrackerTaskingStop, (int*)),
      SLOT(61, void, TrackerFIFOinformation, (FIFO_INFO*, int*)),
      SLOT(62, bool, TrackerVerifyingOperation, (int, bool*, bool, bool*, bool*, unsigned char*, float*, int*)),
      SLOT(63, bool, TrackerVerifyingOperation, (bool*, bool, bool*, bool*, unsigned char*, float*, int*)),
      SLOT(64, bool, TrackerQvcUpdate, (int*)),
      SLOT(65, bool, TrackerDefaultRecovery, (int*)),
      SLOT(66, bool, TrackerCheckingOperation, (bool*, bool, unsigned char, float*, float*, int*)),
      SLOT(67, bool, TrackerBacksightOperation, (bool*, bool, int*)),
      SLOT(68, bool, TrackerToolingBall, (bool*, bool, float, float, float, unsigned int, float*, RESET_CARTESIAN*, float*, float*, float*, int*)),
      SLOT(69, bool, TrackerNestReading, (bool*, bool, unsigned int, float*, RESET_CARTESIAN*, float*, float*, float*, int*)),
      SLOT(70, bool, TrackerSetEnvironment, (unsigned char, float, float, float, int*)),
      SLOT(71, bool, TrackerSetEnvironment, (float, float, float, int*)),
      SLOT(72, bool, TrackerGetEnvironment, (float*, float*, float*, int*)),
      SLOT(73, bool, TrackerClosingOperation, (int*)),
      SLOT(74, bool, TrackerLevelAlign, (bool&, bool, float*, int*)),
      SLOT(75, bool, TrackerGetLatchedData, (LATCHED_DATA*)),
      SLOT(76, bool, TrackerSendLatchedData, (int*)),
      SLOT(77, bool, InitPort, (char*, bool, _DCB*, int*)),
      SLOT(78, long, GetErrNum, ()),
      SLOT(79, bool, SetCRCOn, ()),
      SLOT(80, bool, SetCRCOff, ()),
      SLOT(81, bool, ReadbkPID, (int, float*)),
      SLOT(82, bool, TrackerADMSearch, (bool*, bool, float*, int*)),
      SLOT(83, void, DistanceCalibrationUpdate, (float)),
      SLOT(84, bool, ADMTrackerAvailability, ()),
      SLOT(85, void, SetAdmTargetOffset, (float)),
      SLOT(86, void, SetLEDState, (int)),
      SLOT(87, bool, ReadADM, (bool*, bool, float*, int*)),
      SLOT(88, void, UpdateAdmParam, (float*)),
      SLOT(89, bool, GetAdmParam, (float*)),
      SLOT(90, float, GetAdmTargetOffset, ()),
      SLOT(91, bool, OnCommand, (unsigned long)),
      SLOT(92, bool, OffCommand, (unsigned long)),
      SLOT(93, void, ConvertCartesianToSphericalCoordinates, (RESET_CARTESIAN*)),
      SLOT(94, bool, AdmFlySwitch, (bool)),
      SLOT(95, bool, AdmFlyState, ()),
      SLOT(96, bool, IsLevelAvailable, ()),
      SLOT(97, bool, SetTrackerParameters, (char*, int*)),
      SLOT(98, void, SetAdmflyCriteria, (float, float)),
      SLOT(99, int, GetThermalStatus, ()),
      SLOT(100, void, AdmCalibrationSwitch, (bool)),
      SLOT(101, bool, AdmBBCalibration, (bool*, bool, float*, int*)),
      SLOT(102, bool, SetModel, (unsigned long)),
      SLOT(103, bool, LastGoodConfig, (char*, unsigned long*)),
      SLOT(104, void, GimbalSW, (bool)),
      SLOT(105, bool, AccessorySearch, (bool*, bool, int*, int*)),
      SLOT(106, bool, ResumeDataTransfer, ()),
      SLOT(107, unsigned long, GetTgSN, ()),
      SLOT(108, unsigned long, GetTckSN, ()),
      SLOT(109, void, UpdateOnePointQVC, (const float*)),
      SLOT(110, void, Attach, (void*)),
      SLOT(111, void, Detach, ()),
      SLOT(112, void*, GetTck, ()),
      SLOT(113, void, PauseRtStream, ()),
      SLOT(114, void, ResumeRtStream, ()),
      SLOT(115, void, TrackerGetEtherData, (ETHER_DATA*)),
      SLOT(116, bool, SetADMAvgNumber, (int)),
      SLOT(117, void, UpdateBirdBathCalib, (float)),
      SLOT(118, float, GetBirdBathOffset, ()),
      SLOT(119, double, GetRefIndex, ()),
    };
#undef SLOT
  }
};

// Every case uses EXPECT rather than ASSERT, so a single run reports every operation that moved,
// not just the first.
TEST(VirtualTable, EveryOperationKeepsItsSlot) {
  const std::vector<SlotCase> cases = SlotProbe::Cases();
  // The count is checked first and stops the test, so an entry dropped from or added to the list
  // cannot pass unnoticed in the loop.
  ASSERT_EQ(cases.size(), 120u);
  for (const SlotCase& c : cases) {
    // A failure prints the signature with its expected and actual slot, e.g.
    // "TrackerJoggingMotion(TARGET*, int*)" with 52 against the measured value.
    EXPECT_EQ(c.actual, c.expected) << c.name;
  }
}

// In the Itanium ABI a virtual destructor takes two table entries at its declared position.
TEST(VirtualTable, HasNoVirtualDestructorOrBase) {
  // A virtual destructor would shift every slot by two.
  EXPECT_FALSE(std::has_virtual_destructor<CTracker2>::value);
  // The class must still have a virtual table. Together with the check above, this means slot 0 is
  // the first declared virtual operation.
  EXPECT_TRUE(std::is_polymorphic<CTracker2>::value);
}

// Hosts allocate the object and copies take its fields by range: its size on this platform (64-bit,
// Itanium ABI) is pinned, so that moving code in or out of the class never moves a field.
TEST(ObjectLayout, SizeIsPinned) {
#if !defined(__linux__)
  // GTEST_SKIP returns from the test body, so the expectations below run only on Linux.
  GTEST_SKIP() << "the figure below is the one of 64-bit Linux";
#endif
  // The static_assert is checked at compile time, whatever the skip above does, so a 32-bit build
  // stops compiling this file.
  static_assert(sizeof(void*) == 8, "the figure below is the 64-bit one");
  // The figure is a multiple of the 8-byte alignment checked next (4336 = 542 × 8), so no tail
  // padding varies with array placement.
  EXPECT_EQ(sizeof(CTracker2), 4336u);
  // An alignment of 8 follows from 8-byte members such as the virtual table pointer. A change here
  // would move fields even if the size stayed the same.
  EXPECT_EQ(alignof(CTracker2), 8u);
}

}  // namespace
