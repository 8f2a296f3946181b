// Program entry and start-up: everything between the start of the program
// and its message loop, and the orderly end after it.
#include "shell/startup.h"

#include "config/agenda_steps.h"
#include "config/backups.h"
#include "config/catalogues.h"
#include "config/options_record.h"
#include "config/program_state.h"
#include "config/settings_files.h"
#include "config/window_places.h"
#include "filelist/file_list.h"
#include "net/web_news.h"
#include "platform/instance/single_instance.h"
#include "platform/profile/file_names.h"
#include "platform/profile/profile.h"
#include "platform/signals/termination_signal.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/help_window.h"
#include "platform/ui/message_box.h"
#include "session/progress_window.h"
#include "session/run_control.h"
#include "session/batch_agenda.h"
#include "session/session_log.h"
#include "shell/main_window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr double PROGRAM_VERSION = 1.4;
constexpr int CMD_CONNECT = 703;

// A batch run's exit codes, for the script or cron job that started it.
constexpr int EXIT_ALL_DONE = 0;
constexpr int EXIT_STEPS_FAILED = 1; // a step failed or was skipped
constexpr int EXIT_NOT_RUN = 2;      // the agenda could not run at all
constexpr int EXIT_KILLED = 3;

// Where `make install` puts the sample data files, beside the program's
// bin directory.
constexpr const char *INSTALLED_SAMPLES = "../share/tavrolin/samples";
// Where a build puts them for a program run from the build directory.
constexpr const char *BUILT_SAMPLES = "samples";

// Why the program keeps its files in the data directory though it was not
// installed; said in the log once the log has its name.
char szFallbackNote[2 * MAX_PATH_TEXT + 32] = "";

std::filesystem::path UserDataPath() {
  char directory[MAX_PATH_TEXT];
  UserDataDirectory(directory, sizeof directory);
  return directory;
}

// An installed program finds no sample files beside its settings: it
// brings the ones `make install` put in place, never replacing a user's.
void CopyMissingSamples(const std::filesystem::path &samples, const std::filesystem::path &to) {
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(samples, error))
    if (entry.is_regular_file(error) && entry.path().filename().string()[0] != '.')
      std::filesystem::copy_file(entry.path(), to / entry.path().filename(),
                                 std::filesystem::copy_options::skip_existing, error);
}

// The program keeps its files beside itself. A copy installed for every
// user (its directory not writable, or the layout `make install` makes)
// keeps each user's files in that user's data directory instead, under the
// same names.
void ModulePathOf(const char *argv0, char *buffer, size_t size) {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    exe = std::filesystem::absolute(argv0, error);
  std::filesystem::path samples = exe.parent_path() / INSTALLED_SAMPLES;
  bool installed = std::filesystem::is_directory(samples, error);
  // A data directory named for the run wins over both; a program not
  // installed brings the samples its build put beside it.
  char chosen[MAX_PATH_TEXT];
  if (ChosenDataDirectory(chosen, sizeof chosen)) {
    std::filesystem::create_directories(chosen, error);
    CopyMissingSamples(installed ? samples : exe.parent_path() / BUILT_SAMPLES, chosen);
    CopyText(buffer, size, (std::filesystem::path(chosen) / exe.filename()).string().c_str());
    return;
  }
  if (!installed && IsWritableDirectory(exe.parent_path().c_str())) {
    CopyText(buffer, size, exe.string().c_str());
    return;
  }
  std::filesystem::path data = UserDataPath();
  if (!installed)
    FormatText(szFallbackNote, "Using %s: %s is not writable", data.c_str(),
               exe.parent_path().c_str());
  std::filesystem::create_directories(data, error);
  CopyMissingSamples(samples, data);
  CopyText(buffer, size, (data / exe.filename()).string().c_str());
}

void ProgramDirectory(char *buffer, size_t size) {
  CopyText(buffer, size, std::filesystem::path(szModulePath).parent_path().string().c_str());
}

// Without a display nobody can answer a box: its text goes to the log too,
// on one line as every log entry is.
void LogBoxText(const char *text) {
  char line[256];
  CopyText(line, text);
  for (char *c = line; *c != '\0'; ++c)
    if (*c == '\n')
      *c = ' ';
  LogMessage(LOG_ALWAYS, "%s", line);
}

void CreateWorkDirectories() {
  std::error_code ignored;
  std::filesystem::create_directory(szMailDir, ignored);
  std::filesystem::create_directory(szWWWDir, ignored);
}

// A later copy that ends gives back what start-up took, but leaves the
// settings to the copy that runs.
void ReleaseRefusedCopy() {
  FreeCatalogues();
  CloseFileList();
  UiEndApplication();
}

// A batch run's exit code, from what its steps came to. A batch run that
// never opened its progress window was refused before it could start.
int BatchExitCode() {
  if (bRunKilled)
    return EXIT_KILLED;
  if (!bRunStarted)
    return EXIT_NOT_RUN;
  if (nStepsFailed > 0 || nStepsSkipped > 0)
    return EXIT_STEPS_FAILED;
  return EXIT_ALL_DONE;
}

// SIGTERM to a batch run: a running agenda is killed as its Kill button
// kills it, and the program ends after it. Before the run has started
// nothing is half done: the program ends at once, as a killed run.
void TerminateBatchRun() {
  if (KillRunningSession() || bRunStarted)
    return;
  LogError(LOG_ALWAYS, "\tExiting System");
  CloseLogFile();
  ShutdownApplication();
  ReleaseInstance();
  fflush(nullptr);
  std::_Exit(EXIT_KILLED);
}

// Another copy owns the program directory and has been asked to come to
// the front.
int RefuseLaterCopy(InstanceClaim claim) {
  if (claim == InstanceClaim::EarlierSilent)
    ErrorMsg("Tavrolin is already running!");
  ReleaseRefusedCopy();
  return claim == InstanceClaim::EarlierRaised ? 1 : 0;
}

// Two runs never overlap: a batch run that finds another copy running,
// interactive or another run, waits for it to end, up to the options'
// time-out and looking once a second. It never disturbs that copy's window,
// and ends without running when the copy is still there.
bool WaitForRunningCopy(const char *programDir, const char *agenda) {
  for (int waited = 0;; ++waited) {
    if (ClaimInstanceQuietly(programDir, szClassName))
      return true;
    if (waited >= Options.nTimeout)
      break;
    WaitMessages(1000);
  }
  LogError(LOG_ALWAYS, "Error: Tavrolin is busy - scheduled run of [%s] not started", agenda);
  CloseLogFile();
  ReleaseRefusedCopy();
  return false;
}

} // namespace

void JoinAgendaName(int argc, char **argv, char *buffer, size_t size) {
  CopyText(buffer, size, "");
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      AppendText(buffer, size, " ");
    AppendText(buffer, size, argv[i]);
  }
}

// Settings are written the moment they change, so a failed write is the
// change the user just made: while they edit, a box tells them at once.
// A run goes on unattended with the log line alone, and without a display
// every box is a log line already.
void ReportSettingsWriteFailure(const char *file, const char *reason) {
  LogMessage(LOG_NORMAL, "\tSettings file %s not written: %s", file, reason);
  if (!bLogToStdout && !bNoDisplay && hwndProgress == nullptr)
    ErrorMsg("The last change was not saved.\nSettings file %s not written: %s", file, reason);
}

bool InitApplication(const char *modulePath) {
  SetProfileWriteFailureHandler(ReportSettingsWriteFailure);
  SetWindowPlaceStore(ReadWindowPlace, WriteWindowPlace);
  // The 3-D look the setup program installed, when it is there.
  UiLoadLook((UserDataPath() / "look3d.qss").c_str());
  ShowHourglass();
  int width = 0, height = 0;
  GetScreenSize(&width, &height);
  nScreenHeight = static_cast<int16_t>(height);
  nScreenWidth = static_cast<int16_t>(width);
  DeriveSettingsNames(modulePath);
  if (szFallbackNote[0] != '\0')
    LogMessage(LOG_NORMAL, "%s", szFallbackNote);
  CreateWorkDirectories();
  LoadCatalogues();
  ReadProfileString(szIniFile, "General", "Last Agenda", "", szLastAgenda, sizeof szLastAgenda);
  // An absent "Last FTP" keeps the site the catalogue made current.
  char lastFTP[sizeof szLastFTP];
  CopyText(lastFTP, szLastFTP);
  ReadProfileString(szIniFile, "General", "Last FTP", lastFTP, szLastFTP, sizeof szLastFTP);
  FormatText(szClassName, "Tavrolin %.1f", PROGRAM_VERSION);
  ReadOptions(szOptionsFile);
  nLogThreshold = Options.Verbose != 0 ? 0 : LOG_NORMAL;
  if (!OpenFileList()) {
    ShowArrow();
    return false;
  }
  if (Options.Backup != 0)
    BackupSettingsFiles();
  ShowArrow();
  return true;
}

void ShutdownApplication() {
  if (szLastAgenda[0] != '\0')
    WriteProfileString(szIniFile, "General", "Last Agenda", szLastAgenda);
  if (szLastFTP[0] != '\0')
    WriteProfileString(szIniFile, "General", "Last FTP", szLastFTP);
  FreeCatalogues();
  FreeAgendaSteps();
  if (bHelpUsed)
    CloseHelp();
  CloseFileList();
}

bool StartBatchMode(const char *agenda) {
  CopyText(szLastAgenda, agenda);
  LogMessage(LOG_ALWAYS, "Starting batch mode: Agenda [%s]", szLastAgenda);
  if (!BatchAgendaRunnable(szLastAgenda))
    return false;
  bExitAfterConnect = 1;
  bRunNow = 1;
  PostCommand(hwndMain, CMD_CONNECT);
  return true;
}

int ProgramEntry(int argc, char **argv) {
  char agenda[sizeof szLastAgenda];
  JoinAgendaName(argc, argv, agenda, sizeof agenda);
  bool batch = agenda[0] != '\0';
  bool display = UiDisplayAvailable();
  if (!display && !batch) {
    fprintf(stderr, "Tavrolin needs a display for its window.\n"
                    "Run an agenda without one with: tavrolin AGENDA\n");
    return 0;
  }
  // Every argument belongs to the agenda name: Qt sees none of them.
  UiInitApplication(1, argv, !display);
  bNoDisplay = !display;
  if (bNoDisplay)
    SetNoDisplay(true, LogBoxText);
  bLogToStdout = batch;

  char modulePath[MAX_PATH_TEXT];
  ModulePathOf(argv[0], modulePath, sizeof modulePath);
  if (!InitApplication(modulePath)) {
    UiEndApplication();
    return batch ? EXIT_NOT_RUN : 0;
  }

  char programDir[MAX_PATH_TEXT];
  ProgramDirectory(programDir, sizeof programDir);
  if (batch) {
    if (!WaitForRunningCopy(programDir, agenda))
      return EXIT_NOT_RUN;
  } else {
    InstanceClaim claim = ClaimInstance(programDir, szClassName);
    if (claim != InstanceClaim::First)
      return RefuseLaterCopy(claim);
  }
  // Only the copy that holds the lock may take what a stopped run left:
  // another copy's page may be on its way.
  RemoveLeftoverPages(programDir);
  RemoveLeftoverPages(szWWWDir);
  ListenForLaterInstances(RaiseMainWindow);
  if (batch)
    CatchTerminationSignal(TerminateBatchRun);

  int exitCode = RunMainWindow(batch ? agenda : nullptr, display);
  if (batch)
    exitCode = BatchExitCode();
  CloseLogFile();
  ShutdownApplication();
  ReleaseInstance();
  UiEndApplication();
  return exitCode;
}
