// SIGTERM turned into a call on the program's event loop, where the
// program's own code may run: a signal handler itself may do almost nothing.
#pragma once

// From now on SIGTERM calls handler from the event loop, also while a wait
// of the program runs the loop, instead of ending the process. Needs the
// application object; false when the signal could not be taken over.
bool CatchTerminationSignal(void (*handler)());
