// Dialogs not built yet: each opens nothing and reports that nothing was
// added. A dialog's own source replaces its line here when it is built.
#include "dialogs/step_dialogs.h"

int RunFtpDialog(UiWindow *) { return 0; }
int RunMailDialog(UiWindow *) { return 0; }
int RunQueryDialog(UiWindow *) { return 0; }
int RunFileManagerDialog(UiWindow *) { return 0; }
int RunMailListEditor(UiWindow *) { return 0; }
