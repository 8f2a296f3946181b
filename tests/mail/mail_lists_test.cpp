// The mail lists file as the dialogs show it: list names, members and the
// address book, read afresh each time, and the address look-up of the
// mail sender.
#include "config/mail_lists.h"
#include "config/settings_files.h"
#include "dialogs/step_dialogs.h"
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/test_driver.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using Texts = std::vector<std::string>;

// Shows lists files with known text through the list editor and the address book, and compares
// what the dialogs display. The constructor sets the file names and clears the current list but
// writes no lists file, so each test supplies its own, and the test of a missing file depends on
// that.
class MailLists : public ::testing::Test {
protected:
  MailLists() {
    DeriveSettingsNames((dir / "tavrolin").c_str());
    szMailList[0] = '\0';
  }
  TempDir dir;
  TestDriver driver;
};

TEST_F(MailLists, ListsAndMembersEndAtTheFirstGap) {
  // List 3 is missing, so Lost at number 4 is never reached. Member 2 is there but empty and ends
  // the members the same way, which hides Gone. The section is written FRIENDS to show that it is
  // found for the list Friends.
  WriteFile(szMailListsFile, "[Mail Lists]\nList 0=zeta\nList 1=Friends\nList 2=band\n"
                             "List 4=Lost\n"
                             "[FRIENDS]\nMember 0=Ann\nMember 1=bob\nMember 2=\nMember 3=Gone\n");
  // A current list is found whatever its letter case. Lost, behind the gap, and an empty name both
  // fall back to band, the first in sorted order and not the first in the file.
  struct Case {
    const char *current;
    const char *selected;
  } cases[] = {{"friends", "Friends"}, {"Lost", "band"}, {"", "band"}};
  for (const Case &c : cases) {
    CopyText(szMailList, c.current);
    driver.OnDialog("EditMailistDlg", [&](DialogDriver &d) {
      EXPECT_EQ(d.Entries(140), (Texts{"band", "Friends", "zeta"}));
      EXPECT_EQ(d.Text(140), c.selected);
      // The std::string on one side makes this compare the texts and not two pointers.
      EXPECT_EQ(d.Entries(144), c.selected == std::string("Friends") ? (Texts{"Ann", "bob"}) : Texts{});
      d.Press(2);
    });
    RunMailListEditor(nullptr);
    // Even after Cancel the global holds the list the editor opened on, in the spelling of the
    // file: "friends" has become "Friends".
    EXPECT_EQ(szMailList, std::string(c.selected)) << c.current;
  }
}

TEST_F(MailLists, AMissingFileGivesEmptyLists) {
  driver.OnDialog("EditMailistDlg", [&](DialogDriver &d) {
    EXPECT_EQ(d.Entries(140), Texts{});
    EXPECT_EQ(d.Entries(144), Texts{});
    // Opens the address book too, so both dialogs are shown without a file.
    d.Press(101);
    d.Press(2);
  });
  driver.OnDialog("SelectMemberDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Entries(144), Texts{});
    d.Press(2);
  });
  RunMailListEditor(nullptr);
  EXPECT_EQ(szMailList, std::string());
  EXPECT_FALSE(std::filesystem::exists(szMailListsFile)) << "reading never creates it";
}

TEST_F(MailLists, AddressesAreLookedUpByNameWhateverTheLetterCase) {
  const std::string longest(127, 'a');
  // The stored address has 128 characters, one more than the 127 that come back, so the cut takes
  // exactly the x. An unknown name gives an empty text.
  WriteFile(szMailListsFile, "[Members]\nAnn=ann@one.test\nLong=" + longest + "x\n");
  struct Case {
    const char *name;
    std::string address;
  } cases[] = {{"Ann", "ann@one.test"}, {"aNN", "ann@one.test"}, {"Nobody", ""},
               {"Long", longest}};
  for (const Case &c : cases) {
    char address[MEMBER_TEXT_SIZE];
    GetMemberAddress(c.name, address);
    EXPECT_EQ(address, c.address) << c.name;
  }
}

TEST_F(MailLists, DeletingFromTheAddressBookRewritesItWhole) {
  // 117 letters and the ten characters of "@long.test" make 127, the longest address that the
  // look-up returns whole.
  const std::string longest = std::string(117, 'l') + "@long.test";
  ASSERT_EQ(longest.size(), 127u);
  WriteFile(szMailListsFile, "[Members]\nAnn=ann@one.test\nLong=" + longest +
                                 "\nBob=bob@two.test\n[Band]\nMember 0=Bob\n");
  driver.OnDialog("EditMailistDlg", [](DialogDriver &d) {
    d.Press(101);
    d.Press(2);
  });
  driver.OnDialog("SelectMemberDlg", [&](DialogDriver &d) {
    EXPECT_EQ(d.Entries(144),
              (Texts{"Ann\tann@one.test", "Bob\tbob@two.test", "Long\t" + longest}));
    d.Select(144, "Bob\tbob@two.test");
    d.Press(220);
    EXPECT_EQ(d.Entries(144), (Texts{"Ann\tann@one.test", "Long\t" + longest}));
    // Closed without any of its buttons; the deletion is already in the file by then.
    d.Close();
  });
  RunMailListEditor(nullptr);
  char names[256];
  size_t used = ListProfileKeys(szMailListsFile, "Members", names, sizeof names);
  // The key names come as one run of texts, each ended by a null: 3 + 1 for Ann and 4 + 1 for Long
  // make 9 bytes. The length has to be given, or the expected text would stop at the first null.
  EXPECT_EQ(std::string(names, used), std::string("Ann\0Long\0", 9));
  char value[256];
  ReadProfileString(szMailListsFile, "Members", "Long", "", value, sizeof value);
  EXPECT_EQ(value, longest) << "the other entries keep their whole addresses";
  // Bob is still named in Band although his address is gone; deleting from the address book does
  // not touch the lists.
  ReadProfileString(szMailListsFile, "Band", "Member 0", "", value, sizeof value);
  EXPECT_STREQ(value, "Bob") << "lists keep their members";
}

// The services file that comes with the program: every service it lists
// can be requested, and no comment line turns into a setting.
TEST(SampleServices, EveryServiceHasAnAddressSubjectAndMessage) {
  const std::string file = std::string(TVL_SAMPLES_DIR) + "/Services.Ini";
  std::istringstream lines(ReadFile(file));
  int services = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(";", 0) == 0) {
      EXPECT_EQ(line.find('='), std::string::npos) << line;
    }
    if (line.rfind("[", 0) != 0)
      continue;
    // For "[Echo]" the bracket is found at 5, so four characters from position 1 give Echo.
    std::string section = line.substr(1, line.find(']') - 1);
    ++services;
    for (const char *key : {"Address", "Subject", "Message"}) {
      char value[512];
      // The default is empty, so a length above 0 means that the key exists and has a value.
      EXPECT_GT(ReadProfileString(file.c_str(), section.c_str(), key, "", value, sizeof value), 0u)
          << section << " " << key;
      if (std::string(key) == "Address") {
        EXPECT_NE(std::string(value).find('@'), std::string::npos) << section;
      }
    }
  }
  // Without this a missing or empty file would pass, since the loop would have nothing to check.
  EXPECT_GE(services, 3);
}

} // namespace
