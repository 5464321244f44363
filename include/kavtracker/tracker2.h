#pragma once
/// \file
/// CTracker2, the tracker object of the library.
//
// CTracker2: one object per laser tracker. The host constructs it, initialises it against the
// tracker's controller, calls its measurement, motion, capture and calibration operations, and
// closes it. A real-time thread of the object turns every controller sample into compensated
// coordinates.
//
// The virtual table is part of the exported interface: seventeen protected operations first, then
// the public ones, in a fixed order that a unit test pins. New operations go at the end only.

#include <cstdint>

#include "kavtracker/controller.h"
#include "kavtracker/export.h"
#include "kavtracker/records.h"
#include "kavtracker/serial_port.h"
#include "kavtracker/vectors.h"

struct _DCB;  // serial line settings, see serial_port.h

namespace kav {
namespace numeric {
struct AdmCurves;  // the ADM model's curves, see src/numeric/adm_model.h
}  // namespace numeric
class ParameterLoader;  // maps a parsed parameter file into the object
// The library's subsystems, each declared in its folder of src/: friends that work on the fields.
namespace core { class Core; }
namespace object { class Lifetime; }
namespace connection { class Connection; }
namespace realtime { class RealTime; }
namespace readings { class Readings; }
namespace motion { class Motion; }
namespace capture { class Capture; }
namespace calibration { class Calibration; }
namespace links { class Links; }
}  // namespace kav

/// Spline table of one level channel: k knot abscissae followed by three values (lowest valid
/// output, highest valid output, divisor for inputs outside the knots), and k sets of cubic
/// coefficients.
struct LEVEL_TABLE {
  std::int32_t count;  ///< knots in use
  std::int32_t capacity;  ///< knots the arrays were allocated for
  float* knots;           ///< count + 3 floats
  double* coef;           ///< count sets of four doubles
};

/// First-face position kept by the two-face stable-point capture.
struct CAPTURE_POINT {
  /// @{
  /// Position, mm, tracker frame.
  float x, y, z;
  /// @}
};

// The destructor is deliberately not virtual (the class has no base and hosts do not derive from
// it); a virtual destructor would also shift every slot of the table.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
/// One laser tracker. The host constructs it, initialises it (TrackerInitialization), runs its
/// operations and closes it (TrackerClosingOperation); a monitoring thread of the object turns every
/// controller sample into compensated values (TrackerMonitoringData).
///
/// Calling rules (details in the host guide):
/// - Threads: every operation is called from the host's one thread for this object; the object's
///   own threads (monitoring, network) never call back into the host.
/// - Errors: an operation that can fail returns false and stores an error number in its last
///   argument; errorMsg() gives the text. Nothing throws.
/// - Step-wise operations take a completion flag and a stop request: set the flag false and call
///   until it turns true. Blocking operations complete in one call.
/// - Units: degrees, millimetres, deg C, mmHg, percent, milliseconds; x, y, z in the tracker frame.
class KAV_EXPORT CTracker2 {
 public:
  /// Full construction: makes the controller object, the lock, the events ("UpdateEvent") and
  /// the monitoring thread (suspended). Reports nothing: when the controller object cannot be made the
  /// object has none, and TrackerInitialization fails.
  CTracker2();
  /// Light construction: creates nothing; call Create() once afterwards.
  /// \param light not used; any value.
  explicit CTracker2(unsigned long light);
  /// Copies the settings, parameter record, tables and measured values of \p other; the copy owns
  /// none of \p other's resources (no controller and no thread until Create()).
  /// \param other the object copied.
  CTracker2(const CTracker2& other);
  /// Copies settings and values as the copy constructor does; keeps this object's own resources.
  /// \param other the object copied. \return this object.
  CTracker2& operator=(const CTracker2& other);
  /// Releases everything Destroy() releases, the lock and the serial output port. Call
  /// TrackerClosingOperation() first; a monitoring thread still running is asked to end and waited for.
  ~CTracker2();

  friend class kav::ParameterLoader;
  friend class kav::core::Core;
  friend class kav::object::Lifetime;
  friend class kav::realtime::RealTime;
  friend class kav::readings::Readings;
  friend class kav::motion::Motion;
  friend class kav::capture::Capture;
  friend class kav::calibration::Calibration;
  friend class kav::connection::Connection;
  friend class kav::links::Links;

  // ---------------------------------------------------------------------------------------------
  // Virtual operations, in table order. The seventeen protected ones come first.
 protected:
  virtual void RealTime_Calculation();
  virtual void RealtimeDataCollection();
  virtual void SetupDataStructure(float* staging, void* record, float* calParams);
  virtual double exponential_filter(int channel, bool reset, double value, int count);
  virtual float calibrate_encoder(double angle, int n, float* table);
  virtual bool FacingOperation(unsigned char* step, float* target, unsigned char seconds, float* result,
                               double* tolerance, bool hNonNeg);
  virtual void CalibrationProcedure(float* distance, double* h, double* v, float* params);
  virtual int mid_value(float a, float b, float c);
  virtual bool GoToBirdBath(unsigned char* step);
  virtual bool TwoFaceOperation(bool* pointDone, int mode, unsigned char* pointIndex, unsigned char* verifyStep,
                                unsigned char* step, unsigned char* birdBathStep, float* data, int* cycle, bool* ready,
                                bool* measure, unsigned char* point, int* err);
  virtual bool TrackerParametersSetup(char* base, int* err);
  virtual bool TrackerPrmFileCopy(int* err);
  virtual void LogFileOperation(int entry, float* table, float* results, float* repeat);
  virtual void CubicSplines(float* x, float* y, int n, double* coef);
  virtual float CalcSpline(bool enable, float* knots, double* coef, int n, float value, bool* outOfRange);
  virtual void tridiag(double* rows, int n, double* x);
  virtual double PolyCalc(double x, double* c, int n);

 public:
  // Object resources.
  /// Second half of the light construction: controller object, lock, events, suspended monitoring thread.
  /// Blocking. \param[out] err 57 no controller object, 58 or 59 an event, 62 the thread.
  /// \return true on success.
  virtual bool Create(int* err);
  /// Frees the controller object and the work buffers (network threads' handles, encoder tables,
  /// ADM averaging buffers). The lock, the events and the monitoring thread are left to
  /// TrackerClosingOperation() and the destructor.
  virtual void Destroy();
  // Identity and version.
  /// Product label "PX-Tracker". \param[out] out caller buffer of at least 32 characters.
  virtual void getTrackerKavObject(char* out);
  /// Library version "V5.3.1.1[KAV]". \param[out] out caller buffer of at least 32 characters.
  virtual void getTrackerKavRevision(char* out);
  /// Release date "6/27/2008". \param[out] out caller buffer of at least 32 characters.
  virtual void getTrackerKavRelease(char* out);
  /// Controller firmware: "Ver <major>.<minor>[F/W]" read live when ready; the cached revision text
  /// after an initialisation that reached the controller but not the parameter file; else "No Information".
  /// \param[out] out caller buffer of at least 32 characters.
  virtual void getControlVersion(char* out);
  /// Model number read from the controller at connection; 0 before. \param[out] out the number.
  virtual void getModelNumber(unsigned int* out);
  /// Device name from the parameter file when ready (model 330 adds " (QX)", 340 " (QTM)"), else
  /// "No Information". \param[out] out caller buffer of at least 32 characters.
  virtual void getDevNumber(char* out);
  /// Passes a model number to the controller when ready; does nothing otherwise. The cached model
  /// number (getModelNumber()) is not changed. \param model the model number.
  virtual void setModelNumber(unsigned int model);
  /// Tracker serial number in decimal, read live when ready (the parameter file's text when the
  /// controller reports 0); the cached text after a parameter-file failure; else "No Information".
  /// \param[out] out caller buffer of at least 32 characters.
  virtual void getSerialNumber(char* out);
  /// Remote trigger id in decimal when ready, else "No Information".
  /// \param[out] out caller buffer of at least 32 characters.
  virtual void getRemoteTriggerID(char* out);
  /// Sets the controller's remote trigger id. \param id the id.
  /// \param[out] err 5 when not initialised (nothing sent). \return true when sent.
  virtual bool setRemoteTriggerID(int id, int* err);
  /// Text of an error number (the table in the host guide); never fails. Any number outside 0..93 gives
  /// "The Error Message Number is wrong.......". \param n error number. \return static text, not to be freed.
  virtual char* errorMsg(int n);
  // Initialisation: four step-wise forms, then four blocking forms.
  /// Connects to the controller on one port at one rate and starts the tracker: binds and identifies
  /// the controller, loads the parameter file, starts the sample stream and the monitoring thread,
  /// enables the servos, runs the encoder index search and the start move, detects an ADM. On success
  /// the object is ready (state 1).
  /// \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param port "COM1".."COM8" (or a simulated controller's port name). \param rate 115200 or 19200.
  /// \param prm parameter file base: a path without ".prm"; the library tries base + ".prm", then base +
  /// serial number + ".prm". \param reserved accepted and passed down; not used.
  /// \param[out] err 2 no controller answered, 26 a start-up step refused, 4 index search overtime;
  /// 1 format, 3 no file, 34 file of another tracker (parameter file); 27 \p done was already true.
  virtual bool TrackerInitialization(bool* done, bool stop, const char* port, unsigned long rate, char* prm,
                                     char* reserved, int* err);
  /// Step-wise initialisation on one port, trying 115200 then 19200 baud; each failed rate remakes the
  /// controller object and the next call starts the next run. Arguments as in the core form.
  /// \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run. \param port port name.
  /// \param prm parameter file base. \param reserved not used. \param[out] err error number.
  virtual bool TrackerInitialization(bool* done, bool stop, const char* port, char* prm, char* reserved, int* err);
  /// Step-wise initialisation that scans "COM1".."COM8" at both rates until one answers.
  /// LastGoodConfig() tells which port and rate it found.
  /// \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param prm parameter file base. \param reserved not used. \param[out] err error number.
  virtual bool TrackerInitialization(bool* done, bool stop, char* prm, char* reserved, int* err);
  /// Step-wise port scan without a parameter file base: the file named after the serial number is
  /// looked for. \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run. \param[out] err error number.
  virtual bool TrackerInitialization(bool* done, bool stop, int* err);
  /// Blocking form of the core initialisation on one port at one rate (returns when done; seconds).
  /// \param port port name. \param rate 115200 or 19200. \param prm parameter file base.
  /// \param reserved not used. \param[out] err error number. \return true when ready.
  virtual bool TrackerInitialization(const char* port, unsigned long rate, char* prm, char* reserved, int* err);
  /// Blocking initialisation on one port at 115200, then 19200 baud.
  /// \param port port name. \param prm parameter file base. \param reserved not used.
  /// \param[out] err error number. \return true when ready.
  virtual bool TrackerInitialization(const char* port, char* prm, char* reserved, int* err);
  /// Blocking initialisation over "COM1".."COM8" at both rates; stops at the first success, or when a
  /// controller answered but its parameter file failed.
  /// \param prm parameter file base. \param reserved not used. \param[out] err error number.
  /// \return true when ready.
  virtual bool TrackerInitialization(char* prm, char* reserved, int* err);
  /// Blocking port scan without a parameter file base. \param[out] err error number.
  /// \return true when ready.
  virtual bool TrackerInitialization(int* err);
  // Distance reset.
  /// Copies the live x, y, z (mm, tracker frame) into a reset record, to be used later by
  /// TrackerResetOperation(). Blocking. \param[out] point record; its reference flag is not touched.
  virtual void TrackerResetPosition(RESET_CARTESIAN* point);
  /// Copies the live distance (mm), azimuth and elevation (degrees, relative to home) into a reset
  /// record. Blocking. \param[out] point record; its reference flag is not touched.
  virtual void TrackerResetPosition(RESET_ANGULAR* point);
  /// Distance reset at a known point: drives the beam to the point, locks on the reflector there and
  /// sets the interferometer to the point's distance. The record's reference flag is published as
  /// REALTIME_INFO::resetDone.
  /// \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param point x, y, z of the point, mm, tracker frame; read at every call, keep it alive.
  /// \param[out] err 27 flag already set, 5 not ready, 36 bad argument (not finite, the origin),
  /// 39-42 soft limits (checked before anything moves), 6 no parameters, 10 servo, 30 reset command.
  virtual bool TrackerResetOperation(bool* done, bool stop, RESET_CARTESIAN* point, int* err);
  /// Distance reset at a point given as distance (mm) and azimuth, elevation (degrees, relative to
  /// home). \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param point the point; read at every call, keep it alive.
  /// \param[out] err 27 flag already set, 5 not ready, 36 bad argument (not finite, distance zero or
  /// below), 39-42 soft limits (checked before anything moves), 6 no parameters, 10 servo, 30 reset
  /// command.
  virtual bool TrackerResetOperation(bool* done, bool stop, RESET_ANGULAR* point, int* err);
  // Target search.
  /// Spiral target search adapted to the reflector's expected distance; on success the tracker locks on
  /// and tracks the reflector.
  /// \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param scan first scan parameter handed to the controller.
  /// \param ignored not used: the second scan parameter follows from \p distance.
  /// \param distance expected distance of the reflector, mm; becomes the interferometer's start value.
  /// \param[out] err 37 search mode refused, 38 nothing found, 53 time-out, 36 bad argument.
  virtual bool TrackerTargetSearch(bool* done, bool stop, float scan, float ignored, float distance, int* err);
  /// Spiral target search with fixed parameters (distance assumed 25000 mm).
  /// \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param a not used. \param b not used.
  /// \param[out] err 37 search mode refused, 38 nothing found, 53 time-out, 36 bad argument.
  virtual bool TrackerTargetSearch(bool* done, bool stop, float a, float b, int* err);
  // Homing, monitoring, modes.
  /// Homing: drives to the home nest (bird bath), locks on the reflector there, sets the distance from
  /// the parameter file and, on ADM trackers, references the ADM. Needed before distances are valid.
  /// \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param[out] err 6 no parameters, 10 servo, 70 ADM referencing failed.
  virtual bool TrackerHomingOperation(bool* done, bool stop, int* err);
  /// Refreshes the published real-time record from the live one and returns it. Blocking, short.
  /// \param smoothCount samples over which the calculation smooths values while the target is still
  /// (below 2: none; above 100: 100); stays in force for later cycles.
  /// \return the object's own record (same address on every call, owned by the object); read it on the
  /// host's thread between calls.
  virtual REALTIME_INFO* TrackerMonitoringData(int smoothCount);
  /// Commands an operating mode. Blocking.
  /// \param mode 0 idle, 1 servo, 2 tracking, 5 encoder index search, 7 target search.
  /// \param[out] err 5 not ready (never initialised or closed), 12 for mode 3, 13 for any other
  /// mode. \return true when commanded.
  virtual bool TrackerChangingMode(int mode, int* err);
  // Jogging.
  /// Jogs the beam to a point given in polar form. \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param target azimuth, elevation (degrees), distance (mm) and the second axes; with wait the run
  /// ends when the servo is in position. Read at every call: keep it alive and unchanged.
  /// \param[out] err 39-42 soft limits, 6 no parameters, 36 bad argument.
  virtual bool TrackerJoggingMotion(bool* done, bool stop, TARGET_Polar* target, int* err);
  /// Jogs the beam towards a Cartesian point (mm, tracker frame). \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param target the point and the second axes; read at every call, keep it alive and unchanged.
  /// \param[out] err 39-42 soft limits, 6 no parameters, 36 bad argument.
  virtual bool TrackerJoggingMotion(bool* done, bool stop, TARGET_Cartesian* target, int* err);
  /// Jogs all four axes, absolute or relative (degrees). \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param target angles of both axis pairs; read at every call, keep it alive and unchanged.
  /// \param[out] err 39-42 soft limits, 6 no parameters, 36 bad argument.
  virtual bool TrackerJoggingMotion(bool* done, bool stop, TARGET_EX* target, int* err);
  /// Jogs azimuth and elevation, absolute or relative (degrees). \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param target angles; read at every call, keep it alive and unchanged.
  /// \param addAzOffset true adds the jog azimuth offset to the target (nothing sets it: 0).
  /// \param[out] err 39-42 soft limits, 6 no parameters, 36 bad argument.
  virtual bool TrackerJoggingMotion(bool* done, bool stop, TARGET_EXTENDED* target, bool addAzOffset, int* err);
  /// Jogs azimuth and elevation, absolute or relative (degrees). \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param target angles; read at every call, keep it alive and unchanged.
  /// \param[out] err 39-42 soft limits, 6 no parameters, 36 bad argument.
  virtual bool TrackerJoggingMotion(bool* done, bool stop, TARGET_EXTENDED* target, int* err);
  /// Direct jog: commands the move and returns at once without waiting for the servo. Blocking, short.
  /// \param target azimuth, elevation in degrees, absolute (relative to home) or relative.
  /// \param[out] err 5 not initialised, 39-42 soft limits, 6 no parameters, 36 bad argument. \return true when commanded.
  virtual bool TrackerJoggingMotion(TARGET* target, int* err);
  /// Absolute jog whose target angles are first corrected with the encoder tables. \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param target absolute angles (degrees); read at every call, keep it alive and unchanged.
  /// \param[out] err 39-42 soft limits, 36 not absolute or bad argument, 6 no parameters.
  virtual bool TrackerJogEx(bool* done, bool stop, TARGET_EXTENDED* target, int* err);
  // Data capture.
  /// Controller capture: the controller stores one record per sample; fetch them afterwards with
  /// TrackerFifoRetrieval(). Blocking, returns at once.
  /// \param mode 0 immediate, 1 started by the trigger.
  /// \param records caller array of \p numPoints records, filled while the capture runs (library
  /// modes) or by TrackerFifoRetrieval() (controller modes); keep it alive until the capture ends.
  /// \param numPoints records to capture (above 0).
  /// \param trigParam parameter of the trigger event.
  /// \param[out] err 14 count, 15 a capture runs, 16-22 controller task set-up, 35 distance not valid,
  /// 36 bad argument. \return true when armed.
  virtual bool TrackerCapturingOperation(int mode, FIFO_RECORD* records, unsigned long numPoints,
                                         unsigned long trigParam, int* err);
  /// Library capture by distance step: a record each time the target has moved \p step. Blocking,
  /// returns at once; the monitoring thread fills \p records.
  /// \param mode 5.
  /// \param records caller array of \p numPoints records, filled while the capture runs (library
  /// modes) or by TrackerFifoRetrieval() (controller modes); keep it alive until the capture ends.
  /// \param numPoints records to capture (above 0).
  /// \param step distance step, mm. \param spare not used.
  /// \param[out] err 14 count, 15 a capture runs, 19 mode, 35 distance not valid, 36 bad argument. \return true when armed.
  virtual bool TrackerCapturingOperation(int mode, FIFO_RECORD* records, unsigned long numPoints, float step,
                                         float spare, int* err);
  /// Stable-point capture: a record (the average of \p samples) each time the target has rested.
  /// Blocking, returns at once; the monitoring thread fills \p records.
  /// \param mode -2 one face, -3 both faces.
  /// \param records caller array of \p numPoints records, filled while the capture runs (library
  /// modes) or by TrackerFifoRetrieval() (controller modes); keep it alive until the capture ends.
  /// \param numPoints records to capture (above 0).
  /// \param dwellMs time the target must rest, ms. \param tolerance movement allowed while resting
  /// (tenths of the value are used as mm). \param speedLimit mm/s. \param samples samples per point.
  /// \param[out] err 14 count, 15 a capture runs, 19 mode, 35 distance not valid, 36 bad argument. \return true when armed.
  virtual bool TrackerCapturingOperation(int mode, FIFO_RECORD* records, unsigned long numPoints, long dwellMs,
                                         float tolerance, float speedLimit, unsigned long samples, int* err);
  /// Library capture of averaged points or by time. Blocking, returns at once; the monitoring thread
  /// fills \p records.
  /// \param mode 2 averaged point per trigger, 3 continuous averaged points, 4 time interval.
  /// \param records caller array of \p numPoints records, filled while the capture runs (library
  /// modes) or by TrackerFifoRetrieval() (controller modes); keep it alive until the capture ends.
  /// \param numPoints records to capture (above 0).
  /// \param count samples per point (modes 2, 3) or interval in ms (mode 4). \param spare not used.
  /// \param[out] err 14 count, 15 a capture runs, 19 mode, 35 distance not valid, 36 bad argument. \return true when armed.
  virtual bool TrackerCapturingOperation(int mode, FIFO_RECORD* records, unsigned long numPoints, unsigned long count,
                                         float spare, int* err);
  /// Fires a software trigger for a triggered capture (modes 1 and 2). Blocking.
  /// \param[out] err cleared first; 23 trigger failed, 25 no capture. \return true when fired.
  virtual bool TrackerCommandTrigger(int* err);
  /// Fetches the records of a finished controller capture, converts them to compensated values and
  /// frees the controller's task. \stepwise
  /// \param[in,out] done completion flag. \param abort true ends the run.
  /// \param[out] records array of as many records as the capture latched.
  /// \param[out] err 25 no capture, 36 bad argument, 6 no parameters.
  virtual bool TrackerFifoRetrieval(bool* done, bool abort, FIFO_RECORD* records, int* err);
  /// Ends the capture that runs. Blocking. \param[out] err 24 invalid, 29 nothing to stop. \return true when stopped.
  virtual bool TrackerTaskingStop(int* err);
  /// Progress of the capture: records stored and received. Blocking.
  /// \param[out] info the counts. \param err not touched.
  virtual void TrackerFIFOinformation(FIFO_INFO* info, int* err);
  // Two-face verification, QVC.
  /// Two-face verification over four points A-D, measured on both faces; writes the calibration log.
  /// \stepwise
  /// \param mode 0 each point three times in a row, 1 three full cycles, 2 each point once.
  /// \param[in,out] done completion flag. \param abort true ends the run.
  /// \param[out] ready true while the target suits the current point and the tracker may measure.
  /// \param[in,out] measure set it true once \p ready is true to measure the point; the step clears it.
  /// \param[out] point 1..4: point A..D in work.
  /// \param[out] results six floats at every log entry: squareness (deg), T-axis offset (mm), Z-axis
  /// offset (mm), T-axis beam deviation (deg), Z-axis beam deviation (deg), T-V distance (mm).
  /// \param[out] err cleared at each call; 32 (repeatability) may accompany a successful end.
  virtual bool TrackerVerifyingOperation(int mode, bool* done, bool abort, bool* ready, bool* measure,
                                         unsigned char* point, float* results, int* err);
  /// Two-face verification in mode 1 (three full cycles). \stepwise
  /// \param[in,out] done completion flag. \param abort true ends the run.
  /// \param[out] ready true while the target suits the current point and the tracker may measure.
  /// \param[in,out] measure set it true once \p ready is true to measure the point; the step clears it.
  /// \param[out] point 1..4: point A..D in work.
  /// \param[out] results six floats at every log entry: squareness (deg), T-axis offset (mm), Z-axis
  /// offset (mm), T-axis beam deviation (deg), Z-axis beam deviation (deg), T-V distance (mm).
  /// \param[out] err cleared at each call; 32 (repeatability) may accompany a successful end.
  virtual bool TrackerVerifyingOperation(bool* done, bool abort, bool* ready, bool* measure, unsigned char* point,
                                         float* results, int* err);
  /// Applies the last verification's QVC result and rewrites the parameter file (atomically, in its
  /// own folder). Blocking. \param[out] err 33 no new data, 54 file cannot be rewritten, 1 format. \return true when rewritten.
  virtual bool TrackerQvcUpdate(int* err);
  /// Restores the six QVC parameters from the factory values in the parameter file and rewrites it.
  /// Blocking. \param[out] err 54 file missing or unreadable, 1 format. \return true when rewritten.
  virtual bool TrackerDefaultRecovery(int* err);
  // Checking and backsight.
  /// Two-face check of the tracked target: averages on the front face, turns over, averages on the
  /// back face and returns. \stepwise
  /// \param[in,out] done completion flag. \param abort true ends the run.
  /// \param seconds averaging time per face (0: none).
  /// \param[out] diff two floats: horizontal and vertical two-face difference, degrees.
  /// \param[out] angles four floats: front azimuth, front elevation, back azimuth, back elevation (signed).
  /// \param[out] err 11 target not in position, 36 bad argument, 6 no parameters.
  virtual bool TrackerCheckingOperation(bool* done, bool abort, unsigned char seconds, float* diff, float* angles,
                                        int* err);
  /// Turns the tracked target over to the back face (backsight). \stepwise
  /// \param[in,out] done completion flag. \param abort true ends the run.
  /// \param[out] err 11 target not in position, 36 bad argument, 6 no parameters.
  virtual bool TrackerBacksightOperation(bool* done, bool abort, int* err);
  // Point readings.
  /// Not supported: always sets \p done true, error 45 (35 when there is no measured distance), and
  /// returns false; nothing else is touched.
  /// \param[out] done set true. \param stop not used. \param a not used. \param b not used.
  /// \param c not used. \param count not used. \param progress not used. \param mean not used.
  /// \param meanDeviation not used. \param maxDeviation not used. \param rmsDeviation not used.
  /// \param[out] err 45, or 35. \return false.
  virtual bool TrackerToolingBall(bool* done, bool stop, float a, float b, float c, unsigned int count, float* progress,
                                  RESET_CARTESIAN* mean, float* meanDeviation, float* maxDeviation, float* rmsDeviation,
                                  int* err);
  /// Averaged reading of the live x, y, z over \p count samples. \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param count samples to average, 1..1500; each new sample is taken once, a call that finds no
  /// new sample takes nothing, so calling faster than the sample rate is harmless.
  /// \param[out] progress percent of samples taken.
  /// \param[out] mean the mean: x, y, z mm in the tracker frame (the reference flag is not set).
  /// \param[out] meanDeviation mean distance of the samples from the mean, mm.
  /// \param[out] maxDeviation largest distance from the mean, mm.
  /// \param[out] rmsDeviation root mean square distance from the mean, mm.
  /// \param[out] err 11 not in position, 35 no measured distance (not tracking, beam lost or distance
  /// invalid), 36 bad argument, 6 no parameters, 53 no fresh sample for 5 s.
  virtual bool TrackerNestReading(bool* done, bool stop, unsigned int count, float* progress, RESET_CARTESIAN* mean,
                                  float* meanDeviation, float* maxDeviation, float* rmsDeviation, int* err);
  // Environment.
  /// Sets the air values used for the refractive index, and how often the sensors are read. Blocking.
  /// \param seconds sensor reading interval, 0..60 s. \param pressure mmHg. \param temperature deg C.
  /// \param humidity percent. \param[out] err 31 a value out of range (the interval stays set). \return true when set.
  virtual bool TrackerSetEnvironment(unsigned char seconds, float pressure, float temperature, float humidity,
                                     int* err);
  /// Sets the air values used for the refractive index. Blocking.
  /// \param pressure mmHg. \param temperature deg C. \param humidity percent.
  /// \param[out] err 31 a value out of range. \return true when set.
  virtual bool TrackerSetEnvironment(float pressure, float temperature, float humidity, int* err);
  /// Reads the environment sensors. Blocking.
  /// \param[out] pressure mmHg. \param[out] temperature deg C. \param[out] humidity percent.
  /// \param[out] err 44 a reading out of range. \return true when read.
  virtual bool TrackerGetEnvironment(float* pressure, float* temperature, float* humidity, int* err);
  // Shutdown.
  /// Orderly shutdown: ends the monitoring thread, stops the sample stream, idles and disables the
  /// servos and closes the link. Blocking (up to about two seconds). Call before destruction.
  /// \param[out] err 7 servo free, 8 servo power-off, 9 termination. \return true when closed.
  virtual bool TrackerClosingOperation(int* err);
  // Level alignment.
  /// Level alignment: measures the tilt of the standing axis at the home nest in two azimuth positions.
  /// Step-wise with a running flag: set \p running true to start and call until the operation sets it
  /// false. Each call performs one step under the lock.
  /// \param[in,out] running the running flag. \param stop true ends the run.
  /// \param[out] result two floats: tilt in x and y, arc seconds.
  /// \param[out] err 46/47 level out of range, 5 not initialised.
  /// \return false on failure (error number in err).
  virtual bool TrackerLevelAlign(bool& running, bool stop, float* result, int* err);
  // Latched data and the serial output port.
  /// Fetches and converts the sample the controller latched on the last trigger. Blocking.
  /// \param[out] data the latched measurement. \return false when none was latched (data untouched).
  virtual bool TrackerGetLatchedData(LATCHED_DATA* data);
  /// Writes the latched measurement as one text line to the serial output port opened by InitPort().
  /// Blocking. \param[out] err 49 port not open, 50 write failed (the result stays true). \return true when the port is open.
  virtual bool TrackerSendLatchedData(int* err);
  /// Opens the serial output port for latched data. Blocking.
  /// \param name "COMn" or a terminal device path. \param defaults true applies the default line settings.
  /// \param settings the line settings used when \p defaults is false.
  /// \param[out] err 49 cannot open or set up. \return true when open.
  virtual bool InitPort(char* name, bool defaults, _DCB* settings, int* err);
  // Link quality, servo gains.
  /// \return checksum (CRC) errors counted on the controller link (not an operation's error number).
  virtual long GetErrNum();
  /// Asks the controller to checksum its link. \return false when refused.
  virtual bool SetCRCOn();
  /// Switches the link checksums off. \return false when refused.
  virtual bool SetCRCOff();
  /// Reads the servo gains of one axis. \param axis axis index.
  /// \param[out] out four floats. \return false when the controller refuses.
  virtual bool ReadbkPID(int axis, float* out);
  // ADM.
  /// ADM search: finds the reflector with the ADM, sets the interferometer from the ADM distance and
  /// locks on. \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param[out] result two floats: ADM distance (mm) and intensity (V).
  /// \param[out] err 52 intensity too low, 74 negative reading, 73 reflector moved, 30 reset command,
  /// 53 time-out.
  virtual bool TrackerADMSearch(bool* done, bool stop, float* result, int* err);
  /// Rewrites the parameter file with a new bird-bath distance (mm); the live value is not changed.
  /// Blocking. \param birdBathOffset the distance of the home nest, mm.
  virtual void DistanceCalibrationUpdate(float birdBathOffset);
  /// Detects whether the tracker has an ADM (ready state only). \return true with an ADM.
  virtual bool ADMTrackerAvailability();
  /// Sets the ADM target offset (mm) on ADM trackers. \param offset mm.
  virtual void SetAdmTargetOffset(float offset);
  /// Sets the status lamp. \param state 1 asks for the steady "ready" lamp; others let the library choose.
  virtual void SetLEDState(int state);
  /// Measures the ADM beam offset at the tracked reflector. \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param[out] result two floats: azimuth and elevation offsets, degrees.
  /// \param[out] err 51 ADM failed, 52 intensity too low, 30 reset command, 6 no parameters.
  virtual bool ReadADM(bool* done, bool stop, float* result, int* err);
  /// Sets the four ADM parameters. \param params four floats.
  virtual void UpdateAdmParam(float* params);
  /// Copies the four ADM parameters. \param[out] params four floats. \return true.
  virtual bool GetAdmParam(float* params);
  /// \return the ADM target offset, mm.
  virtual float GetAdmTargetOffset();
  /// Switches the ADM compensation on. \param code must be 1. \return false for another code or a refusal.
  virtual bool OnCommand(unsigned long code);
  /// Switches the ADM compensation off. \param code must be 65534 (0xFFFE).
  /// \return false for another code or a refusal.
  virtual bool OffCommand(unsigned long code);
  /// Converts in place: x, y, z (mm) become azimuth, polar angle (radians) and distance (mm).
  /// \param[in,out] point the record.
  virtual void ConvertCartesianToSphericalCoordinates(RESET_CARTESIAN* point);
  /// Switches automatic ADM re-referencing after a beam break on or off (ADM trackers).
  /// \param on the switch. \return false without an ADM.
  virtual bool AdmFlySwitch(bool on);
  /// \return whether automatic ADM re-referencing is on.
  virtual bool AdmFlyState();
  /// \return whether the tracker has a usable level sensor.
  virtual bool IsLevelAvailable();
  /// Selects the parameter file that later rewrites use, without loading it.
  /// \param base path without ".prm". \param[out] err 3 no such file. \return true when selected.
  virtual bool SetTrackerParameters(char* base, int* err);
  /// Criteria of automatic ADM re-referencing, clamped to 0.4..1.0 and 0.0001..0.001.
  /// \param a first criterion. \param b second criterion.
  virtual void SetAdmflyCriteria(float a, float b);
  /// \return thermal state of the ADM warm-up model, 0..3.
  virtual int GetThermalStatus();
  /// Switches the ADM bird-bath calibration value on. \param on the switch.
  virtual void AdmCalibrationSwitch(bool on);
  /// References the ADM at the home nest (run by homing on ADM trackers). \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param[out] result the ADM offset found, mm.
  /// \param[out] err 53 time-out (no samples of the ADM arrived), 36 bad argument.
  virtual bool AdmBBCalibration(bool* done, bool stop, float* result, int* err);
  /// Passes a model number to the controller in any state. \param model the number.
  /// \return false when refused.
  virtual bool SetModel(unsigned long model);
  /// Port and rate of the last successful connection (ready state only).
  /// \param[out] port caller buffer of at least 8 characters. \param[out] rate baud rate.
  /// \return false when not ready.
  virtual bool LastGoodConfig(char* port, unsigned long* rate);
  /// Gimbal switch: when on, initialisation skips the encoder index search. \param on the switch.
  virtual void GimbalSW(bool on);
  /// Detects the accessory fitted to the tracker. \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param[out] state the accessory state the controller reports. \param[out] err 53 time-out.
  virtual bool AccessorySearch(bool* done, bool stop, int* state, int* err);
  /// Restarts the controller's sample stream. \return false when refused.
  virtual bool ResumeDataTransfer();
  /// \return serial number of the target; 0, as nothing sets it.
  virtual unsigned long GetTgSN();
  /// \return tracker serial number read at connection.
  virtual unsigned long GetTckSN();
  /// Sets the two beam deviations of a one-point QVC (the file is not touched).
  /// \param deviations two floats: T-axis and Z-axis beam deviation, degrees.
  virtual void UpdateOnePointQVC(const float* deviations);
  /// Takes a controller object (from another object's GetTck(), or the one parked by Detach() when
  /// null) and marks the object ready. Does not resume the monitoring thread.
  /// \param tracker controller object or null.
  virtual void Attach(void* tracker);
  /// Parks the controller object for Attach() and suspends the monitoring thread.
  virtual void Detach();
  /// \return the controller object, for sharing with another CTracker2 through Attach().
  virtual void* GetTck();
  /// Suspends the monitoring thread (one suspension); the live record stops changing.
  virtual void PauseRtStream();
  /// Restarts the sample stream and tracking and resumes the monitoring thread once.
  virtual void ResumeRtStream();
  /// Fills the network record from the live position. \param[out] data the record.
  virtual void TrackerGetEtherData(ETHER_DATA* data);
  /// Sets the ADM averaging factor (window of 25 samples per unit). \param n 1..10.
  /// \return false for a value out of range (nothing changes).
  virtual bool SetADMAvgNumber(int n);
  /// Sets the bird-bath distance used by homing, mm. \param offset mm.
  virtual void UpdateBirdBathCalib(float offset);
  /// \return the bird-bath distance used by homing, mm.
  virtual float GetBirdBathOffset();
  /// \return refractive index of air for the current environment values.
  virtual double GetRefIndex();

  // ---------------------------------------------------------------------------------------------
  // Public operations outside the virtual table.
  /// Starts the TCP data server: clients that send the start request get the position in the user
  /// frame every 200 ms. Blocking. \param port TCP port. \param text not used.
  /// \param[out] err 64 not ready, 65-69 socket library. \return true when the server listens.
  bool InitializeSocket(int port, char* text, int* err);
  /// Samples of the controller's stream that the monitoring thread computed, and samples the stream's
  /// time stamps show it never computed (skipped because the thread fell behind, or never delivered),
  /// since the object was made. Blocking; any thread. \param[out] processed may be null.
  /// \param[out] skipped may be null.
  void GetSampleCounts(std::uint32_t* processed, std::uint32_t* skipped);
  /// Listens on the loopback interface only (local clients alone can then take the stream) instead
  /// of on every interface. Takes effect at the next InitializeSocket. \param loopbackOnly true for
  /// the loopback interface only.
  void SetServerLoopbackOnly(bool loopbackOnly);
  /// While a client streams, sends one packet built from \p data.
  /// \param data the record. \return false when no client streams (nothing sent).
  bool TrackerSendEtherData(ETHER_DATA* data);
  /// Sets the user frame of the network server's packets.
  /// \param translation origin, mm. \param rotation nine doubles, a 3x3 matrix row by row.
  void UpdateRotationMatrix(D_VECTOR3 translation, const double* rotation);
  /// Direct distance reset at the current position. Blocking.
  /// \param distance the true distance of the tracked reflector, mm. \return false when refused.
  bool ResetDistance(float distance);
  /// Absolute distance from two sightings of a known length.
  /// \param points two records, each azimuth and elevation (degrees) and interferometer reading (mm).
  /// \param length distance between the two sighted points, mm. \return distance of the first, mm.
  double CalcLaserDis(RESET_CARTESIAN* points, float length);
  /// Converts compensated angles into raw encoder angles, in place.
  /// \param[in,out] elevation degrees. \param[in,out] azimuth degrees. \param distance mm.
  /// \return true.
  bool GetRawAngles(double& elevation, double& azimuth, float distance);
  /// Averaged reading of the live azimuth, elevation and distance: \p mean holds them in x, y, z
  /// (degrees, degrees, mm) and the deviations are in the same mixed units. \stepwise
  /// \param[in,out] done completion flag. \param stop true ends the run.
  /// \param count samples to average, 1..1500; each new sample is taken once, a call that finds no
  /// new sample takes nothing, so calling faster than the sample rate is harmless.
  /// \param[out] progress percent of samples taken.
  /// \param[out] mean the mean azimuth, elevation and distance in x, y, z (the reference flag is not
  /// set).
  /// \param[out] meanDeviation mean distance of the samples from the mean.
  /// \param[out] maxDeviation largest distance from the mean.
  /// \param[out] rmsDeviation root mean square distance from the mean.
  /// \param[out] err 11 not in position, 35 no measured distance (not tracking, beam lost or distance
  /// invalid), 36 bad argument, 6 no parameters, 53 no fresh sample for 5 s.
  bool StaticPosReading(bool* done, bool stop, unsigned int count, float* progress, RESET_CARTESIAN* mean,
                        float* meanDeviation, float* maxDeviation, float* rmsDeviation, int* err);

  /// Entry of the monitoring thread the object starts; not for hosts. \param tracker the object.
  /// \return the thread's exit code.
  static std::uint32_t RealTime_Monitoring(void* tracker);
  /// Entry of the network listener thread; not for hosts. \param tracker the object.
  /// \return the thread's exit code.
  static std::uint32_t RequestListener(void* tracker);
  /// Entry of the network sender thread; not for hosts. \param tracker the object.
  /// \return the thread's exit code.
  static std::uint32_t DataSender(void* tracker);

 protected:
  bool TrackerQuit();
  void Qsort(float* const values, unsigned int first, unsigned int last);
  int cmpfun(float a, float b);
  void ADMAverageProc();

  // ---------------------------------------------------------------------------------------------
  // Fields, grouped by role. Every field is a plain value (numbers, arrays, pointers, handles):
  // the light constructor clears them by range and copies take them by range.

  // Controller link and connection state.
  SIXDTRACKER* m_pTracker;
  SIXDTRACKER* m_ownedTracker;  // the controller this object made; others are only borrowed
  std::uint8_t m_systemState;   // 0 not initialised, 1 ready, 2 failed, 3 identified without parameters
  std::uint8_t m_portIndex;
  std::uint8_t m_baudIndex;
  char m_comPort[8];
  std::uint32_t m_baudRate;
  SIXDTRACKER* m_attached;
  std::uint8_t m_busy[20];
  float* m_pParams;  // 125 entries, 500 bytes
  char m_prmPath[100];
  bool m_initJogDone;            // completion flag of the start move
  TARGET_EXTENDED m_initTarget;  // the start move
  std::int32_t m_scanError;      // most telling error the running step-wise port or rate scan met

  // Identity cache.
  std::uint32_t m_modelNumber;
  std::uint32_t m_trackerSN;
  std::uint32_t m_targetSN;
  char m_prmLabel[40];
  char m_deviceName[16];
  char m_serialText[16];

  // ADM presence.
  std::uint8_t m_admAvailable;
  std::uint8_t m_admThermalModel;
  std::uint8_t m_fwFeatureFlag;
  float m_filterFactorNormal;
  float m_filterFactor;
  std::uint8_t m_filterRestore;

  // Controller switches.
  std::uint8_t m_gimbalSwitch;
  std::uint32_t m_commandMask;

  // Threads, events and the lock.
  void* m_cs;  // the one re-entrant lock of the object
  void* m_hRealtimeThread;
  std::uint32_t m_rtThreadId;
  std::uint32_t m_rtExitCode;
  void* m_hRealtimeEvent;
  void* m_hUpdateEvent;
  void* m_hDataEvent;
  std::uint8_t m_threadCreated;

  // Real-time records and monitoring.
  REALTIME_INFO m_rtLive;
  REALTIME_INFO m_rtInfo;
  std::int32_t m_smoothCount;
  std::int32_t m_envInterval;
  std::int32_t m_envNextDue;
  std::uint8_t m_statusBit4Seen;
  std::uint32_t m_samplesSeen;  // samples fetched by the calculation
  std::uint32_t m_processedSamples;  // fresh samples computed
  std::uint32_t m_skippedSamples;    // samples the time stamps show missing between fresh ones
  std::uint32_t m_stampStep;         // smallest time-stamp step seen: one sample period
  std::uint32_t m_measuredSamples;  // fresh samples measured on a settled distance (readings count these)
  std::uint8_t m_closed;            // closed: a new initialisation needs a new object

  // Parameters and calibration tables.
  float m_calParams[24];
  std::int32_t m_encCountAz;
  std::int32_t m_encCountEl;
  std::int32_t m_encCapacityAz;
  std::int32_t m_encCapacityEl;
  float* m_encTableAz;
  float* m_encTableEl;
  std::uint8_t m_levelCalLoaded;
  LEVEL_TABLE m_levelTable1;
  LEVEL_TABLE m_levelTable2;
  double m_azTolerance;
  double m_elTolerance;
  double m_softLimits[4];   // max az, min az, max el, min el
  double m_softLimits2[4];  // the same for the second axes
  double m_elHomeOffset;
  double m_birdBathDistance;
  double m_expansionCoef;
  double m_refTemperature;
  float m_factoryGeometry[6];

  // Real-time calculation.
  float m_beamOffsetBias[2];
  float m_levelRaw;
  float m_distanceBase;
  float m_lastDistance;
  std::int32_t m_bit3Count;
  std::int32_t m_bit2Count;
  std::int32_t m_bit1AbsentCount;
  std::int32_t m_bit0AbsentCount;
  std::uint8_t m_beamBreakLatch;
  // Samples still to pass after the distance base changed: one fetched sample may predate the
  // controller's reset, so it neither latches a beam break nor counts for speed or readings.
  std::uint8_t m_distanceSettleSamples;
  std::int32_t m_speedTime;
  std::uint8_t m_speedFirst;
  float m_prevPos[3];
  double m_displacement;   // smoothed travel between speed updates
  double m_speedInterval;  // smoothed time between speed updates, ms
  double m_pos[3];         // coordinates of the last tracking cycle before smoothing
  std::uint8_t m_stableCandidate;
  std::uint8_t m_stable;
  std::int16_t m_ledStatus;
  std::uint8_t m_ledState;
  std::uint8_t m_fifoPending;
  std::uint8_t m_prevState;
  std::int32_t m_thermalState;
  double m_curEl;
  double m_curAz;
  float m_curEl2;
  float m_curAz2;
  double m_calEl;
  double m_calAz;
  double m_beamOffsetRaw[2];
  double m_beamSampleRaw[2];
  double m_angles[2];
  float m_photoIntensity[2];
  double m_filterState[16];

  // Environment.
  float m_airTemperature;
  float m_airPressure;

  // ADM averaging.
  std::int32_t m_admAvgNumber;
  std::uint32_t m_admAvgSize;
  float* m_admAvgDist;
  float* m_admAvgInt;
  std::uint32_t m_admAvgIndex;
  std::uint32_t m_admAvgLastTime;
  std::uint8_t m_admAvgIdle;
  std::uint8_t m_admAvgFailed;
  std::int32_t m_admAvgError;
  double m_admAvgDistance;
  float m_admAvgIntensity;

  // ADM distance model.
  float m_admTables[4][6];
  float m_admThermalRef;
  float m_admThermalRefFactory;
  std::uint8_t m_admWarm;
  float m_admChannelLimit;
  float m_admWarmupHours;
  float m_admColdSlope;
  float m_admWarmSlope;
  float m_admStartHours;
  std::uint8_t m_admPhaseStarted;
  std::uint8_t m_admStepDone;
  float m_admStepOffset;
  std::int32_t m_admPhase;
  float m_admThermalCorrected;
  float m_admBBThermal;
  float m_admDriftLimitCold;
  float m_admDriftLimitWarm;
  float m_admBand[2];
  float m_admIntensityCurve[3][4];
  float m_admCross[3];
  float m_admCrossExtra[3];
  float m_admDistanceCurve[4];
  float m_admTargetOffset;
  float m_admParam[4];
  float m_admBBRef;
  float m_admBBRefFactory;
  float m_admSearchParam[2];

  // Automatic ADM re-referencing.
  std::uint8_t m_admFly;
  float m_admFlyCriteria1;
  float m_admFlyCriteria2;
  float m_flySpeedLimit;
  std::uint8_t m_admFlyBusy;
  std::uint8_t m_flyReacquired;
  std::uint8_t m_flyWaiting;
  std::uint8_t m_flyMonitoring;
  std::uint8_t m_flySettling;
  std::uint8_t m_flySearch;
  std::uint32_t m_flyTime;
  std::uint8_t m_flySearchDone;
  std::uint8_t m_flySearchStop;
  std::uint8_t m_distanceOpActive;

  // Homing, searches and shared step timers.
  double m_servoTarget[4];
  float m_birdBathOffset;
  float m_admBirdBathOffset;
  float m_admBBResult;  // result of the ADM nest referencing that homing runs
  std::int32_t m_deadline;
  std::int32_t m_stepStamp;
  std::int32_t m_settleCount;
  std::uint32_t m_stepTicks;
  std::uint8_t m_searchWasTracking;
  float m_motionLimit;
  float m_admStartAz;
  float m_admStartEl;
  std::uint8_t m_admMoved;
  double m_admReading;
  float m_admRawDistance;
  float m_admResultIntensity;

  // Jogging.
  float m_jogElTarget;
  float m_jogAzTarget;
  double m_jogWaitTarget[4];
  double m_jogFrame[9];
  double m_jogFrameInverse[9];
  float m_jogConverted[3];
  float m_jogAzOffset;

  // Distance reset.
  double m_resetTolerance;
  float m_resetWork[4];

  // ADM referencing at the bird bath.
  std::uint8_t m_admCalibSwitch;
  float m_admCalibThermalValue;
  float m_admSpreadLimit;
  float* m_admSampleBuf;
  std::uint32_t m_admSampleCount;
  std::uint8_t m_admSampling;
  std::uint32_t m_admSampleTicks;
  std::uint32_t m_admSampleLastTime;
  double m_bbSum;
  std::int32_t m_bbStamp;
  float m_admOffsetAz;
  float m_admOffsetEl;

  // Level alignment.
  float m_levelSum;
  float m_levelAvg[4];

  // Point readings and the user frame.
  double* m_readSamples;
  std::uint32_t m_readIndex;
  std::uint32_t m_readLastSample;  // m_measuredSamples when the reading last took a value
  std::uint32_t m_readLastTicks;   // tick count of that value
  double m_rotation[3][3];
  double m_translation[3];
  double m_rotation2[3][3];

  // Captures.
  std::uint8_t m_simTaskState;
  std::uint32_t m_simTaskId;
  std::uint8_t m_simActive;
  std::uint8_t m_simTaskSetUp;
  std::uint8_t m_statusChannel;
  std::uint32_t m_simRecordWords;
  std::uint32_t m_simRecordsToLatch;
  FIFO_RECORD* m_captureRecords;
  std::uint32_t m_capturePoints;
  std::uint32_t m_captureCount;
  std::uint32_t m_captureCount2;
  float m_captureParam;
  std::int32_t m_captureDwell;
  std::int32_t m_captureDeadline;
  float m_captureTolerance;
  float m_captureSpeedLimit;
  std::uint8_t m_captureTrigger;
  bool m_captureReadingDone;
  CAPTURE_POINT* m_captureFirstFace;
  double m_captureRef[3];
  std::int32_t m_captureElapsed;
  std::int32_t m_captureLastTime;
  RESET_CARTESIAN m_captureAverage;
  float* m_fifoRaw;

  // Two-face verification and QVC.
  float m_qvcData[3][4][5];
  float m_qvcRepeat[8];
  float m_qvcResult[6];
  std::uint8_t m_qvcReady;
  std::uint8_t m_twoFaceStep;       // step of TwoFaceOperation within the verification
  std::int32_t m_qvcCycle;          // cycle of the measurement table being filled
  double m_twoFaceSum[3];           // running sums of the face average (v, h, d or v', h')
  std::int32_t m_twoFaceCount;      // samples in the sums
  std::int32_t m_twoFaceSampleDue;  // process clock of the next sample of the average
  std::int32_t m_twoFaceEndDue;     // process clock at which the average ends
  std::int32_t m_twoFaceDeadline;   // process clock the current step waits for
  std::uint32_t m_twoFaceTicks;     // tick count at the start of the move to the back face
  double m_twoFaceFront[2];         // encoder position of the front face (el, az)
  double m_twoFaceBack[2];          // encoder target of the back face (el, az)
  double m_twoFaceTolerance;        // how close both axes must come to a target, degrees
  float m_twoFaceDistance;          // interferometer distance of the front face
  float m_twoFaceSigmaH;            // azimuth turn of the face change, +180 or -180

  // Checking and backsight: the face change they share and what each keeps between its steps.
  std::uint8_t m_faceStep;        // step of FacingOperation
  std::uint8_t m_faceDone;        // the last face change has completed
  std::uint8_t m_faceHNonNeg;     // the front face's azimuth was not negative
  float m_faceTarget[4];          // encoder target of the running face change (el, az, 0, 0)
  float m_faceGoal[4];            // what the operation hands over: the back face, then the way back
  double m_faceTolerance;         // degrees: both axes this close to the target are there
  double m_faceFront[2];          // front-face sums, then averages: horizontal, vertical
  std::int32_t m_faceFrontCount;  // 0: the average starts again at the next tracked call
  double m_faceBack[2];           // back-face sums: horizontal, vertical
  std::int32_t m_faceBackCount;
  std::uint32_t m_faceSampleDue;  // next sample of an average (process clock)
  std::uint32_t m_facePhaseDue;   // end of an average or of a wait (process clock)
  float m_checkFront[4];          // checking: front-face encoder position to return to
  float m_checkAngles[4];         // checking: front azimuth, elevation; back azimuth, signed elevation

  // Network data server.
  std::intptr_t m_listenSocket;
  std::intptr_t m_clientSocket;
  std::uint8_t m_serverAddr[16];
  std::uint8_t m_streaming;
  void* m_hListenerThread;
  void* m_hSenderThread;
  std::int32_t m_lastSendResult;

  // Serial output port.
  CSComm m_serialOut;
  std::uint8_t m_serialOutOpen;
  char m_sendBuf[1027];
  char* m_pSendPos;
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
