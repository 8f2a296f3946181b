// The mail dialogs: Send Mail (composes a Mail step), Edit mailing list,
// Create New Mail List, Select Member and Add new member / Edit Member.
// Send Mail and Edit mailing list are opened through dialogs/step_dialogs.h.
#pragma once

#include "config/mail_lists.h"
#include "config/settings_files.h"

#include <cstddef>

struct UiWindow;

// An address book entry handed to and from the member dialog: both empty
// for a new entry, both filled to edit one.
extern char szMemberName[MEMBER_TEXT_SIZE];
extern char szMemberAddress[MEMBER_TEXT_SIZE];
// The names chosen in Select Member, each ended by a zero byte, the whole
// ended by an empty name.
constexpr size_t CHOSEN_MEMBERS_SIZE = 512;
extern char szChosenMembers[CHOSEN_MEMBERS_SIZE];
// The message file of the open Send Mail dialog.
extern char szMessageFile[MAX_PATH_TEXT];

// Send Mail's buttons as its fields allow.
void UpdateMailButtons(UiWindow *dlg);
// Writes the subject and recipient files beside the message file and adds
// the Mail step; false, with the dialog left as it is, when anything is
// missing or cannot be written.
bool AddMailStep(UiWindow *dlg, const char *messageFile);
