// What the fuzz targets share: a scratch directory of their own for the
// files they hand to the code, and the way a broken promise is reported.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The session log and the listing capture read the local time for every
// line or listing. With TZ unset the C library looks at /etc/localtime on
// disk each time; named, the same zone is read once.
inline const bool bZoneNamed = setenv("TZ", ":/etc/localtime", 0) == 0;

// One directory per fuzzing process, removed when it ends; in memory when
// the system offers it, since every input is written to a file.
inline const std::string &ScratchDir() {
  // Never destroyed: the removal at exit still needs the name.
  static const std::string *dir = [] {
    char pattern[] = "/dev/shm/tvlfuzzXXXXXX";
    char fallback[] = "/tmp/tvlfuzzXXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr)
      made = mkdtemp(fallback);
    if (made == nullptr) {
      perror("mkdtemp");
      abort();
    }
    auto *name = new std::string(made);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return name;
  }();
  return *dir;
}

inline void WriteWholeFile(const std::string &path, const void *data, size_t size) {
  FILE *file = fopen(path.c_str(), "wb");
  if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
    perror(path.c_str());
    abort();
  }
}

// A promise of the code under test that the input broke: libFuzzer keeps
// the input as a crash.
#define FUZZ_CHECK(condition)                                                           \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition);           \
      abort();                                                                          \
    }                                                                                   \
  } while (0)
