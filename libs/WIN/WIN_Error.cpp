/*
 * Builds the system-error exceptions. Each message starts with the code and the US English system
 * text. File errors append "Path: " and the path. A removed card wraps that file-error text in
 * resource string 2056. The SubId is always the code in decimal.
 */
#include "WIN_Error.h"

#include <cerrno>

#include "GLO_Text.h"
#include "WIN_ResourceString.h"
#include "WIN_VersionInfo.h"

namespace win {
namespace {

constexpr std::uint16_t UsEnglish = 1033;
constexpr std::uint32_t CardRemovedText = 2056;

// WIN_GetWindowsErrorText ends with the system text's own line end, so "Path: " begins a new line,
// e.g. "System Error Code: 2\n<text>Path: /card/x".
std::u16string WithPath(std::uint32_t code, const std::u16string& path)
{
  return WIN_GetWindowsErrorText(code) + u"Path: " + path;
}

}  // namespace

// errno is read in the delegated argument, before any other call can change it.
Error_t::Error_t(const char* file, unsigned line) : Error_t(file, line, static_cast<std::uint32_t>(errno)) {}

Error_t::Error_t(const char* file, unsigned line, std::uint32_t code)
    : glo::Exception_t(file, line, WIN_GetWindowsErrorText(code), std::to_string(code)), code_(code)
{
}

Error_t::Error_t(const char* file, unsigned line, std::uint32_t code, std::u16string message)
    : glo::Exception_t(file, line, std::move(message), std::to_string(code)), code_(code)
{
}

std::u16string Error_t::SystemText() const
{
  // Unlike the message, which is always in US English, this text follows the application's
  // language.
  return WIN_GetSystemMessage(code_, WIN_GetAppLanguageId());
}

FileError_t::FileError_t(const char* file, unsigned line, const std::u16string& path)
    : FileError_t(file, line, path, static_cast<std::uint32_t>(errno))
{
}

FileError_t::FileError_t(const char* file, unsigned line, const std::u16string& path, std::uint32_t code)
    : Error_t(file, line, code, WithPath(code, path)), path_(path)
{
}

FileError_t::FileError_t(const char* file, unsigned line, std::uint32_t code, std::u16string message,
                         std::u16string path)
    : Error_t(file, line, code, std::move(message)), path_(std::move(path))
{
}

// Goes through the protected FileError_t constructor, so the formatted resource text is the whole
// message while Path() still returns the path.
CardRemoved_t::CardRemoved_t(const char* file, unsigned line, const std::u16string& path, std::uint32_t code)
    : FileError_t(file, line, code,
                  ResourceString_t(CardRemovedText, file, line).Format(WithPath(code, path), file, line), path)
{
}

DeviceNotReadyError_t::DeviceNotReadyError_t(const char* file, unsigned line, std::u16string path, std::uint32_t code)
    : Error_t(file, line, code, WithPath(code, path)), path_(std::move(path))
{
}

std::u16string WIN_GetWindowsErrorText(std::uint32_t code)
{
  return u"System Error Code: " + glo::GLO_Decimal(code) + u"\n" + WIN_GetSystemMessage(code, UsEnglish);
}

}  // namespace win
