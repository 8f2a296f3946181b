// The folders of src/ look only down: the shell is on top, the network code
// below the session and the dialogs, the platform below everything of the
// program. Every rule is checked on the source tree, every offending
// #include reported with its file and line.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Files under any of folders (relative to src/) may not include a header
// whose path, taken from src/, starts with any of headers.
struct LayerRule {
  const char *name;
  std::vector<std::string> folders;
  std::vector<std::string> headers;
};

const LayerRule kLayerRules[] = {
    {"NetIncludesNoSessionDialogsShellOrUiHeader",
     {"net"},
     {"session/", "dialogs/", "shell/", "platform/ui/"}},
    {"OnlyTheShellIncludesShellHeaders",
     {"config", "session", "net", "filelist", "dialogs", "setup"},
     {"shell/"}},
    {"PlatformIncludesNoProgramHeader",
     {"platform"},
     {"config/", "session/", "net/", "filelist/", "dialogs/", "shell/", "setup/"}},
};

// Test names and failure messages name a rule by its name.
void PrintTo(const LayerRule &rule, std::ostream *out) { *out << rule.name; }

bool IsSourceFile(const fs::path &file) {
  const std::string extension = file.extension().string();
  return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".cc" ||
         extension == ".c" || extension == ".inc";
}

// The included header as a path from src/: a relative include ("../shell/x.h")
// is resolved from the including file's folder, as the compiler tries first.
std::string HeaderFromSrc(const fs::path &src, const fs::path &file, const std::string &included) {
  fs::path beside = (file.parent_path() / included).lexically_normal();
  fs::path relative = beside.lexically_relative(src);
  if (included.rfind("./", 0) == 0 || included.rfind("../", 0) == 0)
    return relative.generic_string();
  return included;
}

// "src/net/ftp_data.cpp:16: #include "platform/ui/dialog.h"" for every
// offending line under src (the tree's src/ folder).
std::vector<std::string> FindViolations(const fs::path &src, const LayerRule &rule) {
  static const std::regex include(R"(^\s*#\s*include\s*[<"]([^">]+)[">])");
  std::vector<std::string> violations;
  for (const std::string &folder : rule.folders) {
    fs::path root = src / folder;
    if (!fs::is_directory(root))
      continue;
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file() && IsSourceFile(entry.path()))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
      std::ifstream in(file);
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, include))
          continue;
        std::string header = HeaderFromSrc(src, file, match[1].str());
        for (const std::string &forbidden : rule.headers)
          if (header.rfind(forbidden, 0) == 0) {
            violations.push_back(
                (fs::path("src") / file.lexically_relative(src)).generic_string() + ":" +
                std::to_string(number) + ": " + line);
            break;
          }
      }
    }
  }
  return violations;
}

std::string Listed(const std::vector<std::string> &violations) {
  std::string text;
  for (const std::string &violation : violations)
    text += "  " + violation + "\n";
  return text;
}

class SourceTree : public ::testing::TestWithParam<LayerRule> {};

TEST_P(SourceTree, KeepsTheRule) {
  ASSERT_TRUE(fs::is_directory(TVL_SOURCE_DIR)) << TVL_SOURCE_DIR;
  std::vector<std::string> violations = FindViolations(TVL_SOURCE_DIR, GetParam());
  EXPECT_TRUE(violations.empty()) << "includes that break the rule " << GetParam().name << ":\n"
                                  << Listed(violations);
}

INSTANTIATE_TEST_SUITE_P(Layers, SourceTree, ::testing::ValuesIn(kLayerRules),
                         [](const ::testing::TestParamInfo<LayerRule> &info) {
                           return std::string(info.param.name);
                         });

// A small tree with one file per kind of include: what each rule reports
// is exactly the lines that break it, whatever the spelling of the include.
TEST(LayerCheck, ReportsEveryOffendingIncludeWithFileAndLine) {
  TempDir tree;
  fs::path src = tree / "src";
  for (const char *folder : {"net/tls", "netlike", "session", "dialogs", "platform/ui", "shell"})
    fs::create_directories(src / folder);
  WriteFile(src / "net/client.cpp", "// A client.\n"
                                    "#include \"net/client.h\"\n"
                                    "#include \"platform/text/bounded_text.h\"\n"
                                    "#include \"session/session_log.h\"\n"
                                    "  #  include <platform/ui/dialog.h>\n"
                                    "// #include \"shell/startup.h\" in a comment\n"
                                    "#include \"platform/uikit.h\"\n");
  WriteFile(src / "net/tls/peer.h", "#pragma once\n#include \"../../dialogs/connect_dialog.h\"\n");
  WriteFile(src / "net/notes.txt", "#include \"shell/startup.h\"\n");
  WriteFile(src / "netlike/x.cpp", "#include \"session/session_log.h\"\n");
  WriteFile(src / "session/log.cpp", "#include \"dialogs/help_topics.h\"\n"
                                     "#include \"shell/main_window.h\"\n");
  WriteFile(src / "dialogs/help.cpp", "#include \"../shell/startup.h\"\n"
                                      "#include \"config/program_state.h\"\n");
  WriteFile(src / "platform/ui/kit.cpp", "#include \"platform/ui/kit.h\"\n"
                                         "#include <QWidget>\n"
                                         "#include \"config/options_record.h\"\n");
  WriteFile(src / "shell/main.cpp", "#include \"shell/startup.h\"\n"
                                    "#include \"dialogs/help_topics.h\"\n");

  struct Case {
    const char *rule;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"NetIncludesNoSessionDialogsShellOrUiHeader",
       {"src/net/client.cpp:4: #include \"session/session_log.h\"",
        "src/net/client.cpp:5:   #  include <platform/ui/dialog.h>",
        "src/net/tls/peer.h:2: #include \"../../dialogs/connect_dialog.h\""}},
      {"OnlyTheShellIncludesShellHeaders",
       {"src/session/log.cpp:2: #include \"shell/main_window.h\"",
        "src/dialogs/help.cpp:1: #include \"../shell/startup.h\""}},
      {"PlatformIncludesNoProgramHeader",
       {"src/platform/ui/kit.cpp:3: #include \"config/options_record.h\""}},
  };
  for (const Case &c : cases) {
    const LayerRule *rule = nullptr;
    for (const LayerRule &candidate : kLayerRules)
      if (std::string(candidate.name) == c.rule)
        rule = &candidate;
    ASSERT_NE(rule, nullptr) << c.rule;
    EXPECT_EQ(FindViolations(src, *rule), c.expected) << c.rule;
  }
}

} // namespace
