// From a real server's listing to downloaded files: the program refreshes a
// directory in batch mode, the user picks two of its files in the FTP
// services dialog, and a second run of the program fetches them.
#include "config/agenda_steps.h"
#include "config/catalogues.h"
#include "config/options_record.h"
#include "config/settings_files.h"
#include "dialogs/step_dialogs.h"
#include "filelist/file_list.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/test_driver.h"
#include "support/configured_options.h"
#include "support/program_process.h"

#include <filesystem>

namespace {

using Texts = std::vector<std::string>;

class PickedDownloads : public ProgramProcessTest {
protected:
  // The program runs and the dialog work on the same derived settings names, so what one of them
  // saves the next can read.
  void SetUp() override {
    DeriveSettingsNames((dir / "tavrolin").c_str());
    std::filesystem::create_directory(dir / "in");
    OptionsRecord options = ConfiguredOptions(dir / "in");
    options.nRetry = 1;
    options.nRetryDelay = 0;
    options.nTimeout = 20;
    WriteOptionsFile(dir / "tavrolin.cfg", options);
  }
  // An ASSERT may leave the test before its own CloseFileList, so the list is closed here too,
  // along with the steps and catalogues loaded into this process.
  void TearDown() override {
    CloseFileList();
    FreeAgendaSteps();
    FreeCatalogues();
  }
};

TEST_F(PickedDownloads, FilesPickedFromARefreshedListArriveWhenTheAgendaRuns) {
  const std::string site = std::string(TVL_FTP_NET) + ".2";
  // Fetch is declared as an agenda but has no section of steps yet: what the second run fetches
  // can come only from the picks made in the dialog.
  WriteFile(szIniFile, "[FTP Sites]\nFTP0=" + site + "\n[Agendas]\nAgenda0=List\nAgenda1=Fetch\n"
                       "[List]\nStep0=" + site + ",Refresh,/\n");
  ProgramRun refresh = RunProgram({"List"}, Headless(), 60000);
  ASSERT_EQ(refresh.exitCode, 0) << refresh.err;

  LoadCatalogues();
  CopyText(szLastFTP, site.c_str());
  CopyText(szLastAgenda, "Fetch");
  LoadAgendaSteps(szLastAgenda);
  TestDriver driver;
  // Both handlers are registered before RunFtpDialog opens the dialog. Press(217) leads to the
  // SelectFileDirDlg handler below, and the count is read once that selection is made.
  driver.OnDialog("FTPDlg", [](DialogDriver &d) {
    d.Press(217);
    EXPECT_EQ(d.Text(122), "2 selected");
    d.Press(100);
  });
  driver.OnDialog("SelectFileDirDlg", [](DialogDriver &d) {
    Texts paths;
    // An entry's text up to the first tab is its path; an entry without a tab is kept whole.
    for (const std::string &entry : d.Entries(131))
      paths.push_back(entry.substr(0, entry.find('\t')));
    EXPECT_EQ(paths, (Texts{"/empty.bin", "/five-mb.bin", "/one.bin"})) << "the server's files";
    // Paths stand in the order of the entries, so i is also the row to click. Ctrl adds to the
    // selection instead of replacing it: rows 1 and 2 stay selected, the two that the first dialog
    // then counts.
    for (size_t i = 0; i < paths.size(); ++i)
      if (paths[i] != "/empty.bin")
        d.Click(131, static_cast<int>(i), Keys::Ctrl);
    d.Press(1);
  });
  ASSERT_EQ(RunFtpDialog(nullptr), 1);
  // The picked steps are in this process's memory until they are saved, and the second run is a
  // process of its own.
  SaveAgendaSteps();
  CloseFileList();

  ProgramRun fetch = RunProgram({"Fetch"}, Headless(), 60000);
  ASSERT_EQ(fetch.exitCode, 0) << fetch.err;
  const std::string root = std::string(TVL_FTP_ROOT) + "/root";
  EXPECT_EQ(ReadFile(dir / "in/one.bin"), ReadFile(root + "/one.bin"));
  // Comparing contents alone would also pass if both reads came back equally short, so the size is
  // pinned as well.
  EXPECT_EQ(std::filesystem::file_size(dir / "in/five-mb.bin"), 5000000u);
  EXPECT_EQ(ReadFile(dir / "in/five-mb.bin"), ReadFile(root + "/five-mb.bin"));
}

} // namespace
