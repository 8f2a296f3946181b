// Message boxes: shown to the user, answered by the test driver, or, with
// no display, written out and answered the way nobody's answer counts.
#include "platform/ui/message_box.h"

#include "platform/text/bounded_text.h"
#include "platform/ui/kit_hooks.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdarg>
#include <cstdio>

namespace {

// Turns each printf-style call into one finished text and one yes-or-no result: the public
// functions gather their arguments, ShowBoxV formats them and ShowBox picks who answers. The
// no-display mode is tried first, then the test hooks, then a real modal box. The mode and its log
// function are shared state that SetNoDisplay replaces together.
const char kCaption[] = "Error Message";
bool noDisplay = false;
void (*noDisplayLog)(const char *) = nullptr;

bool ShowBox(BoxKind kind, const char *caption, const char *text) {
  bool question = kind == BoxKind::Question;
  if (noDisplay) {
    std::fprintf(stderr, "%s\n", text);
    if (noDisplayLog)
      noDisplayLog(text);
    // True stands for an acknowledged OK box, so a question has to give false here to count as No.
    return !question;
  }
  if (KitHooks *hooks = GetKitHooks())
    return hooks->AnswerBox(kind, caption, text);
  QMessageBox::Icon icon = question                 ? QMessageBox::Question
                           : kind == BoxKind::Error ? QMessageBox::Critical
                                                    : QMessageBox::Information;
  // The active modal dialog becomes the parent, so the box belongs to the dialog in use; with none
  // open the parent is null.
  QMessageBox box(icon, caption, QString::fromUtf8(text),
                  question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                  QApplication::activeModalWidget());
  box.setWindowModality(Qt::ApplicationModal);
  // Only the expected button gives true; any other result of exec counts as No.
  return box.exec() == (question ? QMessageBox::Yes : QMessageBox::Ok);
}

// Formats the text within the 255 characters a box shows, then shows it.
bool ShowBoxV(BoxKind kind, const char *caption, const char *format, va_list args) {
  char text[256];
  FormatTextV(text, sizeof text, format, args);
  return ShowBox(kind, caption, text);
}

} // namespace

void ErrorMsg(const char *format, ...) {
  va_list args;
  va_start(args, format);
  ShowBoxV(BoxKind::Error, kCaption, format, args);
  va_end(args);
}

bool AskYesNo(const char *format, ...) {
  va_list args;
  va_start(args, format);
  bool yes = ShowBoxV(BoxKind::Question, kCaption, format, args);
  va_end(args);
  return yes;
}

void NoticeMsg(const char *caption, bool stop, const char *format, ...) {
  va_list args;
  va_start(args, format);
  ShowBoxV(stop ? BoxKind::Error : BoxKind::Information, caption, format, args);
  va_end(args);
}

void SetNoDisplay(bool on, void (*logLine)(const char *text)) {
  noDisplay = on;
  noDisplayLog = logLine;
}
