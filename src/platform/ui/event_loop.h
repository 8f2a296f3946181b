// The program's one event loop, seen from code that runs inside a handler.
#pragma once

// Handles every event that is waiting, without waiting for more.
void PumpMessages();

// The hourglass for a long operation, and the ordinary arrow again. They do
// not nest: one ShowArrow ends any number of ShowHourglass calls.
void ShowHourglass();
void ShowArrow();
