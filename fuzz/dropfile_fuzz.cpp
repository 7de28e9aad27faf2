// Any bytes as a drop file, for each of the four older readers: the reader
// opens it, reads it without fault, and leaves every field within its
// bounds; the same file with CR LF line ends gives the same fields. The
// strict BBSDEV.DRP reader takes the file or refuses it, the same way
// however the reads split it, and the same with CR LF line ends.
#include <cstdint>
#include <string>

#include <doorkit/dropfile.h>
#include "fuzz_support.h"
#include <doorkit/session.h>
#include "session_fields.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

using Reader = OpenResult (*)(std::string_view);
const Reader readers[] = {ReadDoor32Sys, ReadDoorSys, ReadChainTxt, ReadDorinfo};

std::string ReadWith(Reader reader, const std::string& content, std::size_t readSize) {
  Fake().memoryFiles["drop"] = content;
  Fake().memoryReadSize = readSize;
  Session = DoorSession{};
  FUZZ_CHECK(reader("drop") == dropFileOpened);
  FUZZ_CHECK(Session.realName.size() <= 30);
  FUZZ_CHECK(Session.aliasName.size() <= 30);
  FUZZ_CHECK(Session.bbsName.size() <= 255);
  return CallerFields(Session);
}

// The BBSDEV.DRP reader's result and fields.
std::string ReadStrictly(const std::string& content, std::size_t readSize) {
  Fake().memoryFiles["BBSDEV.DRP"] = content;
  Fake().memoryReadSize = readSize;
  Session = DoorSession{};
  const OpenResult result = ReadBbsDevDrp("BBSDEV.DRP");
  FUZZ_CHECK(result == dropFileOpened || result == dropFileReadError);
  FUZZ_CHECK(Session.aliasName.size() <= 30);
  return std::to_string(result) + " " + CallerFields(Session);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return FuzzStart(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  UseFakePlatform();
  const std::string content(reinterpret_cast<const char*>(data), size);
  // Blocks of odd sizes put line ends, CR LF pairs among them, across the
  // reader's buffer boundaries.
  const std::size_t readSize = 1 + size % 13;
  bool hasCr = content.find('\r') != std::string::npos;
  std::string crLf;
  for (char c : content) {
    if (c == '\n') crLf += '\r';
    crLf += c;
  }
  for (Reader reader : readers) {
    std::string fields = ReadWith(reader, content, readSize);
    FUZZ_CHECK(ReadWith(reader, content, 4096) == fields);
    if (!hasCr) FUZZ_CHECK(ReadWith(reader, crLf, readSize) == fields);
  }
  // The clock stands still: a logoff time is judged alike each time.
  const std::string strict = ReadStrictly(content, readSize);
  FUZZ_CHECK(ReadStrictly(content, 4096) == strict);
  if (!hasCr) FUZZ_CHECK(ReadStrictly(crLf, readSize) == strict);
  return 0;
}
