// Hardware-access bases: board address and the owned per-channel array. Copies get their own array,
// so that two objects never free the same one.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "kavtracker/devices.h"
#include "out_param.h"

using kav::devices::ToULong32;

namespace {

using ChannelArray = std::unique_ptr<std::uint32_t[]>;

// A cleared array of `count` words. When there is nothing to allocate or memory is short, returns
// no array and sets `count` to 0, so the count never promises words that do not exist.
ChannelArray NewChannels(std::uint32_t& count) {
  // A zero count yields no array and leaves the count at 0, so a board with no channels holds a
  // null pointer rather than an empty allocation.
  if (count == 0) {
    return nullptr;
  }
  // The trailing () value-initializes every word to 0, and nothrow turns a failed allocation into
  // a null pointer instead of an exception.
  ChannelArray words(new (std::nothrow) std::uint32_t[count]());
  if (!words) {
    count = 0;
  }
  return words;
}

// Copies the first count words of source into a fresh array; this relies on count being the size
// of source, which NewChannels keeps true. A null source, or a failed allocation, returns no array
// with count 0.
ChannelArray CopyChannels(const ChannelArray& source, std::uint32_t& count) {
  if (!source) {
    count = 0;
    return nullptr;
  }
  ChannelArray words = NewChannels(count);
  if (words) {
    std::copy_n(source.get(), count, words.get());
  }
  return words;
}

}  // namespace

namespace kav::devices {

// Every board class has the same fields (the converters also a configuration word). The copy takes
// its own channel array, made before anything changes.
struct BoardCopy {
  // Nothing in the target changes until the copy is built, and the new count and array are
  // installed together, so the target's count always matches its array; if allocation fails the
  // target ends with the source's address and types but no channels.
  template <class Board>
  static Board& Assign(Board& to, const Board& from) {
    if (&to == &from) return to;
    std::uint32_t count = from.m_channelCount;
    ChannelArray channels = CopyChannels(from.m_channels, count);
    to.m_baseAddress = from.m_baseAddress;
    to.m_busType = from.m_busType;
    to.m_mapType = from.m_mapType;
    // Only the two converter boards have m_config; if constexpr keeps this line out of the other
    // instantiations, which would not compile with it.
    if constexpr (std::is_same_v<Board, ADCHW> || std::is_same_v<Board, DACHW>) to.m_config = from.m_config;
    to.m_channelCount = count;
    to.m_channels = std::move(channels);
    return to;
  }
};

}  // namespace kav::devices

using kav::devices::BoardCopy;

// ---------------------------------------------------------------------------------------------
// ADCHW

ADCHW::ADCHW()
    : m_baseAddress(0), m_busType(kBusIsa), m_mapType(kMapIoPort), m_config(0), m_channelCount(0), m_channels() {}

// ToULong32 keeps the low 32 bits, so on a 64-bit long a request of 0x100000004 channels becomes
// 4. NewChannels reads and may reset m_channelCount, which works only while m_channelCount is
// declared before m_channels, since members initialize in declaration order.
ADCHW::ADCHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels)
    : m_baseAddress(ToULong32(baseAddress)),
      m_busType(bus),
      m_mapType(map),
      m_config(0),
      m_channelCount(ToULong32(channels)),
      m_channels(NewChannels(m_channelCount)) {}

// Delegating to the default constructor gives Assign a valid empty target before it copies.
ADCHW::ADCHW(const ADCHW& other) : ADCHW() { BoardCopy::Assign(*this, other); }

ADCHW& ADCHW::operator=(const ADCHW& other) { return BoardCopy::Assign(*this, other); }

ADCHW::~ADCHW() = default;

// Every field but m_config is overwritten, and the old array is released before the new one
// exists. Returns 1 when the array matches the request: 8 channels allocated gives 1, 8 with
// allocation failing leaves count 0 and gives 0, and 0 channels gives 1 with no array.
int ADCHW::Setup(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels) {
  m_baseAddress = ToULong32(baseAddress);
  m_busType = bus;
  m_mapType = map;
  const std::uint32_t requested = ToULong32(channels);
  m_channelCount = requested;
  m_channels = NewChannels(m_channelCount);  // frees the previous array
  return m_channelCount == requested ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// DACHW

DACHW::DACHW()
    : m_baseAddress(0), m_busType(kBusIsa), m_mapType(kMapIoPort), m_config(0), m_channelCount(0), m_channels() {}

DACHW::DACHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels)
    : m_baseAddress(ToULong32(baseAddress)),
      m_busType(bus),
      m_mapType(map),
      m_config(0),
      m_channelCount(ToULong32(channels)),
      m_channels(NewChannels(m_channelCount)) {}

DACHW::DACHW(const DACHW& other) : DACHW() { BoardCopy::Assign(*this, other); }

DACHW& DACHW::operator=(const DACHW& other) { return BoardCopy::Assign(*this, other); }

DACHW::~DACHW() = default;

// ---------------------------------------------------------------------------------------------
// ENCODERHW

ENCODERHW::ENCODERHW() : m_baseAddress(0), m_busType(kBusIsa), m_mapType(kMapIoPort), m_channelCount(0), m_channels() {}

// The encoder, laser and digital-I/O boards have no configuration word; otherwise they are built
// and copied as the converters are.
ENCODERHW::ENCODERHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels)
    : m_baseAddress(ToULong32(baseAddress)),
      m_busType(bus),
      m_mapType(map),
      m_channelCount(ToULong32(channels)),
      m_channels(NewChannels(m_channelCount)) {}

ENCODERHW::ENCODERHW(const ENCODERHW& other) : ENCODERHW() { BoardCopy::Assign(*this, other); }

ENCODERHW& ENCODERHW::operator=(const ENCODERHW& other) { return BoardCopy::Assign(*this, other); }

ENCODERHW::~ENCODERHW() = default;

// ---------------------------------------------------------------------------------------------
// LASERHW

LASERHW::LASERHW() : m_baseAddress(0), m_busType(kBusIsa), m_mapType(kMapIoPort), m_channelCount(0), m_channels() {}

LASERHW::LASERHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels)
    : m_baseAddress(ToULong32(baseAddress)),
      m_busType(bus),
      m_mapType(map),
      m_channelCount(ToULong32(channels)),
      m_channels(NewChannels(m_channelCount)) {}

LASERHW::LASERHW(const LASERHW& other) : LASERHW() { BoardCopy::Assign(*this, other); }

LASERHW& LASERHW::operator=(const LASERHW& other) { return BoardCopy::Assign(*this, other); }

LASERHW::~LASERHW() = default;

// ---------------------------------------------------------------------------------------------
// DIGITALIOHW

DIGITALIOHW::DIGITALIOHW()
    : m_baseAddress(0), m_busType(kBusIsa), m_mapType(kMapIoPort), m_channelCount(0), m_channels() {}

DIGITALIOHW::DIGITALIOHW(unsigned long baseAddress, BUSTYPE bus, MAPTYPE map, unsigned long channels)
    : m_baseAddress(ToULong32(baseAddress)),
      m_busType(bus),
      m_mapType(map),
      m_channelCount(ToULong32(channels)),
      m_channels(NewChannels(m_channelCount)) {}

DIGITALIOHW::DIGITALIOHW(const DIGITALIOHW& other) : DIGITALIOHW() { BoardCopy::Assign(*this, other); }

DIGITALIOHW& DIGITALIOHW::operator=(const DIGITALIOHW& other) { return BoardCopy::Assign(*this, other); }

DIGITALIOHW::~DIGITALIOHW() = default;
