// Step records: splitting, describing, and the step table of the agenda
// being edited.
#include "config/agenda_steps.h"

#include "config/catalogues.h"
#include "config/options_record.h"
#include "config/settings_files.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_numbers.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"

#include <algorithm>
#include <cstring>


TextSlot AgendaSteps[MAX_AGENDA_STEPS];

namespace {

constexpr int STEP_LIST = 175;
// Indexed by field number; each size counts the terminating NUL.
const size_t kFieldLimits[] = {STEP_SITE_SIZE, STEP_COMMAND_SIZE, STEP_ARGUMENT_SIZE,
                               STEP_ARGUMENT_SIZE};

// The file name part of a path split into base name and extension (with
// its dot), as the mail step describes its message file.
void SplitFileName(const char *path, char *base, size_t baseSize, char *extension,
                   size_t extensionSize) {
  // The directory is cut off first, so a dot in it cannot pass for the extension's.
  // "/tmp/a.tar.gz" gives "a.tar" and ".gz"; without a dot the extension is empty.
  const char *name = strrchr(path, '/');
  name = name == nullptr ? path : name + 1;
  const char *dot = strrchr(name, '.');
  if (dot == nullptr)
    dot = name + strlen(name);
  CopyTextN(base, baseSize, name, static_cast<size_t>(dot - name));
  CopyText(extension, extensionSize, dot);
}

} // namespace

bool ReadAgendaStep(const char *agenda, int n, char *record, size_t size) {
  char key[16];
  FormatText(key, "Step%d", n);
  // A step whose value is empty counts as absent, and so ends the agenda for callers that read up
  // to the first gap.
  return ReadProfileString(szIniFile, agenda, key, "", record, size) > 0;
}

bool GetStepField(const char *record, int n, char *buffer, size_t size) {
  CopyText(buffer, size, "");
  const char *field = record;
  // Each round moves past one comma. In "host,Upload,/pub,file", n = 1 copies "Upload" and returns
  // true; n = 3 copies "file" and returns false, since no comma follows the last field.
  for (int i = 0; i < n; ++i) {
    field = strchr(field, ',');
    if (field == nullptr)
      return false;
    ++field;
  }
  size_t length = strcspn(field, ",");
  size_t limit = n >= 0 && n < 4 ? kFieldLimits[n] : STEP_ARGUMENT_SIZE;
  CopyTextN(buffer, std::min(size, limit), field, length);
  // This looks at the record, not at the copy, so a field that was cut short still reports its
  // comma.
  return field[length] == ',';
}

bool DescribeStep(const char *record, char *buffer, size_t size) {
  // Set before anything is checked, so every return of false leaves this text in the buffer.
  CopyText(buffer, size, "Undefined");
  char site[STEP_SITE_SIZE], command[STEP_COMMAND_SIZE];
  char argument1[STEP_ARGUMENT_SIZE], argument2[STEP_ARGUMENT_SIZE];
  // Both fields need a comma after them: "x,Wait,5" can be described, "x,Wait" cannot. The results
  // for the two arguments are ignored, because the last field of a record normally has no comma
  // after it.
  if (!GetStepField(record, 0, site) || !GetStepField(record, 1, command))
    return false;
  GetStepField(record, 2, argument1);
  GetStepField(record, 3, argument2);
  if (EqualNoCase(command, "Special"))
    FormatText(buffer, size, "Connect to %s, Special service request for %s", Options.szMailHost,
               argument1);
  else if (EqualNoCase(command, "Refresh"))
    FormatText(buffer, size, "Connect to %s, refresh file list from %s", site, argument1);
  else if (EqualNoCase(command, "Upload"))
    FormatText(buffer, size, "Connect to %s, upload %s to %s", site, argument2, argument1);
  else if (EqualNoCase(command, "Download"))
    FormatText(buffer, size, "Connect to %s, download %s from %s", site, argument2, argument1);
  else if (EqualNoCase(command, "WWW"))
    FormatText(buffer, size, "Connect to %s, Get WWW page from %s to %s", site, argument1,
               argument2);
  else if (EqualNoCase(command, "Mail")) {
    char base[STEP_ARGUMENT_SIZE], extension[STEP_ARGUMENT_SIZE];
    SplitFileName(argument1, base, sizeof base, extension, sizeof extension);
    FormatText(buffer, size, "Connect to %s, Send mail from %s%s (%s recipients)",
               Options.szMailHost, base, extension, argument2);
  } else if (EqualNoCase(command, "Wait"))
    FormatText(buffer, size, "Wait %d seconds", static_cast<int>(TextToInt32(argument1)));
  else if (EqualNoCase(command, "Usenet"))
    FormatText(buffer, size, "Connect to %s, Post Usenet message to %s re: %s",
               Options.szNewsHost, site, argument1);
  else
    return false;
  return true;
}

void LoadAgendaSteps(const char *agenda) {
  // The previous agenda's records are released first, so that they cannot mix with the ones loaded
  // next.
  FreeAgendaSteps();
  LoadSlotsFromSection(szIniFile, agenda, "Step%d", AgendaSteps, MAX_AGENDA_STEPS,
                       "LoadAgendaSteps() - Unable to allocate memory!");
}

// Changes only the table in memory; the settings file gets the new step at the next
// SaveAgendaSteps, whereas DeleteAgendaStep saves at once.
bool AddAgendaStep(const char *record) {
  int slot = FindEmptySlot(AgendaSteps, MAX_AGENDA_STEPS);
  if (slot < 0) {
    ErrorMsg("There is no room for more Steps!");
    return false;
  }
  AgendaSteps[slot] = CopyToSlot(record);
  if (!AgendaSteps[slot]) {
    ErrorMsg("AddAgendaStep() - Unable to allocate memory!");
    return false;
  }
  return true;
}

void FreeAgendaSteps() { ReleaseSlots(AgendaSteps, MAX_AGENDA_STEPS); }

void FillStepList(UiWindow *dlg) {
  ListClear(dlg, STEP_LIST);
  char description[STEP_DESCRIPTION_SIZE];
  for (const TextSlot &step : AgendaSteps) {
    if (!step)
      continue;
    DescribeStep(step.get(), description);
    ListAdd(dlg, STEP_LIST, description);
  }
}

// The list shows descriptions, not slot numbers, so the step is found by building each description
// again. The buffer has the same size as in FillStepList, so a description cut short there is cut
// the same way here. When several steps read alike, the first in table order goes, and only that
// one.
void DeleteAgendaStep(const char *description) {
  char built[STEP_DESCRIPTION_SIZE];
  for (TextSlot &step : AgendaSteps) {
    if (!step)
      continue;
    DescribeStep(step.get(), built);
    if (strcmp(built, description) == 0) {
      step.reset();
      SaveAgendaSteps();
      // The loop must end here, since SaveAgendaSteps has just reordered the table it walks.
      return;
    }
  }
}

int CompareSteps(const TextSlot &a, const TextSlot &b) {
  // An empty slot counts as the larger: empty a against filled b gives 1 - 0 = 1, and two empty
  // slots give 0, which keeps the order consistent for std::sort.
  if (!a || !b)
    return (!a) - (!b);
  return strcmp(a.get(), b.get()); // compares as unsigned characters
}

// Reorders the table itself, so slot numbers held from before are no longer valid. Steps end up in
// the byte order of their records, not in the order they were added, and the empty slots gather at
// the end.
void SaveAgendaSteps() {
  std::stable_partition(std::begin(AgendaSteps), std::end(AgendaSteps),
                        [](const TextSlot &step) { return static_cast<bool>(step); });
  std::sort(std::begin(AgendaSteps), std::end(AgendaSteps),
            [](const TextSlot &a, const TextSlot &b) { return CompareSteps(a, b) < 0; });
  // The section written is the one szLastAgenda names, not the name given to LoadAgendaSteps, so
  // the two must agree when this is called.
  SaveSlotsToSection(szIniFile, szLastAgenda, nullptr, nullptr, "Step%d", AgendaSteps,
                     MAX_AGENDA_STEPS);
}
