// The state start-up fills and every part of the program reads.
#pragma once

#include <cstdint>

struct UiWindow;

extern UiWindow *hwndMain; // the main window, nullptr until it exists
extern int16_t nScreenWidth;
extern int16_t nScreenHeight;
extern char szClassName[32]; // "Tavrolin 1.4": the title and the instance name
extern const char *const szMonths[12];
extern int16_t bRunNow;           // start the current agenda when Connect opens
extern int16_t bExitAfterConnect; // batch mode: end the program after the run
extern int16_t bHelpUsed;         // the help window was opened
extern bool bNoDisplay;           // running offscreen: nobody sees or answers
