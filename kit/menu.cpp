// The lightbar menu, drawn item by item from the keys GetKey gives.
#include "doorkit/menu.h"

#include "doorkit/console.h"
#include "doorkit/input.h"
#include "doorkit/keywait.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "doorkit/text.h"

namespace doorkit {

namespace {

constexpr std::uint8_t enter = 13, escape = 27;
constexpr std::uint8_t home = 71, up = 72, end = 79, down = 80;  // scan codes

char Upper(char c) { return static_cast<char>(UpperChar(static_cast<std::uint8_t>(c))); }

// The keys the items answer to: their own, or the next letter none has.
struct Keys {
  // Upper-cased; 0 marks an item that has no key yet while the constructor runs.
  char of[64] = {};

  // The items' own keys go in first, so that a letter given out never takes one a later item asks
  // for: keys 0, 'A', 0 become 'B', 'A', 'C'. Past 'Z' the rest get '?'.
  explicit Keys(std::span<const MenuItem> items) {
    for (std::size_t i = 0; i < items.size() && i < sizeof of; ++i) of[i] = Upper(items[i].key);
    char next = 'A';
    for (std::size_t i = 0; i < items.size() && i < sizeof of; ++i) {
      if (of[i] != 0) continue;
      while (Taken(next, items.size()) && next <= 'Z') ++next;
      of[i] = next <= 'Z' ? next++ : '?';
    }
  }
  bool Taken(char c, std::size_t count) const {
    for (std::size_t i = 0; i < count && i < sizeof of; ++i)
      if (of[i] == c) return true;
    return false;
  }
  // The first match wins: of two items with the same key, only the earlier can be picked by it.
  int Find(char c, std::size_t count) const {
    for (std::size_t i = 0; i < count && i < sizeof of; ++i)
      if (of[i] == Upper(c)) return static_cast<int>(i);
    return -1;
  }
};

struct Lightbar {
  std::span<const MenuItem> items;
  const MenuOptions& options;
  int x = 1, y = 1;
  std::size_t width = 0;

  void DrawItem(std::size_t i, bool chosen) {
    const std::uint8_t saved = ConsoleAttr;
    ConsoleGotoXY(x, y + static_cast<int>(i));
    ConsoleAttr = chosen ? options.chosenAttr : options.normalAttr;
    // Cut or padded to `width`, so that the bar is equally long on every item.
    Text row = items[i].text;
    row.Truncate(width);
    while (row.size() < width) row += ' ';
    ConsoleWrite(row);
    ConsoleAttr = saved;
  }

  void Leave() {
    // The cursor may stand on any item, so it goes to the last row first (y 5 with 3 items gives
    // row 7): the line end then leads below the menu.
    ConsoleGotoXY(1, y + static_cast<int>(items.size()) - 1);
    ConsoleWriteLine();
  }
};

std::uint8_t NextKey(const MenuOptions& options) {
  return options.between ? GetKeyTicking(options.betweenEveryMs, options.between) : GetKey();
}

int PlainMenu(std::span<const MenuItem> items, const MenuOptions& options, const Keys& keys) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    Text line = "[";
    line += keys.of[i];
    line += "] ";
    line += items[i].text;
    RawWriteLn(line);
  }
  for (;;) {
    const std::uint8_t key = NextKey(options);
    // An extended key's byte is a scan code, not a character: Up is 72, which is also 'H' and
    // would pick that item.
    if (Session.lastKeyExtended) continue;
    if (key == escape && options.escapeCancels) return menuCancelled;
    const int found = keys.Find(static_cast<char>(key), items.size());
    if (found >= 0) return found;
  }
}

}  // namespace

int LightbarMenu(std::span<const MenuItem> items, const MenuOptions& options) {
  if (items.empty()) return menuCancelled;
  const Keys keys(items);
  if (Session.emulation != 1) return PlainMenu(items, options, keys);

  Lightbar bar{items, options};
  // Zero stands for the cursor's present place, read before drawing moves it.
  bar.x = options.x != 0 ? options.x : ConsoleWhereX();
  bar.y = options.y != 0 ? options.y : ConsoleWhereY();
  bar.width = options.width;
  if (bar.width == 0)
    for (const MenuItem& item : items) bar.width = item.text.size() > bar.width ? item.text.size() : bar.width;
  std::size_t chosen = options.initial < items.size() ? options.initial : 0;
  {
    ConsoleOutputBlock block;
    // The bar last: the cursor waits at its end, as after every move.
    for (std::size_t i = 0; i < items.size(); ++i)
      if (i != chosen) bar.DrawItem(i, false);
    bar.DrawItem(chosen, true);
  }
  // The loop below is left only by break, so every way out passes the line that puts this setting
  // back.
  const bool extendedWere = Session.extendedKeys;
  Session.extendedKeys = true;
  int result = menuCancelled;
  for (;;) {
    const std::uint8_t key = NextKey(options);
    const std::size_t was = chosen;
    if (Session.lastKeyExtended) {
      // Both ends wrap: of 5 items, Up from 0 gives 4 and Down from 4 gives 0. Zero is tested
      // before subtracting because `chosen` is unsigned.
      if (key == up) chosen = chosen == 0 ? items.size() - 1 : chosen - 1;
      if (key == down) chosen = chosen + 1 == items.size() ? 0 : chosen + 1;
      if (key == home) chosen = 0;
      if (key == end) chosen = items.size() - 1;
    } else if (key == enter) {
      result = static_cast<int>(chosen);
      break;
    } else if (key == escape && options.escapeCancels) {
      break;
    } else if (const int found = keys.Find(static_cast<char>(key), items.size()); found >= 0 && items[found].key != 0) {
      // An item's own key picks it without Enter; the bar still moves there before the loop ends.
      // A letter given out by Keys does not count here, as the bar's rows do not show it.
      chosen = static_cast<std::size_t>(found);
      result = found;
    }
    if (chosen != was) {
      ConsoleOutputBlock block;
      bar.DrawItem(was, false);
      bar.DrawItem(chosen, true);
    }
    if (result != menuCancelled) break;
  }
  Session.extendedKeys = extendedWere;
  bar.Leave();
  return result;
}

}  // namespace doorkit
