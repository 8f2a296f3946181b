// The recent-downloads file: one line per file an agenda downloaded, read
// back by the recent-downloads dialog.
#pragma once

#include <cstdint>

// Appends "MM/DD/YY HH:MM:SS name\tsize\tsite" to the file; size is the one
// listed in the file list table (0 when not listed). False when the line
// could not be written whole.
bool AddRecentDownload(const char *site, const char *name, int64_t size);
