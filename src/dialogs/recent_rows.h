// The rows of the recent-downloads list: each line of the recent-downloads
// file ("MM/DD/YY HH:MM:SS name\tsize\tsite") as the list shows it. Kept
// apart from the dialog, so that reading the file needs no window.
#pragma once

#include <cstddef>

// Turns "date time name\tsize\tsite\n" into a row of the list, the sizes
// lined up on their last digit; false for a line without two tabs. The
// line is cut in place.
bool FormatRecentRow(char *line, char *row, size_t size);
// Hands each row of the recent-downloads file at path to each, in the
// file's order; a file that cannot be opened has no rows.
void ForEachRecentRow(const char *path, void (*each)(const char *row, void *context),
                      void *context);
