/*
 * Tests of the error log file: errors added through LogFile_t accumulate in one report. Content
 * that is not a valid report, is too large or is not a plain file is replaced rather than read or
 * followed. Add opens the log in the test's folder, adds one error and checks the returned text
 * against the file, so each call is a full open, add and save.
 */
#include "ERR_LogFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "FaultCard.h"
#include "GLO_Text.h"
#include "HostileXml.h"
#include "TempFolder.h"
#include "Unavailable.h"
#include "WIN_Error.h"

namespace {

err::ClientError_t Error(const std::string& file, std::uint16_t line)
{
  return err::ClientError_t(file, line, u"extra", "", {}, {});
}

// The source file names of the errors in the report text, in order.
std::string Files(const std::string& report)
{
  std::string files;
  const std::regex name("<SourceFileName>([^<]*)</SourceFileName>");
  for (auto it = std::sregex_iterator(report.begin(), report.end(), name); it != std::sregex_iterator(); ++it)
    files += (*it)[1].str() + " ";
  return files;
}

class LogFile : public ::testing::Test {
 protected:
  std::filesystem::path Log() const { return folder_ / "ErrorReport.xml"; }
  std::u16string LogPath() const { return folder_.Wide("ErrorReport.xml"); }

  // Adds one error to the log and returns the report text.
  std::string Add(const std::string& file)
  {
    err::LogFile_t log(LogPath());
    log.AddError(Error(file, 1));
    const std::string text = log.ReportText();
    EXPECT_EQ(text, vtest::ReadFile(Log()));
    return text;
  }

  vtest::TempFolder folder_;
};

TEST_F(LogFile, ErrorsAccumulateOldestFirst)
{
  EXPECT_FALSE(std::filesystem::exists(Log()));
  // The report stores file names upper-cased, so first.cpp appears as FIRST.CPP.
  EXPECT_EQ(Files(Add("first.cpp")), "FIRST.CPP ");
  EXPECT_EQ(Files(Add("second.cpp")), "FIRST.CPP SECOND.CPP ");
  EXPECT_EQ(Files(vtest::ReadFile(Log())), "FIRST.CPP SECOND.CPP ");
  // No temporary or backup file is left beside the log after saving.
  EXPECT_EQ(vtest::FilesBelow(folder_.Path()), std::vector<std::string>{"ErrorReport.xml"});
}

TEST_F(LogFile, WhatIsNoReportOfOursIsReplacedByTheNewError)
{
  const std::string valid = Add("old.cpp");
  const std::string laughs = vtest::BillionLaughs();
  struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"not XML", "this is not a report"},
      {"truncated", valid.substr(0, valid.size() - 40)},
      {"invalid", std::regex_replace(valid, std::regex("<Type>Release"), "<Type>Gamma")},
      {"a response", "<ErrorResponse xmlns=\"http://www.telvan.example/xmlschemas/ApplicationErrors/v1\"/>"},
      {"another vocabulary", "<ErrorReport xmlns=\"urn:other\"><Error/></ErrorReport>"},
      {"entity expansion", laughs},
      {"external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>"},
      {"a year the system cannot hold", std::regex_replace(valid, std::regex("<Time>[0-9]{4}-"), "<Time>-0001-")},
      {"binary", std::string("\0\1\2\3", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::WriteFile(Log(), c.content);
    // For each damaged or foreign content, the old entries are dropped and only the new error
    // remains.
    EXPECT_EQ(Files(Add("new.cpp")), "NEW.CPP ");
  }
}

TEST_F(LogFile, DeepElementsOfOtherVocabulariesAreDropped)
{
  const std::string valid = Add("old.cpp");
  ASSERT_NE(valid.find("<Extra>extra</Extra>"), std::string::npos);
  std::string deep = "<Extra>";
  // 200000 nested elements of another namespace inside Extra: the old error must survive while
  // these elements are removed.
  for (int i = 0; i < 200000; ++i) deep += "<o:a xmlns:o=\"urn:o\">";
  for (int i = 0; i < 200000; ++i) deep += "</o:a>";
  deep += "</Extra>";
  vtest::WriteFile(Log(), std::regex_replace(valid, std::regex("<Extra>extra</Extra>"), deep));
  const std::string text = Add("new.cpp");
  EXPECT_EQ(Files(text), "OLD.CPP NEW.CPP ");
  EXPECT_EQ(text.find("urn:o"), std::string::npos);
}

TEST_F(LogFile, AnOversizedLogIsReplacedUnread)
{
  {
    std::ofstream file(Log());
    file << "<ErrorReport>";
  }
  // One byte over MaxSize: the log is replaced without being parsed, so only the new error
  // remains.
  std::filesystem::resize_file(Log(), err::LogFile_t::MaxSize + 1);
  EXPECT_EQ(Files(Add("new.cpp")), "NEW.CPP ");
}

TEST(LogFileOnACard, ALogThatCannotBeMappedIsRead)
{
  vtest::FaultCard card({.directIo = true});
  VTEST_REQUIRE_MOUNTED(card);
  const std::u16string path = glo::GLO_FileNameToWide((card.Root() / "ErrorReport.xml").string());
  // Each pass opens, adds and closes the log on the direct-I/O card; a fresh LogFile_t must then
  // read both entries back in order.
  for (const char* file : {"first.cpp", "second.cpp"}) {
    err::LogFile_t log(path);
    log.AddError(Error(file, 1));
  }
  err::LogFile_t log(path);
  EXPECT_EQ(Files(log.ReportText()), "FIRST.CPP SECOND.CPP ");
}

TEST_F(LogFile, AReadOnlyLogIsMadeWritable)
{
  Add("old.cpp");
  // Only the owner may read the file, yet adding succeeds and keeps the old error.
  std::filesystem::permissions(Log(), std::filesystem::perms::owner_read);
  EXPECT_EQ(Files(Add("new.cpp")), "OLD.CPP NEW.CPP ");
}

TEST_F(LogFile, ALogLeftEmptyIsDeleted)
{
  {
    err::LogFile_t log(LogPath());
    // A log opened without any error added reports an empty text, and its file is gone after the
    // destructor runs.
    EXPECT_EQ(log.ReportText(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(Log()));
  vtest::WriteFile(Log(), "damaged");
  { err::LogFile_t log(LogPath()); }
  EXPECT_FALSE(std::filesystem::exists(Log()));
}

TEST_F(LogFile, EntriesThatAreNoPlainFileAreReplacedNotFollowed)
{
  vtest::WriteFile(folder_ / "elsewhere.txt", "keep me");
  // With a symlink at the log path, adding leaves the target unchanged and puts a regular file in
  // the link's place.
  std::filesystem::create_symlink(folder_ / "elsewhere.txt", Log());
  EXPECT_EQ(Files(Add("new.cpp")), "NEW.CPP ");
  EXPECT_EQ(vtest::ReadFile(folder_ / "elsewhere.txt"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(Log()));

  std::filesystem::remove(Log());
  // A FIFO in the log's place is replaced by a regular file.
  ASSERT_EQ(mkfifo(Log().c_str(), 0600), 0);
  EXPECT_EQ(Files(Add("fifo.cpp")), "FIFO.CPP ");
  EXPECT_TRUE(std::filesystem::is_regular_file(Log()));

  // Where the next report is written first is no way out either.
  std::filesystem::create_symlink(folder_ / "elsewhere.txt", folder_ / "ErrorReport.xml.new");
  // With a symlink at the .new path, the save still succeeds, keeps FIFO.CPP and leaves the link's
  // target unchanged.
  EXPECT_EQ(Files(Add("again.cpp")), "FIFO.CPP AGAIN.CPP ");
  EXPECT_EQ(vtest::ReadFile(folder_ / "elsewhere.txt"), "keep me");
}

TEST_F(LogFile, TheLogIsNotSharedWhileOpen)
{
  err::LogFile_t log(LogPath());
  try {
    // While one LogFile_t holds the path, a second one raises FileError_t with EWOULDBLOCK.
    err::LogFile_t second(LogPath());
    ADD_FAILURE() << "shared";
  } catch (const win::FileError_t& error) {
    EXPECT_EQ(error.Code(), static_cast<std::uint32_t>(EWOULDBLOCK));
  }
}

TEST_F(LogFile, AFolderInItsPlaceIsAFileError)
{
  // A directory at the log path is not replaced; opening the log raises FileError_t instead.
  std::filesystem::create_directory(Log());
  EXPECT_THROW(err::LogFile_t log(LogPath()), win::FileError_t);
}

TEST(LogFilePath, APrivateFolderOfTheTemporaryFolder)
{
  const std::string path = glo::GLO_ToNarrow(err::ERR_LogFilePath(), glo::CodePageUtf8);
  const char* temp = std::getenv("TMPDIR");
  ASSERT_NE(temp, nullptr);
  // The log lies in a per-user folder under TMPDIR, named with the effective user id, and only its
  // owner may access that folder (mode 0700).
  EXPECT_EQ(path, std::string(temp) + "/Telvan Error Reporting-" + std::to_string(geteuid()) + "/ErrorReport.xml");
  struct stat status;
  ASSERT_EQ(stat(std::filesystem::path(path).parent_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

}  // namespace
