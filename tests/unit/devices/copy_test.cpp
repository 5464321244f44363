// Copies of device objects carry every field; hardware bases give the copy its own channel array.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "kavtracker/devices.h"
#include "unit/devices/probes.h"

namespace {

using namespace kav::test;

// Names each typed case after its device.
struct ProbeName {
  // Google Test calls this once per type in the list. The index is ignored, so test names stay
  // distinct only while each probe's kName is unique.
  template <typename Probe>
  static std::string GetName(int /*index*/) {
    return Probe::kName;
  }
};

// Empty fixture: the typed tests below get everything they need from TypeParam.
template <typename Probe>
class DeviceCopy : public testing::Test {};

using AllDevices =
    testing::Types<EncoderProbe, AbsLaserProbe, RollDetectorProbe, TiltSensorProbe, PhotosensorProbe, SensorIdProbe,
                   TimerProbe, TckModeProbe, LedManagerProbe, BeepProbe, ControlLawProbe, AdcProbe, DacProbe,
                   AdcBoardProbe, DacBoardProbe, EncoderBoardProbe, LaserBoardProbe, DigitalIoBoardProbe>;
// The third argument names each case after its probe, e.g. DeviceCopy/Encoder, rather than by its
// position in the list.
TYPED_TEST_SUITE(DeviceCopy, AllDevices, ProbeName);

TYPED_TEST(DeviceCopy, CopyConstructionAndAssignmentCarryEveryField) {
  TypeParam source;
  // Taken before FillDistinct so that the loop below can prove every field changed.
  const FieldList defaults = source.AllFields();
  source.FillDistinct();
  const FieldList filled = source.AllFields();
  // Guards the probe itself: every field must leave its default, or a missed copy would go unseen.
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    // Only the default list's length is walked. For a board probe the default list ends at a zero
    // channel count (five entries for AdcBoard) while the filled one adds three channel words, so
    // only the shared prefix is compared.
    EXPECT_NE(filled[i], defaults[i]) << "field " << i << " still at its default";
  }

  const TypeParam constructed(source);
  // Comparing whole lists also covers the channel words of board probes, not just the scalar
  // fields.
  EXPECT_EQ(constructed.AllFields(), filled);

  TypeParam assigned;
  // The target starts default-constructed with no channel array, so assignment has to allocate one
  // of its own.
  assigned = source;
  EXPECT_EQ(assigned.AllFields(), filled);
  // Assignment must leave its source untouched.
  EXPECT_EQ(source.AllFields(), filled);
}

template <typename Probe>
class BoardCopy : public testing::Test {};

using AllBoards = testing::Types<AdcBoardProbe, DacBoardProbe, EncoderBoardProbe, LaserBoardProbe, DigitalIoBoardProbe>;
TYPED_TEST_SUITE(BoardCopy, AllBoards, ProbeName);

TYPED_TEST(BoardCopy, ConstructorAllocatesClearedChannels) {
  // Arguments are base address, bus type, map type and channel count, in that order.
  const TypeParam board(0x280, kBusPc104, kMapIoPort, 4);
  ASSERT_EQ(board.ChannelCount(), 4u);
  ASSERT_NE(board.Channels(), nullptr);
  for (std::uint32_t i = 0; i < 4; ++i) {
    // A newly allocated channel array starts zeroed.
    EXPECT_EQ(board.Channels()[i], 0u);
  }
  // A default board owns no array: its count is zero and the pointer is null.
  const TypeParam empty;
  EXPECT_EQ(empty.ChannelCount(), 0u);
  EXPECT_EQ(empty.Channels(), nullptr);
}

// Run under AddressSanitizer: a shared array would be freed twice when both objects die.
TYPED_TEST(BoardCopy, CopiesOwnTheirChannelArray) {
  auto source = std::make_unique<TypeParam>(0x300, kBusPci, kMapMemory, 2);
  source->SetChannel(0, 5);
  source->SetChannel(1, 6);

  TypeParam constructed(*source);
  TypeParam assigned(0x100, kBusIsa, kMapIoPort, 5);  // its own array must be released, not leaked
  assigned = *source;
  // Different addresses show that each copy allocated its own array instead of sharing the
  // source's.
  ASSERT_NE(constructed.Channels(), source->Channels());
  ASSERT_NE(assigned.Channels(), source->Channels());
  EXPECT_EQ(assigned.ChannelCount(), 2u);

  // A write to the source after copying must not reach either copy.
  source->SetChannel(0, 99);
  EXPECT_EQ(constructed.Channels()[0], 5u);
  EXPECT_EQ(assigned.Channels()[0], 5u);

  // If an array were shared, reading it after this would be a use after free that AddressSanitizer
  // reports.
  source.reset();  // the copies outlive their source
  EXPECT_EQ(constructed.Channels()[1], 6u);
  EXPECT_EQ(assigned.Channels()[1], 6u);
}

TYPED_TEST(BoardCopy, SelfAssignmentKeepsTheChannels) {
  TypeParam board(0x300, kBusPci, kMapMemory, 2);
  board.SetChannel(1, 42);
  TypeParam& alias = board;
  // Assigning through a reference to itself: an assignment that freed its own array before copying
  // from the source would lose or corrupt the channel words.
  board = alias;
  ASSERT_EQ(board.ChannelCount(), 2u);
  EXPECT_EQ(board.Channels()[1], 42u);
}

TYPED_TEST(BoardCopy, CopyOfABoardWithoutChannelsHasNone) {
  const TypeParam empty;
  TypeParam assigned(0x300, kBusPci, kMapMemory, 3);
  // Assigning from a board without channels must drop the three-channel array and leave a null
  // pointer, not a dangling one.
  assigned = empty;
  EXPECT_EQ(assigned.ChannelCount(), 0u);
  EXPECT_EQ(assigned.Channels(), nullptr);
  const TypeParam constructed(empty);  // NOLINT(performance-unnecessary-copy-initialization): under test
  EXPECT_EQ(constructed.Channels(), nullptr);
}

TEST(AdcBoardSetup, StoresTheAddressingAndReplacesTheChannelArray) {
  AdcBoardProbe board(0x300, kBusIsa, kMapIoPort, 2);
  board.SetChannel(0, 17);
  // Re-addressing must free the previous array (LeakSanitizer reports it otherwise).
  EXPECT_EQ(board.Setup(0x340, kBusPci, kMapMemory, 6), 1);
  // Address, bus and map as given, config 0, count 6, then six zero words. The 17 written before
  // Setup does not survive, because Setup allocates a new, cleared array.
  const FieldList expected = {double(0x340), double(kBusPci), double(kMapMemory), 0, 6, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(board.AllFields(), expected);

  // Setup with zero channels leaves no array at all.
  EXPECT_EQ(board.Setup(0x340, kBusPci, kMapMemory, 0), 1);
  EXPECT_EQ(board.ChannelCount(), 0u);
  EXPECT_EQ(board.Channels(), nullptr);
}

TEST(AdcBoardSetup, ADefaultBoardCanBeSetUpLater) {
  AdcBoardProbe board;
  EXPECT_EQ(board.Setup(0x200, kBusPc104, kMapIoPort, 1), 1);
  std::int32_t counts = -1;
  // ReadChannel returns channel word 0, so a board set up after default construction reads a
  // cleared 0 instead of leaving the -1 sentinel.
  board.ReadChannel(0, &counts);
  EXPECT_EQ(counts, 0);
  EXPECT_EQ(board.ChannelCount(), 1u);
}

TEST(ConverterConstructors, DefaultArgumentsAndGivenValues) {
  // The converters' default argument is 0. The Beep constructor defaults to a 100 ms duration when
  // only the frequency is given.
  EXPECT_EQ(AdcProbe().AllFields(), FieldList{0.0});
  EXPECT_EQ(AdcProbe(2.5f).AllFields(), FieldList{2.5});
  EXPECT_EQ(DacProbe().AllFields(), FieldList{0.0});
  EXPECT_EQ(DacProbe(-7).AllFields(), FieldList{-7.0});
  // The extra parentheses keep a braced list that contains a comma as one macro argument.
  EXPECT_EQ(BeepProbe(440).AllFields(), (FieldList{440.0, 100.0}));
  EXPECT_EQ(BeepProbe(440, 30).AllFields(), (FieldList{440.0, 30.0}));
}

}  // namespace
