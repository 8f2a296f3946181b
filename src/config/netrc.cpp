// Reading .netrc text token by token; a pure function over the text, with
// no file of its own, so that any text can be tried on it.
#include "config/netrc.h"

#include "platform/text/bounded_text.h"
#include "platform/text/text_compare.h"

#include <cstring>

namespace {

constexpr size_t TOKEN_SIZE = 512;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The next token into token (cut at its size); the text after it, or null
// at the end of the text.
const char *NextToken(const char *at, char (&token)[TOKEN_SIZE]) {
  while (*at != '\0' && Blank(*at))
    ++at;
  if (*at == '\0')
    return nullptr;
  size_t length = 0;
  bool quoted = *at == '"';
  if (quoted)
    ++at;
  while (*at != '\0' && (quoted ? *at != '"' : !Blank(*at))) {
    if (*at == '\\' && at[1] != '\0')
      ++at;
    if (length + 1 < sizeof token)
      token[length++] = *at;
    ++at;
  }
  if (quoted && *at == '"')
    ++at;
  token[length] = '\0';
  return at;
}

// A macro's body runs from the line after "macdef NAME" to an empty line.
const char *SkipMacro(const char *at) {
  const char *line = strchr(at, '\n');
  while (line != nullptr) {
    const char *next = line + 1;
    if (*next == '\n' || (next[0] == '\r' && next[1] == '\n'))
      return next;
    line = strchr(next, '\n');
  }
  return at + strlen(at);
}

struct NetrcEntry {
  bool isDefault = false;
  char machine[TOKEN_SIZE] = "";
  char login[TOKEN_SIZE] = "";
  char password[TOKEN_SIZE] = "";
  bool hasPassword = false;
};

bool Fits(const NetrcEntry &entry, const char *user) {
  return entry.hasPassword && (entry.login[0] == '\0' || strcmp(entry.login, user) == 0);
}

// Every entry of text in turn, handed to onEntry until it answers true.
template <typename OnEntry> void ForEachEntry(const char *text, OnEntry onEntry) {
  char token[TOKEN_SIZE];
  NetrcEntry entry;
  bool open = false;
  const char *at = text;
  while ((at = NextToken(at, token)) != nullptr) {
    bool starts = strcmp(token, "machine") == 0 || strcmp(token, "default") == 0;
    if ((starts || strcmp(token, "macdef") == 0) && open) {
      if (onEntry(entry))
        return;
      open = false;
    }
    if (strcmp(token, "macdef") == 0) {
      at = SkipMacro(at);
    } else if (starts) {
      entry = NetrcEntry{};
      open = true;
      entry.isDefault = token[0] == 'd';
      if (!entry.isDefault && (at = NextToken(at, entry.machine)) == nullptr)
        return;
    } else if (open && (strcmp(token, "login") == 0 || strcmp(token, "password") == 0 ||
                        strcmp(token, "account") == 0)) {
      char value[TOKEN_SIZE];
      if ((at = NextToken(at, value)) == nullptr)
        break;
      if (token[0] == 'l')
        CopyText(entry.login, value);
      else if (token[0] == 'p') {
        CopyText(entry.password, value);
        entry.hasPassword = true;
      }
      memset(value, 0, sizeof value);
    }
  }
  if (open)
    onEntry(entry);
}

} // namespace

bool FindNetrcPassword(const char *text, const char *host, const char *user, char *password,
                       size_t size) {
  CopyText(password, size, "");
  bool found = false, haveDefault = false;
  NetrcEntry fallback;
  ForEachEntry(text, [&](const NetrcEntry &entry) {
    if (entry.isDefault) {
      if (!haveDefault && Fits(entry, user)) {
        fallback = entry;
        haveDefault = true;
      }
      return false;
    }
    if (EqualNoCase(entry.machine, host) && Fits(entry, user)) {
      found = CopyText(password, size, entry.password);
      return true;
    }
    return false;
  });
  if (!found && haveDefault)
    found = CopyText(password, size, fallback.password);
  memset(fallback.password, 0, sizeof fallback.password);
  if (!found)
    CopyText(password, size, "");
  return found;
}
