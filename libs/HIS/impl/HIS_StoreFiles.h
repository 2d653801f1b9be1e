#pragma once
// The store's files as the system keeps them: its folders and the file
// itself for this user alone, and a damaged one moved aside.

#include <string>

namespace his {

// Makes the folder and those above it, each for this user alone where it
// is made. Raises HistoryError_t.
void HIS_MakeFolders(const std::string& folder);
// Makes the store's file, empty and for this user alone, where it is
// missing; one that cannot be made is left to the database to refuse.
// Raises HistoryError_t for anything else that goes wrong.
void HIS_MakeOwnFile(const std::string& path);
// Moves the store, with its journal, to the new name. Raises
// HistoryError_t.
void HIS_MoveStore(const std::string& from, const std::string& to);

}  // namespace his
