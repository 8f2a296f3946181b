// The main window on a real X server that has no window manager, as on a
// bare X server, some kiosks and remote sessions: nothing maximises it there.
#include "config/options_record.h"
#include "config/program_state.h"
#include "config/settings_files.h"
#include "platform/ui/dialog.h"
#include "platform/ui/test_driver.h"
#include "shell/main_window.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(BareX, TheMainWindowFillsTheScreenItself) {
  TempDir dir;
  DeriveSettingsNames((dir / "tavrolin").c_str());
  memset(&Options, 0, sizeof Options);
  TestDriver driver;
  int width = 0, height = 0;
  GetScreenSize(&width, &height);
  ASSERT_EQ(width, 800);
  ASSERT_EQ(height, 600);
  driver.OnDialog("MainWindow", [&](DialogDriver &d) {
    d.Wait(300); // the X server places the window
    int x = -1, y = -1, w = 0, h = 0;
    d.Geometry(&x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    d.TypeChar('X');
  });
  RunMainWindow(nullptr, false);
}

} // namespace
