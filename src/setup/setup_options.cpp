// The setup's options dialog: the first options, offered with starting
// values, written as the program's configuration file on OK. Nothing is
// checked here; the program checks the options when the user goes online.
#include "setup/setup.h"

#include "config/options_record.h"
#include "platform/profile/file_names.h"
#include "platform/profile/temp_files.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_numbers.h"
#include "platform/ui/dialog.h"

#include <cstdio>

namespace {

enum Control {
  IDC_DOWNLOAD = 123,
  IDC_DROP_ON_LOW = 124,
  IDC_DROP_CPS = 125,
  IDC_DROP_SECONDS = 126,
  IDC_LOGIN_SITE = 139,
  IDC_MAIL_HOST = 149,
  IDC_NEWS_HOST = 150,
  IDC_RETRY = 157,
  IDC_BACKUP = 110,
  IDC_TIMEOUT = 181,
  IDC_USERNAME = 185,
  IDC_VERBOSE = 186,
  IDC_RETRY_DELAY = 187,
  IDC_HELP = 702,
};

char szTemp[200];

struct TextField {
  int id;
  char *field;
  size_t size;
};

struct NumberField {
  int id;
  int16_t *field;
  const char *offered;
};

struct CheckField {
  int id;
  int16_t *field;
};

// The fields in the order the dialog reads them back.
const TextField kTexts[] = {{IDC_USERNAME, Options.szUsername, sizeof Options.szUsername},
                            {IDC_LOGIN_SITE, Options.szLoginSite, sizeof Options.szLoginSite},
                            {IDC_DOWNLOAD, Options.szDownload, sizeof Options.szDownload},
                            {IDC_MAIL_HOST, Options.szMailHost, sizeof Options.szMailHost},
                            {IDC_NEWS_HOST, Options.szNewsHost, sizeof Options.szNewsHost}};
const NumberField kNumbers[] = {{IDC_DROP_CPS, &Options.nDropCPS, "200"},
                                {IDC_DROP_SECONDS, &Options.nDropSeconds, "90"},
                                {IDC_RETRY, &Options.nRetry, "3"},
                                {IDC_RETRY_DELAY, &Options.nRetryDelay, "2"},
                                {IDC_TIMEOUT, &Options.nTimeout, "65"}};
const CheckField kChecks[] = {{IDC_DROP_ON_LOW, &Options.DropOnLow},
                              {IDC_VERBOSE, &Options.Verbose},
                              {IDC_BACKUP, &Options.Backup}};

// Writes the record beside the program to be, through a temporary file
// renamed over the old one, so a failure never leaves half a record. The
// name is found without regard to case, so a reinstall replaces the file
// the program already uses.
void WriteConfiguration() {
  char built[SETUP_PATH_TEXT + 16];
  FormatText(built, "%s/TAVROLIN.CFG", szDestDir);
  char szOptionsFile[SETUP_PATH_TEXT + 16];
  if (!ResolveFileCase(built, szOptionsFile, sizeof szOptionsFile))
    return;
  char temporary[SETUP_PATH_TEXT + 32];
  if (!CreateTemporaryFile(szDestDir, ".TAVROLIN.CFG.", temporary, sizeof temporary))
    return; // a destination that cannot be written gets no configuration
  unsigned char stored[OPTIONS_RECORD_SIZE];
  EncodeOptions(Options, stored);
  FILE *out = fopen(temporary, "wb");
  bool written = out && fwrite(stored, 1, sizeof stored, out) == sizeof stored;
  if (out && fclose(out) != 0)
    written = false;
  if (!written || rename(temporary, szOptionsFile) != 0)
    remove(temporary);
}

class SetupOptionsProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemText(dlg, IDC_USERNAME, szUserName);
    SetItemText(dlg, IDC_DOWNLOAD, szDestDir);
    for (const NumberField &number : kNumbers)
      SetItemText(dlg, number.id, number.offered);
    CenterDialog(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    if (control == 1) {
      ReadFields(dlg);
      WriteConfiguration();
      PlayWaveResource("BEBACK");
      EndDialog(dlg, 1);
    } else if (control == 2) {
      EndDialog(dlg, 0);
    }
    // Help (702) has nothing to show during setup: the help comes with the
    // program once it is installed.
  }

private:
  static void ReadFields(UiWindow *dlg) {
    for (const TextField &text : kTexts)
      GetItemText(dlg, text.id, text.field, text.size);
    for (const NumberField &number : kNumbers) {
      GetItemText(dlg, number.id, szTemp);
      *number.field = TextToInt16(szTemp);
    }
    for (const CheckField &check : kChecks)
      *check.field = IsItemChecked(dlg, check.id) ? 1 : 0;
  }
};

} // namespace

bool RunSetupOptions() {
  SetupOptionsProc proc;
  return RunDialog("OPTIONSDLG", nullptr, proc) == 1;
}
