// The dialog templates the program knows: those built into it from
// resources/dialogs, and any loaded later from a file.
#pragma once

#include "platform/ui/dialog_template.h"

#include <memory>
#include <string>

// Letter case of the name is ignored; nullptr when there is no such dialog.
std::shared_ptr<const DialogTemplate> FindDialogTemplate(const std::string &name);
