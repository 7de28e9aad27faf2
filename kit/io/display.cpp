#include "doorkit/display.h"

#include "doorkit/console.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "doorkit/text.h"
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
    Text ansiName = name;
    ansiName += ansiExtension;
    bool ansi = AnsiCaller() && FileExists(ansiName);
    path += ansi ? ansiExtension : plainExtension;
  }
  return path;
}

namespace {

constexpr char endOfFile = 0x1A;
// A display a key interrupts looks for keys at every line end and at least
// this often.
constexpr std::size_t keysEvery = 256;

}  // namespace

bool detail::KeyOfTheSet(const KeySet& keys, Key key) {
  if (!key.IsChar()) return keys.Contains(key);
  const std::uint8_t c = key.Byte();
  return keys.Contains(key) || keys.Contains(Key::Char(UpperChar(c))) || keys.Contains(Key::Char(LowerChar(c)));
}

namespace {

// A full page: the prompt (the page out before the hook runs), and the
// count of the next. `paging` is turned off by the caller's "the rest".
std::uint8_t PromptForPage(bool& paging) {
  ConsoleFlush();
  const std::uint8_t choice = Session.onPagePrompt();
  if (choice == stopShowing) return choice;  // the count stays where it came
  if (choice == showTheRest) paging = false;
  Session.lineCount = 1;
  return choice;
}

// A key of the set the caller has typed (a letter as its capital), or no
// key; the others are dropped.
Key TypedKey(const KeySet& keys) {
  while (detail::ConsoleKeyReady()) {
    const Key key = detail::ConsoleTakeKey();
    if (keys.Empty() ? key.IsChar() : detail::KeyOfTheSet(keys, key)) return key.IsChar() ? Key::Char(UpperChar(key.Byte())) : key;
  }
  return Key();
}

}  // namespace

namespace {

// The loop, made for each kind of display (art or not, keys or not), so
// that each pays for what it does alone.
template <bool art, bool keys>
Key Show(TextFile& file, const detail::ShowHow& how) {
  bool paging = how.paging;
  std::int64_t length = how.length;
  // DisplayFile writes its file a byte per console write in the default
  // mode, and a run at a time (a line when paging) in efficient mode,
  // gathered into blocks. A display a key interrupts writes a line (or
  // keysEvery bytes) at a time, and looks for keys after each.
  // With paging, every display reads a line at a time, so that the rows
  // it takes on the caller's screen are known before it is shown (the
  // default mode still writes it a byte at a time).
  const bool byRuns = keys || paging || ConsoleEfficient();
  const bool bytesEach = !keys && !ConsoleEfficient();
  const bool toLineEnd = keys || paging;
  const std::size_t most = keys ? keysEvery : TextFile::bufferSize;
  Key stopped;
  detail::ConsoleBeginBlock();
  for (bool last = false; !last;) {
    std::string_view run;
    char c;
    if (byRuns) {
      run = detail::ReadTextRun(file, toLineEnd, most);
    } else {
      const int byte = ReadTextByte(file);
      c = static_cast<char>(byte);
      if (byte >= 0) run = std::string_view(&c, 1);
    }
    if constexpr (art) {
      if (length >= 0 && static_cast<std::uint64_t>(length) <= run.size()) {
        run = Prefix(run, static_cast<std::size_t>(length));
        last = true;
      }
      if (length >= 0) length -= static_cast<std::int64_t>(run.size());
      if (const std::size_t eof = run.find(endOfFile); eof != std::string_view::npos) {
        run = Prefix(run, eof);
        last = true;
      }
    }
    // The rows the run moves the caller's cursor down: one for its line
    // end, and one for each row a line wider than the screen wraps onto.
    // A line that would wrap past the page's last row is shown on the next
    // page, after the prompt, so that no row of the page scrolls away.
    const int rows = paging && !run.empty() ? detail::ConsoleRowsAdded(run) : 0;
    if (rows > 1 && Session.lineCount > 1 && Session.lineCount + rows > Session.screenLines) {
      const std::uint8_t choice = PromptForPage(paging);
      if (choice == stopShowing) break;
    }
    if (bytesEach && run.size() > 1) {
      for (const char& byte : run) ConsoleWrite(std::string_view(&byte, 1));
    } else if (!run.empty()) {
      ConsoleWrite(run);
    }
    if (run.empty() && !last) break;  // the end of the file
    if constexpr (keys) {
      if ((stopped = TypedKey(*how.stopKeys))) break;
    }
    if (!paging) continue;
    Session.lineCount = static_cast<std::uint8_t>(Session.lineCount + rows);
    if (run.empty() || run.back() != '\n' || Session.lineCount < Session.screenLines) continue;
    if (PromptForPage(paging) == stopShowing) break;
  }
  detail::ConsoleEndBlock();
  return stopped;
}

}  // namespace

Key detail::ShowFile(TextFile& file, const ShowHow& how) {
  if (how.stopKeys != nullptr) return how.art ? Show<true, true>(file, how) : Show<false, true>(file, how);
  return how.art ? Show<true, false>(file, how) : Show<false, false>(file, how);
}

void DisplayFile(std::string_view fileName, bool paging) {
  detail::ShowNamedFile(fileName, 0, [paging](TextFile& file) {
    detail::ShowFile(file, {.paging = paging});
    return 0;
  });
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
