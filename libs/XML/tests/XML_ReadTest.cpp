// Reading documents: well-formedness, validation against the schema held as
// resource 5603, typed roots, encodings, and input that tries to make the
// parser reach beyond the document.

#include <gtest/gtest.h>
#include <xercesc/dom/impl/DOMErrorImpl.hpp>
#include <xercesc/dom/impl/DOMLocatorImpl.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "Fifo.h"
#include "HostileXml.h"
#include "TempFolder.h"
#include "WIN_Error.h"
#include "XML_Element.h"
#include "XML_Exceptions.h"
#include "XML_IStream.h"
#include "XML_LSParser.h"

namespace {

// Namespace URI under which Types() registers the schema and the factory; only a root in this
// namespace can become a Response_t.
constexpr char16_t Errors[] = u"http://www.telvan.example/xmlschemas/ApplicationErrors/v1";

// The response document of the schema, reduced to what the tests look at.
class Response_t : public xml::Wildcard_t {
 public:
  // Each member reads its own child element by name. The names given here and in WriteContent must
  // stay the same, since both address the same elements.
  Response_t(xercesc::DOMElement* element, xml::IStream_t& stream)
      : xml::Wildcard_t(element), code_(element, u"ResponseCode", stream), message_(element, u"ResponseMessage", stream)
  {
  }
  // Matches the factory key used in Types(), so a written response reads back as the same type.
  std::u16string ElementName() const override { return u"ErrorResponse"; }
  void WriteContent(xercesc::DOMElement* element) const override
  {
    code_.Write(element, u"ResponseCode");
    message_.Write(element, u"ResponseMessage");
  }
  xml::Optional_t<xml::SchemaBuiltIn_t<xml::unsignedIntConverter_t>> code_;
  xml::Optional_t<xml::SchemaBuiltIn_t<xml::stringConverter_t>> message_;
};

// Builds the table that Read validates against: one namespace mapped to a schema resource and to a
// factory that turns an ErrorResponse root into a Response_t. Passing {} instead gives a reader
// with no document types.
xml::DocumentTypes_t Types()
{
  xml::DocumentType_t type;
  type.schema = 5603;
  type.factories[u"ErrorResponse"] = xml::WildcardFactoryPtr_t(new xml::WildcardFactory_t<Response_t>);
  return {{Errors, type}};
}

// Parses text held in memory. The code page that the stream reports is discarded here;
// CodePageOfTheDocumentsEncoding reads it through the stream directly.
xml::WildcardPtr_t Read(const std::string& text, const xml::DocumentTypes_t& types = Types())
{
  glo::Optional_t<glo::CodePage_t> codePage;
  xml::IStringStream_t stream(text, types);
  return stream.Read(codePage);
}

// Returns the message of the xml::Exception_t that a read raises, or "(no error)" when the read
// succeeds, so tests compare plain text. Exceptions of any other type, such as win::Error_t, pass
// through.
std::u16string ReadError(const std::string& text, const xml::DocumentTypes_t& types = Types())
{
  try {
    Read(text, types);
  } catch (const xml::Exception_t& error) {
    return error.Message();
  }
  return u"(no error)";
}

// Only the opening tag, left unclosed so that tests can append children and the end tag.
const std::string Response = "<ErrorResponse xmlns=\"http://www.telvan.example/xmlschemas/ApplicationErrors/v1\">";

TEST(Read, ValidDocumentBuildsItsTypedRoot)
{
  // The spaces around the code and the escaped ampersand show that the typed members hold parsed
  // values: 1 and "a & b".
  auto root = Read("<?xml version=\"1.0\"?>\n" + Response +
                   "<ResponseCode> 1 </ResponseCode><ResponseMessage>a &amp; b</ResponseMessage></ErrorResponse>");
  auto* response = dynamic_cast<Response_t*>(root.Get());
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->code_.Get().Value(), 1u);
  EXPECT_EQ(response->message_.Get().Value(), u"a & b");
  EXPECT_EQ(response->NamespaceUri().Get(), Errors);
  EXPECT_FALSE(response->Prefix());
}

TEST(Read, InvalidDocumentsRaiseWithWhereAndWhy)
{
  // <Nonsense/> sits on the third line, after two line ends. The report gives character 14, just
  // past the 13 characters of the two spaces and the tag.
  const std::u16string invalid = u"Error: \nFile Path: String Stream, line: 3, char: 14\nMessage: ";
  EXPECT_EQ(ReadError(Response + "\n\n  <Nonsense/></ErrorResponse>").substr(0, invalid.size()), invalid);
  // A mismatched end tag breaks well-formedness, so it is a Fatal Error even without document
  // types. Character 9 lies inside "</a>", which starts at character 7.
  const std::u16string illFormed = u"Fatal Error: \nFile Path: String Stream, line: 1, char: 9\nMessage: ";
  EXPECT_EQ(ReadError("<a><b></a>", {}).substr(0, illFormed.size()), illFormed);
  // A code that is no unsignedInt breaks only validation, so it is an Error and not a Fatal Error.
  EXPECT_EQ(ReadError(Response + "<ResponseCode>x</ResponseCode></ErrorResponse>").substr(0, 7), u"Error: ");
  EXPECT_EQ(ReadError("").substr(0, 13), u"Fatal Error: ");
}

TEST(Read, WithoutDocumentTypesOnlyWellFormednessCounts)
{
  // A schema on the network is named, but never fetched: nothing is at hand.
  const auto start = std::chrono::steady_clock::now();
  auto root = Read(
      "<x:Any xmlns:x=\"urn:other\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"urn:other http://192.0.2.1/any.xsd\"><Whatever/></x:Any>",
      {});
  // The time limit fails a read that waits on the network instead of ending at once.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_NE(dynamic_cast<xml::UnknownWildcard_t*>(root.Get()), nullptr);
  // An unknown root reports an empty element name but keeps the prefix it was written with.
  EXPECT_EQ(root->ElementName(), u"");
  EXPECT_EQ(root->Prefix().Get(), u"x");
  // Registered names count only where their namespace is in the table.
  EXPECT_NE(dynamic_cast<xml::UnknownWildcard_t*>(Read(Response + "</ErrorResponse>", {}).Get()), nullptr);
}

TEST(Read, NothingOutsideTheDocumentIsOpened)
{
  // Each system identifier names a local file, a FIFO, a bare path or a network address. The
  // document uses it both as its external subset and as an entity.
  vtest::TempFolder folder;
  vtest::WriteFile(folder / "secret.txt", "SECRET");
  const std::string fifo = (folder / "fifo").string();
  vtest::MakeFifo(fifo);
  for (const std::string& system : std::vector<std::string>{"file://" + (folder / "secret.txt").string(), "file://" + fifo,
                                    (folder / "secret.txt").string(), "http://192.0.2.1/e.txt"}) {
    SCOPED_TRACE(system);
    // Only the error message is searched, since that is all ReadError returns. A reader that
    // opened the FIFO would block there, which the time limit then catches.
    const std::string document = "<!DOCTYPE r SYSTEM \"" + system + "\" [<!ENTITY e SYSTEM \"" + system +
                                 "\">]><r>&e;</r>";
    const auto start = std::chrono::steady_clock::now();
    // The same document is read without document types and then with them, so that neither way of
    // reading opens the entity.
    for (const auto& types : {xml::DocumentTypes_t(), Types()})
      EXPECT_EQ(ReadError(document, types).find(u"SECRET"), std::u16string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
  // Schema hints of a validated document are not followed either: the
  // hint names the FIFO, which would block whoever opened it.
  EXPECT_EQ(ReadError(Response.substr(0, Response.size() - 1) +
                      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" +
                      std::string(Errors, Errors + 57) + " " + fifo + "\"></ErrorResponse>"),
            u"(no error)");
}

TEST(Read, DocumentTypeDeclarationsAreRefused)
{
  const std::string laughs = vtest::BillionLaughs();
  const std::u16string refused = u"Fatal Error: \nFile Path: String Stream, line: 1, char: ";
  for (const std::string& document :
       {laughs, std::string("<!DOCTYPE r><r/>"), std::string("<!DOCTYPE r SYSTEM \"http://192.0.2.1/r.dtd\"><r/>")}) {
    SCOPED_TRACE(document.substr(0, 40));
    const auto start = std::chrono::steady_clock::now();
    for (const auto& types : {xml::DocumentTypes_t(), Types()})
      EXPECT_EQ(ReadError(document, types).substr(0, refused.size()), refused);
    // A bare LSParser_t with validation off must refuse these documents as well, so the refusal is
    // checked apart from how IStringStream_t reads.
    xml::LSParser_t parser;
    parser.SetValidation(xml::LSParser_t::Validation_t::Off);
    xml::IStringStream_t stream(document, {});
    EXPECT_THROW(parser.Parse(stream.Source()), xml::Exception_t);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

TEST(Read, CodePageOfTheDocumentsEncoding)
{
  // Pairs each document with the code page that Read must report. An empty Optional_t means the
  // encoding maps to no code page, as for ISO-8859-2.
  struct Case {
    std::string document;
    glo::Optional_t<glo::CodePage_t> codePage;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", 65001u},
      {"<r/>", 65001u},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe9</r>", 1252u},
      {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r/>", 20127u},
      {std::string("\xff\xfe<\0r\0/\0>\0", 10), 1200u},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r/>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    // A fresh value for each case, so that an earlier case's code page cannot pass for this one's.
    glo::Optional_t<glo::CodePage_t> codePage;
    xml::IStringStream_t stream(c.document, {});
    stream.Read(codePage);
    EXPECT_EQ(codePage, c.codePage);
  }
}

TEST(ErrorHandler, WarningsGoOnAndErrorsRaise)
{
  // One handler serves every case, so RaisePending must clear what it held; otherwise the next
  // case would raise the previous message.
  xml::DomErrorHandler_t handler;
  xercesc::DOMLocatorImpl located(3, 14, nullptr, u"/tmp/in.xml");
  xercesc::DOMLocatorImpl nowhere;
  // An empty message drops the Message line, as the second case expects.
  struct Case {
    xercesc::DOMError::ErrorSeverity severity;
    xercesc::DOMLocator* location;
    const char16_t* message;
    const char16_t* expected;
  } cases[] = {
      {xercesc::DOMError::DOM_SEVERITY_ERROR, &located, u"bad", u"Error: \nFile Path: /tmp/in.xml, line: 3, char: 14\nMessage: bad"},
      {xercesc::DOMError::DOM_SEVERITY_FATAL_ERROR, &located, u"", u"Fatal Error: \nFile Path: /tmp/in.xml, line: 3, char: 14"},
      {xercesc::DOMError::DOM_SEVERITY_ERROR, &nowhere, u"bad", u"Error: \nMessage: bad"},
  };
  for (const auto& c : cases) {
    xercesc::DOMErrorImpl error(c.severity, c.message, c.location);
    // Returning false tells the parser to stop at an error.
    EXPECT_FALSE(handler.handleError(error));
    // Only the first error counts: it is what stopped the work.
    xercesc::DOMErrorImpl later(xercesc::DOMError::DOM_SEVERITY_ERROR, u"later", &nowhere);
    EXPECT_FALSE(handler.handleError(later));
    try {
      handler.RaisePending();
      ADD_FAILURE() << "no exception";
    } catch (const xml::Exception_t& raised) {
      EXPECT_EQ(raised.Message(), c.expected);
    }
  }
  xercesc::DOMErrorImpl warning(xercesc::DOMError::DOM_SEVERITY_WARNING, u"careful", &located);
  // A warning returns true, so parsing goes on, and leaves nothing to raise.
  EXPECT_TRUE(handler.handleError(warning));
  EXPECT_NO_THROW(handler.RaisePending());
}

TEST(Read, MissingSchemaResourceRaisesTheResourceError)
{
  xml::DocumentTypes_t types = Types();
  // Points the only document type at a schema number with no resource behind it. Read is expected
  // to throw win::Error_t rather than xml::Exception_t.
  types.begin()->second.schema = 4711;
  EXPECT_THROW(Read(Response + "</ErrorResponse>", types), win::Error_t);
}

}  // namespace
