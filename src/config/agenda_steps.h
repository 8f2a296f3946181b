// Step records ("site,command,argument1,argument2") and the step table that
// holds the steps of the current agenda while they are edited.
#pragma once

#include "config/text_slots.h"

struct UiWindow;

constexpr size_t MAX_AGENDA_STEPS = 512;
constexpr size_t STEP_RECORD_SIZE = 256;      // a record is at most 255 characters
constexpr size_t STEP_SITE_SIZE = 65;         // field 0: at most 64 characters
constexpr size_t STEP_COMMAND_SIZE = 32;      // field 1: at most 31
constexpr size_t STEP_ARGUMENT_SIZE = 512;    // fields 2 and 3: at most 511
constexpr size_t STEP_DESCRIPTION_SIZE = 1280;

extern TextSlot AgendaSteps[MAX_AGENDA_STEPS];

// Copies field n (from 0) into buffer, cut to the buffer and to the field's
// own limit. True when a comma follows the field; a missing field gives an
// empty buffer and false.
bool GetStepField(const char *record, int n, char *buffer, size_t size);
template <size_t N> bool GetStepField(const char *record, int n, char (&buffer)[N]) {
  return GetStepField(record, n, buffer, N);
}

// The one-line description of a step; "Undefined" and false when the record
// is not a step that can be described.
bool DescribeStep(const char *record, char *buffer, size_t size);
template <size_t N> bool DescribeStep(const char *record, char (&buffer)[N]) {
  return DescribeStep(record, buffer, N);
}

// Reads step n of agenda from the main settings file, cut to size; false
// when the agenda has no such step (the steps end at the first gap).
bool ReadAgendaStep(const char *agenda, int n, char *record, size_t size);

void LoadAgendaSteps(const char *agenda);
bool AddAgendaStep(const char *record);
void FreeAgendaSteps();
void FillStepList(UiWindow *dlg);
void DeleteAgendaStep(const char *description);
void SaveAgendaSteps();
// Byte order, empty slots last; negative, zero or positive like strcmp.
int CompareSteps(const TextSlot &a, const TextSlot &b);
