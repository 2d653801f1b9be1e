// velmora-cli drives [--all] [--json]: the card readers the wizard offers,
// with the card in each or marked as empty, in the wizard's order; or, with
// --all, every mounted drive. The text output is one drive a line, its
// fields apart by tabs, with control characters and backslashes escaped.
//
// For tests, the environment variables VELMORA_MOUNTINFO, VELMORA_SYSFS and
// VELMORA_BY_LABEL replace the mount table, the sysfs root and the folder of
// label links that the drives are read from.

#include <iostream>

#include "Cli.h"
#include "DriveSources.h"
#include "GLO_Text.h"
#include "RDR_CardReaders.h"
#include "WIN_Drives.h"

namespace cli {
namespace {

const char* TypeName(win::DriveType_t type)
{
  switch (type) {
    case win::DriveType_t::Removable:
      return "removable";
    case win::DriveType_t::Fixed:
      return "fixed";
    case win::DriveType_t::Remote:
      return "remote";
    case win::DriveType_t::CdRom:
      return "cdrom";
    case win::DriveType_t::RamDisk:
      return "ramdisk";
    case win::DriveType_t::Other:
      break;
  }
  return "other";
}

// A field of the text output on one line, each drive on its line and its
// fields apart; JSON escapes on its own.
std::string Field(const std::u16string& text)
{
  return Utf8(glo::GLO_EscapeControls(text));
}

}  // namespace

int Drives(const Arguments& arguments)
{
  bool all = false;
  bool json = false;
  for (const auto& argument : arguments) {
    if (argument == "--all")
      all = true;
    else if (argument == "--json")
      json = true;
    else if (!argument.empty() && argument[0] == '-')
      throw UsageError("drives: unknown option '" + argument + "'");
    else
      throw UsageError("drives: takes no arguments");
  }

  const win::DriveSources_t sources = vm::DriveSourcesFromEnvironment();

  const char* separator = "";
  if (!all) {
    // A reader: the card's root (empty when it is not mounted), the text
    // the wizard shows, and the reader's device, which --reader takes.
    if (json) std::cout << '[';
    for (const auto& [reader, card, displayText] : rdr::RDR_ListReaders(sources)) {
      const bool inserted = card.state != rdr::CardState_t::Empty;
      const std::u16string root = card.Root();
      if (json) {
        std::cout << separator << "{\"reader\":" << Json(Path(reader.name)) << ",\"device\":" << Json(reader.Device())
                  << ",\"card\":" << (inserted ? "true" : "false")
                  << ",\"root\":" << (root.empty() ? "null" : Json(root))
                  << ",\"label\":" << (card.label.empty() ? "null" : Json(card.label))
                  << ",\"displayText\":" << Json(displayText) << '}';
        separator = ",";
      } else {
        std::cout << Field(root) << '\t' << Field(displayText) << '\t' << Field(reader.Device())
                  << (inserted ? "" : "\tempty") << '\n';
      }
    }
    if (json) std::cout << "]\n";
    return Success;
  }

  // "removable" says whether the wizard offers the drive's reader for a card.
  if (json) std::cout << '[';
  for (const auto& drive : win::WIN_ListDrives(sources)) {
    const bool offered = win::WIN_IsCardDrive(drive);
    if (json) {
      std::cout << separator << "{\"root\":" << Json(drive.root)
                << ",\"label\":" << (drive.label.empty() ? "null" : Json(drive.label)) << ",\"type\":\""
                << TypeName(drive.type) << "\",\"displayText\":" << Json(drive.displayText)
                << ",\"removable\":" << (offered ? "true" : "false") << '}';
      separator = ",";
    } else {
      std::cout << Field(drive.root) << '\t' << Field(drive.displayText) << '\n';
    }
  }
  if (json) std::cout << "]\n";
  return Success;
}

}  // namespace cli
