// File list speed: storing a large directory listing as a Refresh step does,
// and looking up one file's listed size in a large table as a Download does.
#include "config/program_state.h"
#include "config/settings_files.h"
#include "filelist/file_list.h"
#include "filelist/listing_capture.h"

#include "file_list_dir.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kListingLines = 100000;
constexpr int kDirectories = 10; // of kListingLines entries each


// A listing as vsftpd writes it: mostly files, some directories, old and
// recent dates, CR LF line ends. A listing of another night (night > 0)
// has every tenth entry of a new size, and every hundredth renamed.
std::string WriteListing(const fs::path &file, int night = 0) {
  FILE *out = fopen(file.c_str(), "w");
  if (out == nullptr)
    abort();
  std::mt19937 random(7);
  for (int i = 0; i < kListingLines; ++i) {
    bool directory = i % 20 == 0;
    int month = static_cast<int>(random() % 12);
    int day = static_cast<int>(random() % 28) + 1;
    char yearOrTime[8];
    if (i % 3 == 0)
      snprintf(yearOrTime, sizeof yearOrTime, "12:%02d", i % 60);
    else
      snprintf(yearOrTime, sizeof yearOrTime, " %d", 1995 + i % 30);
    unsigned size = static_cast<unsigned>(random() % 100000000);
    if (night > 0 && i % 10 == 3)
      size += static_cast<unsigned>(night);
    fprintf(out, "%s    1 1000     1000     %10u %s %02d %5s %s%06d%s%s\r\n",
            directory ? "drwxr-xr-x" : "-rw-r--r--", size, szMonths[month], day, yearOrTime,
            directory ? "dir" : "file", i, directory ? "" : ".tar.gz",
            night > 0 && i % 100 == 7 ? ".new" : "");
  }
  fclose(out);
  return file.string();
}

// Each round replaces the directory's previous listing, as a repeated
// Refresh step does; the first round stores it, the others find it stored.
void BM_CaptureListing(benchmark::State &state) {
  FileListDir dir("filelist_bench");
  std::string listing = WriteListing(dir.path / "listing");
  if (!OpenFileList())
    abort();
  for (auto _ : state)
    CaptureListing("ftp.example.org", "/pub/mirrors/archive", listing.c_str());
  state.SetItemsProcessed(state.iterations() * kListingLines);
}
BENCHMARK(BM_CaptureListing)->Unit(benchmark::kMillisecond)->Iterations(5);

// Nightly Refreshes of a directory that changed a little since the last one.
void BM_CaptureChangedListing(benchmark::State &state) {
  FileListDir dir("filelist_bench");
  std::string listings[2] = {WriteListing(dir.path / "monday", 0),
                             WriteListing(dir.path / "tuesday", 1)};
  if (!OpenFileList())
    abort();
  CaptureListing("ftp.example.org", "/pub/mirrors/archive", listings[1].c_str());
  int night = 0;
  for (auto _ : state)
    CaptureListing("ftp.example.org", "/pub/mirrors/archive", listings[night++ % 2].c_str());
  state.SetItemsProcessed(state.iterations() * kListingLines);
}
BENCHMARK(BM_CaptureChangedListing)->Unit(benchmark::kMillisecond)->Iterations(5);

// A first Refresh of each directory: nothing to delete.
void BM_CaptureListingIntoNewDirectory(benchmark::State &state) {
  FileListDir dir("filelist_bench");
  std::string listing = WriteListing(dir.path / "listing");
  if (!OpenFileList())
    abort();
  int round = 0;
  for (auto _ : state)
    CaptureListing("ftp.example.org", ("/pub/new" + std::to_string(round++)).c_str(),
                   listing.c_str());
  state.SetItemsProcessed(state.iterations() * kListingLines);
}
BENCHMARK(BM_CaptureListingIntoNewDirectory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GetListedFileSize(benchmark::State &state) {
  FileListDir dir("filelist_bench");
  std::string listing = WriteListing(dir.path / "listing");
  for (int d = 0; d < kDirectories; ++d)
    CaptureListing("ftp.example.org", ("/pub/dir" + std::to_string(d)).c_str(), listing.c_str());
  std::mt19937 random(11);
  int64_t found = 0;
  for (auto _ : state) {
    int i = static_cast<int>(random() % kListingLines);
    if (i % 20 == 0)
      ++i; // a file, not a directory
    char name[32];
    snprintf(name, sizeof name, "file%06d.tar.gz", i);
    std::string path = "/pub/dir" + std::to_string(i % kDirectories);
    found += GetListedFileSize("ftp.example.org", path.c_str(), name) != 0;
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GetListedFileSize)->Unit(benchmark::kMicrosecond);

} // namespace
