/*
 * Records a transfer in the card history. record_ starts with what was known beforehand; Taken
 * adds the card or folder and calls Begin, which opens the store and starts a run; Ended adds the
 * outcome and finishes that run. Store failures never reach the transfer: Tell passes the first
 * one to the trouble callback and drops the rest. Ended does nothing unless a run was begun.
 */
#include "CardRecorder.h"

#include <filesystem>

#include "GLO_Text.h"
#include "HIS_Exceptions.h"
#include "HIS_Store.h"
#include "WIN_ResourceString.h"

namespace vm {
namespace {

std::string Text(const std::u16string& text)
{
  // The text is narrowed as a file name, then passed through the history's UTF-8 form.
  return his::HIS_Utf8(glo::GLO_FileNameToNarrow(text));
}

}  // namespace

CardRecorder_t::CardRecorder_t(std::string store, his::Record_t known, Trouble_t trouble)
    : store_(std::move(store)), record_(std::move(known)), trouble_(std::move(trouble))
{
}

CardRecorder_t::~CardRecorder_t() = default;

void CardRecorder_t::Taken(const rdr::Reader_t& reader, const rdr::Card_t& card)
{
  // The reader is stored as its id followed by its name in parentheses.
  record_.card.reader = Text(reader.id) + " (" + reader.name + ")";
  record_.card.readerModel = his::HIS_Utf8(reader.model);
  record_.card.readerSerial = his::HIS_Utf8(reader.serial);
  record_.card.device = "/dev/" + his::HIS_Utf8(card.deviceName);
  record_.card.label = Text(card.label);
  record_.card.uuid = his::HIS_Utf8(card.uuid);
  record_.card.capacity = card.capacity;
  // Begin comes last, so that the "started" record already holds the card.
  Begin();
}

namespace {

// The path as the record keeps it: absolute, without a trailing "/".
std::string AbsolutePath(const std::u16string& path)
{
  // On error, absolute yields an empty path, and the record then keeps an empty string.
  std::error_code ignored;
  std::string name = std::filesystem::absolute(glo::GLO_FileNameToNarrow(path), ignored).lexically_normal().string();
  // A trailing slash is dropped: "/media/CARD/" becomes "/media/CARD", while "/" is kept as it is.
  if (name.size() > 1 && name.back() == '/') name.pop_back();
  return his::HIS_Utf8(name);
}

}  // namespace

void CardRecorder_t::Taken(const std::u16string& folder)
{
  record_.card.folder = AbsolutePath(folder);
  Begin();
}

his::Record_t VM_TransferRecord(const avn::AviationDatabase_t* update, const std::u16string& configuration,
                                const std::u16string& script)
{
  // With no update, only the configuration file is kept, and the script too when one was given.
  his::Record_t record = VM_StationRecord();
  if (update != nullptr) {
    record.update.file = AbsolutePath(update->Path());
    record.update.size = update->Size();
    record.update.crc32 = update->Signature();
    record.update.device = Text(update->DeviceName());
    record.update.database = Text(update->DatabaseName());
    record.update.cycle = Text(update->CycleText());
  } else {
    record.update.configuration = AbsolutePath(configuration);
    if (!script.empty()) record.update.script = AbsolutePath(script);
  }
  return record;
}

void CardRecorder_t::Begin()
{
  try {
    // Each Begin opens the store afresh and replaces any store that was open before.
    opened_ = std::make_unique<his::Store_t>(store_);
    // A non-empty SetAside means the store started a new history in place of a damaged one. This
    // is reported straight to the callback, not through Tell, so it does not use up Tell's single
    // report.
    if (!opened_->SetAside().empty() && trouble_)
      trouble_(win::ResourceString_t(SetAside, GLO_HERE)
                   .Format(glo::GLO_ToWide(opened_->SetAside(), glo::CodePageUtf8), GLO_HERE));
    // run_ is set only when Begin returns without throwing, and that gates Ended.
    run_ = opened_->Begin(record_);
  } catch (const his::HistoryError_t& error) {
    // The store is dropped, so a failed Begin leaves nothing open.
    opened_.reset();
    Tell(glo::GLO_ToNarrow(error.Message(), glo::CodePageUtf8));
  }
}

void CardRecorder_t::Ended(his::Outcome_t outcome, const std::u16string& message,
                           std::optional<std::uint32_t> messageId, bool verified, std::uint64_t bytes,
                           std::vector<std::string> kinds)
{
  if (run_ == nullptr) return;
  record_.kinds = std::move(kinds);
  record_.outcome = outcome;
  record_.message = Text(message);
  record_.messageId = messageId;
  record_.verified = verified;
  record_.bytes = bytes;
  try {
    opened_->Finish(record_);
  } catch (const his::HistoryError_t& error) {
    Tell(glo::GLO_ToNarrow(error.Message(), glo::CodePageUtf8));
  }
  // Clearing the run makes a second Ended do nothing.
  run_.reset();
}

void CardRecorder_t::Tell(const std::string& reason)
{
  // Only the first failure is reported, and only when a callback was given.
  if (told_ || !trouble_) return;
  told_ = true;
  trouble_(win::ResourceString_t(NotKept, GLO_HERE).Format(glo::GLO_ToWide(reason, glo::CodePageUtf8), GLO_HERE));
}

}  // namespace vm
