// Recent-files query speed: a file list table of a million stored entries,
// of which 2,000 are recent, queried into the query dialog's list, as the
// user's Query press does.
#include "config/settings_files.h"
#include "filelist/file_list.h"
#include "filelist/file_list_views.h"
#include "platform/tablestore/tablestore.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog.h"

#include "file_list_dir.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr int kEntries = 1000000;
constexpr int kRecent = 2000;
constexpr int kSites = 50;
constexpr int kDirectoriesPerSite = 200;


// Old entries dated in the 1990s, recent ones spread over the last week, in
// random places of the key order.
void StoreEntries(int32_t today) {
  if (!OpenFileList() || BatchBegin(hFileListTable) != TBL_OK)
    abort();
  int32_t oldest = 0;
  TableDateEncode(1, 1, 1990, &oldest);
  std::mt19937 random(5);
  for (int i = 0; i < kEntries; ++i) {
    char site[32], dir[64], name[32];
    snprintf(site, sizeof site, "ftp%02d.example.org", static_cast<int>(random() % kSites));
    snprintf(dir, sizeof dir, "/pub/dir%03d", static_cast<int>(random() % kDirectoriesPerSite));
    snprintf(name, sizeof name, "file%07d.zip", i);
    bool recent = i % (kEntries / kRecent) == 0;
    RecordClear(hFileListRecord);
    RecordPutText(hFileListRecord, fhSite, site);
    RecordPutText(hFileListRecord, fhDir, dir);
    RecordPutText(hFileListRecord, fhType, "F");
    RecordPutText(hFileListRecord, fhName, name);
    RecordPutInteger(hFileListRecord, fhSize, static_cast<int32_t>(random() % 10000000));
    RecordPutDate(hFileListRecord, fhDate,
                  recent ? today - static_cast<int32_t>(random() % 7)
                         : oldest + static_cast<int32_t>(random() % 3000));
    RecordInsert(hFileListTable, hFileListRecord);
  }
  if (BatchEnd(hFileListTable, true) != TBL_OK)
    abort();
}

// Runs the benchmark loop inside the query dialog, so the rows go into its
// real list.
class QueryRounds : public DialogProc {
public:
  explicit QueryRounds(benchmark::State &state) : state_(state) {}
  void OnOpen(UiWindow *dlg) override {
    for (auto _ : state_)
      QueryRecentFiles(dlg, 7);
    state_.counters["rows"] = ListCount(dlg, IDC_FILE_LIST);
    EndDialog(dlg, 1);
  }

private:
  benchmark::State &state_;
};

void BM_QueryRecentFiles(benchmark::State &state) {
  static FileListDir dir("query_bench");
  static bool stored = false;
  if (!stored) {
    StoreEntries(TodayDayNumber());
    stored = true;
  }
  static int argc = 1;
  static char name[] = "query_bench";
  static char *argv[] = {name, nullptr};
  static bool started = false;
  if (!started) {
    UiInitApplication(argc, argv, true);
    started = true;
  }
  QueryRounds rounds(state);
  if (RunDialog("QueryDlg", nullptr, rounds) != 1)
    state.SkipWithError("the query dialog did not open");
}
BENCHMARK(BM_QueryRecentFiles)->Unit(benchmark::kMillisecond);

} // namespace
