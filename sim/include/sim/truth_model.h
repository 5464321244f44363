#pragma once
// The instrument's truth: its own parameters (the truth parameter file plus the scene's deviations)
// and the library's measurement model run forwards and backwards with them. Raw readings are
// produced by inverting exactly the model the library applies, so a library that holds the same
// parameters measures the scene to within the noise, and one that holds others shows the errors.
//
// Angles in degrees unless said otherwise, lengths in mm. "Corrected" angles are the encoder
// readings after the encoder tables, relative to the zero offsets (the frame of the library's home-
// relative angles); "raw" angles are the encoder readings themselves.

#include <cstdint>
#include <memory>
#include <string>

#include "sim/scene.h"

namespace kav::sim {

// Raw encoder angles and the raw distance along the beam (before the geometric model).
struct RawPose {
  double el = 0.0;
  double az = 0.0;
  double distance = 0.0;
};

// What the photosensor and the distance meters see of a reflector with the gimbal where it is.
struct BeamView {
  double range = 0.0;        // true distance to the reflector
  double rawDistance = 0.0;  // raw distance that, with the offsets below, gives the reflector
  double offsetX = 0.0;      // scaled beam positions (the library's bx, by), mm
  double offsetY = 0.0;
  double lateralMm = 0.0;  // how far the reflector lies off the beam
};

// The face the gimbal points the beam from: the front face (elevation within +-90 degrees), the back
// face through the zenith (above 90) or through the nadir (below -90).
enum class Face { kFront, kZenith, kNadir };

// The face of a corrected elevation (degrees).
Face FaceOf(double correctedEl);

class TruthModel {
 public:
  TruthModel();
  ~TruthModel();
  TruthModel(const TruthModel& other);
  TruthModel& operator=(const TruthModel& other);

  // Builds the truth from the scene's truth text and deviations. False with a message when the
  // text is not a complete parameter file.
  bool Load(const Scene& scene, std::string* error);

  // Encoder model.
  double CorrectedEl(double rawEl) const;
  double CorrectedAz(double rawAz) const;
  double RawEl(double correctedEl) const;
  double RawAz(double correctedAz) const;

  // The point the library computes from raw readings and scaled beam positions.
  Vec3 Point(const RawPose& raw, double bx, double by) const;
  // Raw readings that point the beam at p with no offset from the given face. The azimuth is the
  // turn of the direction closest to nearCorrectedAz.
  RawPose Ideal(const Vec3& p, Face face, double nearCorrectedAz) const;
  // The same; face2: the back face through the zenith.
  RawPose Ideal(const Vec3& p, bool face2, double nearCorrectedAz) const {
    return Ideal(p, face2 ? Face::kZenith : Face::kFront, nearCorrectedAz);
  }
  // Photosensor and distance readings of the reflector at p with the gimbal at rawEl, rawAz.
  BeamView View(const Vec3& p, double rawEl, double rawAz) const;
  // Unit vector of the beam direction, ignoring the geometric model (for quick rejections).
  Vec3 RoughDirection(double rawEl, double rawAz) const;

  // Photosensor conversions: raw reading (V) from a scaled beam position and back, and the two
  // signal levels for a return of the given fraction of the nominal level.
  double RawBeamX(double bx) const;
  double RawBeamY(double by) const;
  void PhotoSignals(double fraction, float* a, float* b) const;

  // Level channel raw reading (counts) whose corrected value is `reading` (arc-seconds):
  // table 0 with geometric entry 0, table 1 with entry 1.
  double LevelRaw(int table, double reading) const;
  double LevelReading(int table, double raw) const;

  // ADM: raw distance whose compensated value is `distance` at intensity s, with the warm-up
  // drift of this sample (advances the warm-up state). tMs is the sample time stamp, v the thermal
  // channel and a the auxiliary channel (V).
  double AdmRawDistance(double distance, double s, std::uint32_t tMs, double v, double a);
  double AdmThermalRef() const;
  // The ADM beam's angular offset from the interferometer beam (elevation, azimuth).
  double AdmOffsetEl() const;
  double AdmOffsetAz() const;

  // Home nest: where a reflector in it sits for an air temperature.
  Vec3 NestPosition(double airTemperature) const;
  // Home position (raw encoder angles of the nominal home) and the nest's elevation offset.
  double HomeEl() const;
  double HomeAz() const;
  double HomeThird() const;
  double HomeFourth() const;
  double NestElOffset() const;

  // The true parameter record and geometric model (after deviations), and the file's serial.
  const float* Record() const;
  const float* Geometry() const;
  std::uint32_t FileSerial() const;
  bool LevelTablesLoaded() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Direction angles of a point in the tracker frame: azimuth atan2(-x, y), elevation asin(z / r).
double AzimuthOf(const Vec3& p);
double ElevationOf(const Vec3& p);
double Length(const Vec3& p);

}  // namespace kav::sim
