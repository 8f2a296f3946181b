// Every dialog of every template file gives each Alt+letter to one control
// only: a letter shared by two controls reaches only the first of them.
#include "platform/ui/dialog_template.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The letter after a single '&' ("&&" is an ampersand), lower case; 0 if none.
char AltLetter(const std::string &text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&')
      continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

TEST(AltLetters, EachDialogOfEveryTemplateUsesEachLetterOnce) {
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(TVL_TEMPLATE_DIR))
    if (entry.path().extension() == ".dlg")
      files.push_back(entry.path());
  ASSERT_FALSE(files.empty());
  int dialogCount = 0;
  for (const auto &file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<DialogTemplate> dialogs;
    std::string error;
    ASSERT_TRUE(ParseDialogTemplates(text.str(), file.string(), dialogs, error)) << error;
    for (const DialogTemplate &dialog : dialogs) {
      ++dialogCount;
      std::map<char, std::string> owner;
      for (const ControlTemplate &control : dialog.controls) {
        char letter = AltLetter(control.text);
        if (letter == 0)
          continue;
        auto [it, fresh] = owner.emplace(letter, control.text);
        EXPECT_TRUE(fresh) << file.filename().string() << " " << dialog.name << ": \""
                           << it->second << "\" and \"" << control.text
                           << "\" share Alt+" << letter;
      }
    }
  }
  EXPECT_GT(dialogCount, static_cast<int>(files.size()));
}

} // namespace
