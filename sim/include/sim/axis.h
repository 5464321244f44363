#pragma once
// One servo axis of the gimbal: position and speed, moved once per sample towards a target under
// speed and acceleration limits. Far from the target it accelerates, cruises and brakes (a
// trapezoidal profile); close to it a proportional law settles it without chatter. A target speed
// (feed-forward) lets it follow a moving target without lag.

namespace kav::sim {

class Axis {
 public:
  void Configure(double maxSpeed, double maxAccel, double minPosition, double maxPosition, double sampleSeconds);

  // One sample towards target, which itself moves at targetSpeed.
  void Step(double target, double targetSpeed);
  // One sample of braking to rest.
  void Brake();
  void Set(double position) {
    m_position = position;
    m_speed = 0.0;
  }

  double position() const { return m_position; }
  double speed() const { return m_speed; }
  double maxSpeed() const { return m_maxSpeed; }
  double maxAccel() const { return m_maxAccel; }
  bool AtLimit() const { return m_atLimit; }

 private:
  void Apply(double wantedSpeed);

  double m_position = 0.0;
  double m_speed = 0.0;
  double m_maxSpeed = 180.0;
  double m_maxAccel = 360.0;
  double m_min = -1e9;
  double m_max = 1e9;
  double m_dt = 0.001;
  double m_gain = 200.0;
  bool m_atLimit = false;
};

}  // namespace kav::sim
