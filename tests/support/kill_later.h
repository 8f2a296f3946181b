// Pressing the progress window's Kill button while a step runs. The step
// starts before the window's test script does, so the press comes from a
// timer set up beforehand; under load the window may not be open yet when
// it fires, and then the press waits for it.
#pragma once

#include "platform/ui/test_driver.h"
#include "session/session_log.h"

#include <QTimer>

inline void PressKillAfter(int milliseconds) {
  QTimer::singleShot(milliseconds, [] {
    if (hwndProgress == nullptr)
      PressKillAfter(50);
    else
      DialogDriver(hwndProgress).Press(134);
  });
}
