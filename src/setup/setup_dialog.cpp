// The setup dialog: personal details and the destination, an animated
// emblem while it waits, then the copying, the options and the ending.
#include "setup/setup.h"

#include "platform/expand/expand.h"
#include "platform/profile/file_names.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"
#include "platform/ui/dialog.h"
#include "platform/ui/document_open.h"
#include "platform/ui/message_box.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

char szDestDir[SETUP_PATH_TEXT];
char szUserName[40];

namespace {

enum Control {
  IDC_PHONE = 101,
  IDC_PASSWORD = 102,
  IDC_USER_NAME = 103,
  IDC_REAL_NAME = 104,
  IDC_DEST_DIR = 105,
  IDC_OK = 321,
  IDC_CANCEL = 322,
  IDC_ANIMATION = 703,
};

constexpr int TIMER_ANIMATION = 701;
constexpr int ANIMATION_FRAMES = 37;
constexpr char LOOK_SOURCE[] = "CTL3DV2.DL_";
constexpr char LOOK_FILE[] = "look3d.qss";

char szRealName[40];
char szPassword[40];
char szPhone[40];
int IconNumber;

const char *kCopyErrors[] = {
    "The handle identifying the source file was not valid.",
    "The handle identifying the destination file was not valid.",
    "The source file format was not valid.",
    "There is insufficient space for the output file.",
    "There is insufficient memory for the required buffers.",
    "The handle identifying the internal data structures is invalid.",
    "The input parameter is out of the allowable range.",
    "The source file was compressed with an unrecognized compression algorithm.",
};

// The directory the destination is made in: it must exist, as only the
// destination itself is created.
void ParentDirectory(const char *path, char *buffer, size_t size) {
  std::string text = path;
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  size_t slash = text.rfind('/');
  if (text.empty())
    CopyText(buffer, size, "");
  else if (slash == std::string::npos)
    CopyText(buffer, size, ".");
  else
    CopyText(buffer, size, slash == 0 ? "/" : text.substr(0, slash).c_str());
}

bool DirectoryExists(const char *path) {
  std::error_code error;
  return path[0] != '\0' && std::filesystem::is_directory(path, error);
}

void RemoveTrailingSlash(char *path) {
  size_t length = strlen(path);
  if (length > 1 && path[length - 1] == '/')
    path[length - 1] = '\0';
}

// A shipped file: the extension of three characters ends in an underscore.
bool IsShippedName(const std::string &name) {
  size_t dot = name.rfind('.');
  return dot != std::string::npos && name.size() - dot == 4 && name.back() == '_';
}

std::vector<std::string> ShippedFiles() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(szSourceDir, error)) {
    std::error_code typeError;
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file(typeError) && IsShippedName(name) &&
        !EqualNoCase(name.c_str(), LOOK_SOURCE))
      names.push_back(name);
  }
  // Name order, so every run installs in the same order.
  std::sort(names.begin(), names.end());
  return names;
}

void ShowCopyError(long result) {
  if (result <= -1 && result >= -8)
    NoticeMsg("Error", true, "%s", kCopyErrors[-result - 1]);
}

// The 3-D look file goes to the user's data directory, where the program
// finds it wherever it was installed.
void InstallLook() {
  char source[SETUP_PATH_TEXT * 2];
  FormatText(source, "%s/%s", szSourceDir, LOOK_SOURCE);
  char directory[SETUP_PATH_TEXT];
  LookDirectory(directory, sizeof directory);
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  char target[SETUP_PATH_TEXT * 2];
  FormatText(target, "%s/%s", directory, LOOK_FILE);
  ExpandFile(source, target, false); // the look is a nicety: its failure is not shown
}

// A program's name on this system has no extension; ".exe" marks the
// shipped program, which is installed without it and executable.
bool TakeProgramExtension(char *name) {
  size_t length = strlen(name);
  if (length > 4 && EqualNoCase(name + length - 4, ".exe")) {
    name[length - 4] = '\0';
    return true;
  }
  return false;
}

void Ending(UiWindow *dlg) {
  StopTimer(dlg, TIMER_ANIMATION);
  PlayWaveResource("THUNDER");
  EndDialog(dlg, 0);
  char readme[SETUP_PATH_TEXT * 2];
  FormatText(readme, "%s/README.NOW", szSourceDir);
  OpenDocument(readme); // a missing README or opener is not reported
}

class SetupDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    IconNumber = 0;
    StartTimer(dlg, TIMER_ANIMATION, 50);
    LimitItemText(dlg, IDC_DEST_DIR, SETUP_PATH_TEXT - 1);
    char destination[SETUP_PATH_TEXT];
    const char *home = getenv("HOME");
    FormatText(destination, "%s/TAVROLIN", home ? home : "");
    SetItemText(dlg, IDC_DEST_DIR, destination);
    CenterDialog(dlg);
  }

  void OnTimer(UiWindow *dlg, int timer) override {
    if (timer != TIMER_ANIMATION)
      return;
    if (IconNumber > ANIMATION_FRAMES - 1)
      IconNumber = 0;
    char frame[16];
    FormatText(frame, "TVLICO%d", IconNumber + 1);
    SetItemIcon(dlg, IDC_ANIMATION, frame);
    ++IconNumber;
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == IDC_OK)
      Install(dlg);
    else if (control == IDC_CANCEL)
      Ending(dlg);
  }

  // The close button leaves as Cancel does.
  void OnClose(UiWindow *dlg) override { Ending(dlg); }

private:
  static void Install(UiWindow *dlg) {
    StopTimer(dlg, TIMER_ANIMATION);
    GetItemText(dlg, IDC_DEST_DIR, szDestDir);
    char checkDrive[SETUP_PATH_TEXT];
    ParentDirectory(szDestDir, checkDrive, sizeof checkDrive);
    if (!DirectoryExists(checkDrive)) {
      NoticeMsg("Error", true, "Could not find drive %s", checkDrive);
      return;
    }
    RemoveTrailingSlash(szDestDir);
    std::error_code ignored; // an existing directory is fine; copies report the rest
    std::filesystem::create_directory(szDestDir, ignored);
    NoticeMsg("Tavrolin Entertainment", false,
              "If your Windows sound capabilities\nare on, you will hear a series of\n"
              "QUACKs while we copy the install files");
    CopyShippedFiles();
    GetItemText(dlg, IDC_REAL_NAME, szRealName);
    GetItemText(dlg, IDC_USER_NAME, szUserName);
    GetItemText(dlg, IDC_PASSWORD, szPassword);
    GetItemText(dlg, IDC_PHONE, szPhone);
    GetItemText(dlg, IDC_DEST_DIR, szDestDir);
    RemoveTrailingSlash(szDestDir);
    RunSetupOptions();
    Ending(dlg);
  }
};

} // namespace

void LookDirectory(char *buffer, size_t size) { UserDataDirectory(buffer, size); }

void CopyShippedFiles() {
  InstallLook();
  int FilesProcessed = 0;
  bool DoTheQuack = false;
  for (const std::string &name : ShippedFiles()) {
    ++FilesProcessed;
    char source[SETUP_PATH_TEXT * 2];
    FormatText(source, "%s/%s", szSourceDir, name.c_str());
    char ExpName[SETUP_PATH_TEXT];
    long result = ExpandedName(source, ExpName, sizeof ExpName);
    if (result == 0) {
      bool program = TakeProgramExtension(ExpName);
      char target[SETUP_PATH_TEXT * 2];
      FormatText(target, "%s/%s", szDestDir, ExpName);
      result = ExpandFile(source, target, program);
    }
    if (result < 0)
      ShowCopyError(result);
    if (DoTheQuack) {
      PlayWaveResource("QUACK");
      DoTheQuack = false;
    } else {
      DoTheQuack = true;
    }
  }
  if (FilesProcessed == 0)
    NoticeMsg("Error", true, "No files found to install!");
}

void RunSetup() {
  LoadDialogTemplates(":/setup.dlg");
  PlayWaveResource("WANTME");
  SetupDlgProc proc;
  RunDialog("SETUPDLG", nullptr, proc);
}
