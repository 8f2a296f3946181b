// The news client of Usenet steps: one NNTP conversation per article,
// GROUP, POST, the article, QUIT, on the news host of the options.
#include "net/web_news.h"

#include "config/options_record.h"
#include "config/stdio_file.h"
#include "net/conversation.h"
#include "net/message_body.h"
#include "net/net_reports.h"
#include "platform/text/bounded_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The conversation of the article being posted.
Conversation newsHost;

// The header lines the server adds nothing to but Date and Message-ID. A
// line break inside a field would start a header line of its own.
bool SendHeader(const char *newsgroup, const char *subject) {
  char header[1024];
  FormatText(header, sizeof header, "From: %s@%s\r\nNewsgroups: %s\r\nSubject: %s\r\n\r\n",
             Options.szUsername, Options.szLoginSite, newsgroup, subject);
  if (strpbrk(newsgroup, "\r\n") != nullptr || strpbrk(subject, "\r\n") != nullptr ||
      strpbrk(Options.szUsername, "\r\n") != nullptr ||
      strpbrk(Options.szLoginSite, "\r\n") != nullptr)
    return false;
  StartExchange(&newsHost);
  bool sent = SendBytes(&newsHost, header, static_cast<int>(strlen(header)));
  EndExchange(&newsHost);
  return sent;
}

// The article and its end marker; false (logged) when a read or a send
// failed, and then nothing ends the article.
bool SendArticle(FILE *file, const char *path, int *lines) {
  BodyResult body = SendMessageBody(&newsHost, file, lines);
  if (body == BodyResult::ReadFailed)
    NetLog(LOG_NORMAL, "\tFailed to read file %s: %s", path, strerror(errno));
  else if (body == BodyResult::SendFailed)
    NetLog(LOG_NORMAL, "\tNNTP: Could not perform data send at news host");
  return body == BodyResult::Sent;
}

// After the greeting: the article posted and its answer logged.
bool Post(const char *newsgroup, const char *subject, const char *path) {
  if (SendCommand(&newsHost, "GROUP %s", newsgroup) != 2) {
    NetLog(LOG_NORMAL, "\tNNTP: Unable to perform GROUP command - %d", newsHost.nReplyCode);
    return false;
  }
  if (SendCommand(&newsHost, "POST") != 3) {
    NetLog(LOG_NORMAL, "\tNNTP: Unable to perform POST command - %d", newsHost.nReplyCode);
    return false;
  }
  if (!SendHeader(newsgroup, subject)) {
    NetLog(LOG_NORMAL, "\tNNTP: Unable to perform Usenet header command - %d",
           newsHost.nReplyCode);
    return false;
  }
  StdioFile file(fopen(path, "rb"));
  if (file == nullptr) {
    NetLog(LOG_NORMAL, "\tNNTP: Unable to open message file [%s]", path);
    return false;
  }
  int lines = 0;
  bool sent = SendArticle(file.get(), path, &lines);
  file.reset();
  if (!sent)
    return false;
  // The server's answer to the article says whether it was taken.
  StartExchange(&newsHost);
  GetReply(&newsHost);
  bool taken = newsHost.nReplyCode == 240;
  if (taken)
    NetLog(LOG_NORMAL, "\tNNTP: Post to %s re: %s completed (%d lines).", newsgroup, subject,
           lines);
  else
    NetLog(LOG_NORMAL, "\tNNTP: Post to %s refused - %s", newsgroup, newsHost.szReplyLine);
  if (LeaveConversation(&newsHost, "QUIT") != 2)
    NetLog(LOG_NORMAL, "\tNNTP: Could not perform QUIT at news host");
  return taken;
}

} // namespace

bool PostArticle(const char *newsgroup, const char *subject, const char *messageFile) {
  int greeting =
      OpenConversation(&newsHost, Options.szNewsHost, "NNTP", ReplyRule::StatusLine, "NNTP");
  if (greeting < 0) {
    NetLog(LOG_NORMAL, "\tNNTP: Connection to [%s] failed", Options.szNewsHost);
    return false;
  }
  // 200 and 201 (no posting) both open the conversation; a server that
  // refuses readers says so with 400 or 502.
  if (greeting != 2) {
    NetLog(LOG_NORMAL, "\tNNTP: news host refused the connection - %s", newsHost.szReplyLine);
    LeaveConversation(&newsHost, "QUIT");
    return false;
  }
  bool posted = Post(newsgroup, subject, messageFile);
  CloseConversation(&newsHost);
  return posted;
}
