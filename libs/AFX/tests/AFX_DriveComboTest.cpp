/*
 * Tests the drive combo and the drive settings dialog in Qt's test application. Fill and Refresh
 * load pairs of identity and text, and each identity is kept as its item's data, which
 * SelectedDrive reads back. Refresh keeps the selection by identity, falls back to the first drive
 * when that drive is gone, and disables an empty combo. The dialog creates its controls on Create
 * and selects the first drive; on Refresh it keeps its own list, read by Drives(), in step with
 * the combo.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>

#include "AFX_DriveCombo.h"
#include "AFX_DriveSettingsDialog.h"
#include "AFX_Text.h"
#include "qt/QtTestApplication.h"

namespace {

// Item texts in list order, so a whole list is compared in one expectation.
QStringList Texts(const QComboBox& combo)
{
  QStringList texts;
  for (int i = 0; i < combo.count(); ++i) texts << combo.itemText(i);
  return texts;
}

// In the order the list shows them.
const win::DriveItems_t twoCards = {{u"/media/alice/CARD", u"CARD (/media/alice/CARD)"},
                                    {u"/media/alice/NAV", u"NAV (/media/alice/NAV)"}};

TEST(DriveCombo, ListsDrivesInTheirOrderWithTheirIdentitiesAsData)
{
  afx::DriveCombo_t combo;
  combo.Fill(twoCards);
  EXPECT_EQ(Texts(combo), (QStringList{"CARD (/media/alice/CARD)", "NAV (/media/alice/NAV)"}));
  // The path is the item's data, apart from its shown text, so SelectedDrive answers the identity
  // whatever the text says.
  EXPECT_EQ(combo.itemData(1).toString(), "/media/alice/NAV");
  EXPECT_TRUE(combo.isEnabled());
  combo.setCurrentIndex(1);
  EXPECT_EQ(combo.SelectedDrive(), u"/media/alice/NAV");
  // The dropped list is wide enough for its longest text.
  EXPECT_GT(combo.view()->minimumWidth(), combo.fontMetrics().horizontalAdvance("CARD (/media/alice/CARD)"));
}

TEST(DriveCombo, WithoutDrivesIsEmptyAndDisabled)
{
  afx::DriveCombo_t combo;
  combo.Refresh({});
  EXPECT_EQ(combo.count(), 0);
  EXPECT_FALSE(combo.isEnabled());
  EXPECT_EQ(combo.SelectedDrive(), u"");
}

TEST(DriveCombo, RefreshKeepsTheSelectedDriveWhereItIsStillListed)
{
  afx::DriveCombo_t combo;
  combo.Fill({{u"/media/alice/NAV", u"NAV (/media/alice/NAV)"}});
  combo.setCurrentIndex(0);
  // Another card comes before it in the list, and its text changes.
  combo.Refresh({{u"/media/alice/CARD", u"CARD (/media/alice/CARD)"}, {u"/media/alice/NAV", u"No Card (/dev/sdb)"}});
  EXPECT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.SelectedDrive(), u"/media/alice/NAV");
  EXPECT_EQ(combo.currentText(), "No Card (/dev/sdb)");
  // Gone: the first one is selected.
  combo.Refresh({{u"/media/alice/CARD", u"CARD (/media/alice/CARD)"}});
  EXPECT_EQ(combo.SelectedDrive(), u"/media/alice/CARD");
  combo.Refresh({});
  EXPECT_FALSE(combo.isEnabled());
  EXPECT_EQ(combo.SelectedDrive(), u"");
}

TEST(DriveSettingsDialog, BindsItsControlsAndSelectsTheFirstDrive)
{
  QWidget page;
  afx::DriveSettingsDialog_t dialog(twoCards);
  dialog.Create(&page);
  EXPECT_EQ(dialog.parentWidget(), &page);
  // The combo the dialog exposes is the same widget that the template's control id finds, not a
  // second one.
  EXPECT_EQ(&dialog.Combo(), afx::AFX_GetDlgItem(&dialog, 4102));
  EXPECT_EQ(dialog.Combo().SelectedDrive(), u"/media/alice/CARD");
  // The template's own texts, and the combo named by its label.
  EXPECT_EQ(qobject_cast<QLabel*>(afx::AFX_GetDlgItem(&dialog, 4145))->text(),
            "Select the card reader that holds your storage card.");
  EXPECT_EQ(qobject_cast<QGroupBox*>(afx::AFX_GetDlgItem(&dialog, 4144))->title(), "Storage Card Reader");
  EXPECT_EQ(qobject_cast<QLabel*>(afx::AFX_GetDlgItem(&dialog, 4145))->buddy(), &dialog.Combo());

  dialog.Refresh({});
  EXPECT_TRUE(dialog.Drives().empty());
  EXPECT_FALSE(dialog.Combo().isEnabled());
}

}  // namespace
