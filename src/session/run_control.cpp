// Agenda processing. A run's position is written to the "Session" section
// as it advances; only a normal end deletes it.
#include "session/run_control.h"

#include "config/catalogues.h"
#include "config/mail_lists.h"
#include "config/options_record.h"
#include "config/settings_files.h"
#include "filelist/file_list.h"
#include "net/ftp_control.h"
#include "net/mail_client.h"
#include "net/socket_calls.h"
#include "net/web_news.h"
#include "platform/profile/profile.h"
#include "platform/sockets/sockets.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_numbers.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_loop.h"
#include "session/ftp_steps.h"
#include "session/network_reports.h"
#include "session/progress_window.h"
#include "session/service_requests.h"
#include "session/session_log.h"

#include <cstring>

// Takes a run from its list of agendas to the final counts. RunSession resets the counters and
// opens the progress window, which calls BeginAgendas once and then NextStep again and again until
// it returns 0. NextStep reads the record at nAgendaIndex and nProcessStepIndex, ExecuteStep wraps
// it with the kill flags and the counting, and DispatchStep picks the work by command. Fields of
// the current record travel in the szStep buffers, so one step at a time can use them. KillSession
// may run inside a waiting step, and the two share stepRunning to settle who logs the counts.
UiWindow *hwndConnect = nullptr;
int16_t nAgendaIndex = 0;
int16_t nProcessStepIndex = 0;
int16_t nStepRow = 0;
int16_t bSiteUnavailable = 0;
int16_t bStopRequested = 0;
int16_t nStepsDone = 0;
int16_t nStepsFailed = 0;
int16_t nStepsSkipped = 0;
int16_t nStepsKilled = 0;
int16_t bRunStarted = 0;
int16_t bRunKilled = 0;
char szStepSite[STEP_SITE_SIZE];
char szStepCommand[STEP_COMMAND_SIZE];
char szStepArg1[STEP_ARGUMENT_SIZE];
char szStepArg2[STEP_ARGUMENT_SIZE];

namespace {

constexpr int SCHEDULED_LIST = 175;
constexpr int LOG_VIEW = 174;

// The agenda at index of the Connect dialog's run list; false past its end.
bool RunAgenda(int index, char *name, size_t size) {
  return ListGetText(hwndConnect, RUN_AGENDA_LIST, index, name, size) >= 0;
}

// The callers pass 16-bit values, so the longest text, "-32768" with its terminator, takes 7 of
// the 8 bytes.
void WriteSessionNumber(const char *key, int value) {
  char text[8];
  FormatText(text, "%d", value);
  WriteProfileString(szIniFile, "Session", key, text);
}

// A step is on the call stack: a kill that comes now runs inside its waits,
// and the step is counted only once it has returned.
bool stepRunning = false;

void ResetLogThreshold() { nLogThreshold = Options.Verbose != 0 ? 0 : LOG_NORMAL; }

// Class 2 is FTP's positive completion, as in a 226 reply; any other class fails the step.
StepResult TransferResult(int replyClass) { return replyClass == 2 ? STEP_DONE : STEP_FAILED; }

StepResult RunFtpOperation(const char *record) {
  if (!ConnectSite(szStepSite, szStepArg1)) {
    // A refused change of directory fails this step only: the site is
    // there and answering.
    if (bConnected == 0)
      bSiteUnavailable = 1;
    return STEP_FAILED;
  }
  CopyText(szCurrentSite, szStepSite);
  bool refresh = EqualNoCase(szStepCommand, "Refresh");
  bool upload = EqualNoCase(szStepCommand, "Upload");
  bool download = EqualNoCase(szStepCommand, "Download");
  if (!refresh && !upload && !download) {
    LogMessage(LOG_NORMAL, "Unknown command - %s", record);
    return STEP_FAILED;
  }
  CopyText(szStepDir, szStepArg1);
  if (!ChangeDirectory(szStepArg1))
    return STEP_FAILED;
  if (refresh)
    return RefreshFileList() == 1 ? STEP_DONE : STEP_FAILED;
  if (upload)
    return TransferResult(UploadFile(szStepArg2));
  return TransferResult(
      DownloadFile(szStepArg2, GetListedFileSize(szStepSite, szStepArg1, szStepArg2)));
}

// A wrapper, so that ForgetLostConnection follows every one of the early returns above.
StepResult RunFtpStep(const char *record) {
  StepResult result = RunFtpOperation(record);
  ForgetLostConnection();
  return result;
}

// The last line of every run, killed or not.
void LogStepCounts() {
  LogMessage(LOG_ALWAYS, "\t%d steps done, %d failed, %d skipped", nStepsDone, nStepsFailed,
             nStepsSkipped);
}

// Killed steps get a counter of their own, which the counts line does not show.
void CountStep(StepResult result) {
  if (result == STEP_DONE)
    ++nStepsDone;
  else if (result == STEP_FAILED)
    ++nStepsFailed;
  else if (result == STEP_SKIPPED)
    ++nStepsSkipped;
  else
    ++nStepsKilled;
  if (result != STEP_DONE)
    RepeatStepLines();
  // The kill logged its end while this step still waited under it.
  if (result == STEP_KILLED)
    LogStepCounts();
}

// The web settings of the main settings file, read before each WWW step
// so that a change in the Options dialog counts from the next step on.
void ReadWebSettings() {
  ReadProfileString(szIniFile, "General", "Proxy", "", szWebProxy, sizeof szWebProxy);
  char seconds[16];
  ReadProfileString(szIniFile, "General", "Web Transfer Limit", "0", seconds, sizeof seconds);
  nWebTransferLimit = TextToInt32(seconds);
  if (nWebTransferLimit < 0)
    nWebTransferLimit = 0;
}

// The step's own work, by its command.
StepResult DispatchStep(const char *record) {
  // Site and command are required of every record, even a Wait; the two arguments read further
  // down may be missing.
  if (!GetStepField(record, 0, szStepSite) || !GetStepField(record, 1, szStepCommand)) {
    LogMessage(LOG_NORMAL, "\tStep [%s] not understood - skipped", record);
    return STEP_FAILED;
  }
  // This comes before the command is looked at, so a Wait or WWW step naming the site is skipped
  // too. Only a run of neighbouring steps is skipped: with szCurrentSite "A" unavailable, the
  // steps A, B, A give a skip, then B clears the flag, and the last A is tried again.
  if (bSiteUnavailable) {
    if (strcmp(szStepSite, szCurrentSite) == 0) {
      LogMessage(LOG_NORMAL, "\tSite [%s] not available - command %s skipped", szStepSite,
                 szStepCommand);
      return STEP_SKIPPED;
    }
    bSiteUnavailable = 0;
    szCurrentDir[0] = '\0';
    szCurrentSite[0] = '\0';
  }
  GetStepField(record, 2, szStepArg1);
  GetStepField(record, 3, szStepArg2);
  // Zero or a negative number handles waiting messages once and goes on. A kill during the pause
  // still returns STEP_DONE here; ExecuteStep turns it into STEP_KILLED.
  if (EqualNoCase(szStepCommand, "Wait")) {
    PauseSeconds(TextToInt32(szStepArg1));
    return STEP_DONE;
  }
  if (EqualNoCase(szStepCommand, "WWW")) {
    char pageFile[MAX_PATH_TEXT];
    BuildWWWPageFile(szStepArg2, pageFile, sizeof pageFile);
    ReadWebSettings();
    return GetWebPage(szStepSite, szStepArg1, pageFile) ? STEP_DONE : STEP_FAILED;
  }
  if (EqualNoCase(szStepCommand, "Mail")) {
    ReadMailAccount(&mailAccount);
    // SendMail reports success as 0, unlike the calls for the other commands.
    return SendMail(szStepSite, szStepArg1, GetMemberAddress) == 0 ? STEP_DONE : STEP_FAILED;
  }
  if (EqualNoCase(szStepCommand, "Usenet")) {
    ReadNewsAccount(&newsAccount);
    return PostArticle(szStepSite, szStepArg1, szStepArg2) ? STEP_DONE : STEP_FAILED;
  }
  if (EqualNoCase(szStepCommand, "Special"))
    return RequestService(szStepArg1) ? STEP_DONE : STEP_FAILED;
  // Every other command lands here, and an unknown one is found out only after the site has been
  // connected.
  return RunFtpStep(record);
}

} // namespace

// The agenda and step indexes are not reset here: the run starts wherever they point.
void RunSession(UiWindow *owner) {
  if (!OpenFileList())
    return;
  UseSessionReports();
  bCancelled = 0;
  nCommandBusy = 0;
  bSiteUnavailable = 0;
  nStepsDone = nStepsFailed = nStepsSkipped = nStepsKilled = 0;
  bRunKilled = 0;
  bRunStarted = 1;
  // Undoes the 99 an earlier kill left behind. It must precede the window, whose opening already
  // logs through BeginAgendas.
  ResetLogThreshold();
  RunProgressWindow(owner);
  SockCleanup();
  CloseFileList();
  // ExecuteStep turns away every record while this is set, so it must not outlive the run.
  bStopRequested = 0;
}

void BeginAgendas(UiWindow *progress) {
  nStepRow = 0;
  ListClear(progress, SCHEDULED_LIST);
  ListClear(progress, LOG_VIEW);
  char agenda[256], record[STEP_RECORD_SIZE], row[STEP_DESCRIPTION_SIZE + 8];
  char description[STEP_DESCRIPTION_SIZE];
  for (int n = 0; n < MAX_RUN_AGENDAS && RunAgenda(n, agenda, sizeof agenda); ++n) {
    FormatText(row, "Agenda: %s", agenda);
    ListAdd(progress, SCHEDULED_LIST, row);
    for (int s = 0; s < static_cast<int>(MAX_AGENDA_STEPS) &&
                    ReadAgendaStep(agenda, s, record, sizeof record);
         ++s) {
      DescribeStep(record, description);
      FormatText(row, "        %s", description);
      ListAdd(progress, SCHEDULED_LIST, row);
      // Titles take rows as well: if the first agenda has two steps, the second agenda's first
      // step is row 4, after title 0, steps 1 and 2, and title 3.
      if (n == nAgendaIndex && s == nProcessStepIndex)
        nStepRow = static_cast<int16_t>(ListCount(progress, SCHEDULED_LIST) - 1);
    }
  }
  LogMessage(LOG_NORMAL, "Starting processing");
  szCurrentDir[0] = '\0';
  szCurrentSite[0] = '\0';
}

int NextStep(UiWindow *progress) {
  char agenda[256];
  if (bStopRequested || !RunAgenda(nAgendaIndex, agenda, sizeof agenda)) {
    ExecuteStep("Stop");
    LogMessage(LOG_NORMAL, "Processing completed.");
    LogStepCounts();
    DeleteProfileSection(szIniFile, "Session");
    return 0;
  }
  char record[STEP_RECORD_SIZE];
  // The end of an agenda uses up a call of its own: no step runs, and 1 asks the window to call
  // again.
  if (!ReadAgendaStep(agenda, nProcessStepIndex, record, sizeof record)) {
    ++nStepRow; // past the next agenda's title row
    nProcessStepIndex = 0;
    ++nAgendaIndex;
    WriteSessionNumber("AgendaIndex", nAgendaIndex);
  } else {
    ListSelect(progress, SCHEDULED_LIST, nStepRow);
    ++nStepRow;
    ExecuteStep(record);
    // Advanced only after the step has returned, whatever its result. If the program ends during
    // step 3 the saved position still says 3; a failed or killed step 3 is passed over and leaves
    // 4.
    ++nProcessStepIndex;
  }
  WriteSessionNumber("ProcessStepIndex", nProcessStepIndex);
  return 1;
}

StepResult ExecuteStep(const char *record) {
  if (bStopRequested)
    return STEP_KILLED;
  if (EqualNoCase(record, "Stop")) {
    if (bConnected)
      DisconnectSite();
    AbortSession();
    return STEP_DONE;
  }
  // A cancel belongs to one step; left set, it would mark this one as killed too.
  bCancelled = 0;
  KeepStepLines();
  stepRunning = true;
  StepResult result = DispatchStep(record);
  stepRunning = false;
  // Overrides the step's own result, since a step cut short may still report done or failed.
  if (bStopRequested || bCancelled)
    result = STEP_KILLED;
  CountStep(result);
  return result;
}

void KillSession() {
  ShowHourglass();
  CloseFileList();
  // From here only lines of level 99 and up reach the log, until the next RunSession.
  nLogThreshold = 99;
  LogMessage(LOG_ALWAYS, "Begin:\tKilling session");
  // Set before the blocking call is cancelled, so code returning from that call already finds it.
  bCancelled = 1;
  SockCancelBlockingCall();
  // Window messages are handled meanwhile, but a step waiting beneath this call cannot go on until
  // KillSession returns.
  PauseSeconds(2);
  AbortSession();
  LogMessage(LOG_ALWAYS, "End:\tSession killed");
  bRunKilled = 1;
  if (!stepRunning)
    LogStepCounts();
  ShowArrow();
}
