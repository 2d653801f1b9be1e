#include "AVN_CardNames.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>

#include "AVN_Exceptions.h"
#include "GLO_Locale.h"
#include "WIN_ResourceString.h"

namespace avn {
namespace {

constexpr std::uint32_t OneFileOnTheCard = 2054;
constexpr std::uint32_t NameTheCardCannotHold = 2055;

// The invariant locale: casing that no user's language changes (no dotless
// Turkish i), as a card's file system folds names the same everywhere.
constexpr glo::LocaleId_t InvariantLocale = 0x007F;

// The longest name a FAT-like file system holds, in UTF-16 units.
constexpr std::size_t LongestFatName = 255;

[[noreturn]] void Refuse(std::uint32_t message, const std::vector<std::u16string>& arguments)
{
  throw CardRefused_t(GLO_HERE, win::ResourceString_t(message, GLO_HERE).Format(arguments, GLO_HERE));
}

// The names along a path; empty components ("a//b") name nothing.
std::vector<std::u16string> Components(std::u16string_view path)
{
  std::vector<std::u16string> names;
  while (!path.empty()) {
    const std::size_t separator = std::min(path.find(u'/'), path.size());
    if (separator > 0) names.emplace_back(path.substr(0, separator));
    path.remove_prefix(std::min(separator + 1, path.size()));
  }
  return names;
}

bool IsFatName(std::u16string_view name)
{
  constexpr std::u16string_view forbidden = u"\"*/:<>?\\|";
  return name.size() <= LongestFatName && name.back() != u'.' && name.back() != u' ' &&
         std::none_of(name.begin(), name.end(),
                      [&](char16_t c) { return c < 0x20 || forbidden.find(c) != std::u16string_view::npos; });
}

// The characters of a DOS short name besides letters and digits.
bool IsShortNameCharacter(char16_t c)
{
  constexpr std::u16string_view marks = u"!#$%&'()-@^_`{}~";
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
         marks.find(c) != std::u16string_view::npos;
}

// An 8.3 name: one to eight characters, then optionally a dot and one to
// three more.
bool IsShortName(std::u16string_view name)
{
  const std::size_t dot = name.find(u'.');
  const std::u16string_view base = name.substr(0, dot);
  const std::u16string_view extension = dot == std::u16string_view::npos ? u"" : name.substr(dot + 1);
  const bool shaped = !base.empty() && base.size() <= 8 && extension.size() <= 3 &&
                      (dot == std::u16string_view::npos || !extension.empty());
  return shaped && std::all_of(base.begin(), base.end(), IsShortNameCharacter) &&
         std::all_of(extension.begin(), extension.end(), IsShortNameCharacter);
}

bool CanHold(const win::NameRules_t& rules, std::u16string_view name)
{
  return (!rules.fatNames || IsFatName(name)) && (!rules.shortNamesOnly || IsShortName(name));
}

}  // namespace

void AVN_CheckCardNames(const win::NameRules_t& rules, const std::vector<std::u16string>& paths)
{
  // Every folder and file named so far, its components in upper case -> the
  // first spelling met, so that a folder that differs in case alone is
  // caught as well as a file.
  std::map<std::vector<std::u16string>, std::u16string> seen;
  for (const std::u16string& path : paths) {
    const std::vector<std::u16string> names = Components(path);
    for (const std::u16string& name : names)
      if (!CanHold(rules, name)) Refuse(NameTheCardCannotHold, {path});
    if (!rules.foldsCase) continue;
    std::vector<std::u16string> folded;
    std::u16string spelled;
    for (const std::u16string& name : names) {
      folded.push_back(glo::GLO_ToUpper(name, InvariantLocale));
      spelled += (spelled.empty() ? u"" : u"/") + name;
      const auto [first, added] = seen.try_emplace(folded, spelled);
      if (!added && first->second != spelled) Refuse(OneFileOnTheCard, {first->second, spelled});
    }
  }
}

}  // namespace avn
