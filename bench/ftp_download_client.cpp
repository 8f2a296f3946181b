// One FTP download through the program's own client while a 10 ms window
// timer runs, as the progress window's display does during a transfer.
// Prints: bytes, seconds, bytes per second, longest timer gap in ms, peak
// resident memory in KiB. MODE is the transfer mode (Active, Passive or
// Auto). Driven by ftp_download.sh.
#include "config/options_record.h"
#include "config/program_state.h"
#include "config/settings_files.h"
#include "net/ftp_control.h"
#include "net/ftp_data.h"
#include "net/socket_calls.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog.h"
#include "session/ftp_steps.h"
#include "session/network_reports.h"
#include "session/session_log.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int TICK_TIMER = 1;
constexpr int START = 100;

class BenchProc : public DialogProc {
public:
  const char *host;
  const char *command;
  const char *local;
  Clock::time_point lastTick;
  double longestGapMs = 0;
  double seconds = 0;
  int result = 0;

  void OnOpen(UiWindow *dlg) override { PostCommand(dlg, START); }
  void OnTimer(UiWindow *, int timer) override {
    if (timer != TICK_TIMER)
      return;
    Clock::time_point now = Clock::now();
    double gap = std::chrono::duration<double, std::milli>(now - lastTick).count();
    if (gap > longestGapMs)
      longestGapMs = gap;
    lastTick = now;
  }
  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control != START)
      return;
    hwndMain = dlg;
    if (FtpOpen(&ftpControl, host)) {
      lastTick = Clock::now();
      StartTimer(dlg, TICK_TIMER, 10);
      Clock::time_point start = Clock::now();
      result = FtpGet(&ftpControl, command, local, 'I');
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      StopTimer(dlg, TICK_TIMER);
      LeaveConversation(&ftpControl, "QUIT");
    }
    hwndMain = nullptr;
    EndDialog(dlg, 0);
  }
};

} // namespace

int main(int argc, char **argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: %s TEMPLATES LOG HOST REMOTE LOCAL MODE\n", argv[0]);
    return 2;
  }
  UiInitApplication(argc, argv, true);
  LoadDialogTemplates(argv[1]);
  CopyText(szLogFile, argv[2]);
  // The mode is read from the main settings file, as in a run.
  FormatText(szIniFile, "%s.ini", argv[2]);
  WriteProfileString(szIniFile, "General", "Transfer Mode", argv[6]);
  ReadTransferMode();
  UseSessionReports();
  CopyText(Options.szUsername, "bench");
  CopyText(Options.szLoginSite, "example.org");
  char command[300];
  FormatText(command, "RETR %s", argv[4]);
  BenchProc proc;
  proc.host = argv[3];
  proc.command = command;
  proc.local = argv[5];
  RunDialog("BenchMainDlg", nullptr, proc);
  UiEndApplication(); // not from an exit handler: Qt cannot be torn down there
  if (proc.result != 2)
    return 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto bytes = std::filesystem::file_size(argv[5]);
  printf("%ju %.3f %.0f %.1f %ld\n", static_cast<uintmax_t>(bytes), proc.seconds,
         static_cast<double>(bytes) / proc.seconds, proc.longestGapMs, usage.ru_maxrss);
  return 0;
}
