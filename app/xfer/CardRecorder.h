#pragma once
// What a transfer keeps of itself in the card history (his::Store_t): the
// record begun when the transfer takes its card, with the outcome
// "started", and finished when the transfer ends. The history never changes
// a transfer: a record that cannot be kept is told once, with its reason,
// through the trouble callback, and the transfer goes on as it would.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AVN_AviationDatabase.h"
#include "GLO_NonCopyable.h"
#include "HIS_Record.h"
#include "RDR_CardReaders.h"

namespace his {
class Run_t;
class Store_t;
}  // namespace his

namespace vm {

class CardRecorder_t : public glo::NonCopyable_t {
 public:
  // "The record of this card could not be kept: ..." and "The card history
  // was damaged; it was set aside as ... and a new one begun."
  static constexpr std::uint32_t NotKept = 2087;
  static constexpr std::uint32_t SetAside = 2088;

  using Trouble_t = std::function<void(const std::u16string& text)>;

  // The store's file, what is known of the transfer before it takes a card
  // (who, where, the update, the aircraft and note), and where trouble is
  // told; trouble may be called on the transfer's thread.
  CardRecorder_t(std::string store, his::Record_t known, Trouble_t trouble);
  ~CardRecorder_t();

  // The transfer has taken the card in the reader, or the folder given as
  // the card: the record begins.
  void Taken(const rdr::Reader_t& reader, const rdr::Card_t& card);
  void Taken(const std::u16string& folder);
  // The transfer has ended; nothing when no record was begun, or it was
  // ended already.
  void Ended(his::Outcome_t outcome, const std::u16string& message, std::optional<std::uint32_t> messageId,
             bool verified, std::uint64_t bytes, std::vector<std::string> kinds);

  // The record as it stands.
  const his::Record_t& Record() const noexcept { return record_; }

 private:
  void Begin();
  void Tell(const std::string& reason);

  std::string store_;
  his::Record_t record_;
  Trouble_t trouble_;
  std::unique_ptr<his::Store_t> opened_;
  std::unique_ptr<his::Run_t> run_;
  bool told_ = false;
};

// What is known of every record on this station before any card: the
// station, the user and the program's version.
his::Record_t VM_StationRecord();

// What is known of a transfer's record before it takes its card: the
// station's part, and the update (its path made absolute, its size,
// signature, device, database and cycle) or, without one, the
// configuration file and the script.
his::Record_t VM_TransferRecord(const avn::AviationDatabase_t* update, const std::u16string& configuration,
                                const std::u16string& script);

}  // namespace vm
