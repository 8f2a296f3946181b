// Special-service requests: the request of a service of the services file
// written into request files in the Mail directory and mailed through the
// user's mail host.
#include "session/service_requests.h"

#include "config/mail_lists.h"
#include "config/options_record.h"
#include "config/settings_files.h"
#include "config/stdio_file.h"
#include "net/mail_client.h"
#include "platform/profile/file_names.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "session/session_log.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr size_t SUBJECT_SIZE = 256;

// The service's text with "%User%" as the user's mail address, so that a
// service's answer comes back to the user; in the message, "\n" starts a
// new line, as a request of several commands needs and one profile value
// cannot hold.
std::string PrepareServiceText(const char *text, bool lines) {
  char user[sizeof Options.szUsername + sizeof Options.szLoginSite + 1];
  FormatText(user, "%s@%s", Options.szUsername, Options.szLoginSite);
  std::string prepared;
  for (const char *c = text; *c != '\0';) {
    if (strncmp(c, "%User%", 6) == 0) {
      prepared += user;
      c += 6;
    } else if (lines && c[0] == '\\' && c[1] == 'n') {
      prepared += '\n';
      c += 2;
    } else {
      prepared += *c++;
    }
  }
  return prepared;
}

// Writes the text and a line end into the request file of that name in the
// Mail directory, replacing it; the path goes into path.
bool WriteServiceFile(const char *name, const std::string &text, char *path, size_t size) {
  char built[MAX_PATH_TEXT];
  FormatText(built, "%s/%s", szMailDir, name);
  ResolveFileCase(built, path, size);
  StdioFile file(fopen(path, "w"));
  if (!file)
    return false;
  bool written = fputs(text.c_str(), file.get()) >= 0 && fputc('\n', file.get()) != EOF;
  return fclose(file.release()) == 0 && written;
}

} // namespace

bool RequestService(const char *service) {
  char address[MEMBER_TEXT_SIZE], subject[SUBJECT_SIZE];
  static char message[8192];
  ReadProfileString(szServicesFile, service, "Address", "", address, sizeof address);
  ReadProfileString(szServicesFile, service, "Subject", "", subject, sizeof subject);
  ReadProfileString(szServicesFile, service, "Message", "", message, sizeof message);
  // Without an address the request could reach nobody.
  if (address[0] == '\0') {
    LogMessage(LOG_NORMAL, "\tMAIL: No address for service [%s]", service);
    return false;
  }
  std::error_code ignored;
  std::filesystem::create_directory(szMailDir, ignored);
  char recipients[MAX_PATH_TEXT], subjects[MAX_PATH_TEXT], text[MAX_PATH_TEXT];
  const char *failed = nullptr;
  if (!WriteServiceFile("Service.Rec", PrepareServiceText(address, false), recipients,
                        sizeof recipients))
    failed = recipients;
  else if (!WriteServiceFile("Service.Sub", PrepareServiceText(subject, false), subjects,
                             sizeof subjects))
    failed = subjects;
  else if (!WriteServiceFile("Service.Txt", PrepareServiceText(message, true), text, sizeof text))
    failed = text;
  if (failed != nullptr) {
    LogMessage(LOG_NORMAL, "\tMAIL: Unable to write request file [%s]", failed);
    return false;
  }
  ReadMailAccount(&mailAccount);
  return SendMail(Options.szMailHost, text, GetMemberAddress) == 0;
}
