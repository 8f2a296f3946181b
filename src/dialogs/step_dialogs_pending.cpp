// Dialogs not built yet: each opens nothing and reports that nothing was
// added. A dialog's own source replaces its line here when it is built.
#include "dialogs/step_dialogs.h"

int RunWwwDialog(UiWindow *) { return 0; }
int RunSpecialServicesDialog(UiWindow *) { return 0; }
int RunUsenetDialog(UiWindow *) { return 0; }
