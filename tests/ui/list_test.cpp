/*
 * Checks the entries, order and selection of lists, first on ListModel alone and then through list
 * and combo boxes in a scripted dialog. The dialog tests that need entries call FillGreekLetters
 * before RunDialog, since it only sets the open handler that adds them. From then on the script
 * mixes clicks made through the driver with calls the program makes itself. Positions are counted
 * from 0 in the order shown, so in a sorted list they depend on what was added before.
 */
#include "platform/ui/list_model.h"
#include "recorder.h"

#include <gtest/gtest.h>

using Entries = std::vector<std::string>;

TEST(ListModel, AFilledListHoldsEveryEntryInTheOrderSingleAddsGive) {
  // Mixed case and equal entries: the key order of a listing is not the
  // list's case-insensitive order, and equal entries keep their arrival.
  ListModel single(true, ListModel::Selection::Extended);
  ListModel filled(true, ListModel::Selection::Extended);
  filled.BeginFill();
  for (int i = 0; i < 3000; ++i) {
    // The numbers repeat after 997 steps, so entries that differ only in case are far apart: i =
    // 1, 998 and 1995 give name1a, name1A and Name1a. The sort has to keep those three in this
    // order.
    std::string text = (i % 3 == 0 ? "Name" : "name") + std::to_string(i % 997);
    text += i % 2 ? "a" : "A";
    single.Add(text);
    EXPECT_EQ(filled.Add(text), i) << "the order added, until the fill ends";
  }
  // Sorting is put off until here, and the result must match the list that placed each entry as it
  // came.
  filled.EndFill();
  ASSERT_EQ(filled.Count(), 3000);
  for (int i = 0; i < filled.Count(); ++i)
    ASSERT_EQ(*filled.Text(i), *single.Text(i)) << "row " << i;
  EXPECT_EQ(filled.Add("zzz"), 3000) << "placed at once after the fill";
  // Every name begins with n in either case, so "AAA" goes to the front and, above, "zzz" to the
  // end.
  EXPECT_EQ(filled.Add("AAA"), 0);
}

TEST(ListModel, DeletingEntriesKeepsTheRightOnesSelected) {
  ListModel list(false, ListModel::Selection::Extended);
  for (const char *text : {"a", "b", "c", "d"})
    list.Add(text);
  // The two flags are shift and ctrl, in that order.
  list.Click(1, false, false);
  list.Click(3, false, true); // ctrl: b and d
  // Delete returns the number of entries left, or -1 for a position that does not exist. The later
  // entries move down by one and their selection has to move with them.
  EXPECT_EQ(list.Delete(0), 3);
  EXPECT_EQ(list.Delete(7), -1);
  EXPECT_TRUE(list.IsSelected(0));  // b
  EXPECT_FALSE(list.IsSelected(1)); // c
  EXPECT_TRUE(list.IsSelected(2));  // d
  list.Delete(2);
  EXPECT_EQ(list.SelectedCount(), 1);
  // A shift-click still ranges from the last plain or ctrl click.
  list.Add("e");
  list.Click(0, false, false);
  // The list is now b, c, e. The range runs from the plain click at 0 to 2 and takes in all three.
  list.Click(2, true, false);
  EXPECT_EQ(list.SelectedCount(), 3);
}

class ListTest : public KitTest {
protected:
  Recorder proc;
  void FillGreekLetters() {
    proc.open = [](UiWindow *dlg) {
      // The same three entries go into every list. Their order of arrival is not alphabetical, so
      // a list that sorts can be told from one that does not.
      for (int id : {101, 102, 103, 104, 105, 106})
        for (const char *text : {"beta", "Alpha", "gamma"})
          ListAdd(dlg, id, text);
    };
  }
};

TEST_F(ListTest, SortedListsOrderAndFindWithoutRegardToCase) {
  FillGreekLetters();
  driver.OnDialog("KITLISTSDLG", [](DialogDriver &d) {
    UiWindow *dlg = d.Dialog();
    EXPECT_EQ(d.Entries(101), (Entries{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(d.Entries(104), (Entries{"beta", "Alpha", "gamma"})); // unsorted
    EXPECT_EQ(d.Entries(105), (Entries{"Alpha", "beta", "gamma"}));
    // The list becomes Alpha, beta, BETA, gamma. That is why the prefix "Be" finds 1, the first of
    // the equal entries, and "GAM" finds 3.
    EXPECT_EQ(ListAdd(dlg, 101, "BETA"), 2); // after the equal entry
    EXPECT_EQ(ListFindExact(dlg, 101, "ALPHA"), 0);
    EXPECT_EQ(ListFindPrefix(dlg, 101, "Be"), 1);

    EXPECT_EQ(ListSelectPrefix(dlg, 101, "GAM"), 3);
    EXPECT_EQ(d.SelectedEntries(101), (Entries{"gamma"}));
    // A failed search leaves the selection as it was; "" finds nothing.
    EXPECT_EQ(ListSelectPrefix(dlg, 101, "delta"), kListNone);
    EXPECT_EQ(ListSelectPrefix(dlg, 101, ""), kListNone);
    EXPECT_EQ(ListGetSelected(dlg, 101), 3);

    char text[4];
    EXPECT_EQ(ListGetText(dlg, 101, 3, text), 3); // cut to the buffer
    EXPECT_STREQ(text, "gam");
    EXPECT_EQ(ListTextLength(dlg, 101, 3), 5);
    EXPECT_EQ(ListGetText(dlg, 101, 9, text), kListNone);
    // A failed read still empties the buffer, so the "gam" of the earlier call is not taken for an
    // answer.
    EXPECT_STREQ(text, "");
    // Three entries are left, and since the deleted one was selected, nothing is selected
    // afterwards.
    EXPECT_EQ(ListDelete(dlg, 101, 3), 3);
    EXPECT_EQ(ListGetSelected(dlg, 101), kListNone);
    d.Press(2);
  });
  EXPECT_EQ(RunDialog("KitListsDlg", nullptr, proc), 2);
}

TEST_F(ListTest, UserSelectionFollowsEachListsSelectionStyle) {
  FillGreekLetters();
  driver.OnDialog("KitListsDlg", [](DialogDriver &d) {
    // Extended: a click selects one, ctrl adds, shift selects a range.
    d.Select(102, "gamma");
    d.Click(102, "Alpha", Keys::Ctrl);
    EXPECT_EQ(d.SelectedEntries(102), (Entries{"Alpha", "gamma"}));
    // The range starts at Alpha, the last entry clicked, and replaces the selection, so gamma
    // drops out.
    d.Click(102, "beta", Keys::Shift);
    EXPECT_EQ(d.SelectedEntries(102), (Entries{"Alpha", "beta"}));
    // Multiple: every click toggles its entry.
    d.Select(103, "beta");
    d.Select(103, "gamma");
    d.Select(103, "beta");
    EXPECT_EQ(d.SelectedEntries(103), (Entries{"gamma"}));
    // Single: a click replaces the selection; the program may select too.
    d.Select(101, "beta");
    ListSelect(d.Dialog(), 101, 2);
    EXPECT_EQ(d.SelectedEntries(101), (Entries{"gamma"}));
    // A single-selection list refuses this call; ListSelect is the way to choose there.
    EXPECT_FALSE(ListSetSelected(d.Dialog(), 101, 0, true));
    // For a multiple-selection list kListNone stands for every entry, hence the count of 3.
    EXPECT_TRUE(ListSetSelected(d.Dialog(), 103, kListNone, true));
    EXPECT_EQ(ListSelectedCount(d.Dialog(), 103), 3);
    d.Press(1);
  });
  EXPECT_EQ(RunDialog("KitListsDlg", nullptr, proc), 1);
}

TEST_F(ListTest, OnlyListsThatNotifyReportUserChanges) {
  FillGreekLetters();
  driver.OnDialog("KitListsDlg", [this](DialogDriver &d) {
    // Dropping "open" leaves only the events of the actions below.
    proc.events.clear();
    d.Select(101, "beta");
    d.Select(101, "beta");      // no change, no notification
    // A double click on an entry not yet selected first reports the new selection and then the
    // double click.
    d.DoubleClick(101, "gamma");
    d.Select(104, "gamma");     // list without "notify"
    ListSelect(d.Dialog(), 101, 0); // the program's own change
    d.Choose(105, "gamma");
    EXPECT_EQ(d.Text(105), "gamma");
    d.Type(106, "del");
    EXPECT_EQ(d.Text(106), "del");
    // The three Change events come from the letters d, e and l. Choosing an entry alters the field
    // too, but is reported only as SelChange.
    d.Choose(106, "Alpha");
    EXPECT_EQ(d.Text(106), "Alpha");
    d.Press(2);
  });
  RunDialog("KitListsDlg", nullptr, proc);
  EXPECT_EQ(proc.events,
            (Entries{"command 101 SelChange", "command 101 SelChange",
                     "command 101 DoubleClick", "command 105 SelChange",
                     "command 106 Change", "command 106 Change",
                     "command 106 Change", "command 106 SelChange",
                     "command 2 Clicked"}));
}

TEST_F(ListTest, ComboBoxListsStartWithNothingChosen) {
  FillGreekLetters();
  driver.OnDialog("KitListsDlg", [](DialogDriver &d) {
    EXPECT_EQ(d.Text(105), "");
    EXPECT_EQ(ListGetSelected(d.Dialog(), 105), kListNone);
    // The program picks by position in the sorted order, where 1 is beta.
    ListSelect(d.Dialog(), 105, 1);
    EXPECT_EQ(d.Text(105), "beta");
    SetItemText(d.Dialog(), 106, "typed");
    ListAdd(d.Dialog(), 106, "delta"); // keeps the field's text
    EXPECT_EQ(d.Text(106), "typed");
    d.Press(2);
  });
  RunDialog("KitListsDlg", nullptr, proc);
}

TEST_F(ListTest, TabStopsAreDialogUnitsOfTheDialogFont) {
  proc.open = [](UiWindow *dlg) { ListSetTabStops(dlg, 102, {28, 100}); };
  driver.OnDialog("KitListsDlg", [](DialogDriver &d) {
    // The pixel positions depend on the font, so the test compares their ratio and allows one
    // pixel for rounding.
    std::vector<int> stops = d.TabStopPixels(102);
    ASSERT_GE(stops.size(), 2u);
    // Stops keep the proportions of their dialog units.
    EXPECT_NEAR(stops[1] * 28.0 / 100.0, stops[0], 1.0);
    // The new call replaces the pair of stops set when the dialog opened.
    ListSetTabStops(d.Dialog(), 102, {40});
    stops = d.TabStopPixels(102);
    EXPECT_EQ(stops[1], 2 * stops[0]); // one stop repeats
    EXPECT_EQ(stops[2], 3 * stops[0]);
    d.Press(2);
  });
  RunDialog("KitListsDlg", nullptr, proc);
}
