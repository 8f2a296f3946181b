// Where the windows a user can size were last closed: section "Windows" of
// the main settings file, one key per window (its template name).
#pragma once

#include "platform/ui/dialog.h"

// The value reads "x,y,width,height", with ",maximized" for a window that
// filled the screen. False when there is none or it cannot be read.
bool ReadWindowPlace(const char *templateName, WindowPlace *place);
// Writes the place unless the file holds it already.
void WriteWindowPlace(const char *templateName, const WindowPlace *place);
