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

const char kCaption[] = "Error Message";
bool noDisplay = false;
void (*noDisplayLog)(const char *) = nullptr;

bool ShowBox(BoxKind kind, const char *text) {
  if (noDisplay) {
    std::fprintf(stderr, "%s\n", text);
    if (noDisplayLog)
      noDisplayLog(text);
    return kind == BoxKind::Error;
  }
  if (KitHooks *hooks = GetKitHooks())
    return hooks->AnswerBox(kind, kCaption, text);
  bool error = kind == BoxKind::Error;
  QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Question,
                  kCaption, QString::fromUtf8(text),
                  error ? QMessageBox::Ok : QMessageBox::Yes | QMessageBox::No,
                  QApplication::activeModalWidget());
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec() == (error ? QMessageBox::Ok : QMessageBox::Yes);
}

// Formats the text within the 255 characters a box shows, then shows it.
bool ShowBoxV(BoxKind kind, const char *format, va_list args) {
  char text[256];
  FormatTextV(text, sizeof text, format, args);
  return ShowBox(kind, text);
}

} // namespace

void ErrorMsg(const char *format, ...) {
  va_list args;
  va_start(args, format);
  ShowBoxV(BoxKind::Error, format, args);
  va_end(args);
}

bool AskYesNo(const char *format, ...) {
  va_list args;
  va_start(args, format);
  bool yes = ShowBoxV(BoxKind::Question, format, args);
  va_end(args);
  return yes;
}

void SetNoDisplay(bool on, void (*logLine)(const char *text)) {
  noDisplay = on;
  noDisplayLog = logLine;
}
