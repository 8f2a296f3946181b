// Running the selected agendas: one step per tick of the progress window,
// the dispatch of each step record, the kill and the orderly end.
#pragma once

#include "config/agenda_steps.h"

#include <cstdint>

struct UiWindow;

// The open Connect dialog: its list RUN_AGENDA_LIST holds the agendas of
// the run, in the order they run.
extern UiWindow *hwndConnect;
constexpr int RUN_AGENDA_LIST = 207;
constexpr int MAX_RUN_AGENDAS = 256;

extern int16_t nAgendaIndex;      // entry of list 207 being run
extern int16_t nProcessStepIndex; // number of the next "Step%d" key
extern int16_t nStepRow;          // row of the scheduled list of the next step
extern int16_t bSiteUnavailable;  // steps for szCurrentSite are skipped
extern int16_t bStopRequested;    // set by Kill: no further step runs

// What a step came to. A skipped step is one for a site found unavailable
// earlier in the run; a killed one was running when the run was killed.
enum StepResult : int16_t { STEP_DONE, STEP_FAILED, STEP_SKIPPED, STEP_KILLED };

// The results of the last run's steps; RunSession empties them as it starts.
// The Stop record is no step and is not counted.
extern int16_t nStepsDone;
extern int16_t nStepsFailed;
extern int16_t nStepsSkipped;
extern int16_t nStepsKilled;
extern int16_t bRunStarted; // a run has opened its progress window since the program began
extern int16_t bRunKilled;  // the last run was killed

extern char szStepSite[STEP_SITE_SIZE];
extern char szStepCommand[STEP_COMMAND_SIZE];
extern char szStepArg1[STEP_ARGUMENT_SIZE];
extern char szStepArg2[STEP_ARGUMENT_SIZE];

// Runs the agendas of the Connect dialog in the progress window over owner;
// returns when that window has closed.
void RunSession(UiWindow *owner);
// Fills the progress window's scheduled list and starts the log.
void BeginAgendas(UiWindow *progress);
// Runs the next step, or moves on to the next agenda; 0 once the run has ended.
int NextStep(UiWindow *progress);
// Runs one step record and counts its result. A step that did not end done
// repeats its log lines on a batch run's standard error.
StepResult ExecuteStep(const char *record);
// The Kill button's work, after the window has stopped its clock. The run's
// counts line follows once the killed step, if one runs, has returned.
void KillSession();
