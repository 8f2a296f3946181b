// The Network dialog: sections "Mail" and "News" of the main settings file,
// and the web and download settings of section "General".
// A password typed here goes into the keyring under the account's key and
// nowhere else; the field is empty whenever the dialog opens.
#include "dialogs/network_dialog.h"

#include "config/accounts.h"
#include "config/options_record.h"
#include "net/site_address.h"
#include "config/settings_files.h"
#include "platform/keyring/keyring.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"
#include "session/ftp_steps.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"

#include <cstdlib>
#include <cstring>

namespace {

// Edits the mail, news and general network settings as one unit. Opening the dialog loads the
// stored accounts and the main settings file into the controls. OK reads the controls back, checks
// them, then writes the general settings, the mail account and the news account in that order, and
// closes only if all of that worked. Passwords come last, because by then the accounts they belong
// to are stored, and they are filed under the hosts held in the options record.
enum Control {
  IDC_MAIL_SENDER = 301,
  IDC_MAIL_PORT = 302,
  IDC_MAIL_SECURITY = 303,
  IDC_MAIL_USER = 304,
  IDC_MAIL_PASSWORD = 305,
  IDC_NEWS_PORT = 311,
  IDC_NEWS_SECURITY = 312,
  IDC_NEWS_USER = 313,
  IDC_NEWS_PASSWORD = 314,
  IDC_WEB_PROXY = 321,
  IDC_WEB_LIMIT = 322,
  IDC_EXISTING_FILES = 323,
};

// A key missing from the settings file shows as no proxy, a limit of 0 and the "Number" choice.
void ShowGeneralSettings(UiWindow *dlg) {
  char text[260];
  ReadProfileString(szIniFile, "General", "Proxy", "", text, sizeof text);
  SetItemText(dlg, IDC_WEB_PROXY, text);
  ReadProfileString(szIniFile, "General", "Web Transfer Limit", "0", text, sizeof text);
  SetItemText(dlg, IDC_WEB_LIMIT, text);
  ReadProfileString(szIniFile, "General", "Existing Files", "Number", text, sizeof text);
  for (int at = 0; at < CHOICE_COUNT; ++at) {
    ListAdd(dlg, IDC_EXISTING_FILES, kExistingFilesNames[at]);
    // The first entry is selected as a fallback before the stored name has been compared with the
    // rest; a later match then selects again. An unknown name in the file thus shows as entry 0.
    if (EqualNoCase(text, kExistingFilesNames[at]) || at == 0)
      ListSelect(dlg, IDC_EXISTING_FILES, at);
  }
}

// False, with the reason told, when a value cannot be stored as it is.
bool SaveGeneralSettings(UiWindow *dlg) {
  char proxy[260], limit[16];
  GetItemText(dlg, IDC_WEB_PROXY, proxy);
  GetItemText(dlg, IDC_WEB_LIMIT, limit);
  // The whole text must be digits: "12a" gives 2 digits against a length of 3 and is refused, and
  // so is an empty field. At most nine digits keeps the value at 999999999 or less, which fits a
  // 32-bit integer.
  size_t digits = strspn(limit, "0123456789");
  if (digits == 0 || digits != strlen(limit) || digits > 9) {
    ErrorMsg("The page time limit is a number of seconds, 0 for none!");
    return false;
  }
  if (strpbrk(proxy, " \t") != nullptr) {
    ErrorMsg("A proxy is written as its address, such as http://127.0.0.1:3128, or none!");
    return false;
  }
  // An index outside the choices, as with no selection, is stored as the first name. The writes
  // stop at the first failure, and keys already written stay written.
  int chosen = ListGetSelected(dlg, IDC_EXISTING_FILES);
  return WriteProfileString(szIniFile, "General", "Proxy", proxy) &&
         WriteProfileString(szIniFile, "General", "Web Transfer Limit", limit) &&
         WriteProfileString(szIniFile, "General", "Existing Files",
                            kExistingFilesNames[chosen >= 0 && chosen < CHOICE_COUNT ? chosen : 0]);
}

// The list's entries in this order.
const LinkSecurity kSecurities[] = {LinkSecurity::None, LinkSecurity::StartTls, LinkSecurity::Tls};

// A value outside the three listed, such as ByPort, selects nothing here, and ChosenSecurity
// answers ByPort when no listed entry is selected.
void FillSecurity(UiWindow *dlg, int id, LinkSecurity shown) {
  for (LinkSecurity security : kSecurities)
    ListAdd(dlg, id, SecurityName(security));
  // The 3 here and in ChosenSecurity is the length of kSecurities; a new entry needs both changed.
  for (int at = 0; at < 3; ++at)
    if (kSecurities[at] == shown)
      ListSelect(dlg, id, at);
}

LinkSecurity ChosenSecurity(UiWindow *dlg, int id) {
  int at = ListGetSelected(dlg, id);
  return at >= 0 && at < 3 ? kSecurities[at] : LinkSecurity::ByPort;
}

// The password under the key the mail or news client looks it up by: the
// server of the options with the port in use, unless it is the protocol's
// own.
bool StorePassword(const char *scheme, const char *server, const char *user, const char *port,
                   const char *defaultPort, const char *password) {
  SiteAddress address;
  // An address that names a scheme is refused too: the key is built from the scheme passed in.
  if (!ParseSiteAddress(server, &address) || address.szScheme[0] != '\0') {
    ErrorMsg("Set the %s site in the options first: password not stored",
             strcmp(scheme, "smtp") == 0 ? "mail" : "news");
    return false;
  }
  // A port written in the server address wins over the one in the account's port field.
  const char *used = address.szPort[0] != '\0' ? address.szPort : port;
  char key[PASSWORD_KEY_SIZE];
  FormatPasswordKey(scheme, user, address.szHost, KeyPort(used, defaultPort), key, sizeof key);
  // Any result but Found counts as not stored, whatever its cause.
  if (KeyringStore(PASSWORD_SERVICE, key, password) == KeyringResult::Found)
    return true;
  ErrorMsg("No keyring: password not stored; put it in .netrc");
  return false;
}

class NetworkDlgProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    SetItemIcons(dlg, {{1, "ICONOK"}, {2, "ICONCANCEL"}});
    MailAccount mail;
    ReadMailAccount(&mail);
    SetItemText(dlg, IDC_MAIL_SENDER, mail.szSender);
    SetItemText(dlg, IDC_MAIL_PORT, mail.szPort);
    // The entry shown comes from the stored security and the port together; atol makes an empty
    // port 0.
    FillSecurity(dlg, IDC_MAIL_SECURITY, MailSecurity(mail.security, atol(mail.szPort)));
    SetItemText(dlg, IDC_MAIL_USER, mail.szUser);
    NewsAccount news;
    ReadNewsAccount(&news);
    SetItemText(dlg, IDC_NEWS_PORT, news.szPort);
    FillSecurity(dlg, IDC_NEWS_SECURITY, NewsSecurity(news.security, atol(news.szPort)));
    SetItemText(dlg, IDC_NEWS_USER, news.szUser);
    ShowGeneralSettings(dlg);
    CenterDialog(dlg);
  }

  void OnCommand(UiWindow *dlg, int control, Notify) override {
    // When Save fails, neither branch ends the dialog, so the user can correct the fields and
    // press OK again.
    if (control == 1 && Save(dlg))
      EndDialog(dlg, 1);
    else if (control == 2)
      EndDialog(dlg, 0);
  }

private:
  static bool Save(UiWindow *dlg) {
    MailAccount mail;
    GetItemText(dlg, IDC_MAIL_SENDER, mail.szSender);
    GetItemText(dlg, IDC_MAIL_PORT, mail.szPort);
    mail.security = ChosenSecurity(dlg, IDC_MAIL_SECURITY);
    GetItemText(dlg, IDC_MAIL_USER, mail.szUser);
    NewsAccount news;
    GetItemText(dlg, IDC_NEWS_PORT, news.szPort);
    news.security = ChosenSecurity(dlg, IDC_NEWS_SECURITY);
    GetItemText(dlg, IDC_NEWS_USER, news.szUser);
    // Both ports are checked before the first write, so a bad port leaves the stored settings as
    // they were.
    if (!ValidPortText(mail.szPort) || !ValidPortText(news.szPort)) {
      ErrorMsg("A port is a number from 1 to 65535!");
      return false;
    }
    if (!SaveGeneralSettings(dlg) || !WriteMailAccount(mail) || !WriteNewsAccount(news))
      return false;
    // The outcome of storing a password does not change the result: the settings are written
    // already, and StorePassword has told the user of a failure itself.
    StorePasswordOf(dlg, IDC_MAIL_PASSWORD, "smtp", Options.szMailHost, mail.szUser, mail.szPort,
                    "25");
    StorePasswordOf(dlg, IDC_NEWS_PASSWORD, "nntp", Options.szNewsHost, news.szUser, news.szPort,
                    "119");
    return true;
  }

  // Nothing is stored unless both the password and the user are filled in, so leaving the password
  // field empty keeps the keyring entry as it is.
  static void StorePasswordOf(UiWindow *dlg, int id, const char *scheme, const char *server,
                              const char *user, const char *port, const char *defaultPort) {
    char password[PASSWORD_SIZE];
    GetItemText(dlg, id, password);
    if (password[0] != '\0' && user[0] != '\0')
      StorePassword(scheme, server, user, port, defaultPort, password);
    memset(password, 0, sizeof password);
    SetItemText(dlg, id, "");
  }
};

} // namespace

bool RunNetworkDialog(UiWindow *owner) {
  NetworkDlgProc proc;
  return RunDialog("NetworkDlg", owner, proc) == 1;
}
