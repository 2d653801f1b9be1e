#pragma once
// The drop-down list of drives: one item per drive in the list's order,
// the display text shown and the drive's identity (a reader's id, a root)
// kept as the item's data.

#include <QComboBox>
#include <string>

#include "WIN_Drives.h"

namespace afx {

class DriveCombo_t : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveCombo_t(QWidget* parent = nullptr);

  // Adds the drives after the items there, widens the dropped list to its
  // longest text, and enables the control only when it holds a drive.
  void Fill(const win::DriveItems_t& drives);
  // Empties the list and fills it anew. The drive selected before stays
  // selected where it is still listed, else the first one is.
  void Refresh(const win::DriveItems_t& drives);
  // The identity of the selected drive; empty when nothing is selected.
  std::u16string SelectedDrive() const;
};

}  // namespace afx
