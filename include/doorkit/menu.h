// A lightbar menu: items in a column, the chosen one in its own colours,
// moved with the arrow keys and taken with Enter or an item's hot key.
//
// ANSI callers see the lightbar: Up and Down move the bar (around from the
// last item to the first and back), Home and End go to the ends, Page Up
// and Page Down a screenful, Enter takes the chosen item, an item's hot key
// takes it at once (small or capital), Escape cancels. An arrow key redraws
// the two items that change and nothing else. A menu with more items than
// rows below its top shows as many as fit there and scrolls them under the
// bar: it never scrolls the screen.
//
// A plain caller gets the items as a lettered list, one a line ("[A] Look
// at the sign"), and takes one by its key. A list longer than the screen
// (Session.screenLines), or than the keys (the letters, then the digits),
// comes a page at a time, each page lettered afresh, with "[+] Next page"
// and "[-] Previous page" to turn it; an item's own key works on any page.
//
// Every key is read with GetKey: the limits, the warning and a hang-up
// hold inside the menu. Menus of any length work for both kinds of caller.
#pragma once

#include "language.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "block.h"
#include "key.h"

#pragma GCC visibility push(default)

namespace doorkit {

struct MenuItem {
  // The item's hot key: a letter or a digit; 0: the next free letter, for
  // a plain caller's list (the lightbar then takes it by the arrows only).
  char key = 0;
  std::string_view text = {};
};

struct MenuOptions {
  // The top left of the menu (columns and rows from 1); 0: where the cursor
  // is.
  int x = 0;
  int y = 0;
  // Columns of the bar; 0: the longest item's. The rows the menu may take;
  // 0: to the bottom of the screen. A menu with more items than rows
  // scrolls them under the bar.
  int width = 0;
  int height = 0;
  // The items' colours, and the chosen one's.
  std::uint8_t attr = 0x07;
  std::uint8_t chosenAttr = 0x1F;
  // The item the bar starts on.
  std::size_t initial = 0;
  // The key that takes the chosen item (an item's hot key takes its own),
  // the one that cancels the menu (no key: none does), and keys of the
  // door's own that end it (F1 for help).
  Key acceptKey = keyEnter;
  Key cancelKey = keyEscape;
  KeySet endKeys = {};
  // The door's own work while the caller thinks (a status line, a clock),
  // as in every block (block.h).
  std::function<void()> between = {};
  std::uint32_t betweenEveryMs = 1000;
  // With the mouse on (ConsoleSetMouse): a left click on an item takes it
  // (the key is the click); with `clickOutsideCancels`, a click outside
  // the items and the cells around them (`marginColumns` at each side,
  // `marginRows` above and below: a pop-up's frame) cancels the menu.
  // Other clicks do nothing.
  bool clickOutsideCancels = false;
  int marginColumns = 0;
  int marginRows = 0;
};

// The item's index: the one taken (accepted), or the one the bar stood on
// (cancelled, endKey).
using MenuResult = BlockResult<int>;

// Shows the menu and waits for it to end. The cursor is left at the start
// of the row after the menu.
MenuResult LightbarMenu(std::span<const MenuItem> items, const MenuOptions& options = {});

}  // namespace doorkit

#pragma GCC visibility pop
