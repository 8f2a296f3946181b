// A small file system of its own for a test (tmpfs, mounted when the test
// runs as root), to show what the program does when a disk is full.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
public:
  // Mounts a file system of size (mount's notation, "64k") on the existing
  // directory at; Mounted() tells whether that worked.
  SmallDisk(std::string at, const char *size) : at_(std::move(at)) {
    mounted_ = mount("tmpfs", at_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_)
      umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk &) = delete;
  SmallDisk &operator=(const SmallDisk &) = delete;

  bool Mounted() const { return mounted_; }

  // Takes every free block with a file of the given name.
  void Fill(const std::string &name = "filler") {
    int filler = open((at_ + "/" + name).c_str(), O_WRONLY | O_CREAT, 0600);
    std::string block(4096, 'f');
    while (filler >= 0 && write(filler, block.data(), block.size()) > 0) {
    }
    if (filler >= 0)
      close(filler);
  }

private:
  std::string at_;
  bool mounted_ = false;
};
