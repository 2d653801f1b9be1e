#pragma once
// The transfer page's progress dialog (template 5886, percentage bar): it
// runs one transfer worker at a time, for an update file in run mode 0 or
// a configuration card in run modes 1 and 2, and owns the fatal-error
// dialog that the worker's failures reach.

#include <QEventLoop>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "AVN_AviationDatabase.h"
#include "GLO_Optional.h"
#include "RDR_CardReaders.h"
#include "RDR_DismountVolume.h"
#include "RunMode.h"
#include "THR_UIThread.h"
#include "TUI_EmbeddedProgressDlg.h"
#include "WIN_Window.h"

namespace vm {

class XferDialog_t : public tui::EmbeddedProgressDlg_t {
  Q_OBJECT

 public:
  static constexpr int TemplateId = 5886;
  // How long a stopped worker is waited for before it is abandoned: less
  // than the 3 s promised, so that the page is ready again within them.
  static constexpr std::chrono::milliseconds StopWait{2750};

  XferDialog_t();
  // Stops a worker still there, waiting StopWait at most.
  ~XferDialog_t() override;

  // What the next transfer works with: the card's reader, the update file
  // (run mode 0; it must outlive the dialog), the script and the
  // configuration file (run modes 1 and 2), and how the card is unmounted.
  void SetParameters(RunMode_t runMode, std::optional<rdr::Reader_t> reader, const avn::VlmsDatabase_t* updateFile,
                     glo::Optional_t<std::u16string> batchScript, std::u16string configurationFile,
                     rdr::ReaderSources_t dismount);

  // Starts a new worker after stopping the one before, and shows the dialog
  // with "Transferring Data" (message 2002) and its bar. Without parameters
  // a program fault (glo::Assert_t).
  void Start();

  // Whether a worker is there, running or ended but not yet stopped.
  bool HasWorker() const noexcept { return worker_ != nullptr; }

  // The window system is gone and the process ends: the worker is stopped
  // as Cancel stops it, its calls served without Qt's loop (which would
  // only end the process again), so that it removes what it staged and
  // puts away the card it mounted. Past its commit point it completes the
  // card first. Waits StopWait at most for a worker not past it.
  void EndWithoutWindows();

 signals:
  // The card history could not keep this transfer's record: the text says
  // so, and why. The transfer goes on as it would.
  void RecordNotKept(const QString& text);

 protected:
  // Asks the worker to stop and waits for it, StopWait at most, while Qt's
  // loop goes on: the window repaints, and the calls the worker makes
  // meanwhile fail at once (the dialog serves no more), so that it winds
  // down and removes what it left unfinished. A worker still running then is
  // abandoned and ends on its own.
  void StopWorker() override;
  void StartWorker() override;

 private:
  std::intptr_t OnWorkerMessage(const win::Message_t& message);

  std::unique_ptr<thr::UIThread_t> worker_;
  bool parametersSet_ = false;
  RunMode_t runMode_ = RunModeUpdateFile;
  std::optional<rdr::Reader_t> reader_;
  const avn::VlmsDatabase_t* updateFile_ = nullptr;
  glo::Optional_t<std::u16string> batchScript_;
  std::u16string configurationFile_;
  rdr::ReaderSources_t dismount_;
  // Each worker tells this window when its thread is done; the number of
  // its run tells an abandoned worker's late word from the current one's.
  win::Window_t workerWindow_;
  std::uintptr_t run_ = 0;
  std::uintptr_t endedRun_ = 0;
  QEventLoop* waiting_ = nullptr;
  bool stopping_ = false;
};

}  // namespace vm
