// Reading the numbered reply lines of FTP, SMTP and NNTP servers.
#pragma once

#include "platform/sockets/sockets.h"

// One line into szReplyLine; the number of its first three characters,
// 421 when the exchange was cancelled, 0 for no socket.
int GetLine(SocketHandle s);
// One complete reply, continuation lines included; its class 1 to 5, or 0.
int GetReply(SocketHandle s);
