// Reading the numbered reply lines of FTP, SMTP and NNTP servers.
#pragma once

#include "platform/sockets/sockets.h"

// One line into szReplyLine; the number of its first three characters,
// 421 when the exchange was cancelled, 0 for no socket.
int GetLine(SocketHandle s);
// One complete reply, continuation lines included; its class 1 to 5, or 0.
int GetReply(SocketHandle s);
// When set, GetReply hands it every line of a reply as it is read (in
// szReplyLine, without its end): a reply whose lines all count, such as the
// feature list of FEAT, is read through it. Null, the start value, for none.
extern void (*pfnReplyLineRead)(const char *line);
