// Fixed tables of slots, each empty or owning its own copy of one text.
#pragma once

#include <cstddef>
#include <memory>

using TextSlot = std::unique_ptr<char[]>;

// A copy of text in a new slot value; empty when memory ran out.
TextSlot CopyToSlot(const char *text);

// Index of the first slot holding exactly text (byte for byte), or -1.
int FindSlot(const TextSlot *slots, size_t count, const char *text);
// The same, without regard to letter case: for names that name sections.
int FindSlotNoCase(const TextSlot *slots, size_t count, const char *text);

// Index of the first empty slot, or -1.
int FindEmptySlot(const TextSlot *slots, size_t count);

void ReleaseSlots(TextSlot *slots, size_t count);

// Fills slots from keyFormat 0, 1, ... of section, up to the first empty or
// missing value; shows noMemoryMessage and stops when memory runs out.
void LoadSlotsFromSection(const char *file, const char *section, const char *keyFormat,
                          TextSlot *slots, size_t count, const char *noMemoryMessage);

// Writes the non-empty slots as keyFormat 0, 1, ... (numbered without gaps),
// after an optional first key, replacing the whole section in one rewrite.
bool SaveSlotsToSection(const char *file, const char *section, const char *firstKey,
                        const char *firstValue, const char *keyFormat, const TextSlot *slots,
                        size_t count);
