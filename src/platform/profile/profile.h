// Private profile files: text files of "[section]" lines, each followed by
// "key=value" lines. Section and key names match without regard to letter
// case and the first match wins; blanks around names and values are dropped;
// lines that are neither are kept unchanged when the file is rewritten.
//
// Reads come from a copy held in memory that is refreshed whenever the file
// changes on disk. Every write replaces the file atomically, so a crash never
// leaves half a file; a failed write changes nothing and is reported to the
// handler the program sets.
#pragma once

#include <cstddef>

// Copies the value of key into buffer (at most size - 1 characters), or
// defaultValue when the file, section or key is missing. Returns the number
// of characters copied.
size_t ReadProfileString(const char *file, const char *section, const char *key,
                         const char *defaultValue, char *buffer, size_t size);

// Copies the section's key names in file order into buffer, each ended by a
// zero byte and the list ended by one more; names that do not fit are cut
// at the buffer size. Returns the bytes used, not counting the final zero.
size_t ListProfileKeys(const char *file, const char *section, char *buffer,
                       size_t size);

// Sets key to value, creating the file, section or key as needed; an
// existing value is replaced in place. A section, key or value holding a
// line break (or a key holding '=') is refused, since it would change the
// file's structure. Returns false when nothing was written.
bool WriteProfileString(const char *file, const char *section, const char *key,
                        const char *value);

// Removes every section of that name with all its lines. True when the file
// is as asked afterwards (a missing section or file counts as removed).
bool DeleteProfileSection(const char *file, const char *section);

// Replaces every section of that name by one holding the given keys and
// values in order, in a single rewrite of the file: a list saved this way
// is never found half written. Refused, writing nothing, when any name or
// value could not be stored (see WriteProfileString).
bool ReplaceProfileSection(const char *file, const char *section, const char *const keys[],
                           const char *const values[], size_t count);

// Removes the key from the section. True when the file is as asked afterwards.
bool DeleteProfileKey(const char *file, const char *section, const char *key);

// Makes data the whole content of file (a settings file that is not a
// profile file, such as the options record): a crash leaves the old content
// or the new one, never a part. Writes through a symbolic link as the
// profile writes do. False when the file was left as it was; the failure
// goes to the handler below like a profile write's.
bool WriteWholeSettingsFile(const char *file, const void *data, size_t size);

// Told once of every write that left the file as it was: file as the caller
// named it and, in words, why (the system's error text, or what made the
// write unsafe, such as a link to something that is not a regular file).
// Operations that return true never call it.
using ProfileWriteFailureHandler = void (*)(const char *file, const char *reason);

// Replaces the handler; null, the start value, reports nothing.
void SetProfileWriteFailureHandler(ProfileWriteFailureHandler handler);
