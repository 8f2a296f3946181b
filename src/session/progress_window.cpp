// The progress window. A step runs from a message the window posts to
// itself (not from a timer's handler: while a step waits, the program's
// timers, the reply time-out among them, must keep firing).
#include "session/progress_window.h"

#include "config/program_state.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "session/network_reports.h"
#include "session/run_control.h"
#include "session/session_log.h"

int16_t bRunFinished = 0;
double dLastShownCps = 0;

namespace {

enum Control {
  IDC_SCHEDULED = 175,
  IDC_LOG_VIEW = 174,
  IDC_AVERAGE = 115,
  IDC_CLOSE = 219,
  IDC_KILL = 134,
};

constexpr int START_TIMER = 702;
constexpr int MSG_RUN_STEP = 1;
constexpr int LOG_TAB_STOP = 28;

// A step is on the call stack. Its waits run the event loop, so the Kill
// button's handler runs inside it; Close waits until the step has returned,
// as a window ended under it would free the Connect dialog for another run
// while this one still unwinds.
bool stepRunning = false;

class ProcessDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{IDC_CLOSE, "ICONOK"}, {IDC_KILL, "ICONCANCEL"}});
    ListSetTabStops(dlg, IDC_LOG_VIEW, {LOG_TAB_STOP});
    hwndProgress = dlg;
    CenterDialog(dlg);
    BeginAgendas(dlg);
    EnableItem(dlg, IDC_CLOSE, false);
    // The first step waits for the window to be shown and settled; a
    // window nobody sees has nothing to wait for.
    if (bNoDisplay)
      StartStepClock(dlg);
    else
      StartTimer(dlg, START_TIMER, 1);
    bStopRequested = 0;
    bRunFinished = 0;
    stepRunning = false;
    dCurrentCps = 2000;
    bBytesMoved = 0;
    ShowItem(dlg, PROGRESS_BAR, false);
  }

  void OnTimer(UiWindow *dlg, int timer) override {
    if (timer != START_TIMER)
      return;
    StopTimer(dlg, START_TIMER);
    StartStepClock(dlg);
  }

  void OnMessage(UiWindow *dlg, int message) override {
    if (message == MSG_RUN_STEP)
      RunStep(dlg);
    else if (message == UM_SHOWSTATS)
      ShowStats(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == IDC_CLOSE) {
      hwndProgress = nullptr;
      EndDialog(dlg, 1);
    } else if (control == IDC_KILL) {
      Kill(dlg);
    }
  }

private:
  // The next step starts once the window has handled what is waiting: the
  // message queues up behind it. One is posted after each step, so steps
  // never pile up behind a long one.
  static void StartStepClock(UiWindow *dlg) { PostDialogMessage(dlg, MSG_RUN_STEP); }

  static void RunStep(UiWindow *dlg) {
    if (bRunFinished)
      return;
    stepRunning = true;
    bool goesOn = NextStep(dlg) != 0;
    stepRunning = false;
    if (goesOn) {
      PostDialogMessage(dlg, UM_SHOWSTATS);
      if (!bRunFinished) {
        StartStepClock(dlg);
        return;
      }
    } else if (bExitAfterConnect) {
      hwndProgress = nullptr;
      EndDialog(dlg, 1);
      return;
    }
    // The run has ended, or a kill came while the step ran and is done.
    Finish(dlg);
  }

  // A batch run has nobody to press Close: a killed one ends as a run that
  // completed does.
  static void Finish(UiWindow *dlg) {
    EnableItem(dlg, IDC_CLOSE, true);
    EnableItem(dlg, IDC_KILL, false);
    bRunFinished = 1;
    if (bExitAfterConnect) {
      hwndProgress = nullptr;
      EndDialog(dlg, 1);
    }
  }

public:
  // Usually pressed while a step waits, so this runs inside that step and
  // RunStep enables Close once the step has returned. Pressed between
  // steps, Close comes when the kill itself is done: no step can start
  // during it, as bRunFinished is already set.
  static void Kill(UiWindow *dlg) {
    StopTimer(dlg, START_TIMER);
    bCancelled = 1;
    bStopRequested = 1;
    bRunFinished = 1;
    EnableItem(dlg, IDC_KILL, false);
    KillSession();
    if (!stepRunning)
      Finish(dlg);
  }

private:
  // The rate field stays empty until a byte has moved: a rate of nothing
  // would be a made-up figure.
  static void ShowStats(UiWindow *dlg) {
    if (bBytesMoved == 0 || dCurrentCps == dLastShownCps)
      return;
    char text[32];
    FormatCps(dCurrentCps, text, sizeof text);
    SetItemText(dlg, IDC_AVERAGE, text);
    dLastShownCps = dCurrentCps;
  }
};

} // namespace

void FormatCps(double cps, char *buffer, size_t size) {
  // The blanks are chosen before rounding: 9.6 shows as "10" behind twelve.
  const char *format = cps < 10      ? "            %.0f"
                       : cps < 100   ? "          %.0f"
                       : cps < 1000  ? "        %.0f"
                       : cps < 10000 ? "      %.0f"
                                     : "    %.0f";
  FormatText(buffer, size, format, cps);
}

bool KillRunningSession() {
  if (hwndProgress == nullptr)
    return false;
  if (!bRunFinished)
    ProcessDlgProc::Kill(hwndProgress);
  return true;
}

void RunProgressWindow(UiWindow *owner) {
  ProcessDlgProc proc;
  RunDialog("ProcessDlg", owner, proc);
  hwndProgress = nullptr;
}
