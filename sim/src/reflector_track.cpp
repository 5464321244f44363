/*
 * Turns a reflector's scripted path into a position at any time. The constructor walks the steps
 * once and fixes each segment's start time, start and end points and duration. Position then only
 * finds the segment covering the elapsed time and asks Along for the point inside it. Moves and
 * finite circles follow a trapezoidal speed profile computed by Travelled. Repeating tracks wrap
 * time by the total duration.
 */
#include "sim/reflector_track.h"

#include <cmath>
#include <limits>

namespace kav::sim {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kTwoPi = 6.283185307179586;

// Duration of a trapezoidal profile over length l with top speed v and acceleration a.
double ProfileDuration(double l, double v, double a) {
  if (l <= 0.0) return 0.0;
  // Ramping up and down together covers v*v/a. Example: l=100, v=10, a=10 gives 100/10 + 10/10 =
  // 11 s, which is 1 s up, 9 s cruising and 1 s down.
  if (l >= v * v / a) return l / v + v / a;
  // Too short to reach top speed: it accelerates for half the time and brakes for the other half.
  return 2.0 * std::sqrt(l / a);
}

}  // namespace

ReflectorTrack::ReflectorTrack(const ReflectorSetup& setup, double startSeconds)
    : m_name(setup.name), m_start(setup.start), m_repeat(setup.repeat), m_origin(startSeconds) {
  Vec3 at = setup.start;
  double t = 0.0;
  for (const PathStep& step : setup.path) {
    Segment s;
    s.kind = step.kind;
    s.start = t;
    s.from = at;
    s.accel = setup.accel;
    s.speed = step.speed;
    switch (step.kind) {
      case PathStep::Kind::kMove: {
        s.to = step.point;
        const double dx = s.to.x - at.x, dy = s.to.y - at.y, dz = s.to.z - at.z;
        s.length = std::sqrt(dx * dx + dy * dy + dz * dz);
        s.duration = ProfileDuration(s.length, s.speed, s.accel);
        at = s.to;
        break;
      }
      case PathStep::Kind::kPause:
        s.duration = step.seconds;
        s.to = at;
        break;
      case PathStep::Kind::kCircle: {
        s.to = Vec3{step.point.x, step.point.y, at.z};
        s.radius = std::hypot(at.x - s.to.x, at.y - s.to.y);
        s.angle0 = std::atan2(at.y - s.to.y, at.x - s.to.x);
        // A turns value of 0 makes the circle endless, and its infinite duration makes every later
        // segment start at infinity, so they are never reached.
        s.length = step.turns > 0.0 ? step.turns * kTwoPi * s.radius : kInfinity;
        s.duration = step.turns > 0.0 ? ProfileDuration(s.length, s.speed, s.accel) : kInfinity;
        if (step.turns > 0.0) at = Along(s, s.duration);
        break;
      }
    }
    m_segments.push_back(s);
    t += s.duration;
  }
  m_total = t;
}

double ReflectorTrack::EndSeconds() const {
  return m_repeat || !std::isfinite(m_total) ? kInfinity : m_origin + m_total;
}

// Distance covered t seconds into a segment's speed profile.
double ReflectorTrack::Travelled(const Segment& s, double t) {
  const double v = s.speed;
  const double a = s.accel;
  const double ramp = v / a;
  if (!std::isfinite(s.length)) {
    // Endless circle: ramp up, then cruise without ever braking.
    return t < ramp ? 0.5 * a * t * t : 0.5 * v * ramp + v * (t - ramp);
  }
  // v*ramp equals v*v/a, the same test as ProfileDuration: ramp, cruise, then brake during the
  // last ramp seconds.
  if (s.length >= v * ramp) {
    if (t < ramp) return 0.5 * a * t * t;
    const double cruise = s.length / v - ramp;
    if (t < ramp + cruise) return 0.5 * v * ramp + v * (t - ramp);
    const double left = std::max(0.0, s.duration - t);
    return s.length - 0.5 * a * left * left;
  }
  // Triangle profile, symmetric about the middle of the duration.
  const double half = 0.5 * s.duration;
  if (t < half) return 0.5 * a * t * t;
  const double left = std::max(0.0, s.duration - t);
  return s.length - 0.5 * a * left * left;
}

Vec3 ReflectorTrack::Along(const Segment& s, double t) const {
  switch (s.kind) {
    case PathStep::Kind::kPause:
      return s.from;
    case PathStep::Kind::kMove: {
      if (s.length <= 0.0) return s.to;
      const double f = std::min(1.0, Travelled(s, t) / s.length);
      return Vec3{s.from.x + (s.to.x - s.from.x) * f, s.from.y + (s.to.y - s.from.y) * f,
                  s.from.z + (s.to.z - s.from.z) * f};
    }
    case PathStep::Kind::kCircle: {
      if (s.radius <= 0.0) return s.from;
      const double angle = s.angle0 + Travelled(s, t) / s.radius;
      return Vec3{s.to.x + s.radius * std::cos(angle), s.to.y + s.radius * std::sin(angle), s.to.z};
    }
  }
  return s.from;
}

Vec3 ReflectorTrack::Position(double seconds) const {
  double t = seconds - m_origin;
  if (t <= 0.0 || m_segments.empty()) return m_start;
  // Example: t=25 on an 11 s repeating track reads the point 3 s into it.
  if (m_repeat && std::isfinite(m_total) && m_total > 0.0) t = std::fmod(t, m_total);
  for (const Segment& s : m_segments) {
    if (t < s.start + s.duration) return Along(s, t - s.start);
  }
  // Beyond the last segment the reflector rests where that segment ends.
  const Segment& last = m_segments.back();
  return Along(last, last.duration);
}

}  // namespace kav::sim
