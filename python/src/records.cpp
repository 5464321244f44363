/*
 * Builds NumPy structured dtypes whose field offsets and item size are taken from the C structs
 * with offsetof and sizeof, so an array of the dtype holds the same bytes as an array of
 * FIFO_RECORD or LATCHED_DATA and the library can fill it in place. Each dtype is built once, on
 * its first use, and then shared. BindRecords publishes both dtypes on the module and registers
 * LiveRecord and Progress as Python classes whose attributes are all read-only views of the copied
 * C++ data.
 */
#include "records.h"

#include <cstddef>
#include <initializer_list>

namespace py = pybind11;

namespace kavpy {
namespace {

// One entry of a dtype layout: the Python field name, the NumPy type string and the member's byte
// offset in the C struct.
struct Field {
  const char* name;
  const char* format;  // NumPy type string, little-endian
  std::size_t offset;
};

// A structured dtype with the fields at the struct's own offsets and its size: a NumPy array of it
// is an array of the C records, so the library writes into it directly.
py::dtype MakeDtype(std::initializer_list<Field> fields, std::size_t itemsize) {
  // NumPy's dict form of a dtype takes parallel lists; appending each field to all three in one
  // pass keeps entry i of every list describing the same field.
  py::list names, formats, offsets;
  for (const Field& f : fields) {
    names.append(f.name);
    formats.append(f.format);
    offsets.append(f.offset);
  }
  py::dict layout;
  layout["names"] = names;
  layout["formats"] = formats;
  layout["offsets"] = offsets;
  // Giving the struct's sizeof keeps any trailing padding in each item, so element n starts at n *
  // sizeof(struct) as in a C array; sized from the fields alone, an item could be shorter than the
  // struct.
  layout["itemsize"] = itemsize;
  // The dict goes to NumPy's dtype constructor, so a malformed layout surfaces here as a Python
  // exception.
  return py::dtype::from_args(layout);
}

// Packs a position as a Python tuple; each float becomes a Python float.
py::tuple Xyz(float x, float y, float z) { return py::make_tuple(x, y, z); }

}  // namespace

// The offset comes from offsetof on the member, so a member moved in the header moves in the dtype
// too; the Python name is given separately, e.g. member timeStamp becomes "time_stamp".
#define KAV_FIELD(type, name, field, format) Field{name, format, offsetof(type, field)}

// The dtypes live as long as the process: released at exit, they would be freed after the
// interpreter that owns them.
py::dtype FifoRecordDtype() {
  // A local static: built on the first call only, and C++ makes concurrent first calls build it
  // once. A "u1" field is one byte; "(3,)<f8" is a fixed subarray, so extra1 reads as three
  // little-endian doubles per record.
  static const py::dtype* dtype = new py::dtype(MakeDtype(
      {
          KAV_FIELD(FIFO_RECORD, "time_stamp", timeStamp, "<u4"),
          KAV_FIELD(FIFO_RECORD, "status", status, "u1"),
          KAV_FIELD(FIFO_RECORD, "distance", distance, "<f4"),
          KAV_FIELD(FIFO_RECORD, "azimuth", azimuth, "<f4"),
          KAV_FIELD(FIFO_RECORD, "elevation", elevation, "<f4"),
          KAV_FIELD(FIFO_RECORD, "x", x, "<f4"),
          KAV_FIELD(FIFO_RECORD, "y", y, "<f4"),
          KAV_FIELD(FIFO_RECORD, "z", z, "<f4"),
          KAV_FIELD(FIFO_RECORD, "aux1", aux1, "<f4"),
          KAV_FIELD(FIFO_RECORD, "aux2", aux2, "<f4"),
          KAV_FIELD(FIFO_RECORD, "aux1_flag", aux1Flag, "u1"),
          KAV_FIELD(FIFO_RECORD, "aux2_flag", aux2Flag, "u1"),
          KAV_FIELD(FIFO_RECORD, "distance_error", distanceError, "u1"),
          KAV_FIELD(FIFO_RECORD, "adm_distance", admDistance, "<f4"),
          KAV_FIELD(FIFO_RECORD, "adm_intensity", admIntensity, "<f4"),
          KAV_FIELD(FIFO_RECORD, "adm_signal1", admSignal1, "<f4"),
          KAV_FIELD(FIFO_RECORD, "adm_signal2", admSignal2, "<f4"),
          KAV_FIELD(FIFO_RECORD, "adm_signal3", admSignal3, "<f4"),
          KAV_FIELD(FIFO_RECORD, "adm_value", admValue, "<f4"),
          KAV_FIELD(FIFO_RECORD, "pressure", pressure, "<f4"),
          KAV_FIELD(FIFO_RECORD, "temperature", temperature, "<f4"),
          KAV_FIELD(FIFO_RECORD, "extra1", extra1, "(3,)<f8"),
          KAV_FIELD(FIFO_RECORD, "extra2", extra2, "(3,)<f8"),
          KAV_FIELD(FIFO_RECORD, "extra3", extra3, "(2,)<u4"),
          KAV_FIELD(FIFO_RECORD, "extra4", extra4, "(3,)<u4"),
      },
      sizeof(FIFO_RECORD)));
  // Returns a new reference to the one shared NumPy dtype object, not a copy of the layout.
  return *dtype;
}

// The same scheme for LATCHED_DATA: coordinates and raw angles as doubles, distance as a float,
// status as one byte.
py::dtype LatchedDataDtype() {
  static const py::dtype* dtype = new py::dtype(MakeDtype(
      {
          KAV_FIELD(LATCHED_DATA, "time_stamp", timeStamp, "<u4"),
          KAV_FIELD(LATCHED_DATA, "x", x, "<f8"),
          KAV_FIELD(LATCHED_DATA, "y", y, "<f8"),
          KAV_FIELD(LATCHED_DATA, "z", z, "<f8"),
          KAV_FIELD(LATCHED_DATA, "beam_offset_raw", beamOffsetRaw, "<f8"),
          KAV_FIELD(LATCHED_DATA, "elevation_raw", elevationRaw, "<f8"),
          KAV_FIELD(LATCHED_DATA, "azimuth_raw", azimuthRaw, "<f8"),
          KAV_FIELD(LATCHED_DATA, "distance", distance, "<f4"),
          KAV_FIELD(LATCHED_DATA, "status", status, "u1"),
      },
      sizeof(LATCHED_DATA)));
  return *dtype;
}

#undef KAV_FIELD

// Python code can then build arrays such as numpy.zeros(n, FIFO_RECORD_DTYPE) whose buffers have
// the C records' layout.
void BindRecords(py::module_& m) {
  m.attr("FIFO_RECORD_DTYPE") = FifoRecordDtype();
  m.attr("LATCHED_DATA_DTYPE") = LatchedDataDtype();

// Each property returns one field of the copied REALTIME_INFO by value; the macro is undefined
// once the class is bound.
#define KAV_LIVE(name, field, doc) \
  def_property_readonly(name, [](const LiveRecord& r) { return r.info.field; }, doc)
  // No constructor is bound, so Python cannot create a LiveRecord; it only receives ones made in
  // C++.
  py::class_<LiveRecord>(m, "LiveRecord",
                         "The tracker's real-time record at one controller sample. Angles in degrees, "
                         "lengths in mm, speed in mm/s, temperature in deg C, pressure in mmHg.")
      .KAV_LIVE("time_stamp", timeStamp, "Controller sample time, ms.")
      .KAV_LIVE("status", status, "Controller mode: 0 idle, 1 servo, 2 tracking, 3 target lost, 5 index search, "
                                  "7 target search, 8 ADM search.")
      .KAV_LIVE("distance", distance, "Distance to the reflector, mm.")
      .KAV_LIVE("azimuth", azimuth, "Horizontal angle, degrees.")
      .KAV_LIVE("elevation", elevation, "Vertical angle, degrees.")
      .KAV_LIVE("x", x, "Position in the tracker frame, mm.")
      .KAV_LIVE("y", y, "Position in the tracker frame, mm.")
      .KAV_LIVE("z", z, "Position in the tracker frame, mm.")
      .KAV_LIVE("speed", speed, "Speed of the reflector, mm/s.")
      .KAV_LIVE("temperature", temperature, "Air temperature, deg C.")
      .KAV_LIVE("pressure", pressure, "Air pressure, mmHg.")
      .KAV_LIVE("photo_intensity", photoIntensity, "Photosensor intensity.")
      .KAV_LIVE("adm_distance", admDistance, "ADM distance, mm.")
      .KAV_LIVE("adm_intensity", admIntensity, "Smoothed ADM intensity, V.")
      .def_property_readonly(
          "beam_lost", [](const LiveRecord& r) { return r.info.beamLost != 0; }, "The beam is off the reflector.")
      .def_property_readonly(
          "not_in_position", [](const LiveRecord& r) { return r.info.notInPosition != 0; },
          "The servo is not in position (laser warming up or moving).")
      .def_property_readonly(
          "distance_error", [](const LiveRecord& r) { return r.info.distanceError != 0; },
          "The beam was broken since the last distance reset: the distance is not valid.")
      .def_property_readonly(
          "stable", [](const LiveRecord& r) { return r.info.stable != 0; }, "The reflector stands still.")
      .def_property_readonly(
          "position", [](const LiveRecord& r) { return Xyz(r.info.x, r.info.y, r.info.z); }, "(x, y, z), mm.")
      .def_property_readonly(
          "beam_offset", [](const LiveRecord& r) { return py::make_tuple(r.info.beamOffsetX, r.info.beamOffsetY); },
          "Beam position on the photosensor (x, y).")
      .def("__repr__", [](const LiveRecord& r) {
        // Python's str.format applies here, so {:.3f} prints three decimals, e.g. x of 1234.5
        // shows as x=1234.500; beam_lost prints True or False because the flag is compared with 0
        // first.
        return py::str("LiveRecord(time_stamp={}, status={}, x={:.3f}, y={:.3f}, z={:.3f}, distance={:.3f}, "
                       "beam_lost={})")
            .format(r.info.timeStamp, r.info.status, r.info.x, r.info.y, r.info.z, r.info.distance,
                    r.info.beamLost != 0);
      });
#undef KAV_LIVE

  // Bound with def_readonly, so Python can read these fields but not assign them; fraction stays
  // whatever object was stored, a number or None.
  py::class_<Progress>(m, "Progress", "What a progress callback receives between the steps of an operation.")
      .def_readonly("operation", &Progress::operation, "Name of the running operation.")
      .def_readonly("elapsed", &Progress::elapsed, "Seconds of tracker clock since the operation began.")
      .def_readonly("fraction", &Progress::fraction, "Part done, 0 to 1, where the operation knows it; else None.")
      .def_readonly("live", &Progress::live, "The live record at this moment.")
      .def("__repr__", [](const Progress& p) {
        // {!r} uses repr, so the operation name appears quoted and a missing fraction appears as
        // None.
        return py::str("Progress(operation={!r}, elapsed={:.3f}, fraction={!r})")
            .format(p.operation, p.elapsed, p.fraction);
      });
}

}  // namespace kavpy
