/*
 * Path helpers and size queries over card folders, all built on win::FoundFile_t searches. Sizes
 * are taken only from regular files. FolderSizes_t reads a folder once and looks names up with
 * ASCII case folded, and AVN_WalkFiles visits a folder tree with an explicit stack.
 */
#include "AVN_CardFiles.h"

#include <vector>

#include "WIN_FoundFile.h"

namespace avn {

std::u16string AVN_FolderOf(const std::u16string& path)
{
  // With no '/', rfind gives npos and npos + 1 wraps to 0, so the result is ""; for "a/b.dat" it
  // is "a/".
  return path.substr(0, path.rfind(u'/') + 1);
}

std::u16string AVN_NameOf(const std::u16string& path)
{
  // The same wrap returns the whole string for a bare name.
  return path.substr(path.rfind(u'/') + 1);
}

glo::Optional_t<std::uint64_t> AVN_ExistingFileSize(const std::u16string& path)
{
  win::FoundFile_t found(path);
  // A link frees nothing worth counting, whatever it leads to.
  if (!found.Found() || !found.IsRegular()) return {};
  return found.Size();
}

namespace {

// ASCII letters in one case, as the cards compare names.
std::u16string Folded(std::u16string name)
{
  // Only A to Z are folded; any other character, accented letters included, stays as it is.
  for (auto& c : name)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return name;
}

}  // namespace

FolderSizes_t::FolderSizes_t(const std::u16string& folder)
{
  // When two names fold alike, emplace keeps the first one listed.
  for (win::FoundFile_t found(folder + u"*"); found.Found(); found.Next())
    if (found.IsRegular()) sizes_.emplace(Folded(found.Name()), found.Size());
}

glo::Optional_t<std::uint64_t> FolderSizes_t::Of(const std::u16string& name) const
{
  const auto size = sizes_.find(Folded(name));
  if (size == sizes_.end()) return {};
  return size->second;
}

EntrySizes_t AVN_SumEntries(const std::u16string& pattern, std::uint64_t unit)
{
  EntrySizes_t sizes;
  for (win::FoundFile_t found(pattern); found.Found(); found.Next()) {
    if (found.IsFolder()) continue;
    ++sizes.count;
    // A link takes no room worth counting, whatever it leads to.
    if (!found.IsRegular()) {
      ++sizes.others;
      continue;
    }
    // For example, files of 1 and 4097 bytes with a unit of 4096 give 4098 bytes and 4096 + 8192 =
    // 12288 allocated.
    sizes.bytes += found.Size();
    sizes.allocated += AVN_Allocated(found.Size(), unit);
  }
  return sizes;
}

void AVN_WalkFiles(const std::u16string& folder,
                   const std::function<void(const std::u16string& relative, const win::FoundFile_t& file)>& visit,
                   const std::function<bool(const std::u16string& relative)>& enter)
{
  // The empty relative path stands for the given folder itself.
  std::vector<std::u16string> pending{u""};
  while (!pending.empty()) {
    // The folder pushed last is walked next, so the walk goes depth-first without recursion.
    const std::u16string relative = std::move(pending.back());
    pending.pop_back();
    for (win::FoundFile_t found(folder + relative + u"*.*"); found.Found(); found.Next()) {
      if (found.IsFolder()) {
        const std::u16string inner = relative + found.Name() + u"/";
        // Without enter, every sub-folder is walked.
        if (!enter || enter(inner)) pending.push_back(inner);
      } else
        visit(relative, found);
    }
  }
}

}  // namespace avn
