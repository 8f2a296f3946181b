// Opening the help at a keyword, for the main window and every dialog.
#include "dialogs/help_topics.h"

#include "config/program_state.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/help_window.h"

char szHelpKeyword[64];

void ShowHelpTopic(const char *keyword) {
  CopyText(szHelpKeyword, keyword);
  OpenHelp(keyword);
  bHelpUsed = 1;
}
