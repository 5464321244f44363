/*
 * Special members only: the five-float constructor fills the setup block in order, leaving
 * position and status zeroed.
 */
#include "kavtracker/controller.h"

#include <algorithm>

SIMMGRLEVEL0::~SIMMGRLEVEL0() = default;

SIXDTRACKER::SIXDTRACKER() : m_setup{}, m_position{}, m_status{} {}

SIXDTRACKER::SIXDTRACKER(float a, float b, float c, float d, float e)
    : m_setup{a, b, c, d, e}, m_position{}, m_status{} {}

SIXDTRACKER::~SIXDTRACKER() = default;
