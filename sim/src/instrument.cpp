/*
 * Loads a scene into the simulated instrument and advances it one sample at a time. Load assigns a
 * fresh instrument first, then loads the truth, configures the four axes and sets them at the home
 * position. It builds the reflector list with the nest at index 0, then the scene's reflectors,
 * sets the capture limits and computes the first sample. Step runs a fixed order: reflectors move,
 * then axes, then the sight is found again (keeping the locked reflector only while tracking),
 * then the mode, interferometer, in-position state, sample and capture. Truth reports the hidden
 * state behind the current sample.
 */
#include "sim/instrument.h"

#include <cmath>

namespace kav::sim {

bool Instrument::Load(const Scene& scene, std::string* error) {
  // A fresh instrument each time: nothing of an earlier scene survives.
  *this = Instrument();
  m_scene = scene;
  if (!m_truth.Load(scene, error)) return false;
  if (!(scene.sampleRateHz > 0.0)) {
    *error = "the sample rate must be above 0";
    return false;
  }
  m_dt = 1.0 / scene.sampleRateHz;
  m_random = Random(scene.seed);
  // A nonzero scene serial overrides the truth file's serial; 0 means no serial was given.
  m_serial = scene.serial != 0 ? scene.serial : m_truth.FileSerial();
  if (m_serial == 0) {
    *error = "no serial number: the truth file's serial is not a number and the scene gives none";
    return false;
  }
  m_model = scene.model;

  m_axes[0].Configure(scene.axisSpeedDegS, scene.axisAccelDegS2, scene.elLimitsDeg[0], scene.elLimitsDeg[1], m_dt);
  m_axes[1].Configure(scene.axisSpeedDegS, scene.axisAccelDegS2, scene.azLimitsDeg[0], scene.azLimitsDeg[1], m_dt);
  // The third and fourth axes get limits of ±1e6 degrees, which leaves them practically unlimited.
  m_axes[2].Configure(scene.axisSpeedDegS, scene.axisAccelDegS2, -1e6, 1e6, m_dt);
  m_axes[3].Configure(scene.axisSpeedDegS, scene.axisAccelDegS2, -1e6, 1e6, m_dt);
  // Switched on pointing at the home position.
  m_axes[0].Set(m_truth.HomeEl());
  m_axes[1].Set(m_truth.HomeAz());
  m_axes[2].Set(m_truth.HomeThird());
  m_axes[3].Set(m_truth.HomeFourth());
  for (int i = 0; i < 4; ++i) m_servoTarget[i] = m_axes[i].position();

  m_reflectors.clear();
  Reflector nest;
  nest.name = "nest";
  ReflectorSetup nestSetup;
  nestSetup.name = "nest";
  nestSetup.start = m_truth.NestPosition(scene.airTemperatureC);
  nest.track = ReflectorTrack(nestSetup, 0.0);
  nest.present = scene.nestOccupied;
  m_reflectors.push_back(nest);
  for (const ReflectorSetup& setup : scene.reflectors) {
    Reflector r;
    r.name = setup.name;
    r.track = ReflectorTrack(setup, 0.0);
    m_reflectors.push_back(r);
  }

  CaptureStore::Limits limits;
  limits.adm = scene.HasAdm();
  // The status-word channel can be captured with an ADM or from firmware minor revision 43 on.
  limits.statusWord = scene.HasAdm() || scene.minorRevision >= 43;
  limits.memoryRecords = scene.captureMemoryRecords;
  limits.transferRecordsPerSecond = scene.transferRecordsPerSecond;
  m_captures.Configure(limits);

  m_count = 0;
  UpdateReflectors();
  // No locked reflector is passed, as in Step outside tracking.
  m_sight = Look(m_axes[0].position(), m_axes[1].position(), -1);
  UpdateInterferometer();
  UpdateInPosition();
  FillSample();
  return true;
}

void Instrument::Step() {
  ++m_count;
  ++m_modeSamples;
  UpdateReflectors();
  MoveAxes();
  m_sight = Look(m_axes[0].position(), m_axes[1].position(), m_mode == kModeTracking ? m_locked : -1);
  UpdateModeFromSight();
  UpdateInterferometer();
  UpdateInPosition();
  FillSample();
  m_captures.Store(m_sample);
}

TruthSnapshot Instrument::Truth() const {
  TruthSnapshot t;
  t.seconds = Seconds();
  t.timeStamp = m_sample.timeStamp;
  t.mode = m_mode;
  t.rawEl = m_axes[0].position();
  t.rawAz = m_axes[1].position();
  t.correctedEl = m_truth.CorrectedEl(t.rawEl);
  t.correctedAz = m_truth.CorrectedAz(t.rawAz);
  t.target = m_sight.index;
  if (m_sight.index >= 0) {
    const Reflector& r = m_reflectors[static_cast<std::size_t>(m_sight.index)];
    t.targetName = r.name;
    t.targetPosition = r.position;
    // The factor is 180/π, converting the radians from AzimuthOf and ElevationOf to degrees.
    t.trueAzimuth = AzimuthOf(r.position) * 57.29577951308232;
    t.trueElevation = ElevationOf(r.position) * 57.29577951308232;
    t.trueDistance = Length(r.position);
    t.rawDistance = m_sight.view.rawDistance;
    t.beamOffsetX = m_sight.view.offsetX;
    t.beamOffsetY = m_sight.view.offsetY;
    t.lateralMm = m_sight.view.lateralMm;
  }
  t.returnPresent = m_sight.index >= 0;
  t.ifmValid = m_ifmValid;
  t.ifmDisplacement = m_ifmDisp;
  t.inPosition = m_inPosition;
  t.indexed = m_indexed;
  t.lamp = m_lamp;
  return t;
}

}  // namespace kav::sim
