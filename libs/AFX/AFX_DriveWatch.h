#pragma once
// The drive monitor in Qt's loop: Changed() is emitted when the drives may
// have changed (a card inserted or taken out, a volume mounted or
// unmounted), without anyone asking.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "WIN_DismountVolume.h"
#include "WIN_DriveMonitor.h"

namespace afx {

class DriveWatch_t : public QObject {
  Q_OBJECT

 public:
  // Watches the sources' drives, and UDisks2's signals where it runs.
  // Raises as win::DriveMonitor_t.
  explicit DriveWatch_t(const win::DismountSources_t& sources, QObject* parent = nullptr);
  ~DriveWatch_t() override;

 signals:
  void Changed();

 private:
  // Makes the monitor and its notifier; raises as win::DriveMonitor_t.
  void Watch();
  void OnReadable();
  void OnRetry();

  win::DismountSources_t sources_;
  std::unique_ptr<win::DriveMonitor_t> monitor_;
  std::unique_ptr<QSocketNotifier> notifier_;
  // Once a source has failed (the system bus went away, say): a reading
  // once a second, and a watch made anew.
  QTimer retry_;
};

}  // namespace afx
