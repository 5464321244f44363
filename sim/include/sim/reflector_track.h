#pragma once
// A reflector's position over time, from its scripted path: straight moves with gentle speed
// changes (a trapezoidal speed profile with the path's acceleration), pauses and horizontal
// circles, optionally repeated.

#include <string>
#include <vector>

#include "sim/scene.h"

namespace kav::sim {

class ReflectorTrack {
 public:
  ReflectorTrack() = default;
  // The path starts at startSeconds (simulated time).
  ReflectorTrack(const ReflectorSetup& setup, double startSeconds);

  const std::string& name() const { return m_name; }
  Vec3 Position(double seconds) const;
  // Time at which the path has ended (infinite for a repeated or endless one).
  double EndSeconds() const;

 private:
  struct Segment {
    PathStep::Kind kind = PathStep::Kind::kPause;
    double start = 0.0;     // seconds since the path began
    double duration = 0.0;  // infinite for an endless circle
    Vec3 from;
    Vec3 to;  // move: end point; circle: centre
    double radius = 0.0;
    double angle0 = 0.0;  // circle: start angle around the centre
    double length = 0.0;  // path length (move) or arc length (circle), infinite when endless
    double speed = 0.0;
    double accel = 0.0;
  };

  static double Travelled(const Segment& s, double t);
  Vec3 Along(const Segment& s, double t) const;

  std::string m_name;
  Vec3 m_start;
  std::vector<Segment> m_segments;
  double m_total = 0.0;  // seconds of one pass
  bool m_repeat = false;
  double m_origin = 0.0;
};

}  // namespace kav::sim
