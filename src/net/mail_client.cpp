// Mail steps and special-service requests. The mail client is not part of
// the program yet: a step of these kinds says so in the log and the run
// goes on.
#include "net/mail_client.h"

#include "session/session_log.h"

void SendMail(const char *, const char *) {
  LogMessage(LOG_NORMAL, "\tMail steps are not available yet - step skipped");
}

void RequestService(const char *) {
  LogMessage(LOG_NORMAL, "\tSpecial service requests are not available yet - step skipped");
}
