// The news client of Usenet steps: one NNTP conversation per article,
// GROUP, POST, the article, QUIT, on the news host of the options.
#include "net/web_news.h"

#include "config/options_record.h"
#include "config/stdio_file.h"
#include "net/reply_reader.h"
#include "net/socket_calls.h"
#include "platform/text/bounded_text.h"
#include "session/session_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The article goes out in blocks of this size; each block has the user's
// time-out to leave.
constexpr int BLOCK_SIZE = 65536;
char abArticleBlock[BLOCK_SIZE + 8];

bool SendBlock(SocketHandle s, const char *block, int length) {
  StartReplyDeadline();
  int sent = SendData(s, block, length);
  EndReplyDeadline();
  return sent == length;
}

// The header lines the server adds nothing to but Date and Message-ID. A
// line break inside a field would start a header line of its own.
bool SendHeader(SocketHandle s, const char *newsgroup, const char *subject) {
  char header[1024];
  FormatText(header, sizeof header, "From: %s@%s\r\nNewsgroups: %s\r\nSubject: %s\r\n\r\n",
             Options.szUsername, Options.szLoginSite, newsgroup, subject);
  if (strpbrk(newsgroup, "\r\n") != nullptr || strpbrk(subject, "\r\n") != nullptr ||
      strpbrk(Options.szUsername, "\r\n") != nullptr ||
      strpbrk(Options.szLoginSite, "\r\n") != nullptr)
    return false;
  return SendBlock(s, header, static_cast<int>(strlen(header)));
}

// The article as the file has it, each line ended by CR LF and a leading
// full stop doubled, so that no line of it reads as the end marker. The
// number of lines sent into *lines; false when a send or a read failed,
// and then nothing may end the article.
bool SendArticle(SocketHandle s, FILE *file, const char *path, int *lines) {
  *lines = 0;
  int used = 0;
  bool lineStart = true;
  int previous = EOF;
  for (int c = getc(file); c != EOF; previous = c, c = getc(file)) {
    if (lineStart && c == '.')
      abArticleBlock[used++] = '.';
    lineStart = false;
    if (c == '\n') {
      // A CR LF in the file stays one line end.
      if (previous != '\r')
        abArticleBlock[used++] = '\r';
      abArticleBlock[used++] = '\n';
      ++*lines;
      lineStart = true;
    } else {
      abArticleBlock[used++] = static_cast<char>(c);
    }
    // The block keeps room for a doubled stop and a line end.
    if (used >= BLOCK_SIZE) {
      if (!SendBlock(s, abArticleBlock, used)) {
        LogMessage(LOG_NORMAL, "\tNNTP: Could not perform data send at news host");
        return false;
      }
      used = 0;
    }
  }
  if (ferror(file) != 0) {
    LogMessage(LOG_NORMAL, "\tFailed to read file %s: %s", path, strerror(errno));
    return false;
  }
  if (!lineStart) { // a last line without its line end
    abArticleBlock[used++] = '\r';
    abArticleBlock[used++] = '\n';
    ++*lines;
  }
  abArticleBlock[used++] = '.';
  abArticleBlock[used++] = '\r';
  abArticleBlock[used++] = '\n';
  if (!SendBlock(s, abArticleBlock, used)) {
    LogMessage(LOG_NORMAL, "\tNNTP: Could not perform data send at news host");
    return false;
  }
  return true;
}

// After the greeting: the article posted and its answer logged.
bool Post(SocketHandle s, const char *newsgroup, const char *subject, const char *path) {
  if (SendCommand(s, "GROUP %s", newsgroup) != 2) {
    LogMessage(LOG_NORMAL, "\tNNTP: Unable to perform GROUP command - %d", nReplyCode);
    return false;
  }
  if (SendCommand(s, "POST") != 3) {
    LogMessage(LOG_NORMAL, "\tNNTP: Unable to perform POST command - %d", nReplyCode);
    return false;
  }
  if (!SendHeader(s, newsgroup, subject)) {
    LogMessage(LOG_NORMAL, "\tNNTP: Unable to perform Usenet header command - %d", nReplyCode);
    return false;
  }
  StdioFile file(fopen(path, "rb"));
  if (file == nullptr) {
    LogMessage(LOG_NORMAL, "\tNNTP: Unable to open message file [%s]", path);
    return false;
  }
  int lines = 0;
  bool sent = SendArticle(s, file.get(), path, &lines);
  file.reset();
  if (!sent)
    return false;
  // The server's answer to the article says whether it was taken.
  StartReplyDeadline();
  GetReply(s);
  bool taken = nReplyCode == 240;
  if (taken)
    LogMessage(LOG_NORMAL, "\tNNTP: Post to %s re: %s completed (%d lines).", newsgroup, subject,
               lines);
  else
    LogMessage(LOG_NORMAL, "\tNNTP: Post to %s refused - %s", newsgroup, szReplyLine);
  BeginFarewell();
  if (SendCommand(s, "QUIT") != 2)
    LogMessage(LOG_NORMAL, "\tNNTP: Could not perform QUIT at news host");
  EndFarewell();
  return taken;
}

} // namespace

bool PostArticle(const char *newsgroup, const char *subject, const char *messageFile) {
  SocketHandle s = ConnectService(Options.szNewsHost, "NNTP", "TCP");
  if (s == kNoSocket) {
    LogMessage(LOG_NORMAL, "\tNNTP: Connection to [%s] failed", Options.szNewsHost);
    return false;
  }
  SockAddress local{};
  SockLocalAddress(s, &local);
  char dotted[16];
  SockFormatAddress(local.address, dotted, sizeof dotted);
  LogMessage(LOG_NORMAL, "\tNNTP using socket %u from %s port %u", s, dotted, local.port);
  StartReplyDeadline();
  // 200 and 201 (no posting) both open the conversation; a server that
  // refuses readers says so with 400 or 502.
  bool posted = false;
  if (GetReply(s) == 2)
    posted = Post(s, newsgroup, subject, messageFile);
  else
    LogMessage(LOG_NORMAL, "\tNNTP: news host refused the connection - %s", szReplyLine);
  ReleaseSocket(s);
  return posted;
}
