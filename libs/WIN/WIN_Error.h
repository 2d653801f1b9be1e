#pragma once
// Exceptions for failed system calls, with the system's error number.

#include <cstdint>
#include <string>

#include "GLO_Exception.h"

namespace win {

// A failed system call. The code is the errno value; the SubId is the code
// in decimal and the message reads "System Error Code: ", the code, a line
// end and the system's text with its line end.
class Error_t : public glo::Exception_t {
 public:
  // Takes errno, read before anything else runs.
  Error_t(const char* file, unsigned line);
  Error_t(const char* file, unsigned line, std::uint32_t code);

  std::uint32_t Code() const noexcept { return code_; }
  // The system's text for the code in the application's language.
  std::u16string SystemText() const;

 protected:
  // The message as given.
  Error_t(const char* file, unsigned line, std::uint32_t code, std::u16string message);

 private:
  std::uint32_t code_;
};

// A failed file operation on a path (errno). The message gets "Path: " and
// the path appended.
class FileError_t : public Error_t {
 public:
  // Takes errno, read before anything else runs.
  FileError_t(const char* file, unsigned line, const std::u16string& path);
  FileError_t(const char* file, unsigned line, const std::u16string& path, std::uint32_t code);

  // The path the operation failed on; empty where the message names none.
  const std::u16string& Path() const noexcept { return path_; }

 protected:
  // The message as given, about the path.
  FileError_t(const char* file, unsigned line, std::uint32_t code, std::u16string message, std::u16string path = {});

 private:
  std::u16string path_;
};

// A card that went away while it was written: its volume unmounted, or the
// card pulled out. The code is the errno of the failure that showed it; the
// message is the one the user is shown, string 2056 of the resource module
// around the message of a FileError_t of that code and path.
class CardRemoved_t : public FileError_t {
 public:
  CardRemoved_t(const char* file, unsigned line, const std::u16string& path, std::uint32_t code);
};

// A drive without its medium, such as a card reader without a card.
class DeviceNotReadyError_t : public Error_t {
 public:
  DeviceNotReadyError_t(const char* file, unsigned line, std::u16string path, std::uint32_t code);
  const std::u16string& Path() const noexcept { return path_; }

 private:
  std::u16string path_;
};

// "System Error Code: ", the code, "\n" and the system's US English text.
std::u16string WIN_GetWindowsErrorText(std::uint32_t code);

// The system's text for the code in the language (0 = neutral), with its line
// end; empty when the system has none.
std::u16string WIN_GetSystemMessage(std::uint32_t code, std::uint16_t language);

}  // namespace win
