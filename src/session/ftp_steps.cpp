// The FTP step operations the step dispatcher calls: connection reuse and
// retries, the directory change, and the three transfers of an agenda, each
// framed by its Begin and End lines in the session log.
#include "session/ftp_steps.h"

#include "config/options_record.h"
#include "config/recent_downloads.h"
#include "config/settings_files.h"
#include "config/stdio_file.h"
#include "filelist/listing_capture.h"
#include "net/ftp_control.h"
#include "net/ftp_data.h"
#include "net/site_address.h"
#include "net/socket_calls.h"
#include "net/stream_copy.h"
#include "platform/profile/profile.h"
#include "platform/profile/temp_files.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_loop.h"
#include "session/network_reports.h"
#include "session/session_log.h"
#include "session/sftp_steps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

char szCurrentSite[STEP_SITE_SIZE] = "";
char szCurrentDir[STEP_ARGUMENT_SIZE] = "";
char szStepDir[STEP_ARGUMENT_SIZE] = "";
int16_t nConnectAttempts = 0;
int16_t nIdleCheckSeconds = 5;

namespace {

constexpr int PAUSE_TEXT = 200; // the progress window's pause countdown

// "RETR " or "STOR " and a name as long as a step argument.
constexpr size_t TRANSFER_COMMAND_SIZE = STEP_ARGUMENT_SIZE + 8;
constexpr size_t LISTING_PATH_SIZE = 4096;

// The 8.3 local name: what the download directory's file system once
// accepted, and what users of the program expect to find there.
constexpr size_t BASE_LENGTH = 8;
constexpr size_t EXTENSION_LENGTH = 3;
constexpr size_t BASE_SIZE = BASE_LENGTH + 1;
constexpr size_t EXTENSION_SIZE = 8; // room for ".910" and ".999"

// Letters and digits are tested by hand: the display library sets the
// user's locale, and a local name must never depend on it.
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("~!@#$%^&()-_+=", c) != nullptr);
}

// Base and extension of the local name, before any numbering.
void SplitRemoteName(const char *remoteName, char (&base)[BASE_SIZE],
                     char (&extension)[EXTENSION_SIZE]) {
  const char *at = remoteName;
  while (*at == '.')
    ++at;
  size_t kept = 0;
  for (; *at != '\0' && *at != '.' && kept < BASE_LENGTH; ++at)
    if (IsNameCharacter(*at))
      base[kept++] = *at;
  base[kept] = '\0';

  // A base cut at eight characters still takes its extension from the
  // next dot: verylongname.c becomes verylong.c.
  CopyText(extension, ".");
  const char *dot = strchr(at, '.');
  if (dot == nullptr)
    return;
  kept = 1;
  for (at = dot + 1; *at != '\0' && *at != '.' && kept <= EXTENSION_LENGTH; ++at)
    if (IsNameCharacter(*at))
      extension[kept++] = *at;
  extension[kept] = '\0';
}

// Any directory entry counts, a dangling link too: a download never writes
// through a name that is already there.
bool IsTaken(const char *path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

// A name whose extension is empty gets no trailing dot: "name." would keep
// the dot as part of the name, which no user expects.
bool UseIfFree(const char *directory, const char *base, const char *extension,
               char (&path)[DOWNLOAD_PATH_SIZE], char (&localName)[DOWNLOAD_NAME_SIZE]) {
  FormatText(localName, "%s%s", base, strcmp(extension, ".") == 0 ? "" : extension);
  FormatText(path, "%s/%s", directory, localName);
  return !IsTaken(path);
}

void LogDownloadEnd(bool downloaded, const char *remoteName, const char *localName) {
  if (strcmp(localName, remoteName) != 0) {
    if (downloaded)
      LogMessage(LOG_NORMAL, "End:\tFile %s (renamed to %s) downloaded", remoteName, localName);
    else
      LogMessage(LOG_NORMAL, "End:\tDownload of file %s (%s) failed!", remoteName, localName);
  } else if (downloaded) {
    LogMessage(LOG_NORMAL, "End:\tFile %s downloaded", remoteName);
  } else {
    LogMessage(LOG_NORMAL, "End:\tDownload of file %s failed!", remoteName);
  }
}

// The upload's remote name: the file's own name, lower-cased, as every
// upload is stored. Only "/" separates: a backslash is an ordinary
// character of a name here.
void RemoteNameOf(const char *localPath, char (&remoteName)[STEP_ARGUMENT_SIZE]) {
  const char *slash = strrchr(localPath, '/');
  CopyText(remoteName, slash != nullptr ? slash + 1 : localPath);
  for (char *c = remoteName; *c != '\0'; ++c)
    if (*c >= 'A' && *c <= 'Z')
      *c = static_cast<char>(*c - 'A' + 'a');
}

// TMP names the directory when it is set and exists; otherwise the run
// time's own choice.
void TemporaryDirectory(char (&directory)[LISTING_PATH_SIZE]) {
  std::error_code error;
  const char *tmp = getenv("TMP");
  if (tmp != nullptr && *tmp != '\0' && std::filesystem::is_directory(tmp, error)) {
    CopyText(directory, tmp);
    return;
  }
  std::filesystem::path system = std::filesystem::temp_directory_path(error);
  CopyText(directory, error ? "/tmp" : system.c_str());
}

// What tells the server's file apart from another of the same name: its
// size and its modification time, each where the server tells it.
struct RemoteIdentity {
  int64_t lSize = -1;
  char szDate[FILE_DATE_SIZE] = "";
};

bool Identified(const RemoteIdentity &id) { return id.lSize >= 0 || id.szDate[0] != '\0'; }

bool SameIdentity(const RemoteIdentity &a, const RemoteIdentity &b) {
  return a.lSize == b.lSize && strcmp(a.szDate, b.szDate) == 0;
}

// A part left by an earlier download waits for the decision to resume it.
bool PartWaiting(const char *partPath) {
  std::error_code error;
  if (std::filesystem::symlink_status(partPath, error).type() !=
      std::filesystem::file_type::regular)
    return false;
  return std::filesystem::file_size(partPath, error) > 0 && !error;
}

// The date for every download, so that a part it leaves behind knows it;
// SIZE only where it is needed, as a download's own transfer usually
// announces its size (150 ... (N bytes)) at no cost.
RemoteIdentity AskIdentity(const char *remoteName, bool askSize) {
  RemoteIdentity id;
  if (bSftpSession) {
    SftpFileIdentity(remoteName, &id.lSize, id.szDate, sizeof id.szDate);
    return id;
  }
  if (askSize)
    id.lSize = FtpFileSize(&ftpControl, remoteName);
  FtpFileDate(&ftpControl, remoteName, id.szDate);
  return id;
}

// The identity file beside a part: "<size> <date>", "-" for what the
// server did not tell. It is written when the part is started and goes
// with it.
bool WriteIdentity(const char *idPath, const RemoteIdentity &id) {
  StdioFile file(fopen(idPath, "w"));
  if (file == nullptr)
    return false;
  bool written = fprintf(file.get(), "%lld %s\n", static_cast<long long>(id.lSize),
                         id.szDate[0] != '\0' ? id.szDate : "-") > 0;
  return fclose(file.release()) == 0 && written;
}

bool ReadIdentity(const char *idPath, RemoteIdentity *id) {
  StdioFile file(fopen(idPath, "r"));
  char line[64];
  if (file == nullptr || fgets(line, sizeof line, file.get()) == nullptr)
    return false;
  long long size = 0;
  char date[FILE_DATE_SIZE];
  if (sscanf(line, "%lld %15s", &size, date) != 2)
    return false;
  id->lSize = size;
  CopyText(id->szDate, strcmp(date, "-") == 0 ? "" : date);
  return true;
}

void RemovePart(const char *partPath, const char *idPath) {
  std::error_code error;
  std::filesystem::remove(partPath, error);
  std::filesystem::remove(idPath, error);
}

// Where a download into partPath starts: the size of the part an earlier
// download left, when the server's file is provably the one that part
// began (the same size and date as its identity file says, and no smaller
// than the part); otherwise 0, and the file comes whole. A server that
// tells neither size nor date cannot prove it.
int64_t ResumeOffset(const char *partPath, bool partWaiting, const char *idPath,
                     const char *remoteName, const RemoteIdentity &id) {
  std::error_code error;
  if (!partWaiting)
    return 0;
  auto partSize = static_cast<int64_t>(std::filesystem::file_size(partPath, error));
  if (error || !Identified(id))
    return 0;
  RemoteIdentity stored;
  if (!ReadIdentity(idPath, &stored) || !SameIdentity(stored, id) ||
      (id.lSize >= 0 && partSize > id.lSize)) {
    LogMessage(LOG_NORMAL, "\tRemote file %s changed - downloading it whole", remoteName);
    return 0;
  }
  return partSize;
}

// The size the server gave for the file: SIZE's, or the transfer's own
// announcement when the file came whole; -1 when neither.
int64_t AnnouncedSize(const RemoteIdentity &id) {
  if (id.lSize >= 0)
    return id.lSize;
  return lRestartOffset == 0 ? lAnnouncedSize : -1;
}

// Whether the part holds as many bytes as the server announced (true when
// it announced none); the local size into *local.
bool SizeAsAnnounced(const char *partPath, int64_t announced, int64_t *local) {
  std::error_code error;
  *local = static_cast<int64_t>(std::filesystem::file_size(partPath, error));
  return announced < 0 || (!error && *local == announced);
}

// The server's own words for a refusal, on a line before the step's end:
// a kill or a lost answer has none.
void LogRefusal(const char *what) {
  if (!bSftpSession && ftpControl.nReplyCode >= 400 && bCancelled == 0 && !ftpControl.bOutOfStep &&
      ftpControl.szReplyLine[0] != '\0')
    LogMessage(LOG_NORMAL, "\t%s refused - %s", what, ftpControl.szReplyLine);
}

// The control connection and any data connection closed without a word.
void CloseFtpSockets() {
  if (bSftpSession)
    SftpCloseSite(true);
  data_skt = ReleaseSocket(data_skt);
  listen_skt = ReleaseSocket(listen_skt);
  CloseConversation(&ftpControl);
  bConnected = 0;
}

// When the control connection was last known to work: a step that used it
// ended, or a connect or check succeeded.
long long lastConnectionUse = 0;

// A connection that rested longer than nIdleCheckSeconds (a Wait step, a
// long local pause) may have been closed by the server or a router
// meanwhile: NOOP tells, before a step counts on it. A dead one is
// dropped without a farewell, so the step connects again.
bool StillConnected(const char *site) {
  if (MillisecondClock() - lastConnectionUse <= nIdleCheckSeconds * 1000LL)
    return true;
  if (bSftpSession ? SftpStillAnswers() : SendCommand(&ftpControl, "NOOP") == 2) {
    lastConnectionUse = MillisecondClock();
    return true;
  }
  LogMessage(LOG_NORMAL, "\tConnection to %s lost while idle", site);
  CloseFtpSockets();
  return false;
}

} // namespace

int ConnectSite(const char *site, const char *directory) {
  if (bConnected != 0) {
    if (strcmp(site, szCurrentSite) == 0 && StillConnected(site)) {
      lastConnectionUse = MillisecondClock();
      return strcmp(directory, szCurrentDir) == 0 ? 1 : ChangeDirectory(directory);
    }
    if (bConnected != 0)
      DisconnectSite();
  }
  CopyText(szCurrentDir, "");
  CopyText(szCurrentSite, "");
  nConnectAttempts = 0;
  LogMessage(LOG_NORMAL, "Begin:\tConnecting to %s", site);
  int attempts = 0;
  for (;;) {
    ++attempts;
    bool final = false;
    if (OpenSite(site, &final) != 0 || bCancelled != 0 || final)
      break;
    if (++nConnectAttempts > Options.nRetry)
      break;
    PauseSeconds(Options.nRetryDelay);
    // A kill during the pause must not cost one more attempt.
    if (bCancelled != 0)
      break;
    LogMessage(LOG_NORMAL, "\tRetrying %s", site);
  }
  // Also after a failure: the run remembers this site as unavailable.
  CopyText(szCurrentSite, site);
  lastConnectionUse = MillisecondClock();
  if (bConnected != 0)
    return ChangeDirectory(directory);
  LogMessage(LOG_NORMAL, "End:\tHammer site [%s] failed at %d attempts", site, attempts);
  CopyText(szCurrentDir, "");
  return 0;
}

namespace {

// The entry of names that a key of section "General" holds, without regard
// to case; the first one when the key is missing or holds another word.
int16_t ReadGeneralChoice(const char *key, const char *const *names, int16_t count) {
  char choice[24];
  ReadProfileString(szIniFile, "General", key, names[0], choice, sizeof choice);
  for (int16_t at = 0; at < count; ++at)
    if (EqualNoCase(choice, names[at]))
      return at;
  return 0;
}

} // namespace

const char *const kTransferModeNames[CHOICE_COUNT] = {"Auto", "Passive", "Active"};
const char *const kExistingFilesNames[CHOICE_COUNT] = {"Number", "Replace", "Skip unchanged"};

void ReadTransferMode() {
  static_assert(TRANSFER_AUTO == 0 && TRANSFER_PASSIVE == 1 && TRANSFER_ACTIVE == 2);
  nTransferMode = ReadGeneralChoice("Transfer Mode", kTransferModeNames, CHOICE_COUNT);
}

int16_t nExistingFiles = EXISTING_NUMBER;

void ReadExistingFiles() {
  nExistingFiles = ReadGeneralChoice("Existing Files", kExistingFilesNames, CHOICE_COUNT);
}

int OpenSite(const char *site, bool *final) {
  *final = false;
  if (IsSftpSite(site)) {
    if (SftpOpenSite(site, final) == 0)
      return 0;
  } else {
    ReadTransferMode();
    bool open = FtpOpen(&ftpControl, site);
    // A password that is nowhere is not found by asking again.
    *final = bPasswordMissing;
    if (!open)
      return 0;
  }
  LogMessage(LOG_NORMAL, "End:\tConnected to %s", site);
  bConnected = 1;
  return 1;
}

void DisconnectSite() {
  LogMessage(LOG_NORMAL, "Begin:\tDisconnecting from host");
  if (bSftpSession)
    SftpCloseSite(false);
  data_skt = ReleaseSocket(data_skt);
  listen_skt = ReleaseSocket(listen_skt);
  LeaveConversation(&ftpControl, "QUIT");
  bConnected = 0;
  LogMessage(LOG_NORMAL, "End:\tDisconnected from host.");
}

int AbortSession() {
  bCancelled = 1;
  SockCancelBlockingCall();
  // The interrupted exchange may still hold the busy count; ABOR and QUIT
  // must not be refused because of it.
  nCommandBusy = 0;
  if (bSftpSession)
    SftpCloseSite(true);
  if (ftpControl.socket != kNoSocket && !ftpControl.bOutOfStep) {
    // A kill must end promptly whatever the time-out, even with a server
    // that no longer answers: each reply gets a short wait only.
    BeginFarewell(&ftpControl);
    SendCommand(&ftpControl, "ABOR");
    EndFarewell(&ftpControl);
  }
  LeaveConversation(&ftpControl, "QUIT");
  CloseFtpSockets();
  return 1;
}

int ChangeDirectory(const char *directory) {
  if (strcmp(directory, szCurrentDir) == 0)
    return 1;
  LogMessage(LOG_NORMAL, "Begin:\tChanging directory to %s", directory);
  // Only a 2xx means the server is there now: anything else (a refusal, no
  // reply, a command not sent) would send the next transfer elsewhere.
  if (bSftpSession ? SftpChangeDirectory(directory) != 1
                   : FtpChangeDir(&ftpControl, directory) != 2) {
    LogRefusal("Change directory");
    LogMessage(LOG_NORMAL, "End:\tChange directory to %s failed!", directory);
    return 0;
  }
  LogMessage(LOG_NORMAL, "End:\tChanged directory to %s", directory);
  CopyText(szCurrentDir, directory);
  CopyText(szStepDir, directory);
  return 1;
}

bool BuildDownloadPath(const char *directory, const char *remoteName,
                       char (&path)[DOWNLOAD_PATH_SIZE], char (&localName)[DOWNLOAD_NAME_SIZE]) {
  char base[BASE_SIZE];
  char extension[EXTENSION_SIZE];
  SplitRemoteName(remoteName, base, extension);
  if (UseIfFree(directory, base, extension, path, localName) ||
      nExistingFiles != EXISTING_NUMBER)
    return true;

  // One digit in place of the extension's last character (of the dot
  // itself when there is nothing after it).
  size_t last = strlen(extension) - 1;
  for (char digit = '0'; digit <= '9'; ++digit) {
    extension[last] = digit;
    if (UseIfFree(directory, base, extension, path, localName))
      return true;
  }

  // Two digits after what the one-digit tries left: ".tx9" keeps ".t" and
  // becomes ".t10"; ".9" (from ".x") stays and becomes ".910".
  char kept[EXTENSION_SIZE];
  CopyTextN(kept, sizeof kept, extension, strlen(extension) >= 3 ? 2 : strlen(extension));
  for (int number = 10; number <= 99; ++number) {
    FormatText(extension, "%s%02d", kept, number);
    if (UseIfFree(directory, base, extension, path, localName))
      return true;
  }

  for (int number = 100; number <= 999; ++number) {
    FormatText(extension, ".%d", number);
    if (UseIfFree(directory, base, extension, path, localName))
      return true;
  }
  CopyText(path, "");
  CopyText(localName, "");
  return false;
}

// A new part that stays for the next run keeps what identifies the
// server's file: the size SIZE or the transfer announced, and the date.
void KeepIdentity(const char *partPath, const char *idPath, RemoteIdentity id) {
  if (!PartWaiting(partPath))
    return;
  if (id.lSize < 0)
    id.lSize = lAnnouncedSize;
  if (Identified(id) && !WriteIdentity(idPath, id))
    LogMessage(LOG_NORMAL, "\tFailed to write file %s", idPath);
}

// RETR into partPath from offset on, and the check of what arrived: a
// file whose size is not what the server announced is no download. A
// resumed one (a server may take REST and still send from the start) is
// fetched whole once more; otherwise the part goes.
int FetchPart(const char *remoteName, const char *partPath, const char *idPath,
              const RemoteIdentity &id, int64_t offset) {
  if (bSftpSession)
    return SftpFetchFile(remoteName, partPath, offset, id.lSize);
  char command[TRANSFER_COMMAND_SIZE];
  FormatText(command, "RETR %s", remoteName);
  for (;;) {
    int result = FtpGet(&ftpControl, command, partPath, 'I', offset);
    if (result != 2)
      return result;
    int64_t announced = AnnouncedSize(id);
    int64_t local = 0;
    if (SizeAsAnnounced(partPath, announced, &local))
      return result;
    if (lRestartOffset > 0) {
      LogMessage(LOG_NORMAL, "\tSize of %s is %lld, the server announced %lld - downloading it whole",
                 remoteName, static_cast<long long>(local), static_cast<long long>(announced));
      offset = 0;
      continue;
    }
    LogMessage(LOG_NORMAL, "\tSize of %s is %lld, the server announced %lld - not kept", remoteName,
               static_cast<long long>(local), static_cast<long long>(announced));
    RemovePart(partPath, idPath);
    return 4;
  }
}

// The local file is the server's file when it has the server's size and
// is no older than the server's date; a server that tells neither cannot
// show that.
bool LocalFileUnchanged(const char *path, const RemoteIdentity &id) {
  struct stat local;
  if (id.lSize < 0 || id.szDate[0] == '\0' || lstat(path, &local) != 0 || !S_ISREG(local.st_mode))
    return false;
  struct tm remote {};
  if (sscanf(id.szDate, "%4d%2d%2d%2d%2d%2d", &remote.tm_year, &remote.tm_mon, &remote.tm_mday,
             &remote.tm_hour, &remote.tm_min, &remote.tm_sec) != 6)
    return false;
  remote.tm_year -= 1900;
  remote.tm_mon -= 1;
  return local.st_size == id.lSize && local.st_mtime >= timegm(&remote);
}

int DownloadFile(const char *remoteName, int64_t expectedSize) {
  LogMessage(LOG_NORMAL, "Begin:\tDownload of %s", remoteName);
  ReadExistingFiles();
  char path[DOWNLOAD_PATH_SIZE];
  char localName[DOWNLOAD_NAME_SIZE];
  // Unless the user wants it replaced, an existing file is never
  // overwritten, so without a free name there is no download.
  if (!BuildDownloadPath(Options.szDownload, remoteName, path, localName)) {
    LogMessage(LOG_NORMAL, "\tNo free local name for %s in %s", remoteName, Options.szDownload);
    LogMessage(LOG_NORMAL, "End:\tDownload of file %s failed!", remoteName);
    return 0;
  }
  // The data goes to the part file, and only a whole file takes the local
  // name: a file under its final name is always complete, and what a kill
  // or a failure leaves is resumed by the next download to that name, once
  // the server shows it still has the same file.
  char partPath[DOWNLOAD_PATH_SIZE + 8];
  char idPath[DOWNLOAD_PATH_SIZE + 16];
  FormatText(partPath, "%s.part", path);
  FormatText(idPath, "%s.part.id", path);
  bool partWaiting = PartWaiting(partPath);
  bool compare = nExistingFiles == EXISTING_SKIP_UNCHANGED && IsTaken(path);
  // The progress bar needs a size: the listing's, else the one the
  // transfer itself announces, else SIZE's.
  bool sizeUnknown = expectedSize <= 0 && !FtpAnnouncesSizes();
  RemoteIdentity id = AskIdentity(remoteName, partWaiting || compare || sizeUnknown);
  if (compare && LocalFileUnchanged(path, id)) {
    LogMessage(LOG_NORMAL, "\tFile %s unchanged - skipped", remoteName);
    return 2;
  }
  bShowProgress = 1;
  lTransferSize = expectedSize > 0 ? expectedSize : id.lSize;
  int64_t offset = ResumeOffset(partPath, partWaiting, idPath, remoteName, id);
  std::error_code error;
  if (offset == 0)
    std::filesystem::remove(idPath, error);
  int result = FetchPart(remoteName, partPath, idPath, id, offset);
  SetItemText(hwndProgress, PAUSE_TEXT, "");
  bShowProgress = 0;
  if (result == 2 && !PutFileInPlace(partPath, path))
    result = 0;
  if (result == 2)
    std::filesystem::remove(idPath, error);
  else if (offset == 0)
    KeepIdentity(partPath, idPath, id);
  LogRefusal("Download");
  // Only a file that arrived whole and that the server called complete
  // counts as downloaded.
  if (result == 2 && !AddRecentDownload(szCurrentSite, remoteName, expectedSize))
    LogMessage(LOG_NORMAL, "\tRecent downloads file %s not written", szRecentFile);
  LogDownloadEnd(result == 2, remoteName, localName);
  return result;
}

int UploadFile(const char *localPath) {
  // Only the remote name is lower-cased: on a file system that tells case
  // apart, a lower-cased local path would name another file.
  char remoteName[STEP_ARGUMENT_SIZE];
  RemoteNameOf(localPath, remoteName);
  char command[TRANSFER_COMMAND_SIZE];
  FormatText(command, "STOR %s", remoteName);
  LogMessage(LOG_NORMAL, "Begin:\tStarting upload of %s", localPath);
  bShowProgress = 1;
  int result = bSftpSession ? SftpUploadFile(localPath, remoteName)
                            : FtpPut(&ftpControl, command, localPath, 'I');
  SetItemText(hwndProgress, PAUSE_TEXT, "");
  bShowProgress = 0;
  if (result == 2) {
    LogMessage(LOG_NORMAL, "End:\tUpload sucessful");
  } else {
    LogRefusal("Upload");
    LogMessage(LOG_NORMAL, "End:\tUpload failed!");
  }
  return result;
}

int RefreshFileList() {
  LogMessage(LOG_NORMAL, "Begin:\tRetrieving file list");
  char directory[LISTING_PATH_SIZE];
  TemporaryDirectory(directory);
  char listing[LISTING_PATH_SIZE];
  if (!CreateTemporaryFile(directory, "File", listing, sizeof listing)) {
    LogMessage(LOG_NORMAL, "\tNo temporary file in %s", directory);
    LogMessage(LOG_NORMAL, "End:\tRetrieve file list failed!");
    return 0;
  }
  // MLSD gives exact sizes and dates in one layout; LIST's layout is the
  // server's own.
  // An SFTP directory is written as MLSD lines: exact sizes and dates too.
  bool machine = bSftpSession || FtpHasMachineListing(&ftpControl);
  int result = 0;
  if (bSftpSession)
    result = SftpListDirectory(listing) ? 2 : 4;
  else
    result = FtpGet(&ftpControl, machine ? "MLSD" : "LIST", listing, 'A');
  int outcome = 0;
  // A refused or broken LIST leaves the stored entries as they were: an
  // empty or partial listing must not replace the directory's entries.
  // szCurrentSite is the step's site: the dispatcher copies it there once
  // connected. A listing that arrived but could not be stored (the table
  // busy or full) is no retrieved list either.
  bool stored = result == 2 && (machine ? CaptureMachineListing(szCurrentSite, szStepDir, listing)
                                        : CaptureListing(szCurrentSite, szStepDir, listing));
  if (!stored) {
    if (result != 2)
      LogRefusal("File list");
    LogMessage(LOG_NORMAL, "End:\tRetrieve file list failed!");
  } else {
    LogMessage(LOG_NORMAL, "End:\tRetrieved file list");
    outcome = 1;
  }
  std::remove(listing);
  return outcome;
}

void ForgetLostConnection() {
  bool lost = bSftpSession ? !SftpSessionUsable() : ftpControl.bOutOfStep;
  if (bConnected != 0 && !lost)
    lastConnectionUse = MillisecondClock();
  if (bConnected == 0 || !lost)
    return;
  LogMessage(LOG_NORMAL, "\tNo whole reply from %s - connection closed", szCurrentSite);
  CloseFtpSockets();
  CopyText(szCurrentDir, "");
}
