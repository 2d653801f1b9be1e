#pragma once
// The reader watch in Qt's loop: Changed() is emitted when the readers may
// have changed (a card inserted or taken out, a volume mounted or
// unmounted), without anyone asking. It never waits for the UDisks2
// daemon, and it never fails for good (win::ReaderWatch_t).

#include <QObject>
#include <QSocketNotifier>

#include "WIN_DismountVolume.h"
#include "WIN_ReaderWatch.h"

namespace afx {

class DriveWatch_t : public QObject {
  Q_OBJECT

 public:
  // Watches the sources' readers, and UDisks2's signals where it runs.
  // Raises as win::ReaderWatch_t.
  explicit DriveWatch_t(const win::DismountSources_t& sources, QObject* parent = nullptr);
  ~DriveWatch_t() override;

 signals:
  void Changed();

 private:
  void OnReadable();

  win::ReaderWatch_t watch_;
  QSocketNotifier notifier_;
};

}  // namespace afx
