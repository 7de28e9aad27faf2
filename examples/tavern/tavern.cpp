// The Lamplight Tavern: an example door that uses what a door author
// reaches for most: a lightbar menu whose status line keeps the caller's
// time left fresh while they choose, a text-art screen
// shown page by page, the guest book's name typed in a field (EditField),
// a status line, and the caller's time left.
//
//   tavern <drop file>      (run it where its art/ directory is)
#include <cstdio>
#include <string>
#include <string_view>

#include <doorkit/doorkit.h>

#include "tavern.h"

using namespace doorkit;

namespace {

constexpr std::string_view nameKeys =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-'";

void ShowStatus();

// The menu's items, as ShowMenu draws them from row 5.
constexpr MenuItem menuItems[] = {
    {'A', "[A] Look at the sign over the door"},
    {'S', "[S] Sign the guest book"},
    {'T', "[T] Ask how late it is"},
    {'W', "[W] Write on the wall"},
    {'Q', "[Q] Leave the tavern"},
};
constexpr int menuTop = 5;

// The caller's choice at the menu. While the caller thinks, the status
// line's minutes stay right: looked at each second, redrawn when they
// change. An ANSI caller moves a lightbar over the items (the arrows,
// Enter, or a letter); a plain one types a letter, the cursor and editing
// keys (which come back as scan codes equal to letters: Left is "K",
// Delete "S") turned off so that they do nothing.
std::uint8_t MenuChoice() {
  std::int16_t shown = MinutesLeft();
  const auto freshMinutes = [&shown] {
    if (MinutesLeft() == shown) return;
    shown = MinutesLeft();
    ShowStatus();
  };
  std::uint8_t choice;
  if (Session.emulation == 1) {
    MenuOptions options;
    options.x = 3;
    options.y = menuTop;
    options.escapeCancels = false;
    options.between = freshMinutes;
    const int taken = LightbarMenu(menuItems, options);
    choice = static_cast<std::uint8_t>(menuItems[taken].key);
    // The choice after the prompt below the menu, as a typed letter is.
    ConsoleGotoXY(16, menuTop + static_cast<int>(std::size(menuItems)) + 1);
  } else {
    Session.extendedKeys = false;
    do {
      choice = GetKeyTicking(1000, freshMinutes);
      if (choice >= 'a' && choice <= 'z') choice = static_cast<std::uint8_t>(choice - 'a' + 'A');
    } while (std::string_view("ASTWQ").find(static_cast<char>(choice)) == std::string_view::npos);
    Session.extendedKeys = true;
  }
  const char echo = static_cast<char>(choice);
  RawWriteLn(std::string_view(&echo, 1));
  return choice;
}

// The book keeps this many names; the room shows the last few.
constexpr std::size_t namesKept = 200;
constexpr std::size_t namesShown = 5;

// The last `count` lines of `book`, newest last.
std::string_view LastLines(std::string_view book, std::size_t count) {
  std::size_t start = book.size();
  if (start > 0 && book[start - 1] == '\n') --start;  // the last line's end
  for (std::size_t found = 0; start > 0; --start) {
    if (book[start - 1] == '\n' && ++found == count) break;
  }
  return book.substr(start);
}

void ShowLastGuests() {
  std::string book;
  if (const DataFileResult read = ReadDataFile(guestBookFile, book); !read) {
    std::fprintf(stderr, "tavern: the guest book: %s\n", read.reason.c_str());
    PipeWriteLn("|CR|07  The guest book cannot be read just now.");
    return;
  }
  if (book.empty()) {
    PipeWriteLn("|CR|07  The guest book is empty. Be the first!");
    return;
  }
  PipeWriteLn("|CR|07  Last to sign the book:");
  std::string_view names = LastLines(book, namesShown);
  while (!names.empty()) {
    const std::size_t end = names.find('\n');
    PipeWrite("|14    ");
    // A name as it was typed: raw, so that a bar in it is no colour code.
    RawWriteLn(names.substr(0, end));
    names.remove_prefix(end == std::string_view::npos ? names.size() : end + 1);
  }
}

// The name added as one change, with the oldest dropped beyond namesKept.
bool KeepInTheBook(std::string_view name) {
  const DataFileResult kept = ChangeDataFile(guestBookFile, [&](std::string& book) {
    book.append(name);
    book += '\n';
    const std::string_view last = LastLines(book, namesKept);
    book.erase(0, book.size() - last.size());
    return true;
  });
  // The reason is for the sysop's log (the board keeps the door's standard
  // error), not for the caller.
  if (!kept) std::fprintf(stderr, "tavern: the guest book: %s\n", kept.reason.c_str());
  return kept.ok();
}

// White on blue, at the top of the screen.
void ShowStatus() {
  Text status = " ";
  status += Session.aliasName;
  status += "  |  ";
  status += IntToStr(MinutesLeft());
  status += " minutes left ";
  StatusWrite(1, 1, status, 0x1F);
}

}  // namespace

void ShowMenu() {
  ClearScreen();
  RawWriteLn("");  // row 1 is the status line
  ShowStatus();
  PipeWriteLn("|CR|11  The Lamplight Tavern");
  PipeWriteLn("|09  ---------------------");
  // The items as a plain caller (and an ANSI one, until the lightbar is
  // drawn over them) sees them.
  for (const MenuItem& item : menuItems) {
    Text line = "|14  [|15";
    line += item.key;
    line += "|14] |07";
    line += item.text.substr(4);
    PipeWriteLn(line);
  }
  PipeWrite("|CR|10  Your choice: |15");
}

void LookAtTheSign() {
  // A page as long as the caller's window, where the terminal tells it
  // (DOOR32.SYS has no page length): read afresh, as windows change.
  ScreenLinesFromWindow();
  // Any key (but at the page prompt, which takes its own) stops the sign
  // and goes back to the menu: a caller who has read it need not wait.
  const std::uint8_t key = DisplayFileUntilKey("art/lamplight", "", true);
  SetColor(7, 0);
  if (key != 0) return;
  if (Session.displayFailed) PipeWriteLn("|12  The sign has fallen down.");
  PipeWrite("|CR|07  Press any key...");
  GetKey();
}

void SignTheGuestBook() {
  ShowLastGuests();
  PipeWrite("|CR|07  Your name: ");
  // A field where the name stands, with the alias offered: the cursor
  // keys edit it, Escape leaves the book unsigned, and a name needs a
  // letter.
  FieldOptions field;
  field.width = 30;
  field.maxLength = 30;
  field.allowed = nameKeys;
  field.caseMode = 3;
  field.initial = Session.aliasName;
  field.attr = 0x0F;
  field.check = [](std::string_view typed) -> std::string {
    for (char c : typed)
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return "";
    return typed.empty() ? "" : "  A name needs a letter or two.";
  };
  const FieldResult typed = EditField(field);
  if (typed.cancelled) {
    PipeWriteLn("|CR|07  You leave the book as it is.");
    PipeWrite("|07  Press any key...");
    GetKey();
    return;
  }
  Text name = typed.text;
  if (name.empty()) name = "A quiet stranger";
  PipeWriteLn(Text("|CR|07  The innkeeper writes: |14") + name);
  if (!KeepInTheBook(name)) PipeWriteLn("|12  The ink has run dry: the book could not keep your name.");
  PipeWrite("|07  Press any key...");
  GetKey();
}

void WriteOnTheWall() {
  std::string wall;
  if (const DataFileResult read = ReadDataFile(wallFile, wall); !read)
    std::fprintf(stderr, "tavern: the wall: %s\n", read.reason.c_str());
  PipeWriteLn("|CR|07  Written on the wall:");
  std::string_view lines = LastLines(wall, namesShown);
  if (lines.empty()) PipeWriteLn("|08    (nothing yet)");
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    PipeWriteLn(Text("|14    ") + lines.substr(0, end));
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
  PipeWriteLn("|CR|07  Your line (Enter to write it, Escape to leave the wall as it is):");
  RawWrite("  ");
  // One line of 60 columns: Enter saves it.
  EditorOptions editor;
  editor.width = 60;
  editor.lines = 1;
  editor.attr = 0x0F;
  editor.saveKey = 13;
  const EditorResult written = EditMessage(editor);
  std::string line = written.text;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!written.saved || line.empty()) {
    PipeWrite("|07  Press any key...");
    GetKey();
    return;
  }
  const DataFileResult kept = ChangeDataFile(wallFile, [&](std::string& all) {
    all += line + "\n";
    const std::string_view last = LastLines(all, namesKept);
    if (last.size() != all.size()) all = std::string(last);
    return true;
  });
  if (!kept) {
    std::fprintf(stderr, "tavern: the wall: %s\n", kept.reason.c_str());
    PipeWriteLn("|12  The chalk breaks: the wall could not keep your line.");
  } else {
    PipeWriteLn("|07  The innkeeper nods at the wall.");
  }
  PipeWrite("|07  Press any key...");
  GetKey();
}

void AskTheTime() {
  Text line = "|CR|07  The innkeeper says you have |15";
  line += IntToStr(MinutesLeft());
  line += "|07 minutes left.";
  PipeWriteLn(line);
  PipeWrite("|07  Press any key...");
  GetKey();
}

bool VisitTavern() {
  ShowMenu();
  switch (MenuChoice()) {
    case 'A':
      LookAtTheSign();
      return true;
    case 'S':
      SignTheGuestBook();
      return true;
    case 'T':
      AskTheTime();
      return true;
    case 'W':
      WriteOnTheWall();
      return true;
    default:
      PipeWriteLn("|CR|11  Safe travels!");
      return false;
  }
}
