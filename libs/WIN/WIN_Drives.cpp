/*
 * Names drive types from resource strings, and composes the label-or-type display text shown in
 * drive lists.
 */
#include "WIN_Drives.h"

#include "GLO_Exception.h"
#include "WIN_ResourceString.h"

namespace win {

std::u16string WIN_DriveTypeName(DriveType_t type)
{
  // Other and any value outside the listed cases keep this default string id.
  std::uint32_t id = 4122;
  switch (type) {
    case DriveType_t::Removable:
      id = 4123;
      break;
    case DriveType_t::Fixed:
      id = 4124;
      break;
    case DriveType_t::Remote:
      id = 4125;
      break;
    case DriveType_t::CdRom:
      id = 4126;
      break;
    case DriveType_t::RamDisk:
      id = 4127;
      break;
    case DriveType_t::Other:
      break;
  }
  return ResourceString_t(id, GLO_HERE).Text();
}

std::u16string WIN_DriveDisplayText(const std::u16string& root, const std::u16string& label, DriveType_t type)
{
  // A drive with an empty label, type Fixed and root "/" gets the Fixed type's name followed by "
  // (/)".
  return (label.empty() ? WIN_DriveTypeName(type) : label) + u" (" + root + u")";
}

bool WIN_IsCardDrive(const Drive_t& drive) noexcept
{
  // Floppy drives are removable too, so they are excluded explicitly.
  return drive.type == DriveType_t::Removable && !drive.floppy;
}

}  // namespace win
