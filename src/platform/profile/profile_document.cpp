// Parsing, looking up and editing a profile file held in memory.
#include "platform/profile/profile_document.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Works on the half-open range [begin, end); a range of nothing but blanks shrinks until both ends
// meet and gives an empty string.
std::string Trim(const std::string &text, size_t begin, size_t end) {
  while (begin < end && IsBlank(text[begin]))
    ++begin;
  while (end > begin && IsBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

// The line stays Other, with an empty name, unless it proves to be a header or a key. raw keeps
// every byte, a trailing CR included, so an untouched line is written back as it was read.
ProfileLine ClassifyLine(std::string raw) {
  ProfileLine line;
  line.raw = std::move(raw);
  const std::string &text = line.raw;
  size_t end = text.size();
  if (end > 0 && text[end - 1] == '\r') // CR LF files read like LF files
    --end;
  size_t start = 0;
  while (start < end && IsBlank(text[start]))
    ++start;
  if (start == end || text[start] == ';')
    return line;
  if (text[start] == '[') {
    // A header without its "]" still opens a section named by the rest.
    size_t close = text.find(']', start + 1);
    if (close == std::string::npos || close > end)
      close = end;
    line.kind = ProfileLine::Section;
    line.name = Trim(text, start + 1, close);
    return line;
  }
  // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives name "a" and
  // value "b=c".
  size_t equals = text.find('=', start);
  if (equals == std::string::npos || equals >= end)
    return line;
  line.name = Trim(text, start, equals);
  // A line such as "=5" has no name to look up and stays Other.
  if (line.name.empty())
    return line;
  line.kind = ProfileLine::Key;
  line.value = Trim(text, equals + 1, end);
  return line;
}

ProfileLine MakeLine(ProfileLine::Kind kind, const std::string &name,
                     const std::string &value = std::string()) {
  ProfileLine line;
  line.kind = kind;
  line.name = name;
  line.value = value;
  line.raw = kind == ProfileLine::Section ? "[" + name + "]" : name + "=" + value;
  return line;
}

} // namespace

// Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, must
// match exactly. Index entries and lookups both pass through here, so they agree.
std::string LowerAscii(const std::string &text) {
  std::string lower(text);
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

ProfileDocument ProfileDocument::Parse(const std::string &text) {
  ProfileDocument document;
  size_t start = 0;
  // A line feed ends a line rather than starting another: "a\n" and "a" both give one line, and
  // empty text gives none.
  while (start < text.size()) {
    size_t feed = text.find('\n', start);
    if (feed == std::string::npos)
      feed = text.size();
    document.lines_.push_back(ClassifyLine(text.substr(start, feed - start)));
    start = feed + 1;
  }
  document.Reindex();
  return document;
}

// The last line gets a line feed even if the text parsed had none, so the result can be one byte
// longer than that text.
std::string ProfileDocument::Serialize() const {
  size_t length = 0;
  for (const ProfileLine &line : lines_)
    length += line.raw.size() + 1;
  std::string text;
  text.reserve(length);
  for (const ProfileLine &line : lines_) {
    text += line.raw;
    text += '\n';
  }
  return text;
}

size_t ProfileDocument::OffsetOf(size_t line) const {
  size_t offset = 0;
  for (size_t i = 0; i < line && i < lines_.size(); ++i)
    offset += lines_[i].raw.size() + 1;
  return offset;
}

// The index holds positions in lines_, so whatever inserts or erases lines must call this before
// the next lookup.
void ProfileDocument::Reindex() {
  sections_.clear();
  sectionIndex_.clear();
  for (size_t i = 0; i < lines_.size(); ++i) {
    const ProfileLine &line = lines_[i];
    if (line.kind == ProfileLine::Section) {
      if (!sections_.empty())
        sections_.back().end = i;
      sections_.emplace_back();
      sections_.back().header = i;
      // emplace leaves an existing entry alone, which makes the first of several equal names win;
      // the same holds for keys below.
      sectionIndex_.emplace(LowerAscii(line.name), sections_.size() - 1);
    } else if (line.kind == ProfileLine::Key && !sections_.empty()) {
      // Keys above the first header belong to no section: no lookup finds them, but they stay in
      // lines_. keyLines also records repeated keys, which the map skips.
      ProfileSection &section = sections_.back();
      section.keyLines.push_back(i);
      section.keys.emplace(LowerAscii(line.name), i);
    }
  }
  if (!sections_.empty())
    sections_.back().end = lines_.size();
}

long ProfileDocument::FindSection(const std::string &name) const {
  auto found = sectionIndex_.find(LowerAscii(name));
  return found == sectionIndex_.end() ? -1 : static_cast<long>(found->second);
}

// Accepts the -1 of a failed FindSection, so the two calls can be chained without a check.
long ProfileDocument::FindKey(long section, const std::string &key) const {
  if (section < 0)
    return -1;
  const ProfileSection &s = sections_[section];
  auto found = s.keys.find(LowerAscii(key));
  return found == s.keys.end() ? -1 : static_cast<long>(found->second);
}

void ProfileDocument::InsertLine(size_t at, ProfileLine line) {
  lines_.insert(lines_.begin() + static_cast<long>(at), std::move(line));
}

void ProfileDocument::SetValue(const std::string &section, const std::string &key,
                               const std::string &value) {
  long s = FindSection(section);
  if (s < 0) {
    AppendSection(section, {{key, value}});
    return;
  }
  long k = FindKey(s, key);
  // The line is rebuilt from name and value, so "Key = 1" set to 2 becomes "Key=2".
  if (k >= 0) {
    // The key keeps the spelling it has in the file.
    lines_[k] = MakeLine(ProfileLine::Key, lines_[k].name, value);
    return; // no line moved, the index still holds
  }
  // A new key goes after the section's last non-blank line, so the blank
  // line that separates it from the next section stays where it is.
  size_t at = sections_[s].end;
  // Stops just below the header, so a section without keys gets its first one there. With the
  // header at 0, a key at 1, a blank at 2 and end 3, the new key goes to 2.
  while (at > sections_[s].header + 1 &&
         lines_[at - 1].raw.find_first_not_of(" \t\r") == std::string::npos)
    --at;
  InsertLine(at, MakeLine(ProfileLine::Key, key, value));
  Reindex();
}

void ProfileDocument::AppendSection(
    const std::string &section, const std::vector<std::pair<std::string, std::string>> &entries) {
  // Separates the new section by one blank line, unless the document is empty or already ends in
  // one.
  if (!lines_.empty() && lines_.back().raw.find_first_not_of(" \t\r") != std::string::npos)
    lines_.push_back(ProfileLine());
  lines_.push_back(MakeLine(ProfileLine::Section, section));
  for (const auto &entry : entries)
    lines_.push_back(MakeLine(ProfileLine::Key, entry.first, entry.second));
  Reindex();
}

bool ProfileDocument::RemoveSection(const std::string &section) {
  // Every section of that name goes: a list rewritten after its section was
  // deleted must not pick up keys of a forgotten duplicate.
  std::string lower = LowerAscii(section);
  bool removed = false;
  // Goes from the last section to the first: erasing moves only later lines, so the header and end
  // of sections still to be visited hold without a Reindex.
  for (size_t i = sections_.size(); i-- > 0;) {
    const ProfileSection &s = sections_[i];
    if (LowerAscii(lines_[s.header].name) != lower)
      continue;
    lines_.erase(lines_.begin() + static_cast<long>(s.header),
                 lines_.begin() + static_cast<long>(s.end));
    removed = true;
  }
  if (removed)
    Reindex();
  return removed;
}

bool ProfileDocument::RemoveKey(const std::string &section, const std::string &key) {
  long s = FindSection(section);
  if (s < 0)
    return false;
  std::string lower = LowerAscii(key);
  const std::vector<size_t> &keyLines = sections_[s].keyLines;
  bool removed = false;
  // Backwards for the same reason, and through keyLines so that repeated keys go too; otherwise a
  // later duplicate would become the value found. Only the first section of that name is searched.
  for (size_t i = keyLines.size(); i-- > 0;) {
    if (LowerAscii(lines_[keyLines[i]].name) != lower)
      continue;
    lines_.erase(lines_.begin() + static_cast<long>(keyLines[i]));
    removed = true;
  }
  // Must wait until the loop is over, because Reindex clears sections_ and with it the list
  // keyLines refers to.
  if (removed)
    Reindex();
  return removed;
}
