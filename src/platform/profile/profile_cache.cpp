// Profile files on disk: one parsed copy per file, kept while the file is
// unchanged, and atomic replacement on every write that is safe to make.
#include "platform/profile/profile_document.h"
#include "platform/profile/file_names.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const FileStamp &other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileStamp StampFrom(const struct stat &info) {
  FileStamp stamp;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = info.st_mtim;
  return stamp;
}

bool StampOf(const std::string &file, FileStamp &stamp) {
  struct stat info;
  if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  stamp = StampFrom(info);
  return true;
}

struct CachedProfile {
  FileStamp stamp;
  // Readers get it as const; a rewrite may take it over when no reader
  // holds it any more.
  std::shared_ptr<ProfileDocument> document;
  // The file holds exactly the document's text, as this program wrote it:
  // a line's place in the file is known.
  bool written = false;
};

// What the last LoadProfileForEdit started from: a line of that file may
// be written in place only while the file is still as it was then.
struct EditOrigin {
  std::string file;
  FileStamp stamp;
  bool written = false;
};

EditOrigin &LastEditOrigin() {
  static EditOrigin origin;
  return origin;
}

std::unordered_map<std::string, CachedProfile> &Cache() {
  static std::unordered_map<std::string, CachedProfile> cache;
  return cache;
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

// 0 when the whole file was read, otherwise the errno of the failure.
int ReadWholeFile(const std::string &file, std::string &text) {
  UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0)
    return errno;
  text.clear();
  char block[65536];
  for (;;) {
    ssize_t got = read(fd.Get(), block, sizeof block);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return errno;
    if (got == 0)
      return 0;
    text.append(block, static_cast<size_t>(got));
  }
}

// The current parsed copy of file, or null: readError is then the errno of
// a failed read, or stays 0 when there is no regular file to read. known is
// the stamp of the regular file that the caller has just looked at.
std::shared_ptr<ProfileDocument> LoadFromDisk(const std::string &file, int &readError,
                                              const FileStamp *known = nullptr) {
  FileStamp stamp;
  if (known != nullptr)
    stamp = *known;
  else if (!StampOf(file, stamp)) {
    Cache().erase(file);
    return nullptr;
  }
  auto cached = Cache().find(file);
  if (cached != Cache().end() && cached->second.stamp == stamp)
    return cached->second.document;
  std::string text;
  readError = ReadWholeFile(file, text);
  if (readError != 0)
    return nullptr;
  auto document = std::make_shared<ProfileDocument>(ProfileDocument::Parse(text));
  // A file changed while it was read gets read again next time.
  FileStamp after;
  if (StampOf(file, after) && after == stamp)
    Cache()[file] = CachedProfile{stamp, document};
  return document;
}

// False with errno set when not all of text was written.
bool WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
    if (put == 0)
      errno = EIO;
    if (put <= 0)
      return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

mode_t ModeForNewFile() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The program may run as root in a user's program directory: a rewrite
// must leave the user's settings file theirs, as readable and writable as
// before. Only a privileged process can give a file to another owner; an
// ordinary one keeps the group when it belongs to it, and otherwise the
// file becomes its own, the only way a rename by it can end.
bool KeepOwnerAndMode(int fd, const std::string &file) {
  struct stat existing;
  if (stat(file.c_str(), &existing) != 0)
    return fchmod(fd, ModeForNewFile()) == 0;
  if (fchown(fd, existing.st_uid, existing.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0 && errno != EPERM)
    return false;
  // After the change of owner, which may clear the set-id bits.
  return fchmod(fd, existing.st_mode & 07777) == 0;
}

std::string DirectoryOf(const std::string &file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

constexpr char kTemporaryPrefix[] = ".tvlprofile";
// A write takes milliseconds; a temporary file this old belongs to a copy
// that was killed while writing.
constexpr time_t kStaleTemporarySeconds = 60;

// Removes the temporary files that killed copies left in directory, once
// per directory and run: nothing else would ever remove them.
void RemoveStaleTemporaries(const std::string &directory) {
  static std::set<std::string> cleaned;
  if (!cleaned.insert(directory).second)
    return;
  DIR *listing = opendir(directory.c_str());
  if (listing == nullptr)
    return;
  time_t now = time(nullptr);
  while (dirent *entry = readdir(listing)) {
    if (strncmp(entry->d_name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0 ||
        strlen(entry->d_name) != sizeof kTemporaryPrefix - 1 + 6)
      continue;
    struct stat info;
    if (fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && now - info.st_mtime > kStaleTemporarySeconds)
      unlinkat(dirfd(listing), entry->d_name, 0);
  }
  closedir(listing);
}

} // namespace

std::string ProfilePath(const char *file) {
  // Every read comes here: one lstat when the file is there as named.
  std::string path(file == nullptr ? "" : file);
  struct stat info;
  bool found = lstat(path.c_str(), &info) == 0;
  if (!found) {
    path = ResolveFileCase(path);
    found = lstat(path.c_str(), &info) == 0;
  }
  if (found && S_ISLNK(info.st_mode)) {
    char target[PATH_MAX];
    if (realpath(path.c_str(), target) != nullptr)
      return target;
  }
  return path;
}

std::shared_ptr<const ProfileDocument> LoadProfile(const std::string &file) {
  int readError = 0;
  return LoadFromDisk(file, readError);
}

namespace {

// CheckWritableTarget that also tells what it found: exists is false for a
// missing file, and info then holds nothing.
bool CheckTarget(const std::string &file, std::string &failure, struct stat &info,
                 bool &exists) {
  exists = false;
  if (lstat(file.c_str(), &info) != 0) {
    if (errno == ENOENT)
      return true;
    failure = ErrorText(errno);
    return false;
  }
  exists = true;
  // ProfilePath follows every link that leads to something; the rename
  // would replace this one, cutting the user's link.
  if (S_ISLNK(info.st_mode)) {
    int error = stat(file.c_str(), &info) != 0 ? errno : ELOOP;
    failure = "cannot follow the link: " + ErrorText(error);
    return false;
  }
  // A rename over a device or pipe would replace the node itself (as root,
  // a link to /dev/null would take /dev/null away from everyone).
  if (!S_ISREG(info.st_mode)) {
    failure = file + " is not a regular file";
    return false;
  }
  return true;
}

} // namespace

bool CheckWritableTarget(const std::string &file, std::string &failure) {
  struct stat info;
  bool exists = false;
  return CheckTarget(file, failure, info, exists);
}

bool LoadProfileForEdit(const std::string &file, ProfileDocument &document,
                        std::string &failure) {
  // One look at the file both clears it for writing and tells whether the
  // cached copy is still the file's.
  struct stat info;
  bool exists = false;
  if (!CheckTarget(file, failure, info, exists))
    return false;
  if (!exists) {
    document = ProfileDocument();
    return true;
  }
  int readError = 0;
  FileStamp stamp = StampFrom(info); // a regular file, not a link: as stat sees it
  std::shared_ptr<ProfileDocument> current = LoadFromDisk(file, readError, &stamp);
  if (current == nullptr) {
    failure = readError != 0 ? ErrorText(readError) : file + " was replaced while it was read";
    return false;
  }
  // A run rewrites the settings file at every step: when only the cache
  // holds the parsed copy, the rewrite takes it over instead of copying
  // every line. The file is read again if the rewrite then fails.
  auto cached = Cache().find(file);
  bool written = cached != Cache().end() && cached->second.document == current &&
                 cached->second.written;
  LastEditOrigin() = EditOrigin{file, stamp, written};
  if (cached != Cache().end() && cached->second.document == current && current.use_count() == 2) {
    Cache().erase(cached);
    document = std::move(*current);
  } else {
    document = *current;
  }
  return true;
}

bool ReplaceWholeFile(const std::string &file, const std::string &text, std::string &failure) {
  RemoveStaleTemporaries(DirectoryOf(file));
  std::string temporary = DirectoryOf(file) + "/" + kTemporaryPrefix + "XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  UniqueFd fd(mkostemp(name.data(), O_CLOEXEC));
  if (fd.Get() < 0) {
    failure = ErrorText(errno);
    return false;
  }
  // No fsync: a rename over the old file is atomic for any crash of the
  // program, and the settings are rewritten far too often to wait for the disk.
  int error = 0;
  if (!KeepOwnerAndMode(fd.Get(), file) || !WriteAll(fd.Get(), text))
    error = errno;
  if (!fd.Close() && error == 0)
    error = errno;
  if (error == 0 && rename(name.data(), file.c_str()) != 0)
    error = errno;
  if (error != 0) {
    unlink(name.data());
    failure = ErrorText(error);
    return false;
  }
  return true;
}

bool SaveProfile(const std::string &file, ProfileDocument &&document, std::string &failure) {
  LastEditOrigin() = EditOrigin();
  if (!ReplaceWholeFile(file, document.Serialize(), failure))
    return false;
  FileStamp stamp;
  if (StampOf(file, stamp))
    Cache()[file] =
        CachedProfile{stamp, std::make_shared<ProfileDocument>(std::move(document)), true};
  else
    Cache().erase(file);
  return true;
}

// No temporary file and no rename: the file keeps its inode, owner and
// mode, and one write of a few bytes within a line is done or not done
// whatever becomes of the program.
bool SaveLineInPlace(const std::string &file, ProfileDocument &document, size_t line) {
  EditOrigin origin = LastEditOrigin();
  LastEditOrigin() = EditOrigin();
  if (!origin.written || origin.file != file)
    return false;
  UniqueFd fd(open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      !(StampFrom(info) == origin.stamp))
    return false;
  const std::string &raw = document.LineAt(line).raw;
  size_t offset = document.OffsetOf(line);
  // Within one page a write is all or nothing even on a full disk; across
  // pages a part might stay behind where the rewrite that follows could not
  // mend it.
  constexpr size_t kPage = 4096;
  if (raw.empty() || offset + raw.size() >= static_cast<size_t>(info.st_size) ||
      offset / kPage != (offset + raw.size() - 1) / kPage)
    return false;
  // A write cut short all the same is mended by the whole rewrite.
  ssize_t put = pwrite(fd.Get(), raw.data(), raw.size(), static_cast<off_t>(offset));
  if (put != static_cast<ssize_t>(raw.size()) || fstat(fd.Get(), &info) != 0 || !fd.Close())
    return false;
  Cache()[file] =
      CachedProfile{StampFrom(info), std::make_shared<ProfileDocument>(std::move(document)), true};
  return true;
}
