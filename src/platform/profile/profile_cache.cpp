// Profile files on disk: one parsed copy per file, kept while the file is
// unchanged, and atomic replacement on every write.
#include "platform/profile/profile_document.h"
#include "platform/profile/file_names.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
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

bool StampOf(const std::string &file, FileStamp &stamp) {
  struct stat info;
  if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = info.st_mtim;
  return true;
}

struct CachedProfile {
  FileStamp stamp;
  std::shared_ptr<const ProfileDocument> document;
};

std::unordered_map<std::string, CachedProfile> &Cache() {
  static std::unordered_map<std::string, CachedProfile> cache;
  return cache;
}

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0)
      close(fd_);
  }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  int get() const { return fd_; }
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

private:
  int fd_;
};

bool ReadWholeFile(const std::string &file, std::string &text) {
  FileDescriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    return false;
  text.clear();
  char block[65536];
  for (;;) {
    ssize_t got = read(fd.get(), block, sizeof block);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    text.append(block, static_cast<size_t>(got));
  }
}

bool WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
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

std::string DirectoryOf(const std::string &file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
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
  FileStamp stamp;
  if (!StampOf(file, stamp)) {
    Cache().erase(file);
    return nullptr;
  }
  auto cached = Cache().find(file);
  if (cached != Cache().end() && cached->second.stamp == stamp)
    return cached->second.document;
  std::string text;
  if (!ReadWholeFile(file, text))
    return nullptr;
  auto document = std::make_shared<const ProfileDocument>(ProfileDocument::Parse(text));
  // A file changed while it was read gets read again next time.
  FileStamp after;
  if (StampOf(file, after) && after == stamp)
    Cache()[file] = CachedProfile{stamp, document};
  return document;
}

bool SaveProfile(const std::string &file, const ProfileDocument &document) {
  std::string temporary = DirectoryOf(file) + "/.tvlprofileXXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  FileDescriptor fd(mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0)
    return false;
  struct stat existing;
  mode_t mode = stat(file.c_str(), &existing) == 0 ? existing.st_mode & 07777
                                                   : ModeForNewFile();
  // No fsync: a rename over the old file is atomic for any crash of the
  // program, and the settings are rewritten far too often to wait for the disk.
  bool written = fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), document.Serialize());
  written = fd.Close() && written;
  if (!written || rename(name.data(), file.c_str()) != 0) {
    unlink(name.data());
    return false;
  }
  FileStamp stamp;
  if (StampOf(file, stamp))
    Cache()[file] = CachedProfile{stamp, std::make_shared<const ProfileDocument>(document)};
  else
    Cache().erase(file);
  return true;
}
