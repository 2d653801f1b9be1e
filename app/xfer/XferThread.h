#pragma once
// The frame of every transfer: one worker thread that programs one card,
// reports its progress, finalizes the card, and turns every failure into
// what the user is shown before it tells the progress dialog that the work
// has ended. The worker never touches a window: it reaches the progress
// dialog, the message box and the fatal-error dialog through cross-thread
// proxies, and learns of a stop request from its stop event.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AVN_HalcyonDcp.h"
#include "CardRecorder.h"
#include "DIO_AccessPoint.h"
#include "ERR_FatalDialogIntf.h"
#include "GLO_NonCopyable.h"
#include "ProgressAdapter.h"
#include "RDR_DismountVolume.h"
#include "RDR_ReaderCard.h"
#include "THR_UIThread.h"
#include "TUI_MessageBoxIntf.h"
#include "TUI_ProgressDlgIntf.h"
#include "WIN_Error.h"
#include "WIN_Event.h"
#include "WIN_StructuredException.h"
#include "XferNotes.h"

namespace vm {

// What every transfer is handed.
struct XferParameter_t : thr::Parameter_t {
  // The card: the reader it sits in, whose card is looked up, and mounted
  // where it is not, when the transfer starts; else, without a reader, the
  // folder root, taken as it is (the root of a card's volume, or any folder
  // chosen as the target).
  std::optional<rdr::Reader_t> reader;
  std::u16string root;
  // A fatal-error dialog that the worker may show on its own thread, for the
  // failures of the cross-thread calls themselves; it must outlive the
  // worker, and be safe to use from any thread.
  err::FatalDialogIntf_t* workerFatalDialog = nullptr;
  // Where the card's volume is looked up, and how it is unmounted, when the
  // card is finalized: the system's own unless a test says otherwise.
  rdr::ReaderSources_t dismount;
  // Every file written is read back from the card before the transfer
  // calls it programmed; off only for those who choose speed.
  bool readBack = true;
  // Where the outcome's notes go; none when nobody reads them.
  std::shared_ptr<XferNotes_t> notes;
  // The words of the messages about the reader: the wizard's, or those of
  // the command line, which has no button to name.
  rdr::Words_t words = rdr::Words_t::Wizard;
  // Where the transfer records itself in the card history; none keeps no
  // record.
  std::shared_ptr<CardRecorder_t> recorder;
};

class XferThread_t : public glo::NonCopyable_t {
 public:
  // The texts of the messages.
  static constexpr std::uint32_t CardTooSmall = 2025;
  static constexpr std::uint32_t DriveTooSmall = 2026;
  static constexpr std::uint32_t DamagedUpdate = 2020;
  static constexpr std::uint32_t ScriptFailed = 2032;
  static constexpr std::uint32_t UnreadableUpdate = 2059;
  static constexpr std::uint32_t ChangedUpdate = 2085;
  static constexpr std::uint32_t ScriptEnd = 2062;
  static constexpr std::uint32_t ScriptErrors = 2063;
  // The script's error lines that a failure's message shows, the last ones.
  static constexpr std::size_t ScriptErrorLinesShown = 5;
  static constexpr std::uint32_t EraseFirstQuestion = 2057;
  // OK button and exclamation icon.
  static constexpr std::uint32_t MessageType = 0x30;
  // Yes and No buttons with the exclamation icon, and the answer Yes.
  static constexpr std::uint32_t QuestionType = 0x34;
  static constexpr std::int32_t Yes = 6;
  // How long the card is left to settle when it cannot be dismounted.
  static constexpr std::chrono::milliseconds DismountPause{20000};
  // The headers of the read-back and of the files put in place.
  static constexpr std::uint32_t VerifyingTitle = 2084;
  static constexpr std::uint32_t TransferringTitle = 2002;
  // The lines under "Update Complete": a stop that came past the commit
  // point; a card that stays mounted.
  static constexpr std::uint32_t StopAfterCommitLine = 2065;
  static constexpr std::uint32_t StillMountedLine = 2066;
  // The first sentence of a failure on the card: removed; write-protected;
  // an I/O error; no room left although the space check passed; any other.
  static constexpr std::uint32_t CardRemovedLead = 2067;
  static constexpr std::uint32_t WriteProtectedLead = 2068;
  static constexpr std::uint32_t CardFailedLead = 2069;
  static constexpr std::uint32_t CardFullLead = 2070;
  static constexpr std::uint32_t NotWrittenLead = 2071;
  // What the card holds after the failure (avn::CardHolds_t), and what to
  // do with a card removed.
  static constexpr std::uint32_t HoldsAsBefore = 2072;
  static constexpr std::uint32_t HoldsBeforeAndNew = 2073;
  static constexpr std::uint32_t HoldsNoneAndNew = 2074;
  static constexpr std::uint32_t HoldsUnfinished = 2075;
  static constexpr std::uint32_t HoldsErased = 2076;
  static constexpr std::uint32_t InsertAgainLine = 2077;

  // None of the objects is owned; all outlive the transfer.
  XferThread_t(dio::AccessPointIntf_t& accessPoint, const XferParameter_t& parameter,
               tui::ProgressDlgIntf_t& progressDialog, tui::MessageBoxIntf_t& messageBox);
  virtual ~XferThread_t() = default;

  // Runs the transfer, then, unless a stop was requested, finalizes the
  // card (phase 13: what was written made durable on the card; phase 12:
  // every file written read back from the card and compared, unless told
  // otherwise; phase 10: the files put in place, and what they replace
  // removed; then the dismount) and reports completion (phase 14). Never
  // raises: every failure ends in a message or a fatal-error report and the
  // dialog's End; a stop before the commit point ends silently. From the
  // commit point on, the dialog's hold is raised (RaiseHold) until the work
  // ends, and a stop no longer stops it: the card is completed, and the
  // completion says that the stop came too late to keep the card as it was.
  // A failure on the card begins with what happened to the card, a card
  // that went away told as removed, and says what the card holds now.
  void Execute(win::Event_t& stop);

 protected:
  // The transfer itself.
  virtual void Run(win::Event_t& stop, avn::HalcyonDcp_t& programmer, avn::TransferProgress_t& progress,
                   tui::ProgressDlgIntf_t& progressDialog) = 0;

  const std::u16string& Root() const noexcept { return root_; }
  // Asks the user whether the databases on a card without room for the new
  // ones beside them may be erased first; true for Yes.
  bool AskEraseFirst(std::uint64_t needed, std::uint64_t free);

 private:
  // The dialog's hold, raised at the commit point and released when the
  // work ends.
  class Hold_t : public glo::NonCopyable_t {
   public:
    explicit Hold_t(tui::ProgressDlgIntf_t& dialog) : dialog_(dialog) {}
    ~Hold_t();
    // Raises glo::Terminate_t where the dialog side no longer serves.
    void Raise();
    bool Raised() const noexcept { return raised_; }

   private:
    tui::ProgressDlgIntf_t& dialog_;
    bool raised_ = false;
  };

  // True once the card is complete; false for a stop that came first.
  bool Finalize(win::Event_t& stop, ProgressAdapter_t& progress, avn::HalcyonDcp_t& programmer, rdr::ReaderCard_t* card,
                const std::optional<rdr::CardMount_t>& folderMount);
  // Finishes the transfer's record, once, with the outcome.
  void Record(his::Outcome_t outcome);
  // Adds the note, and its line (0: none) to the completion's note.
  void Note(XferNote_t note, std::uint32_t line);
  // Whether the failure was one of a path on the card.
  bool OnCard(const win::FileError_t& error) const;
  // Whether the card went away, as can be told without waiting on it.
  bool CardGone(const rdr::ReaderCard_t* card, const std::optional<rdr::CardMount_t>& folderMount) const;
  // Gives up the job and tells the failure on the card: the lead sentence
  // (0: the detail stands for it), what the card holds now, and the
  // detail.
  void TellOnCard(avn::HalcyonDcp_t& programmer, bool gone, std::uint32_t lead, const std::u16string& detail);
  static std::uint32_t WriteFailureLead(std::uint32_t code);
  static std::uint32_t HoldsLine(avn::CardHolds_t holds);
  void Tell(const std::u16string& text);
  // Ends the dialog's work without a word.
  void End();
  void ReportFatal(const std::function<void(err::FatalDialogIntf_t&)>& report);

  dio::AccessPointIntf_t* accessPoint_;
  std::optional<rdr::Reader_t> reader_;
  std::u16string root_;
  rdr::ReaderSources_t dismount_;
  bool readBack_;
  std::shared_ptr<XferNotes_t> notes_;
  rdr::Words_t words_;
  std::u16string note_;
  std::shared_ptr<CardRecorder_t> recorder_;
  // The card's programmer while the transfer runs, for what its record
  // says was written.
  avn::HalcyonDcp_t* programmer_ = nullptr;
  // How the transfer ended, for its record: the outcome, and the text the
  // user was told.
  his::Outcome_t outcome_ = his::Outcome_t::Failed;
  std::u16string told_;
  err::FatalDialogIntf_t* workerFatalDialog_;
  tui::ProgressDlgIntf_t* progressDialog_;
  tui::MessageBoxIntf_t* messageBox_;
};

// The worker's entry for a transfer of class Transfer, built from its
// parameter object of class Parameter: installs the fault translator,
// takes the parameter, builds the proxies of the progress dialog and the
// message box on the worker's access point, and executes the transfer with
// the worker's stop event.
template <class Transfer, class Parameter>
void XferWorkerEntry(thr::UIThread_t::Context_t& context);

// What XferWorkerEntry does after taking its parameter.
void XferRun(thr::UIThread_t::Context_t& context,
             const std::function<std::unique_ptr<XferThread_t>(dio::AccessPointIntf_t&, tui::ProgressDlgIntf_t&,
                                                               tui::MessageBoxIntf_t&)>& make);

template <class Transfer, class Parameter>
void XferWorkerEntry(thr::UIThread_t::Context_t& context)
{
  win::WIN_InstallStructuredExceptionTranslator();
  auto handedOver = context.TakeParameter();
  const Parameter parameter = dynamic_cast<const Parameter&>(*handedOver);
  handedOver.reset();
  XferRun(context, [&parameter](dio::AccessPointIntf_t& accessPoint, tui::ProgressDlgIntf_t& progressDialog,
                                tui::MessageBoxIntf_t& messageBox) {
    return std::make_unique<Transfer>(accessPoint, parameter, progressDialog, messageBox);
  });
}

}  // namespace vm
