#include "XferThread.h"

#include <algorithm>
#include <cerrno>
#include <ios>
#include <new>
#include <optional>
#include <stdexcept>
#include <typeinfo>

#include "AVN_Exceptions.h"
#include "DIO_Exceptions.h"
#include "DIO_Reference.h"
#include "ERR_FatalReport.h"
#include "ERR_ProxyFatalDialog.h"
#include "GLO_Text.h"
#include "ProgressAdapter.h"
#include "TUI_ProxyMessageBox.h"
#include "TUI_ProxyProgressDlg.h"
#include "WIN_ByteSize.h"
#include "WIN_Error.h"
#include "WIN_ResourceString.h"

namespace vm {
namespace {

std::u16string Shortage(std::uint32_t message, const avn::InsufficientFreeSpace_t& shortage)
{
  return win::ResourceString_t(message, GLO_HERE)
      .Format({win::WIN_FormatByteSize(shortage.Needed()), win::WIN_FormatByteSize(shortage.Available())}, GLO_HERE);
}

// The described text, then how the script ended and what it said last on
// its errors: the user's only clue to what the script disliked.
std::u16string ScriptFailure(const avn::BatchFileFailure_t& failure)
{
  std::u16string text = win::ResourceString_t(XferThread_t::ScriptFailed, GLO_HERE).Text();
  if (failure.ExitStatus().empty()) return text;
  const std::vector<std::string>& errors = failure.LastErrors();
  const std::size_t first = errors.size() - std::min(errors.size(), XferThread_t::ScriptErrorLinesShown);
  std::u16string last;
  for (std::size_t i = first; i < errors.size(); ++i)
    last += (last.empty() ? u"" : u"\n") + glo::GLO_ToWide(errors[i], glo::CodePageUtf8);
  text += u"\n\n" + win::ResourceString_t(XferThread_t::ScriptEnd, GLO_HERE)
                        .Format(glo::GLO_ToWide(failure.ExitStatus(), glo::CodePageUtf8), GLO_HERE);
  if (!last.empty()) text += u"  " + win::ResourceString_t(XferThread_t::ScriptErrors, GLO_HERE).Format(last, GLO_HERE);
  return text;
}

}  // namespace

XferThread_t::XferThread_t(dio::AccessPointIntf_t& accessPoint, const XferParameter_t& parameter,
                           tui::ProgressDlgIntf_t& progressDialog, tui::MessageBoxIntf_t& messageBox)
    : accessPoint_(&accessPoint),
      reader_(parameter.reader),
      root_(parameter.root),
      dismount_(parameter.dismount),
      readBack_(parameter.readBack),
      notes_(parameter.notes),
      words_(parameter.words),
      recorder_(parameter.recorder),
      workerFatalDialog_(parameter.workerFatalDialog),
      progressDialog_(&progressDialog),
      messageBox_(&messageBox)
{
}

void XferThread_t::Execute(win::Event_t& stop)
{
  // Outside the work's own scope: a failure is told while the card is still
  // as the work left it, mounted where it was taken.
  std::unique_ptr<rdr::ReaderCard_t> card;
  std::optional<rdr::CardMount_t> folderMount;
  std::unique_ptr<avn::HalcyonDcp_t> programmer;
  // However the transfer ends, a record begun is finished: a fault too
  // leaves it failed, not started.
  struct Recorded_t {
    XferThread_t& transfer;
    ~Recorded_t()
    {
      transfer.Record(transfer.outcome_);
      transfer.programmer_ = nullptr;
    }
  } recorded{*this};
  try {
    ProgressAdapter_t progress(*progressDialog_, ProgressAdapter_t::DefaultUpdateInterval);
    // The card in the reader now: the card of the last transfer may be
    // gone, and its folder with it or left behind empty.
    if (reader_) {
      card = std::make_unique<rdr::ReaderCard_t>(*reader_, dismount_, stop, words_);
      root_ = card->Root();
    } else {
      // A folder given as the card is unmounted at the end only where it
      // was a mount at the start, and only that mount.
      folderMount = rdr::RDR_MountAt(root_);
    }
    programmer = std::make_unique<avn::HalcyonDcp_t>(root_);
    programmer_ = programmer.get();
    if (card != nullptr) programmer->RequireMountOf(card->MountDevice(), card->AbsentMessage());
    if (recorder_ != nullptr) {
      if (card != nullptr) {
        recorder_->Taken(*reader_, card->Card());
      } else {
        recorder_->Taken(root_);
      }
    }
    Run(stop, *programmer, progress, *progressDialog_);
    if (!Finalize(stop, progress, *programmer, card.get(), folderMount)) outcome_ = his::Outcome_t::Stopped;
    return;
  } catch (const avn::CardReadBackFailed_t& failed) {
    // A card that went away while it was read is gone, not counterfeit.
    const bool gone = CardGone(card.get(), folderMount);
    TellOnCard(*programmer, gone, gone ? CardRemovedLead : 0, gone ? std::u16string() : failed.Message());
  } catch (const win::FileError_t& error) {
    if (programmer == nullptr || !OnCard(error)) {
      Tell(error.Message());
    } else {
      const bool gone = dynamic_cast<const win::CardRemoved_t*>(&error) != nullptr || CardGone(card.get(), folderMount);
      TellOnCard(*programmer, gone, gone ? CardRemovedLead : WriteFailureLead(error.Code()),
                 win::WIN_GetWindowsErrorText(error.Code()) + u"Path: " + error.Path());
    }
  } catch (const avn::InsufficientCardFreeSpace_t& shortage) {
    Tell(Shortage(CardTooSmall, shortage));
  } catch (const avn::InsufficientDriveFreeSpace_t& shortage) {
    Tell(Shortage(DriveTooSmall, shortage));
  } catch (const avn::BadRegionFile_t&) {
    Tell(win::ResourceString_t(DamagedUpdate, GLO_HERE).Text());
  } catch (const avn::UpdateFileChanged_t&) {
    Tell(win::ResourceString_t(ChangedUpdate, GLO_HERE).Text());
  } catch (const avn::UpdateFileUnreadable_t& gone) {
    Tell(win::ResourceString_t(UnreadableUpdate, GLO_HERE).Format(gone.Path(), GLO_HERE));
  } catch (const avn::BadPartialTpcUpdateFile_t& refused) {
    Tell(refused.Message());
  } catch (const avn::CardRefused_t& refused) {
    Tell(refused.Message());
  } catch (const avn::UpdateRefused_t& refused) {
    Tell(refused.Message());
  } catch (const win::CardNotReady_t& absent) {
    Tell(absent.Message());
  } catch (const avn::BatchFileFailure_t& failure) {
    Tell(ScriptFailure(failure));
  } catch (const glo::Terminate_t&) {
    outcome_ = his::Outcome_t::Stopped;
    return;
  } catch (const avn::TransferDeclined_t&) {
    // Nothing to tell: the user chose it. The page is made ready again.
    outcome_ = his::Outcome_t::Stopped;
    End();
  } catch (const dio::Exception_t& error) {
    // The cross-thread calls are what failed: the worker reports on its own,
    // and nothing more reaches the dialog.
    if (workerFatalDialog_ != nullptr) err::ERR_ReportFatal(*workerFatalDialog_, error);
    return;
  } catch (const win::Error_t& error) {
    Tell(error.Message());
  } catch (const win::StructuredException_t& fault) {
    ReportFatal([&fault](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, fault); });
  } catch (const glo::Exception_t& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, error); });
  } catch (const std::length_error& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::domain_error& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::out_of_range& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::invalid_argument& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::ios_base::failure& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::range_error& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::overflow_error& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::underflow_error& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::bad_alloc& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::bad_cast& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::bad_exception& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::bad_typeid& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::logic_error& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::runtime_error& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (const std::exception& error) {
    ReportFatal([&error](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, error); });
  } catch (...) {
    ReportFatal([](err::FatalDialogIntf_t& dialog) { err::ERR_ReportFatal(dialog, GLO_HERE, u"Unknown error."); });
  }
}

bool XferThread_t::Finalize(win::Event_t& stop, ProgressAdapter_t& progress, avn::HalcyonDcp_t& programmer,
                            rdr::ReaderCard_t* card, const std::optional<rdr::CardMount_t>& folderMount)
{
  // The user-interface side stopped the work itself and wants nothing more.
  if (stop.Wait(std::chrono::milliseconds::zero())) return false;
  progress.SetPhase(ioa::PhaseFinalizing, 0);
  // Nothing is complete before the card holds it, removable or not; a card
  // that vanished under the transfer fails here at the latest.
  programmer.Flush();
  // Nor before the card was seen to hold it: a counterfeit card takes
  // every write and keeps only some. The header names the step, which
  // concerns every file.
  if (readBack_) {
    progressDialog_->SetItemText(ProgressAdapter_t::TitleLine, win::ResourceString_t(VerifyingTitle, GLO_HERE).Text());
    programmer.ReadBack(stop, progress);
  }
  progressDialog_->SetItemText(ProgressAdapter_t::TitleLine, win::ResourceString_t(TransferringTitle, GLO_HERE).Text());
  // Only now does the card change where the avionics looks. From the commit
  // point on, the card is past keeping as it was: the user-interface side
  // holds its stop until the card holds the update, and the outcome is the
  // update's, whatever stop comes meanwhile.
  Hold_t hold(*progressDialog_);
  programmer.Commit(progress, stop, [&hold] { hold.Raise(); });
  // A job that wrote nothing has nothing to commit: its commit point is
  // here, and a stop before it still stops it.
  if (!hold.Raised()) {
    hold.Raise();
    if (stop.Wait(std::chrono::milliseconds::zero())) return false;
  }
  programmer.Finish();
  // True once the card is unmounted, or there is nothing to unmount.
  const auto dismount = [&] {
    try {
      if (card != nullptr)
        card->Dismount();
      else if (folderMount)
        rdr::RDR_DismountVolume(*folderMount, dismount_);
      return true;
    } catch (const win::Error_t&) {
      return false;
    }
  };
  if (!dismount()) {
    // A card that cannot be dismounted is left to settle, then tried once
    // more; a stop request ends the pause early. The card holds the update
    // either way: the user is told to eject it. One taken out meanwhile,
    // synced already, is not waited for.
    const bool unmounted = CardGone(card, folderMount) || (!stop.Wait(DismountPause) && dismount());
    if (!unmounted) Note(XferNote_t::StillMounted, StillMountedLine);
  }
  if (stop.Wait(std::chrono::milliseconds::zero())) Note(XferNote_t::StopAfterCommit, StopAfterCommitLine);
  progress.SetCompletionNote(note_);
  // The record is kept before the outcome is shown: a program ended while
  // it shows leaves the card's true record.
  Record(his::Outcome_t::Complete);
  progress.SetPhase(ioa::PhaseComplete, 0);
  return true;
}

void XferThread_t::Record(his::Outcome_t outcome)
{
  outcome_ = outcome;
  if (recorder_ == nullptr) return;
  const bool complete = outcome == his::Outcome_t::Complete;
  std::vector<std::string> kinds;
  if (programmer_ != nullptr)
    for (const auto kind : programmer_->Kinds()) kinds.push_back(std::to_string(kind));
  recorder_->Ended(outcome, complete ? std::u16string() : told_, std::nullopt, complete && readBack_,
                   programmer_ != nullptr ? programmer_->Written().Bytes() : 0, std::move(kinds));
}

void XferThread_t::Note(XferNote_t note, std::uint32_t line)
{
  if (notes_ != nullptr) notes_->Add(note);
  if (line != 0) note_ += (note_.empty() ? u"" : u"  ") + win::ResourceString_t(line, GLO_HERE).Text();
}

bool XferThread_t::OnCard(const win::FileError_t& error) const
{
  // The card's paths are made from its root as given: a look at the name is
  // enough, and touches nothing on a card that may be gone.
  std::u16string folder = root_;
  while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  return dynamic_cast<const win::CardRemoved_t*>(&error) != nullptr || error.Path() == folder ||
         error.Path().starts_with(folder + u"/");
}

bool XferThread_t::CardGone(const rdr::ReaderCard_t* card, const std::optional<rdr::CardMount_t>& folderMount) const
{
  if (card != nullptr) return card->WentAway();
  return folderMount && !rdr::RDR_IsStillMounted(*folderMount);
}

void XferThread_t::TellOnCard(avn::HalcyonDcp_t& programmer, bool gone, std::uint32_t lead,
                              const std::u16string& detail)
{
  programmer.Abandon();
  std::u16string text = lead != 0 ? win::ResourceString_t(lead, GLO_HERE).Text() : detail;
  text += u"  " + win::ResourceString_t(HoldsLine(programmer.Holds(gone)), GLO_HERE).Text();
  if (gone) {
    text += u"  " + win::ResourceString_t(InsertAgainLine, GLO_HERE).Text();
    Note(XferNote_t::Removed, 0);
  }
  if (lead != 0 && !detail.empty()) text += u"\n\n" + detail;
  Tell(text);
}

std::uint32_t XferThread_t::WriteFailureLead(std::uint32_t code)
{
  switch (code) {
    case EROFS:
      return WriteProtectedLead;
    case EIO:
      return CardFailedLead;
    case ENOSPC:
    case EDQUOT:
      return CardFullLead;
    default:
      return NotWrittenLead;
  }
}

std::uint32_t XferThread_t::HoldsLine(avn::CardHolds_t holds)
{
  switch (holds) {
    case avn::CardHolds_t::AsBefore:
      return HoldsAsBefore;
    case avn::CardHolds_t::BeforeAndNew:
      return HoldsBeforeAndNew;
    case avn::CardHolds_t::NoneAndNew:
      return HoldsNoneAndNew;
    case avn::CardHolds_t::Unfinished:
      return HoldsUnfinished;
    case avn::CardHolds_t::Erased:
      return HoldsErased;
  }
  return HoldsAsBefore;
}

XferThread_t::Hold_t::~Hold_t()
{
  if (!raised_) return;
  try {
    dialog_.ReleaseHold();
  } catch (const dio::Exception_t&) {
    // The dialog side is gone: nobody is held.
  }
}

void XferThread_t::Hold_t::Raise()
{
  // A dialog side that no longer serves has stopped the work: the commit
  // does not begin, and the card stays as it was.
  try {
    dialog_.RaiseHold();
  } catch (const dio::Exception_t&) {
    throw glo::Terminate_t(GLO_HERE);
  }
  raised_ = true;
}

bool XferThread_t::AskEraseFirst(std::uint64_t needed, std::uint64_t free)
{
  const std::u16string question =
      win::ResourceString_t(EraseFirstQuestion, GLO_HERE)
          .Format({win::WIN_FormatByteSize(needed), win::WIN_FormatByteSize(free)}, GLO_HERE);
  return messageBox_->Show(question, QuestionType, 0) == Yes;
}

void XferThread_t::End()
{
  try {
    progressDialog_->End();
  } catch (const dio::Exception_t& error) {
    if (workerFatalDialog_ != nullptr) err::ERR_ReportFatal(*workerFatalDialog_, error);
  }
}

void XferThread_t::Tell(const std::u16string& text)
{
  told_ = text;
  Record(his::Outcome_t::Failed);
  // What goes wrong while telling ends the worker's say: the dialog side
  // is gone or failing, and the worker has no one left to tell.
  try {
    // A failure is no completion: the last phase's "100 %" must not stand
    // under the message, nor a full bar.
    progressDialog_->SetItemText(ProgressAdapter_t::PercentLine, u"");
    progressDialog_->SetPos(0);
    messageBox_->Show(text, MessageType, 0);
    progressDialog_->End();
  } catch (const dio::Exception_t& error) {
    if (workerFatalDialog_ != nullptr) err::ERR_ReportFatal(*workerFatalDialog_, error);
  }
}

void XferThread_t::ReportFatal(const std::function<void(err::FatalDialogIntf_t&)>& report)
{
  try {
    err::ProxyFatalDialog_t dialog(dio::RemoteReference_t({err::FatalDialogClass, 1}, *accessPoint_));
    report(dialog);
    progressDialog_->End();
  } catch (const dio::Exception_t& error) {
    if (workerFatalDialog_ != nullptr) err::ERR_ReportFatal(*workerFatalDialog_, error);
  }
}

void XferRun(thr::UIThread_t::Context_t& context,
             const std::function<std::unique_ptr<XferThread_t>(dio::AccessPointIntf_t&, tui::ProgressDlgIntf_t&,
                                                               tui::MessageBoxIntf_t&)>& make)
{
  dio::AccessPointIntf_t& accessPoint = context.AccessPoint();
  tui::ProxyProgressDlg_t progressDialog(dio::RemoteReference_t({tui::ProgressDlgClass, 1}, accessPoint));
  tui::ProxyMessageBox_t messageBox(dio::RemoteReference_t({tui::MessageBoxClass, 1}, accessPoint));
  const auto transfer = make(accessPoint, progressDialog, messageBox);
  win::Event_t stop = context.DuplicateStopEvent();
  transfer->Execute(stop);
}

}  // namespace vm
