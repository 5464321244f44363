// The device classes are shared with the controller library by their binary layout: the slot of each
// virtual operation in the table and the size of each object. A reordered declaration or a widened
// field must fail here rather than in a program built against an older header.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "kavtracker/devices.h"

namespace {

// Table slot of a virtual member function, read from its Itanium C++ ABI pointer-to-member
// representation {ptr, adj}: on x86 ptr is 1 + the slot's byte offset; on ARM adj's low bit marks a
// virtual function and ptr is the byte offset. Returns -1 for a non-virtual function.
template <typename Class, typename Function>
std::ptrdiff_t VirtualSlot(Function Class::*method) {
  // Mirrors the Itanium pointer-to-member-function layout: two pointer-sized words, ptr first,
  // then adj.
  struct Representation {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adj;
  };
  // On an ABI whose member pointers are not two words, compilation stops here instead of
  // VirtualSlot reading the wrong bytes.
  static_assert(sizeof(method) == sizeof(Representation), "Itanium pointer-to-member-function expected");
  Representation representation;
  // Copying the bytes out is the defined way to see a member pointer's representation; casting the
  // member pointer directly is not allowed.
  std::memcpy(&representation, &method, sizeof(representation));
  // One table slot is one pointer wide, so byte offsets divide by 8 on a 64-bit target and by 4 on
  // a 32-bit one.
  constexpr auto kSlotBytes = static_cast<std::ptrdiff_t>(sizeof(void*));
#if defined(__arm__) || defined(__aarch64__)
  // On ARM a function's address may be odd, so the virtual flag moves to adj and ptr keeps the
  // plain offset. For example, adj 1 and ptr 16 on aarch64 give slot 2.
  if ((representation.adj & 1) == 0) {
    return -1;
  }
  return representation.ptr / kSlotBytes;
#else
  // A virtual entry stores the slot offset plus one, so its low bit is set. For example, the third
  // slot on x86-64 is at byte 16, ptr is 17, and (17 - 1) / 8 gives 2.
  if ((representation.ptr & 1) == 0) {
    return -1;
  }
  return (representation.ptr - 1) / kSlotBytes;
#endif
}

// Expected slots of `operations` operations declared in order, with the virtual destructor declared
// before operation number `destructorPosition`. The destructor takes two slots (complete and deleting).
std::vector<std::ptrdiff_t> SlotsWithDestructorAt(std::ptrdiff_t destructorPosition, std::ptrdiff_t operations) {
  // Operations before the destructor keep their index; later ones move up by the destructor's two
  // slots. For example, (1, 4) gives {0, 3, 4, 5}.
  std::vector<std::ptrdiff_t> slots;
  for (std::ptrdiff_t i = 0; i < operations; ++i) {
    slots.push_back(i < destructorPosition ? i : i + 2);
  }
  return slots;
}

// Turning the list into a vector lets EXPECT_EQ compare it with SlotsWithDestructorAt and print
// both sequences when they differ.
std::vector<std::ptrdiff_t> Slots(std::initializer_list<std::ptrdiff_t> slots) { return slots; }

// Each class in this test declares ObjectID, then the destructor, then the rest, so only ObjectID
// keeps slot 0 and every later operation starts at slot 3.
TEST(DeviceVirtualTable, SensorsPutObjectIdBeforeTheDestructor) {
  // Fifteen operations are expected at slots 0 and 3 through 16. Listing them in declaration order
  // makes a swapped pair show up as two mismatched entries.
  EXPECT_EQ(
      Slots({VirtualSlot(&ENCODER::ObjectID), VirtualSlot(&ENCODER::SetRawReading), VirtualSlot(&ENCODER::Reading),
             VirtualSlot(&ENCODER::Clear), VirtualSlot(&ENCODER::EngScale), VirtualSlot(&ENCODER::SetEngScale),
             VirtualSlot(&ENCODER::EncoderLines), VirtualSlot(&ENCODER::SetEncoderLines),
             VirtualSlot(&ENCODER::EncoderSubdivision), VirtualSlot(&ENCODER::SetEncoderSubdivision),
             VirtualSlot(&ENCODER::GetError), VirtualSlot(&ENCODER::SetError), VirtualSlot(&ENCODER::GetIndex),
             VirtualSlot(&ENCODER::SetIndex), VirtualSlot(&ENCODER::ParamReceiptAckldg)}),
      SlotsWithDestructorAt(1, 15));

  // Reading is overloaded, so a bare &ABSLASER::Reading cannot be deduced by the template. Each
  // static_cast picks one overload, and the one-argument form must sit in the slot before the
  // four-argument form.
  EXPECT_EQ(Slots({VirtualSlot(&ABSLASER::ObjectID), VirtualSlot(&ABSLASER::RawReading), VirtualSlot(&ABSLASER::Reset),
                   VirtualSlot(static_cast<int (ABSLASER::*)(float*)>(&ABSLASER::Reading)),
                   VirtualSlot(static_cast<int (ABSLASER::*)(float*, float, float, float)>(&ABSLASER::Reading)),
                   VirtualSlot(&ABSLASER::SetReading), VirtualSlot(&ABSLASER::GetError),
                   VirtualSlot(&ABSLASER::SetError), VirtualSlot(&ABSLASER::Factor), VirtualSlot(&ABSLASER::SetFactor),
                   VirtualSlot(&ABSLASER::ParamReceiptAckldg)}),
            SlotsWithDestructorAt(1, 11));

  EXPECT_EQ(Slots({VirtualSlot(&ROLLDETECTOR::ObjectID), VirtualSlot(&ROLLDETECTOR::Reading),
                   VirtualSlot(&ROLLDETECTOR::SetReading), VirtualSlot(&ROLLDETECTOR::SetIntensity),
                   VirtualSlot(&ROLLDETECTOR::Intensity), VirtualSlot(&ROLLDETECTOR::RawAngle),
                   VirtualSlot(&ROLLDETECTOR::Factor), VirtualSlot(&ROLLDETECTOR::SetFactor),
                   VirtualSlot(&ROLLDETECTOR::ParamReceiptAckldg)}),
            SlotsWithDestructorAt(1, 9));

  EXPECT_EQ(Slots({VirtualSlot(&TILTSENSOR::ObjectID), VirtualSlot(&TILTSENSOR::Reading),
                   VirtualSlot(&TILTSENSOR::SetReading), VirtualSlot(&TILTSENSOR::Factor),
                   VirtualSlot(&TILTSENSOR::SetFactor), VirtualSlot(&TILTSENSOR::ParamReceiptAckldg)}),
            SlotsWithDestructorAt(1, 6));

  EXPECT_EQ(Slots({VirtualSlot(&PHOTOSENSOR::ObjectID), VirtualSlot(&PHOTOSENSOR::Photoreading),
                   VirtualSlot(&PHOTOSENSOR::SetPhotoreading), VirtualSlot(&PHOTOSENSOR::PhotoFactor),
                   VirtualSlot(&PHOTOSENSOR::SetPhotoFactor), VirtualSlot(&PHOTOSENSOR::PhotoSetpt),
                   VirtualSlot(&PHOTOSENSOR::ChgPhotoSetpt), VirtualSlot(&PHOTOSENSOR::PhotoThreshold),
                   VirtualSlot(&PHOTOSENSOR::ChgPhotoThreshold), VirtualSlot(&PHOTOSENSOR::ParamReceiptAckldg)}),
            SlotsWithDestructorAt(1, 10));

  EXPECT_EQ(Slots({VirtualSlot(&TCKMODE::ObjectID), VirtualSlot(&TCKMODE::GetMode), VirtualSlot(&TCKMODE::SetMode),
                   VirtualSlot(&TCKMODE::ParamReceiptAckldg)}),
            SlotsWithDestructorAt(1, 4));
}

// With the destructor declared first, slots 0 and 1 belong to it and operation i sits at slot i +
// 2. For example, SENSORID's ObjectID is at slot 2.
TEST(DeviceVirtualTable, IdentityAndBookkeepingPutTheDestructorFirst) {
  EXPECT_EQ(Slots({VirtualSlot(&SENSORID::ObjectID), VirtualSlot(&SENSORID::GetManufacturersId),
                   VirtualSlot(&SENSORID::GetModelNumber), VirtualSlot(&SENSORID::GetMajorRevision),
                   VirtualSlot(&SENSORID::GetMinorRevision), VirtualSlot(&SENSORID::GetSerialNumber),
                   VirtualSlot(&SENSORID::GetRemoteID), VirtualSlot(&SENSORID::GetTgSerialNumber),
                   VirtualSlot(&SENSORID::SetManufacturersId), VirtualSlot(&SENSORID::SetModelNumber),
                   VirtualSlot(&SENSORID::SetMajorRevision), VirtualSlot(&SENSORID::SetMinorRevision),
                   VirtualSlot(&SENSORID::SetSerialNumber), VirtualSlot(&SENSORID::SetRemoteID),
                   VirtualSlot(&SENSORID::SetTgSerialNumber), VirtualSlot(&SENSORID::ParamReceiptAckldg)}),
            SlotsWithDestructorAt(0, 16));

  EXPECT_EQ(Slots({VirtualSlot(&TIMER::ObjectID), VirtualSlot(&TIMER::GetTime), VirtualSlot(&TIMER::SetTime),
                   VirtualSlot(&TIMER::IncrementTime), VirtualSlot(&TIMER::ParamReceiptAckldg)}),
            SlotsWithDestructorAt(0, 5));

  // LED_MANAGER and BEEP_MANAGER have no ObjectID in their expected lists, so their first listed
  // operation is checked at slot 2.
  EXPECT_EQ(Slots({VirtualSlot(&LED_MANAGER::getStatus), VirtualSlot(&LED_MANAGER::setStatus),
                   VirtualSlot(&LED_MANAGER::updateStatus), VirtualSlot(&LED_MANAGER::ParamReceiptAckldg)}),
            SlotsWithDestructorAt(0, 4));

  EXPECT_EQ(
      Slots({VirtualSlot(&BEEP_MANAGER::Tone), VirtualSlot(&BEEP_MANAGER::SetTone), VirtualSlot(&BEEP_MANAGER::Beep)}),
      SlotsWithDestructorAt(0, 3));
}

TEST(DeviceVirtualTable, ControlLawConvertersAndHardwarePutTheDestructorFirst) {
  EXPECT_EQ(Slots({VirtualSlot(&CONTROLAW::Init), VirtualSlot(&CONTROLAW::Reset), VirtualSlot(&CONTROLAW::Enable),
                   VirtualSlot(&CONTROLAW::Disable), VirtualSlot(&CONTROLAW::SetGains), VirtualSlot(&CONTROLAW::Gains),
                   VirtualSlot(&CONTROLAW::SetLimit), VirtualSlot(&CONTROLAW::Update)}),
            SlotsWithDestructorAt(0, 8));
  // A single-operation interface still needs its slot checked: Sample must sit at slot 2, right
  // after the destructor pair.
  EXPECT_EQ(Slots({VirtualSlot(&ADC::Sample)}), SlotsWithDestructorAt(0, 1));
  EXPECT_EQ(
      Slots({VirtualSlot(&DAC::Write), VirtualSlot(&DAC::Read), VirtualSlot(&DAC::Enable), VirtualSlot(&DAC::Disable)}),
      SlotsWithDestructorAt(0, 4));
  EXPECT_EQ(Slots({VirtualSlot(&DIGITALIO::ReadBits), VirtualSlot(&DIGITALIO::WriteBits)}),
            SlotsWithDestructorAt(0, 2));

  // ADCHW is checked with its own three operations starting at slot 2; ADC's Sample is not part of
  // this list.
  EXPECT_EQ(Slots({VirtualSlot(&ADCHW::StartConversion), VirtualSlot(&ADCHW::ReadChannel), VirtualSlot(&ADCHW::Setup)}),
            SlotsWithDestructorAt(0, 3));
  EXPECT_EQ(Slots({VirtualSlot(&DACHW::WriteChannel)}), SlotsWithDestructorAt(0, 1));
  EXPECT_EQ(Slots({VirtualSlot(&ENCODERHW::ReadCounter), VirtualSlot(&ENCODERHW::ResetCounter)}),
            SlotsWithDestructorAt(0, 2));
  EXPECT_EQ(Slots({VirtualSlot(&LASERHW::ReadCounter), VirtualSlot(&LASERHW::ResetCounter)}),
            SlotsWithDestructorAt(0, 2));
  EXPECT_EQ(Slots({VirtualSlot(&DIGITALIOHW::ReadPort), VirtualSlot(&DIGITALIOHW::WritePort)}),
            SlotsWithDestructorAt(0, 2));
}

// Sizes on a 64-bit target: the table pointer plus the 32-bit fields in declared order (the hardware
// bases end with the channel array pointer). A long in place of a 32-bit field changes them.
#if defined(__LP64__)
static_assert(sizeof(ENCODER) == 8 + 6 * 4, "ENCODER");
// 8 + 12 is 20, and the table pointer's 8-byte alignment pads the object to 24. The trailing + 4
// is that padding.
static_assert(sizeof(ABSLASER) == 8 + 3 * 4 + 4, "ABSLASER (padded)");
static_assert(sizeof(ROLLDETECTOR) == 8 + 5 * 4 + 4, "ROLLDETECTOR (padded)");
// This size and PHOTOSENSOR's are checked as sums of the grouped widths shown, so any field
// growing past its group changes the total.
static_assert(sizeof(TILTSENSOR) == 8 + 8 + 8, "TILTSENSOR");
static_assert(sizeof(PHOTOSENSOR) == 8 + 16 + 16 + 8 + 4 + 4, "PHOTOSENSOR (padded)");
static_assert(sizeof(SENSORID) == 8 + 7 * 4 + 4, "SENSORID (padded)");
// 16 bytes is the table pointer plus one 8-byte step, so a single field may be 4 bytes with
// padding but nothing larger than 8.
static_assert(sizeof(TIMER) == 16 && sizeof(TCKMODE) == 16 && sizeof(LED_MANAGER) == 16, "one-field objects");
static_assert(sizeof(BEEP_MANAGER) == 16 && sizeof(CONTROLAW) == 16, "two-field objects");
// DIGITALIO holds only its table pointer, so adding any data member breaks this check.
static_assert(sizeof(ADC) == 16 && sizeof(DAC) == 16 && sizeof(DIGITALIO) == 8, "converters");
// 8 + 20 is 28; 4 bytes of padding bring the channel pointer to offset 32, and the total is 40.
static_assert(sizeof(ADCHW) == 8 + 5 * 4 + 4 + 8 && sizeof(DACHW) == sizeof(ADCHW), "converter boards");
// 8 + 16 puts the channel pointer at offset 24, which is already 8-aligned, so no padding is
// needed and the total is 32.
static_assert(sizeof(ENCODERHW) == 8 + 4 * 4 + 8 && sizeof(LASERHW) == sizeof(ENCODERHW) &&
                  sizeof(DIGITALIOHW) == sizeof(ENCODERHW),
              "counter and port boards");
#endif

}  // namespace
