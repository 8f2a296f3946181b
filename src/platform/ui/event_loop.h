// The program's one event loop, seen from code that runs inside a handler.
#pragma once

// Handles every event that is waiting, without waiting for more.
void PumpMessages();

// Handles events as they come for milliseconds, then returns: a wait that
// keeps the windows alive without keeping the processor busy.
void WaitMessages(int milliseconds);

// A clock in milliseconds for measuring waits.
long long MillisecondClock();

// The hourglass for a long operation, and the ordinary arrow again. They do
// not nest: one ShowArrow ends any number of ShowHourglass calls.
void ShowHourglass();
void ShowArrow();
