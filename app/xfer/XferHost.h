#pragma once
// The user-interface side of one transfer without a window system: runs the
// worker and serves its cross-thread calls on the calling thread, with the
// given dialogs, until the worker ends.

#include <atomic>
#include <memory>

#include "DIO_AccessPoint.h"
#include "DIO_Server.h"
#include "ERR_FatalDialogIntf.h"
#include "ERR_ProxyFatalDialog.h"
#include "GLO_NonCopyable.h"
#include "THR_UIThread.h"
#include "TUI_ProxyMessageBox.h"
#include "TUI_ProxyProgressDlg.h"
#include "WIN_Window.h"

namespace vm {

class XferHost_t : public glo::NonCopyable_t {
 public:
  // The dialogs serve the worker's calls on this thread; they must outlive
  // the host.
  XferHost_t(tui::ProgressDlgIntf_t& progressDialog, tui::MessageBoxIntf_t& messageBox,
             err::FatalDialogIntf_t& fatalDialog);
  ~XferHost_t();

  // Starts the worker with the parameter and serves its calls until it has
  // ended. A stop request signals the worker's stop event; its calls are
  // served on while it winds down, for 3000 ms at most, after which it is
  // abandoned as the wizard does. While the worker holds the dialog
  // (RaiseHold: the card is past keeping as it was) it is waited for
  // without a limit. A stop requested before the run, since the
  // last one ended, stops it as soon as it starts. True when it ended
  // without a stop request.
  bool Run(thr::UIThread_t::Entry_t entry, std::unique_ptr<thr::Parameter_t> parameter);

  // Asks the running transfer, or the next one, to stop; from any thread,
  // any number of times.
  void RequestStop();

 private:
  // The dialog as the worker reaches it: every call passed on, its hold
  // marked on the way.
  class Held_t : public tui::ProgressDlgIntf_t {
   public:
    explicit Held_t(tui::ProgressDlgIntf_t& dialog) : dialog_(dialog) {}
    bool On() const noexcept { return on_; }
    void Clear() noexcept { on_ = false; }

    void SetItemText(std::uint32_t controlId, const std::u16string& text) override
    {
      dialog_.SetItemText(controlId, text);
    }
    void ShowItem(std::uint32_t controlId, std::int32_t command) override { dialog_.ShowItem(controlId, command); }
    void SetPos(std::int32_t percent) override { dialog_.SetPos(percent); }
    void SetTitle(const std::u16string& title) override { dialog_.SetTitle(title); }
    void Show() override { dialog_.Show(); }
    void Hide() override { dialog_.Hide(); }
    void ShowBar() override { dialog_.ShowBar(); }
    void HideBar() override { dialog_.HideBar(); }
    void StartIndefinite() override { dialog_.StartIndefinite(); }
    void StopIndefinite() override { dialog_.StopIndefinite(); }
    void RaiseHold() override
    {
      on_ = true;
      dialog_.RaiseHold();
    }
    void ReleaseHold() override
    {
      on_ = false;
      dialog_.ReleaseHold();
    }
    void Finish() override { dialog_.Finish(); }
    void End() override { dialog_.End(); }

   private:
    tui::ProgressDlgIntf_t& dialog_;
    bool on_ = false;
  };

  void Handle(const win::Message_t& message);

  Held_t held_;
  tui::ProgressDlgRef_t progressRef_;
  tui::MessageBoxRef_t messageBoxRef_;
  err::FatalDialogRef_t fatalRef_;
  dio::LocalAccessPoint_t local_;
  dio::Server_t server_;
  win::Window_t window_;
  std::unique_ptr<thr::UIThread_t> worker_;
  std::atomic<bool> stopRequested_{false};
  std::uintptr_t run_ = 0;
  bool ended_ = false;
  bool stopping_ = false;
};

}  // namespace vm
