// The FTP site and agenda catalogues. Names are compared byte for byte:
// two site names that differ only in letter case are two sites.
#include "config/catalogues.h"

#include "config/agenda_steps.h"
#include "config/settings_files.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"

#include <cstring>

TextSlot FTPSites[MAX_FTP_SITES];
TextSlot Agendas[MAX_AGENDAS];
char szLastFTP[64];
char szLastAgenda[256];
const char *const szBuiltInFTPHost = "ftp.gnu.org";

namespace {

constexpr int AGENDA_LIST = 107;
constexpr int FTP_SITE_LIST = 132;
constexpr int MAX_COPIED_STEPS = 512;
constexpr size_t VALUE_SIZE = 8192;

// What a catalogue says when a name cannot be added.
struct AddMessages {
  const char *duplicate; // with the name
  const char *noMemory;
  const char *full;
};

// Puts a copy of name into the first empty slot, or says why it cannot.
bool AddToList(TextSlot *slots, size_t count, const char *name, const AddMessages &messages) {
  if (FindSlot(slots, count, name) >= 0) {
    ErrorMsg(messages.duplicate, name);
    return false;
  }
  int slot = FindEmptySlot(slots, count);
  if (slot < 0) {
    ErrorMsg("%s", messages.full);
    return false;
  }
  slots[slot] = CopyToSlot(name);
  if (!slots[slot]) {
    ErrorMsg("%s", messages.noMemory);
    return false;
  }
  return true;
}

bool RemoveFromList(TextSlot *slots, size_t count, const char *name) {
  int slot = FindSlot(slots, count, name);
  if (slot < 0)
    return false;
  slots[slot].reset();
  return true;
}

} // namespace

void LoadCatalogues() {
  LoadFTPSites();
  LoadAgendas();
}

void LoadFTPSites() {
  char value[VALUE_SIZE];
  ReadProfileString(szIniFile, "FTP Sites", "Default", "", value, sizeof value);
  CopyText(szLastFTP, value[0] != '\0' ? value : szBuiltInFTPHost);
  LoadSlotsFromSection(szIniFile, "FTP Sites", "FTP%d", FTPSites, MAX_FTP_SITES,
                       "LoadFTPSites() - Unable to allocate memory!");
}

void LoadAgendas() {
  LoadSlotsFromSection(szIniFile, "Agendas", "Agenda%d", Agendas, MAX_AGENDAS,
                       "LoadAgendas() - Unable to allocate memory!");
}

bool AddFTP(const char *name) {
  // An empty name would end the list when it is next loaded, and a longer
  // one could never become the current site.
  if (name[0] == '\0') {
    ErrorMsg("An FTP site needs a name!");
    return false;
  }
  if (strlen(name) >= sizeof szLastFTP) {
    ErrorMsg("FTP site names are at most 63 characters long!");
    return false;
  }
  // A step names its site in its first comma-separated field, and the
  // settings file keeps one name per line.
  if (strpbrk(name, ",\r\n") != nullptr) {
    ErrorMsg("An FTP site name cannot contain a comma or a line break!");
    return false;
  }
  static const AddMessages messages = {"FTP site [%s] already exists!",
                                       "AddFTP() - Unable to allocate memory!",
                                       "There is no room for more FTP sites!"};
  if (!AddToList(FTPSites, MAX_FTP_SITES, name, messages))
    return false;
  SaveFTPSites();
  return true;
}

void DeleteFTP(const char *name) {
  if (RemoveFromList(FTPSites, MAX_FTP_SITES, name))
    SaveFTPSites();
}

void SaveFTPSites() {
  bool hasDefault = szLastFTP[0] != '\0';
  SaveSlotsToSection(szIniFile, "FTP Sites", hasDefault ? "Default" : nullptr, szLastFTP,
                     "FTP%d", FTPSites, MAX_FTP_SITES);
}

void FillFTPSiteList(UiWindow *dlg) {
  for (const TextSlot &site : FTPSites)
    if (site)
      ListAdd(dlg, FTP_SITE_LIST, site.get());
}

bool AddAgenda(const char *name) {
  // The settings file drops the blanks around a section's name: blanks
  // alone would name a section that can never be written.
  if (name[strspn(name, " \t")] == '\0') {
    ErrorMsg("An agenda needs a name!");
    return false;
  }
  // The name is the section of the agenda's steps: a "]" or a line break
  // would make a section that can never be read back.
  if (strpbrk(name, "]\r\n") != nullptr) {
    ErrorMsg("An agenda name cannot contain \"]\" or a line break!");
    return false;
  }
  static const AddMessages messages = {"Agenda [%s] already exists!",
                                       "AddAgenda() - Unable to allocate memory!",
                                       "There is no room for more Agendas!"};
  // Sections match without regard to case: "beta" would share Beta's steps.
  int same = FindSlotNoCase(Agendas, MAX_AGENDAS, name);
  if (same >= 0) {
    ErrorMsg(messages.duplicate, Agendas[same].get());
    return false;
  }
  if (!AddToList(Agendas, MAX_AGENDAS, name, messages))
    return false;
  SaveAgendas();
  return true;
}

void DeleteAgenda(const char *name) {
  if (!RemoveFromList(Agendas, MAX_AGENDAS, name))
    return;
  DeleteProfileSection(szIniFile, name);
  SaveAgendas();
}

void SaveAgendas() {
  SaveSlotsToSection(szIniFile, "Agendas", nullptr, nullptr, "Agenda%d", Agendas, MAX_AGENDAS);
}

bool AgendaHasSteps(const char *name) {
  char value[VALUE_SIZE];
  return ReadAgendaStep(name, 0, value, sizeof value);
}

void CopyAgenda(const char *newName) {
  // Copying an agenda onto itself (its section, whatever the letter case)
  // would empty it before reading it.
  if (EqualNoCase(newName, szLastAgenda))
    return;
  if (AgendaHasSteps(newName) && !AskYesNo("Agenda [%s] already exists!\nOverwrite it?", newName))
    return;
  // The catalogue entry comes first: when it cannot be made, nothing of the
  // target's steps is lost.
  if (FindSlotNoCase(Agendas, MAX_AGENDAS, newName) < 0 && !AddAgenda(newName))
    return;
  TextSlot steps[MAX_COPIED_STEPS];
  char value[VALUE_SIZE];
  for (int n = 0; n < MAX_COPIED_STEPS && ReadAgendaStep(szLastAgenda, n, value, sizeof value); ++n)
    steps[n] = CopyToSlot(value);
  DeleteProfileSection(szIniFile, newName);
  if (steps[0])
    SaveSlotsToSection(szIniFile, newName, nullptr, nullptr, "Step%d", steps, MAX_COPIED_STEPS);
  SaveAgendas();
}

void FillAgendaList(UiWindow *dlg, bool withSteps) {
  ListClear(dlg, AGENDA_LIST);
  for (const TextSlot &agenda : Agendas)
    if (agenda && (!withSteps || AgendaHasSteps(agenda.get())))
      ListAdd(dlg, AGENDA_LIST, agenda.get());
}

void FreeCatalogues() {
  ReleaseSlots(FTPSites, MAX_FTP_SITES);
  ReleaseSlots(Agendas, MAX_AGENDAS);
}
