// The field, the message editor and the lightbar menu driven with any keys,
// in a window of any size that changes while they run (a telnet client's
// NAWS, a resized terminal): the console's cursor stays on the screen, and
// where the window only grew, every cell the kept screen knows shows what a
// real terminal emulator (libvterm), fed the same output and resized at the
// same moments, shows.
#include <vterm.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "fuzz_support.h"
#include "vterm_cells.h"
#include <doorkit/editor.h>
#include <doorkit/field.h>
#include <doorkit/menu.h>
#include <doorkit/output.h>
#include <doorkit/session.h>
#include "console/internal.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

struct Stop {};

using fuzzvterm::CellAttr;

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool Empty() const { return at >= size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::string Text(std::size_t length) {
    const std::size_t n = length < size - at ? length : size - at;
    std::string text(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return text;
  }
};

// A window size from a byte: 1 to 300 columns or rows (past the 255 the
// kept screen holds).
int SizeOf(std::uint8_t byte, int least) { return least + byte * 300 / 256; }

// The terminal's size at a moment of the output.
struct Resize {
  std::size_t outputAt;
  int columns, rows;
};


void CompareKeptCells(VTermScreen* terminal, int columns, int rows) {
  for (int y = 1; y <= rows && y <= 255; ++y) {
    for (int x = 1; x <= columns && x <= 255; ++x) {
      const ConsoleCell kept = ConsoleCellAt(x, y);
      if (!kept.known) continue;
      const fuzzvterm::ShownCell shown = fuzzvterm::Shown(terminal, y - 1, x - 1);
      const std::uint32_t expected = doorkit::detail::cp437Unicode[kept.character];
      if (!shown.Shows(expected, kept.attr)) {
        std::fprintf(stderr, "cell %d,%d of %dx%d: terminal U+%04X attr %02x; kept U+%04X attr %02x\n", x, y,
                     columns, rows, shown.character, shown.attr, expected, kept.attr);
        FUZZ_CHECK(!"the kept screen and the terminal disagree");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return FuzzStart(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  UseFakePlatform();
  Fake().SetTimeOfDay(10, 0, 0);
  StartSessionClock(600);
  Session.emulation = 1;
  // The limits and the end of input stop the run instead of the process.
  Session.onInactivity = [] { throw Stop{}; };
  Session.onTimeExpired = [] { throw Stop{}; };
  doorkit::detail::ConsoleSetInputEndHandler([] { throw Stop{}; });
  // CP437 bytes as UTF-8, which libvterm reads: one cell each.
  ConsoleSetUtf8(true);

  Input in{data, size};
  const std::uint8_t block = in.Byte();
  std::vector<Resize> resizes{{0, SizeOf(in.Byte(), 1), SizeOf(in.Byte(), 1)}};
  Fake().columns = resizes[0].columns;
  Fake().rows = resizes[0].rows;
  FUZZ_CHECK(ConsoleKeepScreen(true));
  ClearScreen();
  const std::uint8_t place = in.Byte();
  ConsoleGotoXY(1 + place % 90, 1 + place / 90 * 11);

  // Pieces of keys and resizes, each a few milliseconds after the last.
  double at = 0;
  while (!in.Empty()) {
    const std::uint8_t op = in.Byte();
    at += 0.001 * (op & 15);
    if ((op & 0xF0) == 0xF0) {
      const int columns = SizeOf(in.Byte(), 1), rows = SizeOf(in.Byte(), 1);
      Fake().At(at, [columns, rows, &resizes] {
        Fake().columns = columns;
        Fake().rows = rows;
        // The console follows the new size at its next operation, before
        // anything it writes after: the terminal takes it here. Sizes the
        // window passes through with no output between are one change to
        // the console (a size it never saw is no size it drew for).
        if (resizes.size() > 1 && resizes.back().outputAt == Fake().output.size()) resizes.pop_back();
        resizes.push_back({Fake().output.size(), columns, rows});
      });
    } else {
      Fake().TypeAt(at, in.Text(1 + (op >> 4)));
    }
  }
  // Then Escape, each on its own, which ends every block.
  for (int i = 1; i <= 3; ++i) Fake().TypeAt(at + 0.05 * i, "\x1b");

  try {
    switch (block % 3) {
      case 0: {
        FieldOptions field;
        field.width = 1 + block / 3 % 40;
        field.maxLength = block / 3;
        field.initial = "start";
        EditField(field);
        break;
      }
      case 1: {
        EditorOptions editor;
        editor.width = 1 + block / 3 % 70;
        editor.height = 1 + block / 3 % 9;
        editor.initial = "a line\nanother one";
        EditMessage(editor);
        break;
      }
      default: {
        std::vector<std::string> texts;
        for (int i = 0; i < 1 + block / 3; ++i) texts.push_back("item number " + std::to_string(i));
        std::vector<MenuItem> items;
        for (const std::string& text : texts) items.push_back({0, text});
        LightbarMenu(items);
        break;
      }
    }
  } catch (const Stop&) {
  }
  FUZZ_CHECK(ConsoleWhereX() >= 1 && ConsoleWhereX() <= ConsoleScreenWidth());
  FUZZ_CHECK(ConsoleWhereY() >= 1 && ConsoleWhereY() <= ConsoleScreenHeight());

  // The same output to libvterm, resized where the caller's window was.
  // A window that lost rows or columns leaves the kept screen knowing
  // nothing until the next clear, which the blocks never send: there is
  // nothing to compare then (and libvterm 0.1.4, Debian 12's, can crash
  // on a screen made smaller under its cursor).
  for (std::size_t i = 1; i < resizes.size(); ++i)
    if (resizes[i].columns < resizes[i - 1].columns || resizes[i].rows < resizes[i - 1].rows) return 0;
  const std::string& out = Fake().output;
  VTerm* vt = vterm_new(resizes[0].rows, resizes[0].columns);
  vterm_set_utf8(vt, 1);
  VTermScreen* terminal = vterm_obtain_screen(vt);
  vterm_screen_reset(terminal, 1);
  std::size_t from = 0;
  for (const Resize& resize : resizes) {
    vterm_input_write(vt, out.data() + from, resize.outputAt - from);
    from = resize.outputAt;
    vterm_set_size(vt, resize.rows, resize.columns);
  }
  vterm_input_write(vt, out.data() + from, out.size() - from);
  CompareKeptCells(terminal, resizes.back().columns, resizes.back().rows);
  vterm_free(vt);
  return 0;
}
