#pragma once
// The reader watch in Qt's loop: Changed() is emitted when the readers may
// have changed (a card inserted or taken out, a volume mounted or
// unmounted), without anyone asking. It never waits for the UDisks2
// daemon, and it never fails for good (rdr::ReaderWatch_t).

#include <QObject>
#include <QSocketNotifier>

#include "RDR_DismountVolume.h"
#include "RDR_ReaderWatch.h"

namespace afx {

class DriveWatch_t : public QObject {
  Q_OBJECT

 public:
  // Watches the sources' readers, and UDisks2's signals where it runs.
  // Raises as rdr::ReaderWatch_t.
  explicit DriveWatch_t(const rdr::ReaderSources_t& sources, QObject* parent = nullptr);
  ~DriveWatch_t() override;

 signals:
  void Changed();

 private:
  void OnReadable();

  rdr::ReaderWatch_t watch_;
  QSocketNotifier notifier_;
};

}  // namespace afx
