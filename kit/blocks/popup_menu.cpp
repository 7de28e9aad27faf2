// The pop-up menu: a window, the lightbar inside it, and the window closed
// however the menu ends.
#include "doorkit/popupmenu.h"

#include "doorkit/colortext.h"
#include "doorkit/console.h"
#include "doorkit/output.h"
#include "doorkit/session.h"

namespace doorkit {

MenuResult PopUpMenu(std::span<const MenuItem> items, const PopUpMenuOptions& options) {
  MenuOptions menu;
  menu.attr = options.attr;
  menu.chosenAttr = options.chosenAttr;
  menu.initial = options.initial;
  menu.acceptKey = options.acceptKey;
  menu.cancelKey = options.cancelKey;
  menu.endKeys = options.endKeys;
  menu.between = options.between;
  menu.betweenEveryMs = options.betweenEveryMs;
  // Without ANSI there is no window: the title goes out as a plain line, and the menu is given no
  // position or size.
  if (!AnsiCaller()) {
    if (!options.title.empty()) TextWriteLn(options.title);
    return LightbarMenu(items, menu);
  }
  int width = options.width;
  // With no width given, it is the larger of the title plus two blanks and the longest item,
  // counted in bytes.
  if (width <= 0) {
    width = static_cast<int>(options.title.size()) + 2;
    for (const MenuItem& item : items) width = static_cast<int>(item.text.size()) > width ? static_cast<int>(item.text.size()) : width;
  }
  const int columns = ConsoleScreenWidth(), rows = ConsoleScreenHeight();
  if (width > columns - 4) width = columns - 4 < 1 ? 1 : columns - 4;
  const int count = static_cast<int>(items.size());
  // At most the rows left between the borders: 30 items on a 24-row screen give 22.
  const int inside = count < rows - 2 ? count : (rows - 2 < 1 ? 1 : rows - 2);
  WindowOptions box;
  box.width = width + 4;
  box.height = inside + 2;
  // 0 asks for centring: a box 24 wide on 80 columns starts at (80 - 24) / 2 + 1 = 29, leaving 28
  // columns on each side.
  box.x = options.x != 0 ? options.x : (columns - box.width) / 2 + 1;
  box.y = options.y != 0 ? options.y : (rows - box.height) / 2 + 1;
  box.style = options.style;
  box.attr = options.attr;
  box.title = options.title;
  Window window(box);
  menu.x = window.InsideLeft() + 1;
  menu.y = window.InsideTop();
  menu.width = width;
  menu.height = inside;
  // A click on the window is on the menu; one outside it cancels.
  menu.clickOutsideCancels = true;
  // Two columns each side are the border and the blank beside the items; above and below there is
  // only the border.
  menu.marginColumns = 2;
  menu.marginRows = 1;
  const MenuResult result = LightbarMenu(items, menu);
  window.Close();
  return result;
}

}  // namespace doorkit
