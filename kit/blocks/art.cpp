/*
 * Shows art files with the settings their SAUCE record asks for, and reads that record by itself.
 * ReadRecord takes the last 128 bytes of the open file, fills a SauceRecord and works out how many
 * bytes of the file are art. The two display functions pass that length to ShowFile, so that the
 * record is not drawn as text. Blink or bright backgrounds and the font are console state shared
 * with everything else drawn, so they are set after the record is read, before the first byte is
 * shown, and put back afterwards.
 */
#include "doorkit/art.h"
#include "doorkit/cterm.h"

#include <cstring>

#include "doorkit/display.h"
#include "doorkit/session.h"
#include "doorkit/textfile.h"

#include "console/internal.h"
#include "io/display_internal.h"
#include "platform/in_use.h"
#include "session/textfile_internal.h"
#include "platform/control_byte.h"

namespace doorkit {

namespace {

constexpr std::int64_t recordSize = 128;
constexpr std::int64_t commentSize = 64;
constexpr std::size_t commentIdSize = 5;

// A field of the record: its padding dropped, a NUL ending it, a control
// byte a blank.
template <std::size_t N>
BoundedText<N> Field(const char* bytes) {
  // Control bytes become blanks before the trim, so those at the end of a field are dropped with
  // its padding.
  BoundedText<N> text;
  for (std::size_t i = 0; i < N && bytes[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    text.Append(detail::ControlByte(c) ? ' ' : static_cast<char>(c));
  }
  while (!text.empty() && text.back() == ' ') text.RemoveLast();
  return text;
}

// Low byte first: 0x90 0x01 gives 400. The casts to unsigned char keep a byte of 0x80 or more from
// being sign-extended into the high half.
std::uint16_t Word(const char* bytes) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                    (static_cast<unsigned char>(bytes[1]) << 8));
}

// Needs record.date filled in first. Year, month and day are set together or not at all:
// "19960815" gives 1996, 8, 15, while a letter or a month of 13 returns before any of them is
// touched.
void ReadDate(SauceRecord& record) {
  if (record.date.size() != 8) return;
  int parts[3] = {0, 0, 0};
  const int lengths[3] = {4, 2, 2};
  std::size_t at = 0;
  for (int p = 0; p < 3; ++p) {
    for (int k = 0; k < lengths[p]; ++k) {
      const char c = record.date[at++];
      if (c < '0' || c > '9') return;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return;
  record.year = parts[0];
  record.month = parts[1];
  record.day = parts[2];
}

// Reads `count` bytes at `offset`, however many reads it takes: false
// where the file has fewer or a read fails.
bool ReadAt(int handle, char* bytes, std::size_t count, std::int64_t offset) {
  while (count > 0) {
    const long n = detail::Files().readFileAt(handle, bytes, count, offset);
    // Zero means the file ended early, so it has to fail too, or the loop would never finish.
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Reads the record of an open file and where its art ends: before the
// comment block, or the record, and their EOF byte (-1: the whole file).
SauceRecord ReadRecord(int handle, std::int64_t& artLength) {
  SauceRecord record;
  artLength = -1;
  FileInfo info;
  // The size check also keeps start, below, from going negative.
  if (detail::Files().fileInfo(handle, info) != 0 || !info.regular || info.size < recordSize) return record;
  char bytes[recordSize];
  const std::int64_t start = info.size - recordSize;
  if (!ReadAt(handle, bytes, sizeof bytes, start)) return record;
  if (std::memcmp(bytes, "SAUCE00", 7) != 0) return record;

  record.present = true;
  record.title = Field<35>(bytes + 7);
  record.author = Field<20>(bytes + 42);
  record.group = Field<20>(bytes + 62);
  record.date = Field<8>(bytes + 82);
  ReadDate(record);
  record.dataType = static_cast<std::uint8_t>(bytes[94]);
  record.fileType = static_cast<std::uint8_t>(bytes[95]);
  const std::uint16_t info1 = Word(bytes + 96), info2 = Word(bytes + 98);
  const std::uint8_t flags = static_cast<std::uint8_t>(bytes[105]);
  switch (record.dataType) {
    case 1:  // character art
    case 6:  // XBin
      record.width = info1;
      record.lines = info2;
      record.iceColors = (flags & 1) != 0;
      break;
    case 5:  // binary text: the file type is half the width
      // The product can reach 510, more than the file type's own byte holds, so width is 16 bits:
      // a file type of 80 gives 160 columns.
      record.width = static_cast<std::uint16_t>(record.fileType * 2);
      record.iceColors = (flags & 1) != 0;
      break;
    default:
      break;
  }
  // For other data types the font stays empty, and InItsFont then leaves the caller's font alone.
  if (record.dataType == 1 || record.dataType == 5) record.font = Field<22>(bytes + 106);

  artLength = start;
  const std::uint8_t comments = static_cast<std::uint8_t>(bytes[104]);
  // With 3 comment lines the block is 5 + 3 * 64 = 197 bytes. In a file of 10000 bytes the record
  // starts at 9872 and the block at 9675, which becomes artLength. If the block would start before
  // the file does, or lacks its "COMNT" mark, the count is ignored and the art ends at the record.
  const std::int64_t block = static_cast<std::int64_t>(commentIdSize) + comments * commentSize;
  if (comments > 0 && start >= block) {
    char id[commentIdSize];
    if (ReadAt(handle, id, sizeof id, start - block) && std::memcmp(id, "COMNT", commentIdSize) == 0) {
      record.commentLines = comments;
      artLength = start - block;
    }
  }
  return record;
}

// The art in the font its record names, where the caller's terminal is
// CTerm and has it: the font in use before, to put back after.
int InItsFont(const SauceRecord& record) {
  // Has to be asked before SelectFont, which may change the answer.
  const int before = detail::ConsoleFontInUse();
  if (!record.font.empty()) SelectFont(record.font);
  return before;
}

}  // namespace

SauceRecord DisplayArt(std::string_view fileName, bool paging) {
  return detail::ShowNamedFile(fileName, SauceRecord{}, [paging](TextFile& file) {
    std::int64_t artLength = -1;
    const SauceRecord record = ReadRecord(detail::TextFileAccess::Handle(file), artLength);
    detail::ConsoleIceColors(record.iceColors);
    const int font = InItsFont(record);
    detail::ShowFile(file, {.paging = paging, .art = true, .length = artLength});
    detail::ConsoleFont(font);
    // Switched off outright rather than put back to an earlier value, unlike the font.
    detail::ConsoleIceColors(false);
    return record;
  });
}

ArtResult DisplayArtUntilKey(const DisplayOptions& options) {
  return detail::ShowNamedFile(options.file, ArtResult{Ending::notShown, Key(), {}}, [&options](TextFile& file) {
    std::int64_t artLength = -1;
    ArtResult shown{Ending::shown, Key(), {}};
    shown.value = ReadRecord(detail::TextFileAccess::Handle(file), artLength);
    detail::ConsoleIceColors(shown.value.iceColors);
    const int font = InItsFont(shown.value);
    shown.key = detail::ShowFile(file, {.paging = options.paging, .art = true, .length = artLength,
                                        .stopKeys = &options.endKeys});
    detail::ConsoleFont(font);
    detail::ConsoleIceColors(false);
    // The ending stays "shown" unless ShowFile came back with a key.
    if (shown.key) shown.ending = Ending::endKey;
    return shown;
  });
}

SauceRecord ReadSauce(std::string_view fileName) {
  const Text path = DisplayFileName(fileName);
  TextFile file;
  // A file that can't be opened gives the same empty record as one without SAUCE data, so the
  // caller can't tell the two apart.
  if (!OpenTextFile(file, path)) return {};
  std::int64_t artLength = -1;
  const SauceRecord record = ReadRecord(detail::TextFileAccess::Handle(file), artLength);
  CloseTextFile(file);
  return record;
}

}  // namespace doorkit
