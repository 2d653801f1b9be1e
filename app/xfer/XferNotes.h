#pragma once
// What a transfer's outcome says beyond its message, in words that no
// language changes, for those who read outcomes by program. The worker
// adds them, possibly after the side that reads them has given it up, so
// the notes are shared and guarded.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace vm {

enum class XferNote_t {
  StopAfterCommit,  // a stop came once the card had taken the update, which it holds
  StillMounted,     // the card holds the update but stays mounted: another program uses it
  Removed,          // the card went away before the transfer had finished
};

class XferNotes_t {
 public:
  void Add(XferNote_t note)
  {
    std::lock_guard guard(lock_);
    if (std::find(notes_.begin(), notes_.end(), note) == notes_.end()) notes_.push_back(note);
  }
  // "stop-after-commit", "still-mounted", "removed", in the order added.
  std::vector<std::string> Words() const
  {
    std::lock_guard guard(lock_);
    std::vector<std::string> words;
    for (const XferNote_t note : notes_) words.push_back(Word(note));
    return words;
  }

 private:
  static const char* Word(XferNote_t note)
  {
    switch (note) {
      case XferNote_t::StopAfterCommit:
        return "stop-after-commit";
      case XferNote_t::StillMounted:
        return "still-mounted";
      case XferNote_t::Removed:
        return "removed";
    }
    return "";
  }

  mutable std::mutex lock_;
  std::vector<XferNote_t> notes_;
};

}  // namespace vm
