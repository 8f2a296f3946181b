// Opening the status log viewer on a 10 MB session log, from the call to
// the filled list on screen. Target: under 0.3 second.
#include "config/settings_files.h"
#include "dialogs/status_dialogs.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog.h"
#include "platform/ui/kit_hooks.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr long kLogBytes = 10L * 1024 * 1024;

struct ProgramDir {
  ProgramDir() {
    char pattern[] = "/tmp/status_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      abort();
    path = pattern;
    DeriveSettingsNames((path / "tavrolin").c_str());
  }
  ~ProgramDir() { fs::remove_all(path); }
  fs::path path;
};

// Lines as a run writes them: steps opening and closing, sub-events and
// protocol trace with their tabs.
long WriteLog(const char *path) {
  FILE *out = fopen(path, "w");
  if (out == nullptr)
    abort();
  long lines = 0;
  for (long written = 0; written < kLogBytes; ++lines) {
    int second = static_cast<int>(lines % 60);
    int n;
    switch (lines % 4) {
    case 0:
      n = fprintf(out, "12/16/2026 09:14:%02d - Begin:\tDownloading file release-%ld.tar.gz\n",
                  second, lines);
      break;
    case 1:
      n = fprintf(out, "12/16/2026 09:14:%02d - \t\tRETR release-%ld.tar.gz\n", second, lines);
      break;
    case 2:
      n = fprintf(out, "12/16/2026 09:14:%02d - \t\t150 Opening BINARY mode data connection\n",
                  second);
      break;
    default:
      n = fprintf(out, "12/16/2026 09:14:%02d - End:\tFile release-%ld.tar.gz downloaded\n",
                  second, lines);
      break;
    }
    if (n < 0)
      abort();
    written += n;
  }
  fclose(out);
  return lines;
}

// A user who presses Exit as soon as the dialog is up, after acknowledging
// the message that the log is too large (posted while the list filled).
class ExitAtOnce : public KitHooks {
  void DialogShown(UiWindow *dlg) override { PostCommand(dlg, 2); }
  bool AnswerBox(BoxKind, const std::string &, const std::string &) override { return true; }
  void AnswerFileChooser(const FileChooserRequest &, std::vector<std::string> &) override {}
  int OpenDocument(const std::string &) override { return 0; }
};

void OpenStatusLog(benchmark::State &state) {
  // Benchmarks run from a terminal or from CI without a display; the
  // framework calls this function more than once.
  static bool started = false;
  if (!started) {
    static char name[] = "status_bench";
    static char *argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    UiInitApplication(1, argv);
    started = true;
  }
  ProgramDir dir;
  long lines = WriteLog(szLogFile);
  ExitAtOnce user;
  SetKitHooks(&user);
  for (auto _ : state)
    benchmark::DoNotOptimize(RunStatusDialog(nullptr));
  SetKitHooks(nullptr);
  state.counters["log_lines"] = static_cast<double>(lines);
}

BENCHMARK(OpenStatusLog)->Unit(benchmark::kMillisecond)->Name("open_status_log_10MB");

} // namespace
