// The lightbar menu, drawn item by item from the keys GetKey gives; a
// menu taller than the screen scrolls within the rows it has, and a plain
// caller's list comes a page at a time.
#include "doorkit/menu.h"

#include <vector>

#include "doorkit/colortext.h"
#include "doorkit/console.h"
#include "doorkit/input.h"
#include "doorkit/keywait.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "doorkit/text.h"

namespace doorkit {

namespace {

constexpr std::uint8_t enter = 13, escape = 27;
// Scan codes.
constexpr std::uint8_t home = 71, up = 72, pageUp = 73, end = 79, down = 80, pageDown = 81;

// The keys a plain caller's page lists for items without one of their own:
// the letters, then the digits. The keys that turn a plain caller's pages.
constexpr std::string_view pool = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
constexpr char nextPage = '+', previousPage = '-';

char Upper(char c) { return static_cast<char>(UpperChar(static_cast<std::uint8_t>(c))); }

// The item whose own key `key` is (as capitals), or -1.
int OwnKey(std::span<const MenuItem> items, char key) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].key != 0 && Upper(items[i].key) == Upper(key)) return static_cast<int>(i);
  return -1;
}

std::uint8_t NextKey(const MenuOptions& options) {
  return options.between ? GetKeyTicking(options.betweenEveryMs, options.between) : GetKey();
}

// ---- A plain caller's list ----

// One page of the list: the items from `first`, each with its key.
struct Page {
  std::size_t first = 0;
  std::vector<char> keys;  // one per item on the page
  std::size_t Count() const { return keys.size(); }
};

// The items from `first` on that fit `rows` rows, keyed: their own keys,
// and free ones of the pool for the others. A page ends early where the
// pool runs out.
Page PageFrom(std::span<const MenuItem> items, std::size_t first, std::size_t rows) {
  Page page;
  page.first = first;
  std::size_t nextFree = 0;
  for (std::size_t i = first; i < items.size() && page.Count() < rows; ++i) {
    char key = Upper(items[i].key);
    if (key == 0) {
      while (nextFree < pool.size() && OwnKey(items, pool[nextFree]) >= 0) ++nextFree;
      if (nextFree == pool.size()) break;
      key = pool[nextFree++];
    }
    page.keys.push_back(key);
  }
  return page;
}

int PlainMenu(std::span<const MenuItem> items, const MenuOptions& options) {
  // A page leaves a row for the keys the caller types, and (where the
  // items take more than one) a row for each way to turn it.
  const std::size_t screenRows = Session.screenLines > 5 ? Session.screenLines : 5;
  Page page = PageFrom(items, 0, screenRows - 1);
  const bool paged = page.Count() < items.size();
  const std::size_t rows = paged ? screenRows - 3 : screenRows - 1;
  std::vector<std::size_t> starts{0};  // where each page shown so far began
  for (;;) {
    page = PageFrom(items, starts.back(), rows);
    for (std::size_t i = 0; i < page.Count(); ++i) {
      Text line = "[";
      line += page.keys[i];
      line += "] ";
      line += AsText(items[page.first + i].text);
      RawWriteLn(line);
    }
    const bool more = page.first + page.Count() < items.size();
    const bool back = starts.size() > 1;
    if (more) RawWriteLn("[+] Next page");
    if (back) RawWriteLn("[-] Previous page");
    for (bool turned = false; !turned;) {
      const std::uint8_t key = NextKey(options);
      if (Session.lastKeyExtended) continue;
      if (key == escape && options.escapeCancels) return menuCancelled;
      if (key == nextPage && more) {
        starts.push_back(page.first + page.Count());
        turned = true;
      } else if (key == previousPage && back) {
        starts.pop_back();
        turned = true;
      } else if (const int own = OwnKey(items, static_cast<char>(key)); own >= 0) {
        return own;
      } else {
        for (std::size_t i = 0; i < page.Count(); ++i)
          if (page.keys[i] == Upper(static_cast<char>(key))) return static_cast<int>(page.first + i);
      }
    }
  }
}

// ---- The lightbar ----

struct Lightbar {
  std::span<const MenuItem> items;
  const MenuOptions& options;
  int x = 1, y = 1;
  std::size_t width = 0;
  // The rows the menu takes on the screen, and the first item shown there.
  std::size_t rows = 1;
  std::size_t top = 0;

  void DrawItem(std::size_t i, bool chosen) {
    const std::uint8_t saved = ConsoleAttr;
    ConsoleGotoXY(x, y + static_cast<int>(i - top));
    ConsoleAttr = chosen ? options.chosenAttr : options.normalAttr;
    Text row = AsText(items[i].text);
    row.Truncate(width);
    while (row.size() < width) row += ' ';
    ConsoleWrite(row);
    ConsoleAttr = saved;
  }

  // Every row, the bar last: the cursor waits at its end.
  void DrawAll(std::size_t chosen) {
    ConsoleOutputBlock block;
    for (std::size_t i = top; i < top + rows; ++i)
      if (i != chosen) DrawItem(i, false);
    DrawItem(chosen, true);
  }

  // Moves the bar from `was` to `chosen`: the two items, or every row where
  // the items shown change.
  void Move(std::size_t was, std::size_t chosen) {
    const std::size_t shownFrom = top;
    if (chosen < top) top = chosen;
    if (chosen >= top + rows) top = chosen - rows + 1;
    if (top != shownFrom) {
      DrawAll(chosen);
      return;
    }
    ConsoleOutputBlock block;
    DrawItem(was, false);
    DrawItem(chosen, true);
  }

  void Leave() {
    ConsoleGotoXY(1, y + static_cast<int>(rows) - 1);
    ConsoleWriteLine();
  }
};

}  // namespace

int LightbarMenu(std::span<const MenuItem> items, const MenuOptions& options) {
  if (items.empty()) return menuCancelled;
  if (Session.emulation != 1) return PlainMenu(items, options);

  Lightbar bar{items, options};
  bar.x = options.x != 0 ? options.x : ConsoleWhereX();
  bar.y = options.y != 0 ? options.y : ConsoleWhereY();
  // The rows from the menu's top to the bottom of the screen, at most.
  const int height = ConsoleScreenHeight();
  if (bar.y > height) bar.y = height;
  const std::size_t room = static_cast<std::size_t>(height - bar.y + 1);
  bar.rows = items.size() < room ? items.size() : room;
  bar.width = options.width;
  if (bar.width == 0)
    for (const MenuItem& item : items) bar.width = item.text.size() > bar.width ? item.text.size() : bar.width;
  std::size_t chosen = options.initial < items.size() ? options.initial : 0;
  if (chosen >= bar.rows) bar.top = chosen - bar.rows + 1;
  bar.DrawAll(chosen);
  const bool extendedWere = Session.extendedKeys;
  Session.extendedKeys = true;
  const std::size_t last = items.size() - 1;
  int result = menuCancelled;
  for (;;) {
    const std::uint8_t key = NextKey(options);
    const std::size_t was = chosen;
    if (Session.lastKeyExtended) {
      if (key == up) chosen = chosen == 0 ? last : chosen - 1;
      if (key == down) chosen = chosen == last ? 0 : chosen + 1;
      if (key == home) chosen = 0;
      if (key == end) chosen = last;
      if (key == pageUp) chosen = chosen > bar.rows ? chosen - bar.rows : 0;
      if (key == pageDown) chosen = chosen + bar.rows < last ? chosen + bar.rows : last;
    } else if (key == enter) {
      result = static_cast<int>(chosen);
      break;
    } else if (key == escape && options.escapeCancels) {
      break;
    } else if (const int found = OwnKey(items, static_cast<char>(key)); found >= 0) {
      chosen = static_cast<std::size_t>(found);
      result = found;
    }
    if (chosen != was) bar.Move(was, chosen);
    if (result != menuCancelled) break;
  }
  Session.extendedKeys = extendedWere;
  bar.Leave();
  return result;
}

}  // namespace doorkit
