// The sessions of the SSH layer and the helper-thread runner its calls
// share; inside the layer only.
#pragma once

#include "platform/sockets/sockets.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The reads asked ahead of a file opened for reading: answers come in the
// order asked, each for the next piece after the bytes handed back.
struct AskedRead {
  int id;
  uint32_t size;
};
struct ReadAhead {
  std::deque<AskedRead> asked;
  uint32_t piece = 0; // the size of the next read asked; 0 before the first read
  uint64_t handed = 0; // the offset of the next byte a read hands back
};

struct SshState {
  ssh_session session = nullptr;
  sftp_session files = nullptr;
  SocketHandle socket = kNoSocket; // ours; libssh owns a duplicate
  bool broken = false;             // a call was cut: nothing more may go out
  int busy = 0;                    // calls of this session running on a helper
  ssh_channel extensions = nullptr; // carries the extensions' requests, once one was asked
  uint32_t extensionRequests = 0;
  uint32_t readPiece = 32 * 1024;  // what one read asks: all servers answer this much
  std::map<int, sftp_file> open;
  std::map<int, ReadAhead> reads;
  int nextFile = 1;
  ~SshState();
};

SshState *FindSsh(int h);
void SetSshError(int error);
// The library's last error text for state into reason.
void SshReason(SshState *state, char *reason, size_t size);

// Renames from over to, replacing to, by the server's
// posix-rename@openssh.com on a channel of its own; run on a helper.
bool ReplacingRename(SshState *state, const std::string &from, const std::string &to);
// The longest read the server answers whole (limits@openssh.com), 0 when
// it does not say; run on a helper.
uint64_t ServerReadLimit(SshState *state);

// How a helper-thread call is bounded: a limit for the whole call, or an
// idle limit that every bit of progress starts again.
enum class SshBound { Whole, Idle };
// Runs work on a helper thread while the event loop runs. work gets a
// progress() to call whenever data moved. When the wait is cancelled or
// its limit passes the connection is cut, the helper is waited for (the
// cut ends its call at once) and the session is marked broken; false then,
// with errno set. Otherwise what work returned.
bool RunOnHelper(SshState *state, SshBound bound, int64_t limit,
                 const std::function<bool(const std::function<void()> &progress)> &work);
