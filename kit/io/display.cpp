#include "doorkit/display.h"

#include "doorkit/console.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "doorkit/textfile.h"

#include "console/internal.h"
#include "platform/in_use.h"
#include "io/display_internal.h"
#include "session/textfile_internal.h"

namespace doorkit {

namespace {

constexpr std::string_view ansiExtension = ".ans";
constexpr std::string_view plainExtension = ".asc";

constexpr std::uint8_t showNextPage = 1;
constexpr std::uint8_t stopShowing = 2;
constexpr std::uint8_t showTheRest = 3;

bool Contains(std::string_view text, char c) {
  return text.find(c) != std::string_view::npos;
}

}  // namespace

Text DisplayFileName(std::string_view fileName) {
  const Text name = fileName;
  Text path = name;
  if (!Contains(name, '.')) {
    bool ansi = Session.emulation == 1 && FileExists(name + ansiExtension);
    path += ansi ? ansiExtension : plainExtension;
  }
  return path;
}

namespace {

constexpr char endOfFile = 0x1A;

// Shows an open file. Art (`art` true) ends at the first EOF byte or after
// `length` bytes, whichever comes first; a length below zero is no limit.
template <bool art>
void Show(TextFile& file, bool paging, std::int64_t length) {
  // The default mode writes the file a byte per console write; efficient
  // mode a run at a time (a line when paging), gathered into blocks.
  const bool byRuns = ConsoleEfficient();
  detail::ConsoleBeginBlock();
  bool last = false;
  while (!last) {
    std::string_view run;
    char c;
    if (byRuns) {
      run = detail::ReadTextRun(file, paging);
      if (run.empty()) break;
      if constexpr (art) {
        if (length >= 0 && static_cast<std::uint64_t>(length) <= run.size()) {
          run = Prefix(run, static_cast<std::size_t>(length));
          last = true;
        }
        if (length >= 0) length -= static_cast<std::int64_t>(run.size());
        const std::size_t eof = run.find(endOfFile);
        if (eof != std::string_view::npos) {
          run = Prefix(run, eof);
          last = true;
        }
        if (run.empty()) break;
      }
    } else {
      if constexpr (art) {
        if (length == 0) break;
        if (length > 0) --length;
      }
      const int byte = ReadTextByte(file);
      if (byte < 0) break;
      if constexpr (art) {
        if (byte == endOfFile) break;
      }
      c = static_cast<char>(byte);
      run = std::string_view(&c, 1);
    }
    ConsoleWrite(run);
    if (run.back() != '\n' || !paging) continue;
    ++Session.lineCount;
    if (Session.lineCount < Session.screenLines) continue;
    ConsoleFlush();  // the page is out before the hook runs
    const std::uint8_t choice = Session.onPagePrompt();
    if (choice == stopShowing) break;
    if (choice == showTheRest) paging = false;
    Session.lineCount = 1;
  }
  detail::ConsoleEndBlock();
}

}  // namespace

void DisplayFile(std::string_view fileName, bool paging) {
  detail::ShowNamedFile(fileName, 0, [paging](TextFile& file) {
    Show<false>(file, paging, -1);
    return 0;
  });
}

void detail::ShowArt(TextFile& file, bool paging, std::int64_t length) {
  Show<true>(file, paging, length);
}

bool FileExists(std::string_view given) {
  const Text name = given;
  if (name.empty()) return false;
  if (name[0] != '/' && (Contains(name, '?') || Contains(name, '*'))) return false;
  return detail::Files().entryExists(name);
}

bool ScreenLinesFromWindow() {
  if (!ConsoleWindowKnown()) return false;
  const int rows = ConsoleScreenHeight();
  Session.screenLines = static_cast<std::uint8_t>(rows > 255 ? 255 : rows);
  return true;
}

std::uint8_t PagePrompt() {
  const std::uint8_t fg = ForegroundOf(ConsoleAttr);
  const std::uint8_t bg = BackgroundOf(ConsoleAttr);
  PipeWrite("|12-More- |14(|15Y|14)es, (|15N|14)o, (|15C|14)ontinuous? |15");
  const std::uint8_t key = GetChoice("\rYNC", false);
  const std::uint8_t choice =
      key == 'N' ? stopShowing : (key == 'C' ? showTheRest : showNextPage);
  // The cursor's column itself, not the column minus one: with the prompt
  // begun at column 1 the last triple blanks column 1 once more.
  const int column = ConsoleWhereX();
  EraseBack(static_cast<std::uint8_t>(column > 255 ? 255 : column));
  SetColor(fg, bg);
  return choice;
}

}  // namespace doorkit
