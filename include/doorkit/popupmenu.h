// A pop-up menu: a lightbar in a window over what the screen shows, which
// puts back what it covered when the menu ends, in one call.
//
// For ANSI callers the window is drawn (centred, unless the door places
// it), the lightbar runs in it as LightbarMenu's does (menu.h), and when
// the caller takes an item, cancels or presses an end key the window
// closes onto the screen as it was (window.h: with the screen kept, every
// cell comes back). A plain caller gets the title as a line and the items
// as LightbarMenu's lettered list.
#pragma once

#include "language.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "block.h"
#include "key.h"
#include "menu.h"
#include "window.h"

#pragma GCC visibility push(default)

namespace doorkit {

struct PopUpMenuOptions {
  // The window's top left (columns and rows from 1); 0: centred on the
  // screen.
  int x = 0;
  int y = 0;
  // Columns of the bar; 0: the longest item's (or the title's). The
  // window is two columns wider on each side, and as tall as the items
  // and its frame, or the screen.
  int width = 0;
  std::string_view title = {};
  BoxStyle style = BoxStyle::single;
  // The frame's and the items' colours, and the chosen item's.
  std::uint8_t attr = 0x07;
  std::uint8_t chosenAttr = 0x1F;
  std::size_t initial = 0;
  Key acceptKey = keyEnter;
  Key cancelKey = keyEscape;
  KeySet endKeys = {};
  std::function<void()> between = {};
  std::uint32_t betweenEveryMs = 1000;
};

// As LightbarMenu: the item taken, or the one the bar stood on. The cursor
// and the colours are as they were before it opened.
MenuResult PopUpMenu(std::span<const MenuItem> items, const PopUpMenuOptions& options = {});

}  // namespace doorkit

#pragma GCC visibility pop
