// The state start-up fills and every part of the program reads.
#include "config/program_state.h"

UiWindow *hwndMain = nullptr;
int16_t nScreenWidth = 0;
int16_t nScreenHeight = 0;
char szClassName[32];
const char *const szMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
int16_t bRunNow = 0;
int16_t bExitAfterConnect = 0;
int16_t bHelpUsed = 0;
bool bNoDisplay = false;
