#pragma once
// The lamp manager of our controller: lamp requests go over the owning controller's link to the
// simulated controller, which shows them in its truth.

#include "kavtracker/devices.h"

class S_SIXDTRACKER;

class S_LED_MANAGER : public LED_MANAGER {
 public:
  explicit S_LED_MANAGER(const S_SIXDTRACKER& owner) : m_owner(owner) {}
  S_LED_MANAGER(const S_LED_MANAGER&) = delete;
  S_LED_MANAGER& operator=(const S_LED_MANAGER&) = delete;

  // 1 when the controller took the status, 0 when the link could not carry it.
  int setStatus(int status) override;
  int updateStatus(LEDSTATUS status) override;
  int ParamReceiptAckldg() override { return 1; }

 private:
  const S_SIXDTRACKER& m_owner;
};
