// Inside the profile layer: a profile file parsed into its lines, with an
// index for case-insensitive lookups, and the cache that keeps one parsed
// copy per file for as long as the file on disk does not change.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct ProfileLine {
  enum Kind { Other, Section, Key };
  std::string raw;  // the line as read, without its line feed
  Kind kind = Other;
  std::string name; // section or key name, blanks dropped
  std::string value;
};

struct ProfileSection {
  size_t header = 0; // line index of "[name]"
  size_t end = 0;    // one past the section's last line
  std::vector<size_t> keyLines;                 // in file order
  std::unordered_map<std::string, size_t> keys; // lower-cased name -> first line
};

class ProfileDocument {
public:
  static ProfileDocument Parse(const std::string &text);
  std::string Serialize() const;

  // Index of the first section of that name, or -1.
  long FindSection(const std::string &name) const;
  // Line index of the first key of that name in the section, or -1.
  long FindKey(long section, const std::string &key) const;
  const ProfileSection &SectionAt(long section) const { return sections_[section]; }
  const ProfileLine &LineAt(size_t line) const { return lines_[line]; }
  // Where line starts in the text Serialize makes.
  size_t OffsetOf(size_t line) const;

  void SetValue(const std::string &section, const std::string &key,
                const std::string &value);
  // Adds the section with these keys at the end of the file.
  void AppendSection(const std::string &section,
                     const std::vector<std::pair<std::string, std::string>> &entries);
  // True when something was removed.
  bool RemoveSection(const std::string &section);
  bool RemoveKey(const std::string &section, const std::string &key);

private:
  void Reindex();
  void InsertLine(size_t at, ProfileLine line);

  std::vector<ProfileLine> lines_;
  std::vector<ProfileSection> sections_;
  std::unordered_map<std::string, size_t> sectionIndex_; // lower-cased -> first
};

std::string LowerAscii(const std::string &text);

// The current parsed copy of file; null when the file does not exist or
// cannot be read.
std::shared_ptr<const ProfileDocument> LoadProfile(const std::string &file);

// False, with the reason in failure, when a rewrite of file must not
// happen: it is not a regular file, it is a link that leads nowhere, or it
// cannot be looked at. A missing file may be written.
bool CheckWritableTarget(const std::string &file, std::string &failure);

// The copy a rewrite of file starts from: the file's lines, or none when
// there is no file yet. False, with the reason in failure, when the file
// must not be rewritten: it is not a regular file, it is a link that leads
// nowhere, or it cannot be read (a rewrite would lose every other line).
bool LoadProfileForEdit(const std::string &file, ProfileDocument &document,
                        std::string &failure);

// Makes text the whole content of file in one step: written beside it under
// a temporary name, then renamed over it, keeping the owner, group and mode
// of the file it replaces. False, with the system's error text in failure,
// when the file was left as it was.
bool ReplaceWholeFile(const std::string &file, const std::string &text, std::string &failure);

// Writes document to file atomically, keeping the owner, group and mode of
// the file it replaces, and makes it the cached copy (document is moved
// there). False, with the system's error text in failure, when the file
// was left as it was.
bool SaveProfile(const std::string &file, ProfileDocument &&document, std::string &failure);

// Writes line of document into file where the line stands, no other byte
// changing, when file holds exactly the text this program last wrote to it
// (unchanged since LoadProfileForEdit read it) and the line kept its
// length; document then becomes the cached copy (it is moved there). False,
// with document as it was, when the whole file must be rewritten instead.
bool SaveLineInPlace(const std::string &file, ProfileDocument &document, size_t line);

// The path that operations on file act on: its case-insensitive match when
// file itself is missing, and the target of a symbolic link, so that a
// rewrite replaces the file the link points to rather than the link.
std::string ProfilePath(const char *file);
