/*
 * Keeps tables of owned texts and carries them to and from the numbered keys of a profile section.
 * A null slot is an empty one: the searches step over it, FindEmptySlot looks for it, and a save
 * leaves it out. Loading fills slots from index 0 through CopyToSlot. Saving numbers the filled
 * slots afresh, so a table with gaps comes back packed, its order kept.
 */
#include "config/text_slots.h"

#include "platform/text/text_compare.h"

#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/message_box.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

TextSlot CopyToSlot(const char *text) {
  size_t size = strlen(text) + 1;
  TextSlot slot(new (std::nothrow) char[size]);
  if (slot)
    CopyText(slot.get(), size, text);
  return slot;
}

int FindSlot(const TextSlot *slots, size_t count, const char *text) {
  for (size_t i = 0; i < count; ++i)
    if (slots[i] && strcmp(slots[i].get(), text) == 0)
      return static_cast<int>(i);
  return -1;
}

int FindSlotNoCase(const TextSlot *slots, size_t count, const char *text) {
  for (size_t i = 0; i < count; ++i)
    if (slots[i] && EqualNoCase(slots[i].get(), text))
      return static_cast<int>(i);
  return -1;
}

int FindEmptySlot(const TextSlot *slots, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!slots[i])
      return static_cast<int>(i);
  return -1;
}

void ReleaseSlots(TextSlot *slots, size_t count) {
  for (size_t i = 0; i < count; ++i)
    slots[i].reset();
}

void LoadSlotsFromSection(const char *file, const char *section, const char *keyFormat,
                          TextSlot *slots, size_t count, const char *noMemoryMessage) {
  char key[32], value[8192];
  for (size_t i = 0; i < count; ++i) {
    FormatText(key, keyFormat, static_cast<int>(i));
    // Slots from i on are left as they were, not emptied.
    if (ReadProfileString(file, section, key, "", value, sizeof value) == 0)
      return;
    slots[i] = CopyToSlot(value);
    if (!slots[i]) {
      ErrorMsg("%s", noMemoryMessage);
      return;
    }
  }
}

bool SaveSlotsToSection(const char *file, const char *section, const char *firstKey,
                        const char *firstValue, const char *keyFormat, const TextSlot *slots,
                        size_t count) {
  std::vector<std::string> keys;
  std::vector<const char *> values;
  if (firstKey != nullptr) {
    keys.emplace_back(firstKey);
    values.push_back(firstValue);
  }
  char key[32];
  for (size_t i = 0; i < count; ++i) {
    if (!slots[i])
      continue;
    // values already holds the optional first entry, so that one is subtracted: with a first key
    // and the slots a, empty, b, the numbers are 0 and 1.
    FormatText(key, keyFormat, static_cast<int>(values.size() - (firstKey != nullptr)));
    keys.emplace_back(key);
    values.push_back(slots[i].get());
  }
  // Pointers are taken only once keys has stopped growing, since a reallocation could leave
  // earlier c_str() results dangling.
  std::vector<const char *> keyTexts;
  for (const std::string &k : keys)
    keyTexts.push_back(k.c_str());
  return ReplaceProfileSection(file, section, keyTexts.data(), values.data(), values.size());
}
