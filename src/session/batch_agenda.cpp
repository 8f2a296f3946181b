// Whether a batch run can start its agenda, and the log lines that say why not.
#include "session/batch_agenda.h"

#include "config/catalogues.h"
#include "platform/text/text_compare.h"
#include "session/session_log.h"

namespace {

// The Connect dialog offers the catalogued agendas and finds the current
// one without regard to case; an agenda it does not offer cannot run.
bool AgendaCatalogued(const char *agenda) {
  for (const TextSlot &slot : Agendas)
    if (slot && EqualNoCase(slot.get(), agenda))
      return true;
  return false;
}

} // namespace

bool BatchAgendaRunnable(const char *agenda) {
  if (!AgendaHasSteps(agenda)) {
    LogError(LOG_ALWAYS, "Error: Agenda [%s] not defined", agenda);
  } else if (!AgendaCatalogued(agenda)) {
    LogError(LOG_ALWAYS, "Error: Agenda [%s] not in the agenda list", agenda);
  } else {
    return true;
  }
  LogError(LOG_ALWAYS, "\tExiting System");
  return false;
}
