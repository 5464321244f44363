// Control-law and converter bases: fields and copies only; the controller library supplies the work.

#include "kavtracker/devices.h"

// Axis and state start at 0; copying and assignment are member-wise.
CONTROLAW::CONTROLAW() : m_axis(0), m_state(0) {}
CONTROLAW::CONTROLAW(const CONTROLAW& other) = default;
CONTROLAW& CONTROLAW::operator=(const CONTROLAW& other) = default;
CONTROLAW::~CONTROLAW() = default;

// The float is stored as given, with no scaling or range check.
ADC::ADC(float value) : m_value(value) {}
ADC::ADC(const ADC& other) = default;
ADC& ADC::operator=(const ADC& other) = default;
ADC::~ADC() = default;

// The int is stored as given; copies carry it across unchanged.
DAC::DAC(int value) : m_value(value) {}
DAC::DAC(const DAC& other) = default;
DAC& DAC::operator=(const DAC& other) = default;
DAC::~DAC() = default;

DIGITALIO::DIGITALIO() = default;
DIGITALIO::DIGITALIO(const DIGITALIO& other) = default;
DIGITALIO& DIGITALIO::operator=(const DIGITALIO& other) = default;
DIGITALIO::~DIGITALIO() = default;
