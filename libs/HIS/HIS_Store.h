#pragma once
// The station's card history: one SQLite file per user, written first by
// every transfer that reaches a card. A record is written as "started" when
// the transfer takes the card, and completed when it ends; while it runs,
// its run holds a lock (HIS_RunLock.h), and a started record whose run is
// gone reads as "interrupted" to every reader, stored so the first time it
// is read that way.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GLO_NonCopyable.h"
#include "HIS_Record.h"

namespace his {

class Database_t;
class RunLock_t;

// Which records a listing gives, newest first. Empty fields do not filter.
struct Filter_t {
  // A card's label or file system UUID.
  std::string card;
  // A reader's id or kernel name.
  std::string reader;
  std::string aircraft;
  std::string cycle;
  std::optional<Outcome_t> outcome;
  // Records started at or after this instant (as the records write it).
  std::string since;
  // Records with this text in any of their texts, without regard to case.
  std::string text;
  std::optional<std::size_t> limit;
};

// A transfer's record while it runs: holds its run's lock.
class Run_t : public glo::NonCopyable_t {
 public:
  explicit Run_t(std::unique_ptr<RunLock_t> lock) noexcept;
  ~Run_t();

 private:
  std::unique_ptr<RunLock_t> lock_;
};

class Store_t : public glo::NonCopyable_t {
 public:
  // Opens the store at path, making it (mode 0600, its folder 0700) where
  // missing, and bringing its schema up to this version's. A file that is
  // no store, or a damaged one, is set aside under a new name and a new
  // store begun: SetAside then names it. Raises HistoryError_t.
  explicit Store_t(const std::string& path);
  ~Store_t();

  // $XDG_DATA_HOME/Telvan/Velmora/history.sqlite, with ~/.local/share for
  // an XDG_DATA_HOME that is not set.
  static std::string DefaultPath();

  // Where a damaged store was set aside when this one was opened; empty
  // when none was.
  const std::string& SetAside() const noexcept { return setAside_; }

  // Writes the record as started, with a new UUID and its number in this
  // store (both set in it), and takes its run's lock, held while the
  // returned run lives. Raises HistoryError_t.
  std::unique_ptr<Run_t> Begin(Record_t& record);
  // Writes how the record's run ended (its outcome, end and what it wrote),
  // over the started one of the same number. Raises HistoryError_t.
  void Finish(const Record_t& record);

  std::vector<Record_t> List(const Filter_t& filter);
  // The record of this number in this store, or of this UUID.
  std::optional<Record_t> Find(const std::string& idOrUuid);
  // The last record of the card whose file system has this UUID.
  std::optional<Record_t> LastOfCard(const std::string& uuid);

  // The finished records not yet sent to the shared history, oldest first.
  std::vector<Record_t> Unshared();
  void MarkShared(const std::string& uuid);

 private:
  void Open();
  void Migrate();
  // Stores the started records whose runs are gone as interrupted.
  void Settle();

  std::string path_;
  std::string runs_;
  std::string setAside_;
  std::unique_ptr<Database_t> database_;
};

}  // namespace his
