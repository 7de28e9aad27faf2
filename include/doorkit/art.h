// Artwork with its SAUCE record.
//
// Most ANSI artwork ends in a SAUCE record: an EOF byte (26), an optional
// comment block ("COMNT" and lines of 64 bytes), then 128 bytes starting
// "SAUCE00" with the title, the author, the group, the date, the width in
// columns and the flags. DisplayFile (display.h) sends every byte, the
// record's too. DisplayArt shows only the art: the bytes before the first
// EOF byte, and never the comment block or the record, even where the EOF
// byte is missing. It finds the file as DisplayFile does (".ans" for an
// ANSI caller where that file exists, ".asc" otherwise), and pages, takes
// a hang-up and gathers its output in efficient mode as DisplayFile does.
//
// The record's texts come without their padding (blanks and NULs at the
// end); a NUL ends a text early, and a control byte in one (a damaged or
// hostile record) reads as a blank, so that a door may show it as it is.
#pragma once

#include "language.h"

#include <cstdint>
#include <string_view>

#include "block.h"
#include "display.h"
#include "text.h"

#pragma GCC visibility push(default)

namespace doorkit {

struct SauceRecord {
  // The file ends in a record ("SAUCE00" 128 bytes from its end); every
  // other field is empty or 0 when not.
  bool present = false;
  BoundedText<35> title;
  BoundedText<20> author;
  BoundedText<20> group;
  // "CCYYMMDD" as the record gives it, and its parts (0 where it is no
  // such date).
  BoundedText<8> date;
  int year = 0;
  int month = 0;
  int day = 0;
  // The kind of file (1: character art, with file type 0 ASCII, 1 ANSI,
  // 2 ANSiMation; 5: binary text; 6: XBin).
  std::uint8_t dataType = 0;
  std::uint8_t fileType = 0;
  // The art's width in columns and its lines, where the kind of file gives
  // them (0 otherwise).
  std::uint16_t width = 0;
  std::uint16_t lines = 0;
  // iCE colours: the blink bit means a bright background.
  bool iceColors = false;
  // The font the art was drawn for ("IBM VGA"), where given.
  BoundedText<22> font;
  // Lines in the comment block (0 when it is missing, whatever the record
  // says).
  std::uint8_t commentLines = 0;
};

// Shows the art of the file; Session.displayFailed tells whether it could
// be opened (the record is then not present). An error while the file is
// read stops the process with a run-time I/O error, as for DisplayFile.
SauceRecord DisplayArt(std::string_view fileName, bool paging);

// The art as DisplayFileUntilKey (hotkeys.h) shows a file: a key of the
// options' endKeys (an empty set: any key) stops it at once (Ending::endKey,
// the key a letter in capitals); Ending::shown when it was shown to its end
// without one, Ending::notShown when it could not be opened. The value is
// the record.
using ArtResult = BlockResult<SauceRecord>;
ArtResult DisplayArtUntilKey(const DisplayOptions& options);

// The record of the file DisplayArt would show, without showing anything.
SauceRecord ReadSauce(std::string_view fileName);

}  // namespace doorkit

#pragma GCC visibility pop
