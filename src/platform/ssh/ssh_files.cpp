// SFTP on an SSH session: directories, attributes, and files read with
// several requests in flight or written.
#include "platform/ssh/ssh.h"
#include "platform/ssh/ssh_state.h"

#include "platform/text/bounded_text.h"

#include <algorithm>
#include <deque>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The reads asked: every server answers 32 KiB whole; one that tells its
// limit gets reads of up to 255 KiB, which take far fewer answers and
// packets for the same data. About 4 MiB is kept on its way, so the link
// never waits for a round trip.
constexpr uint32_t kLargestPiece = 255 * 1024;
constexpr uint32_t kBytesInFlight = 4 * 1024 * 1024;
constexpr size_t kMostReadsInFlight = 64;
// Writes go in pieces every server takes whole.
constexpr size_t kWritePiece = 32 * 1024;

SshState *FilesOf(SshHandle h) {
  SshState *state = FindSsh(h);
  if (state != nullptr && state->files == nullptr) {
    SetSshError(ENOTCONN);
    return nullptr;
  }
  return state;
}

void FilesReason(SshState *state, char *reason, size_t size) {
  if (reason == nullptr)
    return;
  if (SshLastError() == ETIMEDOUT || SshLastError() == EINTR || state->files == nullptr) {
    SshReason(state, reason, size);
    return;
  }
  static const char *const kStatus[] = {"ok", "end of file", "no such file", "permission denied",
                                        "failure", "bad message", "no connection",
                                        "connection lost", "operation unsupported"};
  int status = sftp_get_error(state->files);
  const char *text = status >= 0 && status < 9 ? kStatus[status] : ssh_get_error(state->session);
  CopyTextN(reason, size, text, strlen(text));
}

void FillEntry(sftp_attributes attributes, SshEntry *entry) {
  CopyTextN(entry->szName, sizeof entry->szName, "", 0);
  if (attributes->name != nullptr)
    CopyTextN(entry->szName, sizeof entry->szName, attributes->name, strlen(attributes->name));
  entry->size = attributes->size;
  entry->modified = static_cast<int64_t>(attributes->mtime64 != 0 ? attributes->mtime64
                                                                   : attributes->mtime);
  switch (attributes->type) {
  case SSH_FILEXFER_TYPE_REGULAR:
    entry->kind = SshKind::File;
    break;
  case SSH_FILEXFER_TYPE_DIRECTORY:
    entry->kind = SshKind::Directory;
    break;
  case SSH_FILEXFER_TYPE_SYMLINK:
    entry->kind = SshKind::Link;
    break;
  default:
    entry->kind = SshKind::Other;
  }
}

// The open file behind f, or null.
sftp_file OpenFile(SshState *state, SshFile f) {
  auto found = state->open.find(f);
  if (found == state->open.end()) {
    SetSshError(EBADF);
    return nullptr;
  }
  return found->second;
}

SshFile KeepOpen(SshState *state, sftp_file file) {
  int f = state->nextFile++;
  state->open[f] = file;
  return f;
}

} // namespace

bool SshStartFiles(SshHandle h, int64_t limit, char *reason, size_t size) {
  SshState *state = FindSsh(h);
  if (state == nullptr)
    return false;
  ssh_session session = state->session;
  sftp_session files = nullptr;
  bool started = RunOnHelper(state, SshBound::Whole, limit,
                             [session, &files](const std::function<void()> &) {
                               files = sftp_new(session);
                               return files != nullptr && sftp_init(files) == SSH_OK;
                             });
  if (!started) {
    if (files != nullptr)
      sftp_free(files);
    SshReason(state, reason, size);
    return false;
  }
  state->files = files;
  if (sftp_extension_supported(files, "limits@openssh.com", "1") == 1) {
    uint64_t readLimit = 0;
    RunOnHelper(state, SshBound::Whole, limit, [state, &readLimit](const std::function<void()> &) {
      readLimit = ServerReadLimit(state);
      return true;
    });
    if (readLimit > state->readPiece)
      state->readPiece = static_cast<uint32_t>(std::min<uint64_t>(readLimit, kLargestPiece));
  }
  return !state->broken;
}

bool SshOffersExtension(SshHandle h, const char *name) {
  SshState *state = FilesOf(h);
  return state != nullptr && sftp_extension_supported(state->files, name, "1") == 1;
}

bool SshListDirectory(SshHandle h, const char *path,
                      const std::function<bool(const SshEntry &)> &each, int64_t limit,
                      char *reason, size_t size) {
  SshState *state = FilesOf(h);
  if (state == nullptr)
    return false;
  sftp_session files = state->files;
  std::string where = path;
  // Entries are gathered on the helper and handed out after it: the
  // caller's code runs on the program's own thread only.
  std::vector<SshEntry> entries;
  bool listed = RunOnHelper(state, SshBound::Idle, limit,
                            [files, &where, &entries](const std::function<void()> &progress) {
                              sftp_dir dir = sftp_opendir(files, where.c_str());
                              if (dir == nullptr)
                                return false;
                              while (sftp_attributes attributes = sftp_readdir(files, dir)) {
                                SshEntry entry;
                                FillEntry(attributes, &entry);
                                sftp_attributes_free(attributes);
                                if (strcmp(entry.szName, ".") != 0 && strcmp(entry.szName, "..") != 0)
                                  entries.push_back(entry);
                                progress();
                              }
                              bool whole = sftp_dir_eof(dir) == 1;
                              return sftp_closedir(dir) == SSH_NO_ERROR && whole;
                            });
  if (!listed) {
    FilesReason(state, reason, size);
    return false;
  }
  for (const SshEntry &entry : entries)
    if (!each(entry))
      return false;
  return true;
}

bool SshStat(SshHandle h, const char *path, SshEntry *entry, int64_t limit, char *reason,
             size_t size) {
  SshState *state = FilesOf(h);
  if (state == nullptr)
    return false;
  sftp_session files = state->files;
  std::string where = path;
  bool found = RunOnHelper(state, SshBound::Whole, limit,
                           [files, &where, entry](const std::function<void()> &) {
                             sftp_attributes attributes = sftp_stat(files, where.c_str());
                             if (attributes == nullptr)
                               return false;
                             FillEntry(attributes, entry);
                             sftp_attributes_free(attributes);
                             return true;
                           });
  if (!found)
    FilesReason(state, reason, size);
  return found;
}

namespace {

SshFile OpenRemote(SshHandle h, const char *path, int flags, uint64_t offset, int64_t limit,
                   char *reason, size_t size) {
  SshState *state = FilesOf(h);
  if (state == nullptr)
    return kNoSshFile;
  sftp_session files = state->files;
  std::string where = path;
  sftp_file file = nullptr;
  bool opened = RunOnHelper(state, SshBound::Whole, limit,
                            [files, &where, flags, offset, &file](const std::function<void()> &) {
                              file = sftp_open(files, where.c_str(), flags, 0644);
                              return file != nullptr && sftp_seek64(file, offset) == 0;
                            });
  if (!opened) {
    FilesReason(state, reason, size);
    if (file != nullptr && !state->broken)
      sftp_close(file);
    return kNoSshFile;
  }
  return KeepOpen(state, file);
}

} // namespace

SshFile SshOpenRead(SshHandle h, const char *path, uint64_t offset, int64_t limit, char *reason,
                    size_t size) {
  return OpenRemote(h, path, O_RDONLY, offset, limit, reason, size);
}

SshFile SshOpenWrite(SshHandle h, const char *path, int64_t limit, char *reason, size_t size) {
  return OpenRemote(h, path, O_WRONLY | O_CREAT | O_TRUNC, 0, limit, reason, size);
}

namespace {

// Takes the answers of the reads still asked and drops them: their data
// lie past a short answer, or nobody wants them any more. The end mark an
// answer sets would keep the library from taking the next one, so the
// position is set (which clears it) before each.
void DropAsked(sftp_file file, std::deque<AskedRead> &asked) {
  std::vector<char> scratch(kLargestPiece);
  for (const AskedRead &read : asked) {
    sftp_seek64(file, 0);
    sftp_async_read(file, scratch.data(), read.size, read.id);
  }
  asked.clear();
}

// Hands back answers in order while a whole piece fits into buffer, asking
// one more read for each answer taken, so that about kBytesInFlight stay
// on their way between calls. A short answer (the end of the file, or a
// server that answers less than it was asked) ends the call and drops the
// reads after it; the later reads ask no more than that answer held.
// *got the bytes handed back; false on a failed read.
bool CollectReads(sftp_file file, ReadAhead &ahead, char *buffer, size_t length,
                  const std::function<void()> &progress, int64_t *got) {
  size_t inFlight = std::min<size_t>(kMostReadsInFlight, kBytesInFlight / ahead.piece);
  auto ask = [file, &ahead] {
    int id = sftp_async_read_begin(file, ahead.piece);
    if (id >= 0)
      ahead.asked.push_back(AskedRead{id, ahead.piece});
    return id >= 0;
  };
  while (ahead.asked.size() < inFlight && ask()) {
  }
  size_t at = 0;
  while (!ahead.asked.empty() && at + ahead.asked.front().size <= length) {
    AskedRead read = ahead.asked.front();
    ahead.asked.pop_front();
    int answer = sftp_async_read(file, buffer + at, read.size, read.id);
    if (answer < 0) {
      DropAsked(file, ahead.asked);
      return false;
    }
    progress();
    at += static_cast<size_t>(answer);
    if (static_cast<uint32_t>(answer) < read.size) {
      DropAsked(file, ahead.asked);
      if (answer >= 4096)
        ahead.piece = static_cast<uint32_t>(answer) & ~4095u;
      break;
    }
    ask();
  }
  *got = static_cast<int64_t>(at);
  return true;
}

// A read smaller than one piece is asked alone, after the reads ahead.
bool ReadSmall(sftp_file file, ReadAhead &ahead, char *buffer, size_t length, int64_t *got) {
  DropAsked(file, ahead.asked);
  sftp_seek64(file, ahead.handed);
  ssize_t answer = sftp_read(file, buffer, length);
  *got = answer;
  return answer >= 0;
}

} // namespace

int64_t SshRead(SshHandle h, SshFile f, void *buffer, size_t length, int64_t idleLimit) {
  SshState *state = FilesOf(h);
  sftp_file file = state != nullptr ? OpenFile(state, f) : nullptr;
  if (file == nullptr)
    return -1;
  ReadAhead &ahead = state->reads[f];
  if (ahead.piece == 0) {
    ahead.handed = sftp_tell64(file);
    ahead.piece = state->readPiece;
  }
  int64_t got = 0;
  char *into = static_cast<char *>(buffer);
  bool read = RunOnHelper(state, SshBound::Idle, idleLimit,
                          [file, &ahead, into, length, &got](const std::function<void()> &progress) {
                            if (length < ahead.piece)
                              return ReadSmall(file, ahead, into, length, &got);
                            return CollectReads(file, ahead, into, length, progress, &got);
                          });
  if (!read)
    return -1;
  ahead.handed += static_cast<uint64_t>(got);
  // Once nothing is asked ahead, the next reads start after the bytes
  // handed back, wherever an answer left the library's position.
  if (ahead.asked.empty())
    sftp_seek64(file, ahead.handed);
  return got;
}

bool SshWrite(SshHandle h, SshFile f, const void *data, size_t length, int64_t idleLimit) {
  SshState *state = FilesOf(h);
  sftp_file file = state != nullptr ? OpenFile(state, f) : nullptr;
  if (file == nullptr)
    return false;
  return RunOnHelper(state, SshBound::Idle, idleLimit,
                     [file, data, length](const std::function<void()> &progress) {
                       size_t done = 0;
                       while (done < length) {
                         size_t piece = std::min<size_t>(kWritePiece, length - done);
                         ssize_t written =
                             sftp_write(file, static_cast<const char *>(data) + done, piece);
                         if (written <= 0)
                           return false;
                         done += static_cast<size_t>(written);
                         progress();
                       }
                       return true;
                     });
}

bool SshCloseFile(SshHandle h, SshFile f, int64_t limit) {
  SshState *state = FilesOf(h);
  sftp_file file = state != nullptr ? OpenFile(state, f) : nullptr;
  if (file == nullptr)
    return false;
  state->open.erase(f);
  std::deque<AskedRead> asked = std::move(state->reads[f].asked);
  state->reads.erase(f);
  if (state->broken) {
    sftp_close(file); // frees it; nothing goes out on a cut connection
    return false;
  }
  return RunOnHelper(state, SshBound::Whole, limit, [file, &asked](const std::function<void()> &) {
    DropAsked(file, asked);
    return sftp_close(file) == SSH_NO_ERROR;
  });
}

bool SshRename(SshHandle h, const char *from, const char *to, int64_t limit, char *reason,
               size_t size) {
  SshState *state = FilesOf(h);
  if (state == nullptr)
    return false;
  sftp_session files = state->files;
  std::string source = from, target = to;
  // The protocol's own rename refuses a target that exists.
  bool replacing = sftp_extension_supported(files, "posix-rename@openssh.com", "1") == 1;
  bool renamed = RunOnHelper(state, SshBound::Whole, limit,
                             [state, files, replacing, &source, &target](
                                 const std::function<void()> &) {
                               if (replacing)
                                 return ReplacingRename(state, source, target);
                               return sftp_rename(files, source.c_str(), target.c_str()) == 0;
                             });
  if (!renamed && replacing && SshLastError() == 0)
    CopyTextN(reason, size, "refused", 7);
  else if (!renamed)
    FilesReason(state, reason, size);
  return renamed;
}

bool SshRemove(SshHandle h, const char *path, int64_t limit) {
  SshState *state = FilesOf(h);
  if (state == nullptr)
    return false;
  sftp_session files = state->files;
  std::string where = path;
  return RunOnHelper(state, SshBound::Whole, limit, [files, &where](const std::function<void()> &) {
    return sftp_unlink(files, where.c_str()) == 0;
  });
}
