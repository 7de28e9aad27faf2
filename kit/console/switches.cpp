// The choices of the door and of the sysop: efficient mode, UTF-8 mode,
// the ASCII stand-ins; the sysop's word on the caller's terminal.
// The sysop's switch, where it is set, wins either way.
#include "doorkit/console.h"

#include <cstdlib>
#include <cstring>

#include "console/internal.h"
#include "console/state.h"
#include "doorkit/text.h"

namespace doorkit {

using namespace detail;

namespace {

// A sysop's switch in the door's environment: 1 on, 0 off, -1 not set (or
// set to something else).
int ReadSysopSwitch(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return -1;
  for (const char* on : {"1", "on", "yes", "true"})
    if (std::strcmp(value, on) == 0) return 1;
  for (const char* off : {"0", "off", "no", "false"})
    if (std::strcmp(value, off) == 0) return 0;
  return -1;
}

// The sysop's switch where it is set, the door's choice otherwise.
bool Chosen(int sysop, bool door) { return sysop >= 0 ? sysop == 1 : door; }

// The number the digits at the start of `text` make (0 where none do).
int LeadingNumber(std::string_view text) {
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || number > 99'999'999) break;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The sysop's word on the caller's terminal: "cterm", "cterm:MAJOR.MINOR"
// or "other"; any other value is ignored.
void ReadSysopTerminal() {
  const char* value = std::getenv("DOORKIT_TERMINAL");
  if (value == nullptr) return;
  const std::string_view said = value;
  CallerTerminal terminal;
  if (said == "other") {
    terminal.kind = CallerTerminal::Kind::other;
  } else if (said == "cterm" || said.starts_with("cterm:")) {
    terminal.kind = CallerTerminal::Kind::cterm;
    if (said.size() > 6) {
      const std::string_view version = Slice(said, 6, said.size());
      const std::size_t dot = version.find('.');
      terminal.major = LeadingNumber(Prefix(version, dot));
      if (dot != std::string_view::npos) terminal.minor = LeadingNumber(Slice(version, dot + 1, version.size()));
    }
  } else {
    return;
  }
  console.terminal = terminal;
  console.rowsEndKnown = true;
  console.sysopTerminalSet = true;
}

}  // namespace

void detail::ReadSysopSwitches() {
  console.sysopEfficient = ReadSysopSwitch("DOORKIT_EFFICIENT");
  console.sysopUtf8 = ReadSysopSwitch("DOORKIT_UTF8");
  console.sysopAscii = ReadSysopSwitch("DOORKIT_ASCII");
  ReadSysopTerminal();
}

void detail::SettleChoices() {
  const bool utf8 = Chosen(console.sysopUtf8, console.doorChoseUtf8);
  console.screen.utf8 = utf8;
  console.keys.utf8 = utf8;
  console.asciiChosen = Chosen(console.sysopAscii, console.doorChoseAscii);
  if (!console.asciiChosen) console.screen.ascii = false;
  const bool efficient = Chosen(console.sysopEfficient, console.doorChoseEfficient);
  if (!efficient) FlushPending();
  console.efficient = efficient;
}

void ConsoleSetEfficient(bool on) {
  console.doorChoseEfficient = on;
  SettleChoices();
}

bool ConsoleEfficient() { return console.efficient; }

void ConsoleSetUtf8(bool on) {
  console.doorChoseUtf8 = on;
  SettleChoices();
}

bool ConsoleUtf8() { return console.screen.utf8; }

bool ConsoleUtf8Decided() { return console.sysopUtf8 >= 0 || console.charsetStated; }

void detail::ConsoleStateCharset(StatedCharset charset) {
  console.charsetStated = true;
  console.asciiForEveryCaller = charset == StatedCharset::other;
  console.doorChoseUtf8 = charset == StatedCharset::utf8;
  if (charset == StatedCharset::other) console.doorChoseAscii = true;
  SettleChoices();
}

void detail::ConsoleStateScreenSize(int columns, int rows) {
  console.statedWidth = columns;
  console.statedHeight = rows;
  FollowScreenSize();
}

void ConsoleSetAsciiStandIns(bool on) {
  console.doorChoseAscii = on;
  SettleChoices();
}

bool ConsoleAsciiStandIns() { return console.asciiChosen; }

void detail::ConsoleFollowCallerKind(const std::uint8_t* emulation) { console.callerKind = emulation; }

}  // namespace doorkit
