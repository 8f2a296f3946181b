// Opening the file picker of the FTP services dialog on a mirror's directory
// of 100,000 stored entries: the dialog is built, filled from the file list
// table, shown and painted on Qt's offscreen platform, then closed. Each
// round is one opening, as a user's DownLoad press gives.
#include "config/catalogues.h"
#include "config/settings_files.h"
#include "dialogs/ftp_dialogs.h"
#include "filelist/file_list.h"
#include "filelist/file_list_views.h"
#include "platform/tablestore/tablestore.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/kit_hooks.h"
#include "platform/ui/ui_window.h"

#include "file_list_dir.h"

#include <QWidget>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr int kEntries = 100000;
constexpr const char *kSite = "ftp.mirror.example";


// Names of mixed letter case, so that the table's key order is not the
// list's order and the list has to sort.
void StoreEntries() {
  if (!OpenFileList() || BatchBegin(hFileListTable) != TBL_OK)
    abort();
  std::mt19937 random(7);
  for (int i = 0; i < kEntries; ++i) {
    char name[40];
    snprintf(name, sizeof name, "%c%07u-%06d.tar.gz", random() % 2 ? 'P' : 'p',
             static_cast<unsigned>(random() % 10000000), i);
    RecordClear(hFileListRecord);
    RecordPutText(hFileListRecord, fhSite, kSite);
    RecordPutText(hFileListRecord, fhDir, "/pub/mirror");
    RecordPutText(hFileListRecord, fhType, "F");
    RecordPutText(hFileListRecord, fhName, name);
    RecordPutInteger(hFileListRecord, fhSize, static_cast<int32_t>(random() % 100000000));
    RecordPutDate(hFileListRecord, fhDate, 730000 + static_cast<int32_t>(random() % 9000));
    RecordInsert(hFileListTable, hFileListRecord);
  }
  if (BatchEnd(hFileListTable, true) != TBL_OK)
    abort();
}

// Closes each picker once it is shown and painted, and counts its rows.
class ClosePicker : public KitHooks {
public:
  int rows = 0;
  void DialogShown(UiWindow *dlg) override {
    QMetaObject::invokeMethod(
        &dlg->Widget(),
        [this, dlg] {
          dlg->Widget().repaint();
          rows = ListCount(dlg, IDC_FILE_LIST);
          EndDialog(dlg, 0);
        },
        Qt::QueuedConnection);
  }
  bool AnswerBox(BoxKind, const std::string &, const std::string &) override { return false; }
  void AnswerFileChooser(const FileChooserRequest &, std::vector<std::string> &) override {}
  int OpenDocument(const std::string &) override { return 0; }
};

void BM_OpenPickerOn100000Entries(benchmark::State &state) {
  static FileListDir dir("picker_bench");
  static bool stored = false;
  if (!stored) {
    StoreEntries();
    stored = true;
  }
  static int argc = 1;
  static char name[] = "picker_bench";
  static char *argv[] = {name, nullptr};
  static bool started = false;
  if (!started) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    UiInitApplication(argc, argv);
    started = true;
  }
  CopyText(szLastFTP, kSite);
  ClosePicker hooks;
  SetKitHooks(&hooks);
  for (auto _ : state)
    RunSelectDialog(nullptr, false);
  SetKitHooks(nullptr);
  state.counters["rows"] = hooks.rows;
  if (hooks.rows != kEntries)
    state.SkipWithError("the picker does not show every entry");
}
BENCHMARK(BM_OpenPickerOn100000Entries)->Unit(benchmark::kMillisecond);

} // namespace
