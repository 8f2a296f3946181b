// Files compressed in the SZDD format of the shipped distribution: the name
// a file expands to and its expansion, with the small negative error numbers
// the setup program shows a message for.
#pragma once

#include <cstddef>

// Results below zero of ExpandFile and ExpandedName.
constexpr int EXPAND_BAD_SOURCE = -1;    // the source cannot be opened or read
constexpr int EXPAND_BAD_TARGET = -2;    // the target cannot be created
constexpr int EXPAND_BAD_FORMAT = -3;    // not a compressed file, or damaged
constexpr int EXPAND_NO_SPACE = -4;      // writing the target failed
constexpr int EXPAND_NO_MEMORY = -5;     // buffers could not be allocated
constexpr int EXPAND_BAD_STATE = -6;     // the expander could not be set up
constexpr int EXPAND_BAD_ARGUMENT = -7;  // an empty or missing path
constexpr int EXPAND_UNKNOWN_METHOD = -8; // compressed by another method

// The file name (no directory) that source expands to: its own name with
// the trailing underscore replaced by the character stored in the file, or
// dropped when none is stored; an uncompressed file keeps its name. Returns
// 0, or a negative result when source cannot be read.
int ExpandedName(const char *source, char *buffer, size_t size);

// Expands source into target, replacing target only once the whole content
// has been written; with program set the target can be executed. Returns the
// number of bytes written, or a negative result (target is then unchanged).
long ExpandFile(const char *source, const char *target, bool program);
