// Web page retrieval and Usenet posting. Neither client is part of the
// program yet: a step of these kinds says so in the log and the run goes on.
#include "net/web_news.h"

#include "session/session_log.h"

void GetWebPage(const char *, const char *, const char *) {
  LogMessage(LOG_NORMAL, "\tWWW steps are not available yet - step skipped");
}

void PostArticle(const char *, const char *, const char *) {
  LogMessage(LOG_NORMAL, "\tUsenet steps are not available yet - step skipped");
}
