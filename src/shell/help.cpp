/*
 * Opens the help at a keyword and records the keyword and the use.
 */
#include "shell/help.h"

#include "platform/text/bounded_text.h"
#include "platform/ui/help_window.h"
#include "shell/startup_state.h"

char szHelpKeyword[64];

void ShowHelpTopic(const char *keyword) {
  CopyText(szHelpKeyword, keyword);
  OpenHelp(keyword);
  bHelpUsed = 1;
}
