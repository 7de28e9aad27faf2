// The lightbar menu, drawn item by item as the keys come; a menu taller
// than the screen scrolls within the rows it has, and a plain caller's list
// comes a page at a time.
#include "doorkit/menu.h"

#include <vector>

#include "doorkit/colortext.h"
#include "doorkit/console.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "doorkit/text.h"

#include "console/internal.h"
#include "io/input_internal.h"

namespace doorkit {

namespace {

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

Key NextKey(const MenuOptions& options) { return detail::BlockKey(options.between, options.betweenEveryMs); }

// The result of a key that ends the menu with the bar on `chosen`, where it
// does (the accept key and the items' own keys are the caller's to look
// at).
bool Ends(const MenuOptions& options, Key key, std::size_t chosen, MenuResult& result) {
  const int at = static_cast<int>(chosen);
  if (key == options.cancelKey) {
    result = {Ending::cancelled, key, at};
    return true;
  }
  if (options.endKeys.Contains(key)) {
    result = {Ending::endKey, key, at};
    return true;
  }
  return false;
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

MenuResult PlainMenu(std::span<const MenuItem> items, const MenuOptions& options) {
  // A page leaves a row for the keys the caller types, and (where the
  // items take more than one) a row for each way to turn it.
  const std::size_t screenRows = Session.screenLines > 5 ? Session.screenLines : 5;
  Page page = PageFrom(items, 0, screenRows - 1);
  const bool paged = page.Count() < items.size();
  const std::size_t rows = paged ? screenRows - 3 : screenRows - 1;
  const std::size_t initial = options.initial < items.size() ? options.initial : 0;
  std::vector<std::size_t> starts{0};  // where each page shown so far began
  for (;;) {
    page = PageFrom(items, starts.back(), rows);
    // The list on lines of its own, below a heading the door wrote on the
    // line it stands on.
    if (ConsoleWhereX() != 1) RawWriteLn("");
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
      const Key key = NextKey(options);
      MenuResult result;
      if (Ends(options, key, initial, result)) return result;
      if (!key.IsChar()) continue;
      const char c = static_cast<char>(key.Byte());
      if (c == nextPage && more) {
        starts.push_back(page.first + page.Count());
        turned = true;
      } else if (c == previousPage && back) {
        starts.pop_back();
        turned = true;
      } else if (const int own = OwnKey(items, c); own >= 0) {
        return {Ending::accepted, key, own};
      } else {
        for (std::size_t i = 0; i < page.Count(); ++i)
          if (page.keys[i] == Upper(c)) return {Ending::accepted, key, static_cast<int>(page.first + i)};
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
    const detail::ConsoleOwnDrawing own;
    const std::uint8_t saved = ConsoleAttr;
    ConsoleGotoXY(x, y + static_cast<int>(i - top));
    ConsoleAttr = chosen ? options.chosenAttr : options.attr;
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

MenuResult LightbarMenu(std::span<const MenuItem> items, const MenuOptions& options) {
  if (items.empty()) return {Ending::cancelled, Key(), -1};
  if (!AnsiCaller()) return PlainMenu(items, options);

  Lightbar bar{items, options};
  bar.x = options.x != 0 ? options.x : ConsoleWhereX();
  bar.y = options.y != 0 ? options.y : ConsoleWhereY();
  // The rows from the menu's top to the bottom of the screen, at most.
  const int height = ConsoleScreenHeight();
  if (bar.y > height) bar.y = height;
  std::size_t room = static_cast<std::size_t>(height - bar.y + 1);
  if (options.height > 0 && static_cast<std::size_t>(options.height) < room) room = static_cast<std::size_t>(options.height);
  bar.rows = items.size() < room ? items.size() : room;
  bar.width = options.width > 0 ? static_cast<std::size_t>(options.width) : 0;
  if (bar.width == 0)
    for (const MenuItem& item : items) bar.width = item.text.size() > bar.width ? item.text.size() : bar.width;
  std::size_t chosen = options.initial < items.size() ? options.initial : 0;
  if (chosen >= bar.rows) bar.top = chosen - bar.rows + 1;
  bar.DrawAll(chosen);
  const std::size_t last = items.size() - 1;
  MenuResult result;
  for (bool ended = false; !ended;) {
    const Key key = NextKey(options);
    const std::size_t was = chosen;
    if (Ends(options, key, chosen, result)) break;
    switch (key.Code()) {
      case keyUp.Code(): chosen = chosen == 0 ? last : chosen - 1; break;
      case keyDown.Code(): chosen = chosen == last ? 0 : chosen + 1; break;
      case keyHome.Code(): chosen = 0; break;
      case keyEnd.Code(): chosen = last; break;
      case keyPageUp.Code(): chosen = chosen > bar.rows ? chosen - bar.rows : 0; break;
      case keyPageDown.Code(): chosen = chosen + bar.rows < last ? chosen + bar.rows : last; break;
      default:
        if (key == options.acceptKey) {
          result = {Ending::accepted, key, static_cast<int>(chosen)};
          ended = true;
        } else if (key.IsClick()) {
          const int column = key.Column(), row = key.Row();
          const int right = bar.x + static_cast<int>(bar.width) - 1, bottom = bar.y + static_cast<int>(bar.rows) - 1;
          if (column >= bar.x && column <= right && row >= bar.y && row <= bottom) {
            if (key.Button() == MouseButton::left) {
              chosen = bar.top + static_cast<std::size_t>(row - bar.y);
              result = {Ending::accepted, key, static_cast<int>(chosen)};
              ended = true;
            }
          } else if (options.clickOutsideCancels &&
                     (column < bar.x - options.marginColumns || column > right + options.marginColumns ||
                      row < bar.y - options.marginRows || row > bottom + options.marginRows)) {
            result = {Ending::cancelled, key, static_cast<int>(chosen)};
            ended = true;
          }
        } else if (const int found = key.IsChar() ? OwnKey(items, static_cast<char>(key.Byte())) : -1; found >= 0) {
          chosen = static_cast<std::size_t>(found);
          result = {Ending::accepted, key, found};
          ended = true;
        }
        break;
    }
    if (chosen != was) bar.Move(was, chosen);
  }
  bar.Leave();
  return result;
}

}  // namespace doorkit
