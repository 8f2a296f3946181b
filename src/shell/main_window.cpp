// The main window and its commands. Painting goes straight to QPainter:
// the gradient, the title and the descriptions are drawn, not controls.
#include "shell/main_window.h"

#include "config/options_check.h"
#include "config/program_state.h"
#include "dialogs/agenda_dialogs.h"
#include "dialogs/connect_dialog.h"
#include "dialogs/help_topics.h"
#include "dialogs/options_dialog.h"
#include "dialogs/status_dialogs.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/main_window.h"
#include "platform/ui/message_box.h"
#include "session/session_log.h"
#include "shell/startup.h"

#include <QFont>
#include <QPainter>

namespace {

// Runs the main window as a dialog in which buttons, letter keys, F1 and the context menu lead to
// the commands handled in OnCommand. RunMainWindow leaves the agenda and the splash wish in two
// variables that OnOpen reads; OnOpen sets hwndMain, which the commands work on until
// RunMainWindow clears it. The buttons, their icons and the painted descriptions share one index
// into kCommands, and MainButtonPosition places both button and text, so they stay together when
// the window changes size.
enum Command {
  CMD_AGENDAS = 108,
  CMD_HELP = 135,
  CMD_EXIT = 700,
  CMD_CONNECT = 703,
  CMD_OPTIONS = 704,
  CMD_STATUS = 705,
  CMD_UTILITY = 706,
  CMD_ABOUT_MENU = 707,
  CMD_ABOUT = 708,
};

constexpr int MSG_SPLASH = 1;
constexpr int BUTTON_SIZE = 48;
constexpr int SPLASH_MS = 2000;

// nCommand is also the control id of the button, so a press arrives in OnCommand under the same
// number.
struct MainCommand {
  char szDescription[30];
  char szIcon[16];
  int nCommand;
};

// The order is the order on screen: even entries fill the left column, odd ones the right, two to
// a row. The loops over it count to 8.
const MainCommand kCommands[8] = {
    {"View or edit agendas", "ICONAGENDA", CMD_AGENDAS},
    {"Online operations", "ICONCONNECT", CMD_CONNECT},
    {"Review status logs", "ICONSTATUS", CMD_STATUS},
    {"Configure", "ICONCONFIG", CMD_OPTIONS},
    {"Tavrolin Utilities", "ICONUTILITY", CMD_UTILITY},
    {"About Tavrolin", "ICONABOUT", CMD_ABOUT},
    {"General Help", "ICONHELP", CMD_HELP},
    {"Leave in disgrace", "ICONEXIT", CMD_EXIT},
};

const char szTagline[] = "Tavrolin Internet Access";

struct KeyCommand {
  char key;
  int command;
};
// Keys are stored in lower case, as OnChar folds the typed letter before comparing. Help has no
// letter here; F1 reaches it.
const KeyCommand kKeyCommands[] = {{'a', CMD_AGENDAS}, {'b', CMD_ABOUT}, {'c', CMD_CONNECT},
                                   {'o', CMD_OPTIONS}, {'s', CMD_STATUS}, {'u', CMD_UTILITY},
                                   {'x', CMD_EXIT}};

// Set before the dialog runs and read once it opens; nullptr means no batch run.
const char *batchAgenda = nullptr;
bool splashWanted = false;

QFont TimesFont(int pixelHeight, bool italic) {
  QFont font("Times New Roman");
  // Lets Qt choose another serif face where Times New Roman is not installed.
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(pixelHeight);
  font.setWeight(QFont::Medium); // the 500 of the layouts
  font.setItalic(italic);
  return font;
}

// Top band black, the next full blue, darkening to black at the bottom.
void PaintGradient(QPainter &painter, int width, int height) {
  // Rounded up so that the 257 bands cover the whole height: 600 gives bands of 3 pixels, 771 in
  // all, and those past the bottom edge are not seen.
  int band = height / 256 + 1;
  // The remainder keeps the blue within 0 to 255: k 0 gives 256 % 256 = 0, k 1 gives 255 and k 256
  // gives 0.
  for (int k = 0; k <= 256; ++k)
    painter.fillRect(0, k * band, width, band, QColor(0, 0, (256 - k) % 256));
}

void DrawCentredText(QPainter &painter, int width, const char *text, int offset, int y) {
  QString line = QString::fromUtf8(text);
  // The offset moves the line sideways from its centred place, which lets callers lay shifted
  // copies over each other.
  int x = (width - painter.fontMetrics().horizontalAdvance(line)) / 2 + offset;
  // drawText takes the baseline, so the ascent is added to make y the top of the text.
  painter.drawText(x, y + painter.fontMetrics().ascent(), line);
}

void PaintDescriptions(QPainter &painter, int width, int height) {
  // The text grows with the window: a height of 600 gives letters of 30 pixels.
  painter.setFont(TimesFont(height / 20, false));
  painter.setPen(Qt::white);
  for (int i = 0; i < 8; ++i) {
    int x, y;
    MainButtonPosition(i, width, height, &x, &y);
    // The text starts 52 pixels right of the button's left edge, just past its 48, and 12 below
    // its top.
    painter.drawText(x + static_cast<int>(BUTTON_SIZE * 1.1),
                     y + static_cast<int>(BUTTON_SIZE * 0.25) + painter.fontMetrics().ascent(),
                     QString::fromUtf8(kCommands[i].szDescription));
  }
}

// Draws the name eight times, each copy one pixel further up and left. The black copies must come
// first, so that the red ones cover them and leave only a shadow at the lower right.
void PaintTitle(QPainter &painter, int width) {
  painter.setFont(TimesFont(70, true));
  static const int shadow[][2] = {{7, 15}, {6, 14}, {5, 13}, {4, 12}};
  static const int face[][2] = {{3, 11}, {2, 10}, {1, 9}, {0, 8}};
  painter.setPen(Qt::black);
  for (const auto &at : shadow)
    DrawCentredText(painter, width, szClassName, at[0], at[1]);
  painter.setPen(Qt::red);
  for (const auto &at : face)
    DrawCentredText(painter, width, szClassName, at[0], at[1]);
}

void PaintTagline(QPainter &painter, int width, int height) {
  painter.setFont(TimesFont(45, true));
  // Five sixths of the way down: 500 in a window 600 high.
  int y0 = static_cast<int>(height * 0.8333333333333334);
  painter.setPen(Qt::white);
  DrawCentredText(painter, width, szTagline, 3, y0 + 2);
  painter.setPen(QColor(0, 0, 196));
  DrawCentredText(painter, width, szTagline, 1, y0 + 1);
  DrawCentredText(painter, width, szTagline, 0, y0);
}

// Needs hwndMain, so OnOpen sets that before calling it.
void CreateMainButtons() {
  int width, height;
  GetClientSize(hwndMain, &width, &height);
  for (int i = 0; i < 8; ++i) {
    int x, y;
    MainButtonPosition(i, width, height, &x, &y);
    AddPushButton(hwndMain, kCommands[i].nCommand, x, y, BUTTON_SIZE, BUTTON_SIZE);
    SetItemIcon(hwndMain, kCommands[i].nCommand, kCommands[i].szIcon);
  }
}

// The buttons and the texts beside them keep their places in proportion
// to the window, whatever size the user gives it.
void PlaceMainButtons(UiWindow *window, int width, int height) {
  for (int i = 0; i < 8; ++i) {
    int x, y;
    MainButtonPosition(i, width, height, &x, &y);
    MoveItem(window, kCommands[i].nCommand, x, y);
  }
}

// A batch run goes on once its configuration is complete: with a display
// the user may complete it right away; otherwise the run cannot start and
// the program ends. False when it ended.
bool ConfigureForBatch(bool configureNow) {
  if (configureNow) {
    RunOptionsDialog(hwndMain);
    // Checked again before bConfigured is read, as the dialog may have changed the options.
    CheckOptions();
  }
  if (bConfigured)
    return true;
  bRunNow = 0;
  LogError(LOG_ALWAYS, "\tExiting System");
  CloseMainWindow();
  return false;
}

// Without a complete configuration a batch run either completes it here and goes on or ends the
// program. An interactive run is dropped instead: the options dialog is posted if wanted, and the
// user has to connect again afterwards.
void Connect() {
  CheckOptions();
  if (!bConfigured) {
    bool configureNow = AskYesNo("The system must be configured first!\n"
                                 "Do you want to configure the system now?");
    if (bExitAfterConnect) {
      if (!ConfigureForBatch(configureNow))
        return;
    } else {
      if (configureNow)
        PostCommand(hwndMain, CMD_OPTIONS);
      bRunNow = 0;
      return;
    }
  }
  RunConnectDialog(hwndMain);
  // A run that exits after connecting closes the window once the connect dialog has returned.
  if (bExitAfterConnect)
    CloseMainWindow();
}

class MainWndProc : public DialogProc {
public:
  void OnOpen(UiWindow *dlg) override {
    hwndMain = dlg;
    CreateMainButtons();
    AddContextMenuItem(dlg, CMD_ABOUT_MENU, "About...");
    AddFunctionKeyCommand(dlg, 1, CMD_HELP);
    if (splashWanted)
      PostDialogMessage(dlg, MSG_SPLASH);
    // A batch run that cannot start ends the window at once, with result 0.
    if (batchAgenda != nullptr && !StartBatchMode(batchAgenda))
      EndDialog(dlg, 0);
  }

  void OnCommand(UiWindow *, int control, Notify) override {
    switch (control) {
    case CMD_AGENDAS:
      RunAgendaDialog(hwndMain);
      if (bRunNow) // the step editor's Run
        PostCommand(hwndMain, CMD_CONNECT);
      break;
    case CMD_HELP:
      ShowHelpTopic(nullptr);
      break;
    case CMD_EXIT:
      CloseMainWindow();
      break;
    case CMD_CONNECT:
      Connect();
      break;
    case CMD_OPTIONS:
      RunOptionsDialog(hwndMain);
      CheckOptions();
      break;
    case CMD_STATUS:
      RunStatusDialog(hwndMain);
      break;
    case CMD_UTILITY:
      RunUtilityDialog(hwndMain);
      break;
    case CMD_ABOUT:
      // Goes through the context menu's command, so the dialog is opened in one place.
      PostCommand(hwndMain, CMD_ABOUT_MENU);
      break;
    case CMD_ABOUT_MENU:
      RunAboutDialog(hwndMain);
      break;
    default: // the dialogs of the other commands are not in the program yet
      break;
    }
  }

  bool OnChar(UiWindow *, char c, bool) override {
    // Only A to Z are folded, so 'C' and 'c' both connect.
    char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (const KeyCommand &key : kKeyCommands)
      if (key.key == lower)
        PostCommand(hwndMain, key.command);
    return true; // characters outside the table do nothing, with Alt or not
  }

  void OnClose(UiWindow *) override { CloseMainWindow(); }

  void OnMessage(UiWindow *dlg, int message) override {
    if (message != MSG_SPLASH)
      return;
    ShowSplash("SPLASH", SPLASH_MS);
    // Has the window painted again after the splash.
    InvalidateWindow(dlg);
  }

  void OnSize(UiWindow *dlg, int width, int height) override {
    PlaceMainButtons(dlg, width, height);
  }

  void OnPaint(UiWindow *dlg, QPainter &painter) override {
    int width, height;
    GetClientSize(dlg, &width, &height);
    // The gradient fills the whole window, so it has to be painted before the texts.
    PaintGradient(painter, width, height);
    PaintDescriptions(painter, width, height);
    PaintTitle(painter, width);
    PaintTagline(painter, width, height);
  }
};

} // namespace

// Columns and the first row follow the window's size, while the rows stay 1.1 buttons apart. In
// 800 by 600, i 3 gives x 400 and row 3 / 2 = 1, so y is 52.8 + 200, cut to 252.
void MainButtonPosition(int i, int screenWidth, int screenHeight, int *x, int *y) {
  *x = static_cast<int>(screenWidth * (i % 2 == 0 ? 0.05 : 0.5));
  *y = static_cast<int>((i / 2) * BUTTON_SIZE * 1.1 + screenHeight * (1.0 / 3.0));
}

int RunMainWindow(const char *agenda, bool showSplash) {
  // Both must be set before RunDialog, as OnOpen reads them while the dialog opens.
  batchAgenda = agenda;
  splashWanted = showSplash;
  MainWndProc proc;
  int exitCode = RunDialog("MainWindow", nullptr, proc);
  hwndMain = nullptr;
  // A negative result of the dialog becomes exit code 0.
  return exitCode < 0 ? 0 : exitCode;
}

void RaiseMainWindow() { RaiseWindow(hwndMain); }

void CloseMainWindow() { EndDialog(hwndMain, 0); }
