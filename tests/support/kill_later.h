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

// Presses Kill once the running step shows that it is under way (its pause
// countdown, a transfer's progress bar): under load a fixed delay may fall
// before the step starts or after it ends.
template <typename Shown> void PressKillWhen(Shown shown) {
  QTimer::singleShot(10, [shown] {
    if (hwndProgress == nullptr || !shown(DialogDriver(hwndProgress)))
      PressKillWhen(shown);
    else
      DialogDriver(hwndProgress).Press(134);
  });
}
