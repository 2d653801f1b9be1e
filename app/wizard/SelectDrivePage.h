#pragma once
// The second page: the card readers to choose from, each with the card in
// it or marked as empty (template 106). The list follows cards as they are
// inserted and taken out, and volumes as they are mounted, keeping the
// reader selected; "Find Drive" reads everything again. With no reader at
// all the page says to connect one (message 2060, control 4106) and Next
// waits until one is there.

#include <memory>
#include <optional>
#include <vector>

#include "DriveSettingsDialog.h"
#include "PropertyPage.h"
#include "RDR_CardReaders.h"
#include "RDR_DismountVolume.h"

class QLabel;

namespace Ui {
class SelectDrivePage;
}

namespace vm {

class SelectDrivePage_t : public PropertyPage_t {
  Q_OBJECT

 public:
  // Lists the card readers of the sources (raises as rdr::RDR_ListReaders).
  explicit SelectDrivePage_t(rdr::ReaderSources_t sources);
  ~SelectDrivePage_t() override;

  // Places the drive dialog (id 4104) where control 1004 is.
  void OnInitDialog() override;
  // Asks for Back, and for Next when a reader is listed.
  bool OnSetActive() override;
  // "Find Drive": lists the readers anew.
  void OnFindDrive();
  // Lists the readers anew, keeping the selected one where it is still
  // there; a list that cannot be read now stays as it was.
  void OnDrivesChanged();

  // The selected reader, as last listed; none when the list is empty.
  std::optional<rdr::Reader_t> SelectedReader();
  DriveSettingsDialog_t& DriveDialog() noexcept { return driveDialog_; }

 private:
  // Shows the words for an empty list and, on the current page, asks for
  // Next only when there is a reader to go on with.
  void ShowReaders();

  std::unique_ptr<Ui::SelectDrivePage> ui_;
  QLabel* noReader_ = nullptr;
  rdr::ReaderSources_t sources_;
  // The readers as the list shows them.
  std::vector<rdr::ReaderState_t> readers_;
  DriveSettingsDialog_t driveDialog_;
};

}  // namespace vm
