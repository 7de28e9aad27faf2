// Any text through the pipe writer, the raw writers and the status line,
// for any terminal type, starting attribute and screen size: the console's
// cursor always lies on the screen, and where the output is made of what
// terminals agree on, a real terminal emulator (libvterm) fed the same
// bytes shows the same cursor and the same colours as ConsoleAttr, and the
// same cells (character and colours) as the test library's drawing of the
// caller's screen. Where the kit knows the caller's terminal is CTerm, the
// drawing of CTerm's screen shows the same cells too.
#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "fuzz_support.h"
#include "vterm_cells.h"
#include <doorkit/console.h>
#include <doorkit/output.h>
#include <doorkit/session.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

using fuzzvterm::ansiToPc;
using fuzzvterm::CellAttr;

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool Empty() const { return at >= size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::string_view Text(std::size_t length) {
    std::size_t n = length < size - at ? length : size - at;
    std::string_view text(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return text;
  }
};

// libvterm 0.1.4 keeps a parameter in a long that wraps, then reads it
// without its bit 31, and takes 2^31 - 1 as its mark for a missing one: a
// parameter of 2^31 - 1 or more can come out as any number, or as missing
// (thirty nines do), where the console reads 9999. Both agree below.
bool WithinVtermArithmetic(std::string_view params) {
  unsigned long long value = 0;
  for (char c : params) {
    if (c == ';') {
      value = 0;
    } else if ((value = value * 10 + static_cast<unsigned>(c - '0')) >= 2147483647ull) {
      return false;
    }
  }
  return true;
}

// Output that terminals agree on: 7-bit text, the common controls, and
// the sequences the console follows; for a UTF-8 caller also the UTF-8 of
// CP437's characters (two or three bytes, one column each). (CSI s and u,
// which the console takes as ANSI.SYS and xterm do, are left out: libvterm
// ignores them. Autowrap off and on are in, and CTerm's last-column flag,
// which libvterm ignores and xterm's kin need not be sent.)
bool Comparable(const std::string& out, bool utf8) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0x80 && utf8) {
      const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : (c >= 0xE0 && c <= 0xEF ? 3 : 0);
      if (n == 0 || i + n > out.size()) return false;
      for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(out[i + k]) & 0xC0) != 0x80) return false;
      if (c == 0xC2 && static_cast<unsigned char>(out[i + 1]) < 0xA0) return false;  // C1
      i += n - 1;
      continue;
    }
    if (c >= 0x80) return false;
    if (c < 0x20 && c != '\r' && c != '\n' && c != '\b' && c != '\t' && c != 0x07 && c != 0 &&
        c != 0x1B)
      return false;
    if (c != 0x1B) continue;
    if (i + 1 >= out.size()) return false;
    char next = out[++i];
    if (next == '7' || next == '8') continue;
    if (next != '[') return false;
    if (out.compare(i + 1, 3, "?7l") == 0 || out.compare(i + 1, 3, "?7h") == 0 ||
        out.compare(i + 1, 3, "=4h") == 0) {
      i += 3;
      continue;
    }
    std::size_t start = ++i;
    while (i < out.size() && ((out[i] >= '0' && out[i] <= '9') || out[i] == ';')) ++i;
    if (i >= out.size()) return false;
    if (std::string_view("mHfABCDEFGdJK").find(out[i]) == std::string_view::npos) return false;
    std::string_view params(out.data() + start, i - start);
    // libvterm 0.1.4 writes past its table on more than 16 parameters.
    if (std::count(params.begin(), params.end(), ';') >= 16) return false;
    if (!WithinVtermArithmetic(params)) return false;
    if (out[i] == 'm' && (params.find("38") != std::string_view::npos ||
                          params.find("48") != std::string_view::npos))
      return false;
  }
  return true;
}

int PenAttr(VTermState* state) {
  VTermValue fg{}, bg{}, bold{}, blink{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
  int f = 7, b = 0;
  if (VTERM_COLOR_IS_INDEXED(&fg.color)) {
    int index = fg.color.indexed.idx;
    f = ansiToPc[index & 7] | (index >= 8 ? 8 : 0);
  }
  if (bold.boolean) f |= 8;
  if (VTERM_COLOR_IS_INDEXED(&bg.color)) b = ansiToPc[bg.color.indexed.idx & 7];
  return f | (b << 4) | (blink.boolean ? 0x80 : 0);
}


// Each cell of the drawing against the terminal's: the character (a CP437
// byte as its Unicode character for a UTF-8 caller), and the colours; of a
// blank cell only the background, which is all a caller sees of it.
void CompareCells(VTermScreen* terminal, const CallerScreen& drawn, bool utf8) {
  for (int row = 0; row < drawn.rows; ++row) {
    for (int column = 0; column < drawn.columns; ++column) {
      const unsigned char byte = static_cast<unsigned char>(drawn.text[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
      const std::uint32_t expected = utf8 ? doorkit::detail::cp437Unicode[byte] : byte;
      const int attr = drawn.CellAttr(row + 1, column + 1);
      const fuzzvterm::ShownCell shown = fuzzvterm::Shown(terminal, row, column);
      if (!shown.Shows(expected, attr)) {
        std::fprintf(stderr, "cell %d,%d: terminal U+%04X attr %02x; drawn U+%04X attr %02x\n", column + 1,
                     row + 1, shown.character, shown.attr, expected, attr);
        FUZZ_CHECK(!"the drawing of the caller's screen and the terminal disagree");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return FuzzStart(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  UseFakePlatform();
  Input in{data, size};
  const std::uint8_t first = in.Byte();
  Session.emulation = first % 3;
  const bool utf8 = (first & 0x80) != 0;
  ConsoleSetUtf8(utf8);
  // The kit told that the caller's terminal is CTerm.
  const bool cterm = (first & 0x40) != 0;
  if (cterm) ConsoleSetTerminal({CallerTerminal::Kind::cterm, 1, 332});
  const std::uint8_t startAttr = in.Byte();
  const std::uint8_t shape = in.Byte();
  const int width = 10 + shape % 100;
  const int height = 3 + shape / 100 * 10;
  Fake().columns = width;
  Fake().rows = height;
  ConsoleAttr = startAttr;

  while (!in.Empty()) {
    const std::uint8_t op = in.Byte();
    std::string_view text = in.Text(in.Byte());
    switch (op % 8) {
      case 0: PipeWrite(text); break;
      case 1: PipeWriteLn(text); break;
      case 2: RawWrite(text); break;
      case 3: RawWriteLn(text); break;
      case 4:
        if (text.size() >= 3)
          StatusWrite(static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
                      text.substr(3), static_cast<std::uint8_t>(text[2]));
        break;
      case 5:
        if (text.size() >= 2) ConsoleGotoXY(static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]));
        break;
      case 6:
        if (text.size() >= 2) SetColor(static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]));
        break;
      default:
        if (text.size() >= 2) MoveCursor(static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]));
        break;
    }
    FUZZ_CHECK(ConsoleWhereX() >= 1 && ConsoleWhereX() <= width);
    FUZZ_CHECK(ConsoleWhereY() >= 1 && ConsoleWhereY() <= height);
  }
  // What was assigned last reaches the terminal with the next write.
  ConsoleWrite("");

  const std::string& out = Fake().output;
  if (std::getenv("FUZZ_SHOW") != nullptr) {
    for (unsigned char c : out) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c);
    std::fprintf(stderr, "\n");
  }
  if (!Comparable(out, utf8)) return 0;
  VTerm* vt = vterm_new(height, width);
  vterm_set_utf8(vt, utf8 ? 1 : 0);
  VTermScreen* terminal = vterm_obtain_screen(vt);
  vterm_screen_reset(terminal, 1);
  VTermState* state = vterm_obtain_state(vt);
  // Bold is read from the pen below: libvterm's own bold-as-bright keeps a
  // colour bright after bold is turned off again.
  vterm_state_reset(state, 1);
  vterm_input_write(vt, out.data(), out.size());
  VTermPos cursor{};
  vterm_state_get_cursorpos(state, &cursor);
  const int terminalAttr = PenAttr(state);
  const CallerScreen drawn = DrawScreen(out, width, height, utf8);
  if (drawn.exact) CompareCells(terminal, drawn, utf8);
  if (cterm && !utf8) {
    const CallerScreen onCTerm = DrawScreen(out, {.columns = width, .rows = height, .terminal = Terminal::cterm});
    if (onCTerm.exact) CompareCells(terminal, onCTerm, false);
  }
  vterm_free(vt);
  if (cursor.col + 1 != ConsoleWhereX() || cursor.row + 1 != ConsoleWhereY() ||
      terminalAttr != ConsoleAttr) {
    std::fprintf(stderr, "terminal: %d,%d attr %02x; console: %d,%d attr %02x\n", cursor.col + 1,
                 cursor.row + 1, terminalAttr, ConsoleWhereX(), ConsoleWhereY(), ConsoleAttr);
    FUZZ_CHECK(!"the console and the terminal disagree");
  }
  return 0;
}
