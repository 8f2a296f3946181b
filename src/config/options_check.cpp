/*
 * Judges from the Options record whether online work may start and leaves the answer in
 * bConfigured. Options must therefore be filled before the check, and a changed record needs a new
 * one. One error box lists the gaps found together, so the user need not meet them one by one.
 */
#include "config/options_check.h"

#include "config/options_record.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/message_box.h"

#include <filesystem>

int bConfigured = 0;

namespace {

bool PathExists(const char *path) {
  std::error_code error;
  // An unset path counts as missing, and a file system error gives false instead of an exception.
  return path[0] != '\0' && std::filesystem::exists(path, error);
}

} // namespace

void CheckOptions() {
  bConfigured = 1;
  bool downloadOk = PathExists(Options.szDownload);
  if (Options.szUsername[0] != '\0' && Options.szLoginSite[0] != '\0' &&
      Options.szMailHost[0] != '\0' && Options.szNewsHost[0] != '\0' && downloadOk)
    return;
  char message[512];
  CopyText(message, "The system needs to be configured.\nUntil then, no Online activity can be\n"
                    " performed. The following are in error:\n");
  if (Options.szUsername[0] == '\0')
    AppendText(message, "\nUsername is missing.");
  if (Options.szLoginSite[0] == '\0')
    AppendText(message, "\nLogin site is missing.");
  if (!downloadOk)
    AppendText(message, "\nDownload directory is invalid.");
  if (Options.szMailHost[0] == '\0')
    AppendText(message, "\nMail Site is missing.");
  if (Options.szNewsHost[0] == '\0')
    AppendText(message, "\nNews Site is missing.");
  ErrorMsg("%s", message);
  bConfigured = 0;
}
