#include "console/screen.h"

#include "console/cp437.h"

#include <array>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "doorkit/text.h"
#include "platform/control_byte.h"

namespace doorkit::detail {

namespace {

constexpr char esc = 0x1B;
constexpr char can = 0x18;
constexpr char sub = 0x1A;
constexpr char musicEnd = 0x0E;  // the end of CTerm's notes

// ANSI colour order (black red green yellow blue magenta cyan white) against
// the PC attribute order (black blue green cyan red magenta brown grey). The
// mapping is its own inverse.
constexpr std::uint8_t ansiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void Send(ScreenModel& screen, ScreenOutput& out, char c) {
  out.Put(c);
  screen.lastSent = c;
}

// A byte shown on the screen, one column: as it is, or for a UTF-8 caller
// a CP437 byte as its character's UTF-8, or its ASCII stand-in.
[[gnu::always_inline]] inline void PutShownByte(const ScreenModel& screen, ScreenOutput& out, char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  if (byte < 0x80 || (!screen.utf8 && !screen.ascii)) {
    out.Put(c);
    return;
  }
  if (!screen.utf8) {
    out.Put(cp437Ascii[byte - 0x80]);
    return;
  }
  char utf8[3];
  out.Put(std::string_view(utf8, Cp437ToUtf8(byte, utf8)));
}

// Bytes shown on the screen, as PutShownByte one by one.
void PutShown(const ScreenModel& screen, ScreenOutput& out, std::string_view shown) {
  if (!screen.utf8 && !screen.ascii) {
    out.Put(shown);
    return;
  }
  for (char c : shown) PutShownByte(screen, out, c);
}

void SendText(ScreenModel& screen, ScreenOutput& out, std::string_view text) {
  for (char c : text) Send(screen, out, c);
}

void PutNumber(ScreenOutput& out, int value) {
  BoundedText<12> digits;
  AppendDecimal(digits, value);
  out.Put(digits.View());
}

int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

int Param(const ScreenModel& screen, int index, int fallback) {
  if (index < screen.paramCount && screen.paramGiven[index])
    return screen.params[index];
  return fallback;
}

// A count parameter: missing or 0 both mean 1, as terminals read them.
int Count(const ScreenModel& screen) {
  int n = Param(screen, 0, 1);
  return n == 0 ? 1 : n;
}

// The two sources of a bright foreground (ScreenModel::bright).
constexpr std::uint8_t fromBold = 1;
constexpr std::uint8_t fromColour = 2;

// The SGR parameters the attribute has a place for, and what each does:
// every other one (underline, reverse, extended colours, ...) a kept
// screen cannot show.
enum class Sgr : std::uint8_t {
  reset, bold, blink, normal, steady, foreground, defaultForeground, background, defaultBackground,
  brightForeground, brightBackground,
};
struct SgrRange {
  int low, high;
  Sgr does;
};
constexpr SgrRange sgrTable[] = {
    {0, 0, Sgr::reset},        {1, 1, Sgr::bold},
    {5, 5, Sgr::blink},        {22, 22, Sgr::normal},
    {25, 25, Sgr::steady},     {30, 37, Sgr::foreground},
    {39, 39, Sgr::defaultForeground}, {40, 47, Sgr::background},
    {49, 49, Sgr::defaultBackground}, {90, 97, Sgr::brightForeground},
    {100, 107, Sgr::brightBackground},
};

// What one parameter does to the attribute and to the sources of its
// bright foreground: each is kept where its mask is set, then given the
// bits of its own.
struct SgrEffect {
  std::uint8_t attrKept = 0xFF, attrSet = 0;
  std::uint8_t brightKept = 0xFF, brightSet = 0;
  bool followed = false;  // the attribute has a place for it
};

constexpr SgrEffect EffectOf(Sgr does, std::uint8_t colour) {
  SgrEffect e;
  e.followed = true;
  switch (does) {
    case Sgr::reset: e = {0, 7, 0, 0, true}; break;
    case Sgr::bold: e.brightSet = fromBold; break;
    case Sgr::blink: e.attrSet = 0x80; break;
    case Sgr::normal: e.brightKept = static_cast<std::uint8_t>(~fromBold); break;
    case Sgr::steady: e.attrKept = static_cast<std::uint8_t>(~0x80); break;
    case Sgr::foreground:
      e.attrKept = static_cast<std::uint8_t>(~0x07);
      e.attrSet = colour;
      e.brightKept = static_cast<std::uint8_t>(~fromColour);
      break;
    case Sgr::defaultForeground:
      e.attrSet = 0x07;
      e.brightKept = static_cast<std::uint8_t>(~fromColour);
      break;
    case Sgr::background:
    case Sgr::brightBackground:  // a bright background: the colour alone
      e.attrKept = static_cast<std::uint8_t>(~0x70);
      e.attrSet = static_cast<std::uint8_t>(colour << 4);
      break;
    case Sgr::defaultBackground: e.attrKept = static_cast<std::uint8_t>(~0x70); break;
    case Sgr::brightForeground:
      e.attrKept = static_cast<std::uint8_t>(~0x07);
      e.attrSet = colour;
      e.brightSet = fromColour;
      break;
  }
  return e;
}

// Each parameter's effect by its number; the numbers past the table's last
// range have none.
constexpr auto sgrEffects = [] {
  std::array<SgrEffect, 108> effects{};
  for (const SgrRange& range : sgrTable)
    for (int p = range.low; p <= range.high; ++p)
      effects[static_cast<std::size_t>(p)] = EffectOf(range.does, ansiToPc[(p - range.low) & 7]);
  return effects;
}();

const SgrEffect& SgrOf(int parameter) {
  static constexpr SgrEffect none{};
  if (parameter < 0 || static_cast<std::size_t>(parameter) >= sgrEffects.size()) return none;
  return sgrEffects[static_cast<std::size_t>(parameter)];
}

// The attribute as the SGR sequence just read leaves it, with the sources
// of its bright foreground.
void ApplySgr(ScreenModel& screen) {
  std::uint8_t attr = screen.shownAttr;
  std::uint8_t bright = screen.bright;
  int count = screen.paramCount == 0 ? 1 : screen.paramCount;
  for (int i = 0; i < count; ++i) {
    const int p = Param(screen, i, 0);
    if (p == 38 || p == 48) {
      // An extended colour (5;n or 2;r;g;b) has no place in the attribute;
      // its numbers must not be read as attributes of their own.
      const int kind = Param(screen, i + 1, 0);
      i += kind == 5 ? 2 : (kind == 2 ? 4 : 0);
      continue;
    }
    const SgrEffect& effect = SgrOf(p);
    attr = static_cast<std::uint8_t>((attr & effect.attrKept) | effect.attrSet);
    bright = static_cast<std::uint8_t>((bright & effect.brightKept) | effect.brightSet);
  }
  screen.bright = bright;
  screen.shownAttr = static_cast<std::uint8_t>((attr & ~0x08) | (bright != 0 ? 0x08 : 0));
}

// ---- What a kept screen is told ----

// Out of the byte path's way: a console that keeps no cells pays a test.
[[gnu::cold, gnu::noinline]] void Tell(const ScreenModel& screen, int x, unsigned char byte) {
  screen.events->printed(screen.events->context, x, screen.y, byte, screen.shownAttr);
}

// A run of shown bytes along the cursor's row, from column x.
[[gnu::cold, gnu::noinline]] void TellRun(const ScreenModel& screen, int x, const char* bytes, std::size_t count) {
  if (screen.events->printedRun != nullptr) {
    screen.events->printedRun(screen.events->context, x, screen.y, bytes, count, screen.shownAttr);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) Tell(screen, x + static_cast<int>(i), static_cast<unsigned char>(bytes[i]));
}

inline void Printed(const ScreenModel& screen, int x, unsigned char byte) {
  if (screen.events != nullptr) [[unlikely]]
    Tell(screen, x, byte);
}

void Erased(const ScreenModel& screen, int y, int from, int to, std::uint8_t attr) {
  if (screen.events != nullptr && from <= to) screen.events->erased(screen.events->context, y, from, to, attr);
}

void ErasedAll(const ScreenModel& screen, std::uint8_t attr) {
  if (screen.events == nullptr) return;  // a window of any size costs nothing to clear
  if (screen.events->cleared != nullptr) {
    screen.events->cleared(screen.events->context, attr);
    return;
  }
  for (int y = 1; y <= screen.height; ++y) Erased(screen, y, 1, screen.width, attr);
}

void Unsure(const ScreenModel& screen) {
  if (screen.events != nullptr) screen.events->unsure(screen.events->context);
}

// A line feed: on the bottom row, the screen scrolls.
void LineDown(ScreenModel& screen) {
  ++screen.rowsDown;
  if (screen.y < screen.height) {
    ++screen.y;
  } else if (screen.events != nullptr) {
    screen.events->scrolled(screen.events->context, screen.shownAttr);
  }
}

// Every parameter of the SGR sequence just read has its place in the
// attribute (the table above).
bool SgrFollowed(const ScreenModel& screen) {
  for (int i = 0; i < screen.paramCount; ++i)
    if (!SgrOf(Param(screen, i, 0)).followed) return false;
  return !screen.paramOverflow;
}

// Sequences that change neither cells nor cursor: reports asked of the
// terminal (CSI n, CSI c, also with a marker).
bool Harmless(unsigned char final) { return final == 'n' || final == 'c'; }

// A terminal mode set or reset (CSI ? n h, CSI = n h, and their l): the
// cursor shown or hidden (? 25) and CTerm's iCE colours (? 33) change no
// cell; autowrap (? 7) and CTerm's last-column flag (= 4, = 5) are
// followed. False for any other mode, which the console does not follow.
bool ModeFollowed(ScreenModel& screen, unsigned char final) {
  // CTerm's font choice (CSI slot ; font SP D) changes no cell.
  if (final == 'D' && screen.csiMarker == ' ') return true;
  if ((final != 'h' && final != 'l') || screen.paramCount == 0) return false;
  const bool set = final == 'h';
  for (int i = 0; i < screen.paramCount; ++i) {
    const int mode = Param(screen, i, -1);
    // The cursor shown or hidden, iCE colours, the mouse's reports.
    if (screen.csiMarker == '?' && (mode == 25 || mode == 33 || mode == 1000 || mode == 1006)) continue;
    if (screen.csiMarker == '?' && mode == 7) {
      screen.autowrap = set;
      continue;
    }
    if (screen.csiMarker == '=' && screen.cterm && (mode == 4 || mode == 5)) {
      screen.wrapAtOnce = !set && !(mode == 4 && screen.lastColumnForced);
      if (mode == 5) screen.lastColumnForced = set;
      continue;
    }
    return false;
  }
  return true;
}

// A C0 control byte; terminals carry them out also inside a sequence.
void Control(ScreenModel& screen, unsigned char byte, ScreenOutput& out) {
  switch (byte) {
    case '\r':
      screen.x = 1;
      screen.pendingWrap = false;
      break;
    case '\n':
      // The caller's terminal may be a pipe or a telnet link away: a line
      // end always goes out as CR LF so that it starts at column 1.
      if (screen.lastSent != '\r') Send(screen, out, '\r');
      screen.x = 1;
      screen.pendingWrap = false;
      LineDown(screen);
      break;
    case '\b':
      if (screen.x > 1) --screen.x;
      screen.pendingWrap = false;
      break;
    case '\t':
      screen.x = Clamp(((screen.x - 1) / 8 + 1) * 8 + 1, 1, screen.width);
      break;
    case 0x0B:
    case 0x0C:
      LineDown(screen);
      break;
    case 0x0E:
    case 0x0F:
      Unsure(screen);  // another character set, or back
      break;
    default:
      break;
  }
  Send(screen, out, static_cast<char>(byte));
}

// A wrap still to come is made: the cursor to the start of the next row.
inline void WrapNow(ScreenModel& screen) {
  screen.pendingWrap = false;
  screen.x = 1;
  LineDown(screen);
}

// A byte shown in the last column, with the cursor there: where the
// terminal leaves the cursor (see ScreenModel's end of a row).
[[gnu::cold]] void LastColumn(ScreenModel& screen, unsigned char byte, ScreenOutput& out) {
  screen.x = screen.width;
  const bool guarded = screen.guardCorner && screen.autowrap && screen.y == screen.height;
  if (guarded) out.Put("\x1b[?7l");
  Printed(screen, screen.x, byte);
  PutShownByte(screen, out, static_cast<char>(byte));
  screen.lastSent = static_cast<char>(byte);
  if (guarded) {
    out.Put("\x1b[?7h");
    screen.lastSent = 'h';
    return;
  }
  if (!screen.autowrap) return;
  if (screen.wrapAtOnce) {
    WrapNow(screen);
    return;
  }
  screen.pendingWrap = true;
  screen.wrapByte = byte;
  screen.wrapAttr = screen.shownAttr;
}

// Inline in the interpreter: the default mode feeds it one byte per write.
[[gnu::always_inline]] inline void Printable(ScreenModel& screen, unsigned char byte, ScreenOutput& out) {
  if (screen.pendingWrap) WrapNow(screen);
  if (screen.x >= screen.width) [[unlikely]] {
    LastColumn(screen, byte, out);
    return;
  }
  Printed(screen, screen.x, byte);
  ++screen.x;
  const char c = static_cast<char>(byte);
  PutShownByte(screen, out, c);
  screen.lastSent = c;
}

// The cursor kept (ESC 7, CSI s) and brought back (ESC 8, CSI u), onto the
// screen as it is now. Brought back to where it stands, a wrap still to
// come stays one (as libvterm has it); anywhere else there is none.
void KeepCursor(const ScreenModel& screen, int& x, int& y) {
  x = screen.x;
  y = screen.y;
}
void BringBackCursor(ScreenModel& screen, int x, int y) {
  const int newX = Clamp(x, 1, screen.width), newY = Clamp(y, 1, screen.height);
  if (newX != screen.x || newY != screen.y) screen.pendingWrap = false;
  screen.x = newX;
  screen.y = newY;
}

void Home(ScreenModel& screen) {
  screen.x = 1;
  screen.y = 1;
  screen.pendingWrap = false;
}

// The cursor moves by a count (CUU, CUD, CUF, CUB, CNL, CPL): rows and
// columns per step, and whether the move ends at column 1. None scrolls.
struct CountedMove {
  unsigned char final;
  int rows;
  int columns;
  bool toColumnOne;
};

constexpr CountedMove countedMoves[] = {
    {'A', -1, 0, false}, {'B', 1, 0, false}, {'C', 0, 1, false},
    {'D', 0, -1, false}, {'E', 1, 0, true},  {'F', -1, 0, true},
};

[[gnu::always_inline]] inline void CsiFinal(ScreenModel& screen, std::uint8_t& attr, unsigned char final,
              ScreenOutput& out) {
  if (final == 'm') {  // colour, by far the most common
    if (screen.events != nullptr && !SgrFollowed(screen)) Unsure(screen);
    ApplySgr(screen);
    attr = screen.shownAttr;
    return;
  }
  for (const CountedMove& move : countedMoves) {
    if (move.final != final) continue;
    const int count = Count(screen);
    screen.y = Clamp(screen.y + move.rows * count, 1, screen.height);
    screen.x = move.toColumnOne ? 1 : Clamp(screen.x + move.columns * count, 1, screen.width);
    screen.pendingWrap = false;
    return;
  }
  switch (final) {
    case 'H':
    case 'f':
      screen.y = Clamp(Param(screen, 0, 1), 1, screen.height);
      screen.x = Clamp(Param(screen, 1, 1), 1, screen.width);
      break;
    case 'G':
      screen.x = Clamp(Param(screen, 0, 1), 1, screen.width);
      break;
    case 'd':
      screen.y = Clamp(Param(screen, 0, 1), 1, screen.height);
      break;
    case 'J': {
      const int how = Param(screen, 0, 0);
      if (how == 0) {  // from the cursor to the end of the screen
        Erased(screen, screen.y, screen.x, screen.width, screen.shownAttr);
        for (int y = screen.y + 1; y <= screen.height; ++y) Erased(screen, y, 1, screen.width, screen.shownAttr);
      } else if (how == 1) {  // from the top to the cursor
        for (int y = 1; y < screen.y; ++y) Erased(screen, y, 1, screen.width, screen.shownAttr);
        Erased(screen, screen.y, 1, screen.x, screen.shownAttr);
      }
      if (how != 2) return;
      ErasedAll(screen, screen.shownAttr);
      // Text-art files expect the cursor at the top left after a clear, as
      // on the PC; most terminals leave it where it was, so it is sent there.
      Home(screen);
      SendText(screen, out, "\x1b[H");
      return;
    }
    case 'K': {
      const int how = Param(screen, 0, 0);
      if (how <= 2)
        Erased(screen, screen.y, how == 0 ? screen.x : 1, how == 1 ? screen.x : screen.width, screen.shownAttr);
      return;
    }
    case 't':
      // CTerm's RGB colour (CSI 1 ; r ; g ; b t, and 0 for the background):
      // no cell changes, and the kit sends it over the nearest of the
      // sixteen, which it follows.
      if (screen.cterm && screen.paramCount == 4 && Param(screen, 0, 0) <= 1) return;
      if (!Harmless(final)) Unsure(screen);
      return;
    case '|':
    case 'N':
      // CTerm's music: the notes that follow, up to byte 14, are played,
      // not shown.
      if (screen.cterm && screen.paramCount == 0) {
        screen.parse = ScreenParse::music;
        return;
      }
      if (!Harmless(final)) Unsure(screen);
      return;
    case 's':
      KeepCursor(screen, screen.savedCsiX, screen.savedCsiY);
      return;
    case 'u':
      BringBackCursor(screen, screen.savedCsiX, screen.savedCsiY);
      return;
    default:
      if (!Harmless(final)) Unsure(screen);
      return;
  }
  screen.pendingWrap = false;
}

void EscapeFinal(ScreenModel& screen, std::uint8_t& attr, unsigned char final) {
  switch (final) {
    case '7':
      KeepCursor(screen, screen.savedX, screen.savedY);
      screen.savedAttr = screen.shownAttr;
      screen.savedBright = screen.bright;
      break;
    case '8':
      BringBackCursor(screen, screen.savedX, screen.savedY);
      screen.shownAttr = screen.savedAttr;
      screen.bright = screen.savedBright;
      attr = screen.savedAttr;
      break;
    case 'c':
      screen.shownAttr = 7;
      screen.bright = 0;
      attr = 7;
      screen.autowrap = true;
      if (screen.cterm && !screen.lastColumnForced) screen.wrapAtOnce = true;
      ErasedAll(screen, 7);
      Home(screen);
      break;
    case '=':  // the keypad's modes
    case '>':
    case '\\':  // a string's end, alone
      break;
    default:
      Unsure(screen);  // index, reverse index, next line, tab stops, ...
      break;
  }
}

// Each parameter's slot is emptied as the sequence reaches it: nothing
// reads a slot past the count.
void StartCsi(ScreenModel& screen) {
  screen.parse = ScreenParse::csi;
  screen.csiIgnored = false;
  screen.csiMarker = 0;
  screen.paramOverflow = false;
  screen.paramCount = 0;
}

void OpenParam(ScreenModel& screen) {
  const int index = screen.paramCount++;
  screen.params[index] = 0;
  screen.paramGiven[index] = false;
}

void CsiParameter(ScreenModel& screen, unsigned char byte) {
  if (screen.paramCount == 0) OpenParam(screen);
  if (byte == ';' || byte == ':') {
    // Parameters beyond the last slot are dropped; the sequence still ends
    // at its final byte.
    if (screen.paramCount < ScreenModel::maxParams)
      OpenParam(screen);
    else
      screen.paramOverflow = true;
    return;
  }
  if (byte >= '0' && byte <= '9') {
    if (screen.paramOverflow) return;
    int index = screen.paramCount - 1;
    int value = screen.params[index] * 10 + (byte - '0');
    screen.params[index] = static_cast<std::uint16_t>(value > 9999 ? 9999 : value);
    screen.paramGiven[index] = true;
    return;
  }
  if (!screen.csiIgnored) screen.csiMarker = static_cast<char>(byte);
  screen.csiIgnored = true;  // a private marker: < = > ?
}

}  // namespace

namespace {

// Bytes that ground state shows as one column each.
bool Shown(unsigned char byte) { return !ControlByte(byte); }

// A run of shown bytes, as Printable would take them one by one.
void PrintableRun(ScreenModel& screen, std::string_view run, ScreenOutput& out) {
  while (!run.empty()) {
    if (screen.pendingWrap) WrapNow(screen);
    const int start = screen.x;
    const std::size_t room = screen.x < screen.width ? static_cast<std::size_t>(screen.width - screen.x) : 0;
    // The bytes before the last column, as one run; the last column's own
    // by itself.
    const std::size_t n = run.size() <= room ? run.size() : room;
    if (n > 0) {
      screen.x += static_cast<int>(n);
      if (screen.events != nullptr) [[unlikely]]
        TellRun(screen, start, run.data(), n);
      if (!screen.utf8 && !screen.ascii)
        out.Hold(run.data(), n);  // shown as they are
      else
        PutShown(screen, out, std::string_view(run.data(), n));
      screen.lastSent = run[n - 1];
      run.remove_prefix(n);
    }
    if (run.empty()) return;
    LastColumn(screen, static_cast<unsigned char>(run[0]), out);
    run.remove_prefix(1);
  }
}

}  // namespace

namespace {

// Eight bytes at a time: a mark on the high bit of each control byte
// (below 0x20, or DEL) among them, and maybe on some after the first;
// bytes from 0x80 up are shown, and are never marked. The word is read in
// memory order, so on a little-endian machine the lowest mark is the
// first control byte.
inline std::uint64_t ControlMarks(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  const std::uint64_t below = (word - ones * 0x20) & ~word & highs;
  const std::uint64_t del = word ^ (ones * 0x7F);
  return below | ((del - ones) & ~del & highs);
}

// The end of the run of shown bytes that starts at `i`.
inline std::size_t ShownRunEnd(std::string_view text, std::size_t i) {
  std::size_t j = i + 1;
#if defined(__SSE2__)
  // Sixteen at a time where the processor has the instructions for it.
  const __m128i lastControl = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F);
  for (; j + 16 <= text.size(); j += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + j));
    const __m128i controls =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes), _mm_cmpeq_epi8(bytes, del));
    const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(controls));
    if (marks != 0) return j + static_cast<std::size_t>(std::countr_zero(marks));
  }
#endif
  for (; j + 8 <= text.size(); j += 8) {
    const std::uint64_t marks = ControlMarks(text.data() + j);
    if (marks == 0) continue;
    if constexpr (std::endian::native == std::endian::little)
      return j + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    break;
  }
  while (j < text.size() && Shown(static_cast<unsigned char>(text[j]))) ++j;
  return j;
}

// A whole CSI sequence of parameters and a final byte at the start of
// `text` (ESC [ already seen there), as the parser takes it byte by byte:
// the bytes passed on as they are. 0 where the sequence is another kind
// (with intermediates, or a control inside) or does not end in `text`;
// the parser then takes it a byte at a time, from the start.
std::size_t WholeCsi(ScreenModel& screen, std::uint8_t& attr, std::string_view text, ScreenOutput& out) {
  std::size_t j = 2;
  while (j < text.size() && static_cast<unsigned char>(text[j]) - 0x30u <= 0x0Fu) ++j;
  if (j == text.size()) return 0;
  const unsigned char final = static_cast<unsigned char>(text[j]);
  if (final < 0x40 || final > 0x7E) return 0;
  StartCsi(screen);
  for (std::size_t k = 2; k < j; ++k) CsiParameter(screen, static_cast<unsigned char>(text[k]));
  out.Hold(text.data(), j + 1);
  screen.lastSent = static_cast<char>(final);
  screen.parse = ScreenParse::ground;
  if (!screen.csiIgnored)
    CsiFinal(screen, attr, final, out);
  else if (!Harmless(final) && !ModeFollowed(screen, final))
    Unsure(screen);
  return j + 1;
}

// The most common sequence of all, a colour: ESC [ then numbers and
// semicolons alone, then m, with no extended colour and no more numbers
// than the parser keeps. Read from `data[at]` (ESC [ before it) as ApplySgr
// would follow it, once, from `shown` and `bright` (the shown attribute
// with its bright bit as the sequence leaves it): the index after its m,
// or 0 for any other sequence, or one the text cuts.
[[gnu::always_inline]] inline std::size_t PlainSgr(const char* data, std::size_t size, std::size_t at,
                                                   std::uint8_t& shown, std::uint8_t& bright) {
  std::uint8_t attr = shown, sources = bright;
  int value = 0, count = 1;
  for (std::size_t p = at; p < size; ++p) {
    const unsigned c = static_cast<unsigned char>(data[p]);
    if (c - '0' <= 9u) {
      value = value * 10 + static_cast<int>(c - '0');
      if (value > 9999) value = 9999;
      continue;
    }
    if ((c != ';' && c != 'm') || value == 38 || value == 48) return 0;
    const SgrEffect& effect = SgrOf(value);  // a number left out is 0
    attr = static_cast<std::uint8_t>((attr & effect.attrKept) | effect.attrSet);
    sources = static_cast<std::uint8_t>((sources & effect.brightKept) | effect.brightSet);
    if (c == 'm') {
      bright = sources;
      shown = static_cast<std::uint8_t>((attr & ~0x08) | (sources != 0 ? 0x08 : 0));
      return p + 1;
    }
    if (++count > ScreenModel::maxParams) return 0;
    value = 0;
  }
  return 0;
}

// A plain colour sequence at the start of `text`, followed and passed on
// where it is; 0 for any other (and where a kept screen is told), which
// WholeCsi takes.
std::size_t WholeSgr(ScreenModel& screen, std::uint8_t& attr, std::string_view text, ScreenOutput& out) {
  const std::size_t used = PlainSgr(text.data(), text.size(), 2, screen.shownAttr, screen.bright);
  if (used == 0) return 0;
  out.Hold(text.data(), used);
  screen.lastSent = 'm';
  attr = screen.shownAttr;
  return used;
}

// The common case in one loop, its state in locals: ground state, shown
// bytes that go on as they are (no UTF-8, no stand-ins), no kept screen to
// tell (a scroll changes nothing it keeps), and no wrap to come. It
// follows runs of shown bytes that end
// before the last column, CR and CR LF (and LF after CR), and plain colour
// sequences, all passed on where they are; it stops at anything else (the
// last column, another control or sequence, a sequence the text cuts),
// which the byte-wise path takes. The index it stopped at.
std::size_t FollowPlain(ScreenModel& screen, std::uint8_t& attr, std::string_view text, std::size_t i,
                        ScreenOutput& out) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  const std::size_t from = i;
  int x = screen.x, y = screen.y;
  std::uint32_t rowsDown = screen.rowsDown;
  std::uint8_t shown = screen.shownAttr, bright = screen.bright;
  char last = screen.lastSent;
  bool coloured = false;
  const int width = screen.width, height = screen.height;
  while (i < size) {
    const unsigned char byte = static_cast<unsigned char>(data[i]);
    if (Shown(byte)) {
      const std::size_t j = ShownRunEnd(text, i);
      const std::size_t n = j - i;
      if (x >= width || n > static_cast<std::size_t>(width - x)) break;  // the last column's own
      x += static_cast<int>(n);
      last = data[j - 1];
      i = j;
      continue;
    }
    if (byte == '\r' || (byte == '\n' && last == '\r')) {
      std::size_t n = 1;
      if (byte == '\r' && i + 1 < size && data[i + 1] == '\n') n = 2;
      if (n == 2 || byte == '\n') {  // on the bottom row the screen scrolls
        ++rowsDown;
        if (y < height) ++y;
      }
      x = 1;
      last = data[i + n - 1];
      i += n;
      continue;
    }
    if (byte != esc || i + 1 >= size || data[i + 1] != '[') break;
    // A plain colour sequence.
    const std::size_t used = PlainSgr(data, size, i + 2, shown, bright);
    if (used == 0) break;
    coloured = true;
    last = 'm';
    i = used;
  }
  if (i == from) return i;
  screen.x = x;
  screen.y = y;
  screen.rowsDown = rowsDown;
  screen.pendingWrap = false;
  screen.shownAttr = shown;
  screen.bright = bright;
  screen.lastSent = last;
  if (coloured) attr = shown;
  out.Hold(data + from, i - from);
  return i;
}

}  // namespace

void ScreenFeedRuns(ScreenModel& screen, std::uint8_t& attr, std::string_view text,
                    ScreenOutput& out) {
  if (text.size() == 1) {  // the default mode's file display: a byte a write
    ScreenFeed(screen, attr, static_cast<unsigned char>(text[0]), out);
    return;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    if (screen.parse == ScreenParse::ground && screen.events == nullptr && !screen.pendingWrap && !screen.utf8 &&
        !screen.ascii) {
      i = FollowPlain(screen, attr, text, i, out);
      if (i == text.size()) break;
    }
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (screen.parse == ScreenParse::ground) {
      if (Shown(byte)) {
        const std::size_t j = ShownRunEnd(text, i);
        // A view made by hand: substr would bring in the C++ runtime's throw.
        PrintableRun(screen, std::string_view(text.data() + i, j - i), out);
        i = j;
        continue;
      }
      // The line ends, as Control takes them, passed on where they are; a
      // CR LF at once.
      if (byte == '\r' || byte == '\n') {
        std::size_t n = 1;
        if (byte == '\n') {
          if (screen.lastSent != '\r') out.Put('\r');
          LineDown(screen);
        } else if (i + 1 < text.size() && text[i + 1] == '\n') {
          LineDown(screen);
          n = 2;
        }
        screen.x = 1;
        screen.pendingWrap = false;
        out.Hold(text.data() + i, n);
        screen.lastSent = text[i + n - 1];
        i += n;
        continue;
      }
      if (byte == esc && i + 1 < text.size() && text[i + 1] == '[') {
        const std::string_view rest(text.data() + i, text.size() - i);
        std::size_t used = screen.events == nullptr ? WholeSgr(screen, attr, rest, out) : 0;
        if (used == 0) used = WholeCsi(screen, attr, rest, out);
        if (used != 0) {
          i += used;
          continue;
        }
      }
    }
    ScreenFeed(screen, attr, byte, out);
    ++i;
  }
  if (out.heldCount != 0) out.Release();  // the text goes with the return
}

namespace {

// ---- The parser, a function for each of its states ----

[[gnu::always_inline]] inline void InGround(ScreenModel& screen, unsigned char byte, ScreenOutput& out) {
  if (byte == esc) {
    screen.parse = ScreenParse::escape;
    Send(screen, out, esc);
  } else if (byte < 0x20) {
    Control(screen, byte, out);
  } else if (byte == 0x7F) {
    Send(screen, out, static_cast<char>(byte));
  } else {
    Printable(screen, byte, out);
  }
}

// A byte below 32 inside a sequence: a C0 control, which terminals carry
// out there, or one that ends the sequence (ESC begins a new one, CAN and
// SUB cancel it).
[[gnu::always_inline]] inline void ControlInSequence(ScreenModel& screen, unsigned char byte, ScreenOutput& out) {
  if (byte != esc && byte != can && byte != sub) {
    Control(screen, byte, out);
    return;
  }
  Send(screen, out, static_cast<char>(byte));
  screen.parse = byte == esc ? ScreenParse::escape : ScreenParse::ground;
}

// A byte from 0x80 up is part of no sequence: it ends the one begun,
// unfinished, and is shown as a character of its own.
[[gnu::always_inline]] inline void ShownInSequence(ScreenModel& screen, unsigned char byte, ScreenOutput& out) {
  screen.parse = ScreenParse::ground;
  Printable(screen, byte, out);
}

// After ESC, and after ESC and intermediates.
[[gnu::always_inline]] inline void InEscape(ScreenModel& screen, std::uint8_t& attr, unsigned char byte, ScreenOutput& out) {
  if (byte < 0x20) return ControlInSequence(screen, byte, out);
  if (byte >= 0x80) return ShownInSequence(screen, byte, out);
  Send(screen, out, static_cast<char>(byte));
  if (byte == 0x7F) return;  // ignored inside a sequence
  if (byte <= 0x2F) {
    screen.parse = ScreenParse::escapeIntermediate;
  } else if (screen.parse == ScreenParse::escapeIntermediate) {
    screen.parse = ScreenParse::ground;
    Unsure(screen);  // a character set chosen, a line made double, ...
  } else if (byte == '[') {
    StartCsi(screen);
  } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
    screen.parse = ScreenParse::string;
  } else {
    screen.parse = ScreenParse::ground;
    EscapeFinal(screen, attr, byte);
  }
}

// After ESC [: parameters, intermediates and the final byte.
[[gnu::always_inline]] inline void InCsi(ScreenModel& screen, std::uint8_t& attr, unsigned char byte, ScreenOutput& out) {
  if (byte < 0x20) return ControlInSequence(screen, byte, out);
  if (byte >= 0x80) return ShownInSequence(screen, byte, out);
  Send(screen, out, static_cast<char>(byte));
  if (byte >= 0x30 && byte <= 0x3F) {
    CsiParameter(screen, byte);
  } else if (byte <= 0x2F) {
    if (!screen.csiIgnored) screen.csiMarker = static_cast<char>(byte);
    screen.csiIgnored = true;
  } else if (byte <= 0x7E) {
    screen.parse = ScreenParse::ground;
    if (!screen.csiIgnored)
      CsiFinal(screen, attr, byte, out);
    else if (!Harmless(byte) && !ModeFollowed(screen, byte))
      Unsure(screen);
  }
}

// Inside ESC ] and its kin: a string up to BEL, CAN, SUB or ESC \.
[[gnu::always_inline]] inline void InString(ScreenModel& screen, unsigned char byte, ScreenOutput& out) {
  Send(screen, out, static_cast<char>(byte));
  if (byte == esc)
    screen.parse = ScreenParse::stringEscape;
  else if (byte == 0x07 || byte == can || byte == sub)
    screen.parse = ScreenParse::ground;
}

}  // namespace

void ScreenFeed(ScreenModel& screen, std::uint8_t& attr, unsigned char byte,
                ScreenOutput& out) {
  switch (screen.parse) {
    case ScreenParse::ground:
      InGround(screen, byte, out);
      return;
    case ScreenParse::escape:
    case ScreenParse::escapeIntermediate:
      InEscape(screen, attr, byte, out);
      return;
    case ScreenParse::csi:
      InCsi(screen, attr, byte, out);
      return;
    case ScreenParse::stringEscape:
      if (byte != '\\') {
        // The ESC began a new sequence: this byte is the one after it.
        screen.parse = ScreenParse::escape;
        ScreenFeed(screen, attr, byte, out);
        return;
      }
      Send(screen, out, static_cast<char>(byte));
      screen.parse = ScreenParse::ground;  // ESC \ ends the string
      return;
    case ScreenParse::string:
      InString(screen, byte, out);
      return;
    case ScreenParse::music:
      Send(screen, out, static_cast<char>(byte));
      if (byte == musicEnd) screen.parse = ScreenParse::ground;
      return;
  }
}

void ScreenPutAttr(std::uint8_t attr, ScreenOutput& out) {
  out.Put("\x1b[0");
  if (attr & 0x08) out.Put(";1");
  if (attr & 0x80) out.Put(";5");
  int fg = attr & 0x07;
  int bg = (attr >> 4) & 0x07;
  if (fg != 7) {
    out.Put(";3");
    out.Put(static_cast<char>('0' + ansiToPc[fg]));
  }
  if (bg != 0) {
    out.Put(";4");
    out.Put(static_cast<char>('0' + ansiToPc[bg]));
  }
  out.Put('m');
}

namespace {

// Before output of the console's own, a sequence the program left
// half-written is cancelled with CAN. An ESC would start a new sequence on
// most terminals, but not on all (pyte reads the rest as text).
void Abandon(ScreenModel& screen, ScreenOutput& out) {
  if (screen.parse == ScreenParse::ground) return;
  // Notes end with their own byte; every other sequence with CAN.
  Send(screen, out, screen.parse == ScreenParse::music ? musicEnd : can);
  screen.parse = ScreenParse::ground;
}

}  // namespace

void ScreenPrepare(ScreenModel& screen, std::uint8_t attr, ScreenOutput& out) {
  if (attr == screen.shownAttr) return;
  Abandon(screen, out);
  ScreenPutAttr(attr, out);
  screen.shownAttr = attr;
  screen.bright = (attr & 0x08) != 0 ? fromBold : 0;  // sent as bold
  screen.lastSent = 'm';
}

void ScreenGoto(ScreenModel& screen, int x, int y, ScreenOutput& out) {
  if (x < 1 || y < 1 || x > screen.width || y > screen.height) return;
  Abandon(screen, out);
  out.Put("\x1b[");
  PutNumber(out, y);
  out.Put(';');
  PutNumber(out, x);
  out.Put('H');
  screen.lastSent = 'H';
  screen.x = x;
  screen.y = y;
  screen.pendingWrap = false;
}

void ScreenClear(ScreenModel& screen, ScreenOutput& out) {
  Abandon(screen, out);
  ErasedAll(screen, screen.shownAttr);
  SendText(screen, out, "\x1b[2J\x1b[H");
  Home(screen);
}

void ScreenFinish(ScreenModel& screen, ScreenOutput& out) { Abandon(screen, out); }

void ScreenResize(ScreenModel& screen, int columns, int rows) {
  const int oldWidth = screen.width;
  screen.width = columns < 1 ? 1 : columns;
  screen.height = rows < 1 ? 1 : rows;
  // A wrap still to come stays one while the width does; a wider window
  // has room for the next byte beside the last (the cursor moves on to
  // it), and a narrower one none (the cursor stands in its last column,
  // the next byte over it), as terminals take it.
  if (screen.pendingWrap && screen.width != oldWidth) {
    if (screen.width > oldWidth) ++screen.x;
    screen.pendingWrap = false;
  }
  screen.x = Clamp(screen.x, 1, screen.width);
  screen.y = Clamp(screen.y, 1, screen.height);
  // Told with the new size in force.
  if (screen.events == nullptr) return;
  if (screen.events->resized != nullptr)
    screen.events->resized(screen.events->context, screen.width, screen.height);
  else
    Unsure(screen);
}

}  // namespace doorkit::detail
