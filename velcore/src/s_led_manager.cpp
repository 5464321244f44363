/*
 * Sets the simulated lamp through the owner's Command and records the new status only when that
 * call returns nonzero.
 */
#include "velcore/s_led_manager.h"

#include "sim/instrument.h"
#include "velcore/s_sixdtracker.h"

int S_LED_MANAGER::setStatus(int status) {
  const int result = m_owner.Command("setStatus", [&](kav::sim::Instrument& i) {
    i.SetLamp(status);
    return 1;
  });
  if (result) m_status = status;
  return result;
}

int S_LED_MANAGER::updateStatus(LEDSTATUS status) { return setStatus(status); }
