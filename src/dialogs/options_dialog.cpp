// The options dialog works on the options record itself; nothing is
// checked here, the main window runs the configuration check afterwards.
#include "dialogs/options_dialog.h"

#include "config/options_record.h"
#include "config/settings_files.h"
#include "dialogs/help_topics.h"
#include "dialogs/network_dialog.h"
#include "net/ftp_data.h"
#include "session/ftp_steps.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_numbers.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace {

// Moves values between the dialog's controls and the global options record by way of three tables
// that pair a control with a field, one each for texts, numbers and check boxes. Opening copies
// the record into the controls; OK copies them back through the same tables and then writes the
// options file, while Cancel leaves the record alone. A plain new option therefore needs a control
// and a table row. The transfer mode goes its own way, through a global variable and the main
// settings file.
enum Control {
  IDC_USERNAME = 185,
  IDC_LOGIN_SITE = 139,
  IDC_DROP_ON_LOW = 124,
  IDC_DROP_CPS = 125,
  IDC_DROP_SECONDS = 126,
  IDC_RETRY = 213,
  IDC_RETRY_DELAY = 187,
  IDC_TIMEOUT = 181,
  IDC_DOWNLOAD = 216,
  IDC_MAIL_HOST = 149,
  IDC_NEWS_HOST = 150,
  IDC_VERBOSE = 186,
  IDC_BACKUP = 210,
  IDC_HELP = 135,
  IDC_TRANSFER_MODE = 220,
  IDC_NETWORK = 221,
};

// The field points straight into the options record, and size is the bound GetItemText gets when
// the text is read back.
struct TextField {
  int id;
  char *field;
  size_t size;
};

struct NumberField {
  int id;
  int16_t *field;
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
// These fields are 16 bits wide, so the text goes through TextToInt16 on the way back.
const NumberField kNumbers[] = {{IDC_DROP_CPS, &Options.nDropCPS},
                                {IDC_DROP_SECONDS, &Options.nDropSeconds},
                                {IDC_RETRY, &Options.nRetry},
                                {IDC_RETRY_DELAY, &Options.nRetryDelay},
                                {IDC_TIMEOUT, &Options.nTimeout}};
const CheckField kChecks[] = {{IDC_DROP_ON_LOW, &Options.DropOnLow},
                              {IDC_VERBOSE, &Options.Verbose},
                              {IDC_BACKUP, &Options.Backup}};

class OptionsDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{1, "ICONOK"}, {IDC_HELP, "ICONHELP"}, {2, "ICONCANCEL"}});
    for (const TextField &text : kTexts)
      SetItemText(dlg, text.id, text.field);
    for (const NumberField &number : kNumbers) {
      // The longest 16-bit value, "-32768", takes 6 characters and a zero byte, so 8 are enough.
      char value[8];
      FormatText(value, "%d", *number.field);
      SetItemText(dlg, number.id, value);
    }
    for (const CheckField &check : kChecks)
      CheckItem(dlg, check.id, *check.field != 0);
    // The names are added in array order, so a row's index is the mode's number; ListSelect below
    // and ReadFields both count on that.
    for (const char *mode : kTransferModeNames)
      ListAdd(dlg, IDC_TRANSFER_MODE, mode);
    ReadTransferMode();
    ListSelect(dlg, IDC_TRANSFER_MODE, nTransferMode);
    CenterDialog(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    switch (control) {
    case 1:
      // The record has to be filled first, since WriteOptions is given only the file name.
      ReadFields(dlg);
      WriteOptions(szOptionsFile); // a file that cannot be written is not reported
      EndDialog(dlg, 1);
      break;
    case 2:
      EndDialog(dlg, 0);
      break;
    case IDC_HELP:
      ShowHelpTopic("Options");
      break;
    case IDC_NETWORK:
      // What that dialog saves stays saved even if this one is cancelled. It takes the mail and
      // news hosts from the options record, where hosts typed here arrive only with OK.
      RunNetworkDialog(dlg);
      break;
    default:
      break;
    }
  }

private:
  static void ReadFields(UiWindow *dlg) {
    for (const TextField &text : kTexts)
      GetItemText(dlg, text.id, text.field, text.size);
    for (const NumberField &number : kNumbers) {
      char value[32];
      GetItemText(dlg, number.id, value);
      *number.field = TextToInt16(value);
    }
    // A set option is stored as 1, whatever nonzero value it had before.
    for (const CheckField &check : kChecks)
      *check.field = IsItemChecked(dlg, check.id) ? 1 : 0;
    int mode = ListGetSelected(dlg, IDC_TRANSFER_MODE);
    // With no row selected the index falls outside the range, and the current mode stays in force.
    if (mode >= TRANSFER_AUTO && mode <= TRANSFER_ACTIVE) {
      nTransferMode = static_cast<int16_t>(mode);
      // Written at once like every setting; a failed write is reported by
      // the settings file's own failure handler.
      WriteProfileString(szIniFile, "General", "Transfer Mode", kTransferModeNames[mode]);
    }
  }
};

} // namespace

bool RunOptionsDialog(UiWindow *owner) {
  OptionsDlgProc proc;
  return RunDialog("OptionsDlg", owner, proc) == 1;
}
