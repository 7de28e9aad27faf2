// The Lamplight Tavern: an example door that uses what a door author
// reaches for most: a lightbar menu in a window, whose coloured status row
// keeps the caller's time left fresh while they choose; a pop-up window
// that puts back the menu it covered; an artwork title screen shown page
// by page without its SAUCE record, whose painter it names; a boxed list
// of the last guests; the guest book's name typed in a field (EditField);
// a pop-up menu of drinks that puts back what it covered; and the caller's
// time left.
//
//   tavern <drop file>      (run it where its art/ directory is)
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <doorkit/doorkit.h>

#include "settings.h"
#include "tavern.h"

using namespace doorkit;

namespace {

// The letters of CP437 beyond ASCII, as the kit hands a UTF-8 caller's
// typing to the door: the accented ones (0x80 to 0x9A but the cent, pound,
// yen, peseta and florin signs; 0xA0 to 0xA5) and the sharp s (0xE1).
constexpr std::string_view cp437Letters =
    "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
    "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\xA0\xA1\xA2\xA3\xA4\xA5\xE1";

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || cp437Letters.find(c) != std::string_view::npos;
}

// Every letter a name may hold, in any language CP437 writes: "José Müller".
const std::string nameKeys =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-'" + std::string(cp437Letters);

void ShowStatus();

// The menu's items: an ANSI caller's in a window from row 5, a plain
// caller's as lettered lines from row 5.
constexpr MenuItem menuItems[] = {
    {'A', "[A] Look at the sign over the door"},
    {'S', "[S] Sign the guest book"},
    {'T', "[T] Ask how late it is"},
    {'W', "[W] Write on the wall"},
    {'D', "[D] Order a drink"},
    {'R', "[R] Say something to the room"},
    {'Q', "[Q] Leave the tavern"},
};
constexpr std::string_view menuLetters = "ASTWDRQ";
constexpr int menuTop = 5;
constexpr int menuRows = static_cast<int>(std::size(menuItems));
// Below the menu (its window, or its lines).
constexpr int promptRow = menuTop + menuRows + 3;

// ---- The others in the tavern (the door's room) ----

// "Also here:" and the other callers' aliases, shown as text; empty where
// the tavern has no room.
std::string AlsoHere() {
  if (!InRoom()) return "";
  std::string names;
  for (const RoomMember& member : RoomMembers()) {
    if (member.node == Session.node) continue;
    if (!names.empty()) names += ", ";
    names += AsText(member.alias);
  }
  return "Also here: " + (names.empty() ? std::string("nobody else") : names);
}

// The row under the status row, for an ANSI caller: who else is here.
std::string shownHere;
void ShowWhoIsHere() {
  shownHere = AlsoHere();
  if (!AnsiCaller() || shownHere.empty()) return;
  std::string row = "  " + shownHere;
  row.resize(79, ' ');
  StatusWrite(1, 2, row, 0x0B);
}

// What the other callers said, for a plain caller's next menu, where it
// came while no prompt waited.
std::vector<std::string> heard;

constexpr std::string_view menuPrompt = "|10  Your choice: |15";

// The prompt a plain caller waits at now ("": none): where a line from the
// room is written, the prompt comes again under it (and a field's text
// after it, which the kit puts back).
std::string_view plainPrompt;

// A line for a plain caller waiting at a prompt, on a line of its own, and
// the prompt again.
void TellAtThePrompt(const std::string& line, std::string_view colour) {
  if (ConsoleWhereX() != 1) RawWriteLn("");
  PipeWrite(Text(colour) + "  ");
  TextWriteLn(line);
  PipeWrite(Text(plainPrompt));
}

// The innkeeper's answer, in a window over the menu; a key closes it, and
// the menu is back as it was.
void TellTheTimeInAWindow() {
  Window answer({.x = 16, .y = menuTop + 3, .width = 50, .height = 5, .style = BoxStyle::single, .attr = 0x4F,
                 .title = "The innkeeper"});
  answer.Write(2, 1, "|#4EThe innkeeper says you have |#4F" + std::string(IntToStr(MinutesLeft())) +
                         "|#4E minutes left.");
  answer.Write(2, 2, "|#47Press any key...");
  GetKey();
}

// The caller's choice at the menu. While the caller thinks, the status
// line's minutes stay right: looked at each second, redrawn when they
// change. An ANSI caller moves a lightbar over the items (the arrows,
// Enter, or a letter); a plain one types a letter (the cursor and editing
// keys, which are no letters, do nothing).
std::uint8_t MenuChoice() {
  std::int16_t shown = MinutesLeft();
  const auto freshMinutes = [&shown] {
    if (AlsoHere() != shownHere) {
      ShowWhoIsHere();
      if (!AnsiCaller() && !shownHere.empty()) TellAtThePrompt(shownHere, "|11");
    }
    if (MinutesLeft() == shown) return;
    shown = MinutesLeft();
    ShowStatus();
  };
  std::uint8_t choice;
  if (AnsiCaller()) {
    // The window keeps what lies under it; closed, it puts the cursor back
    // after "Your choice:".
    Window menu({.x = 3, .y = menuTop, .width = 40, .height = menuRows + 2, .style = BoxStyle::doubled,
                 .attr = 0x09, .title = "What will it be?"});
    MenuOptions options;
    options.x = menu.InsideLeft() + 1;
    options.y = menu.InsideTop();
    options.cancelKey = Key();  // no way out but an item
    options.between = freshMinutes;
    for (;;) {
      const int taken = LightbarMenu(menuItems, options).value;
      choice = static_cast<std::uint8_t>(menuItems[taken].key);
      if (choice != 'T') break;
      TellTheTimeInAWindow();
      options.initial = static_cast<std::size_t>(taken);
    }
    menu.Close();
  } else {
    plainPrompt = menuPrompt;
    for (;;) {
      const Key key = WaitKey({.between = freshMinutes}).key;
      if (!key.IsChar()) continue;
      choice = UpperChar(key.Byte());
      if (menuLetters.find(static_cast<char>(choice)) != std::string_view::npos) break;
    }
    plainPrompt = "";
  }
  const char echo = static_cast<char>(choice);
  RawWriteLn(std::string_view(&echo, 1));
  return choice;
}

// The book keeps this many names; the room shows the last few.
constexpr std::size_t namesKept = 200;
constexpr std::size_t namesShown = 5;  // the wall's are the settings' (settings.h)

// The last `count` lines of `book`, newest last.
std::string_view LastLines(std::string_view book, std::size_t count) {
  std::size_t start = book.size();
  if (start > 0 && book[start - 1] == '\n') --start;  // the last line's end
  for (std::size_t found = 0; start > 0;) {
    const void* end = memrchr(book.data(), '\n', start);
    if (end == nullptr) return book;
    start = static_cast<std::size_t>(static_cast<const char*>(end) - book.data());
    if (++found == count) return book.substr(start + 1);
  }
  return book;
}

// The last guests, in a box of their own.
void ShowLastGuests() {
  std::string book;
  if (const DataFileResult read = ReadDataFile(DataFilePath(guestBookFile), book); !read) {
    DoorLog("the guest book: " + read.reason);
    PipeWriteLn("|CR|07  The guest book cannot be read just now.");
    return;
  }
  if (book.empty()) {
    PipeWriteLn("|CR|07  The guest book is empty. Be the first!");
    return;
  }
  constexpr std::size_t boxWidth = 40;
  RawWriteLn("");
  PipeWriteAddingLn("  " + BoxTop(boxWidth, BoxStyle::single, "|09", "|11Last to sign the book"));
  std::string_view names = LastLines(book, namesShown);
  while (!names.empty()) {
    const std::size_t end = names.find('\n');
    PipeWriteAddingLn("  " + BoxRow("  |14" + AsPipeText(names.substr(0, end)), boxWidth, BoxStyle::single, "|09"));
    names.remove_prefix(end == std::string_view::npos ? names.size() : end + 1);
  }
  PipeWriteAddingLn("  " + BoxBottom(boxWidth, BoxStyle::single, "|09") + "|07");
}

// `line` added to the data file of lines `file` as one change, the oldest
// dropped beyond namesKept; nothing changed where `unless` stands in it
// already. `with` runs inside the change (what goes with it).
DataFileResult AddLine(const char* file, std::string_view line, std::string_view unless = {},
                       const std::function<void()>& with = {}) {
  return ChangeDataFile(DataFilePath(file), [&](std::string& all) {
    if (!unless.empty() && all.find(unless) != std::string::npos) return false;
    all.append(line);
    all += '\n';
    const std::string_view last = LastLines(all, namesKept);
    all.erase(0, all.size() - last.size());
    if (with) with();
    return true;
  });
}

// The name added to the guest book.
bool KeepInTheBook(std::string_view name) {
  const DataFileResult kept = AddLine(guestBookFile, name);
  // The reason is for the sysop's log, not for the caller.
  if (!kept) DoorLog("the guest book: " + kept.reason);
  return kept.ok();
}

// At the top of the screen, white on blue: the caller, their minutes in
// yellow, and the tavern's name at the right, 80 columns whole.
// The alias is the board's, and shown as text (AsText, AsPipeText): a
// colour code or an escape sequence in it shows as typed, never obeyed.
void ShowStatus() {
  const std::string minutes = IntToStr(MinutesLeft());
  if (!AnsiCaller()) {
    std::string row(1, ' ');
    row += AsText(Session.aliasName);
    row += "  |  ";
    row += minutes;
    row += " minutes left ";
    StatusWrite(1, 1, row, 0x1F);
    return;
  }
  // A bar followed by blanks is no code: it shows.
  const std::string left = "|#1F " + AsPipeText(Session.aliasName) + "  |  |#1E" + minutes + "|#1F minutes left";
  const std::string row = PadRight(left, 60) + PadLeft(AsPipeText(tavernSettings.name) + " ", 20);
  const int x = ConsoleWhereX(), y = ConsoleWhereY();
  const std::uint8_t attr = ConsoleAttr;
  ConsoleGotoXY(1, 1);
  PipeWriteAdding(row);
  ConsoleAttr = attr;
  ConsoleGotoXY(x, y);
}

}  // namespace

void HearTheRoom(const RoomMessage& message) {
  const std::string said = AsText(message.alias) + " says: " + AsText(message.line);
  if (!AnsiCaller()) {
    if (!plainPrompt.empty()) {
      TellAtThePrompt(said, "|14");
      return;
    }
    // Shown at the next menu: no prompt waits to be shown again.
    heard.push_back(said);
    if (heard.size() > 3) heard.erase(heard.begin());
    return;
  }
  std::string row = "  " + said;
  row.resize(79, ' ');
  StatusWrite(1, static_cast<std::uint8_t>(ConsoleScreenHeight() < 255 ? ConsoleScreenHeight() : 255), row, 0x0E);
}

void ShowMenu() {
  SetDoing("at the menu");
  ClearScreen();
  RawWriteLn("");  // row 1 is the status line
  ShowStatus();
  ShowWhoIsHere();
  PipeWriteAddingLn("|CR|11  " + AsPipeText(tavernSettings.name));
  PipeWriteAddingLn("|09  " + std::string(ShownWidth(AsPipeText(tavernSettings.name)) + 1, '-'));
  if (!AnsiCaller()) {
    if (!shownHere.empty()) {
      PipeWrite("|11  ");
      TextWriteLn(shownHere);
    }
    for (const std::string& said : heard) {
      PipeWrite("|14  ");
      TextWriteLn(said);
    }
    heard.clear();
    // The items as a plain caller sees them; an ANSI caller's are drawn in
    // their window by the menu.
    for (const MenuItem& item : menuItems) {
      Text line = "|14  [|15";
      line += item.key;
      line += "|14] |07";
      line += item.text.substr(4);
      PipeWriteLn(line);
    }
  } else {
    ConsoleGotoXY(1, promptRow - 1);
  }
  PipeWrite("|CR");
  PipeWrite(Text(menuPrompt));
}

void LookAtTheSign() {
  // A page as long as the caller's window, where the terminal tells it
  // (DOOR32.SYS has no page length): read afresh, as windows change.
  ScreenLinesFromWindow();
  // Any key (but at the page prompt, which takes its own) stops the sign
  // and goes back to the menu: a caller who has read it need not wait.
  // The art's SAUCE record is never shown; it names the painter.
  const ArtResult sign = DisplayArtUntilKey({.file = "art/lamplight", .paging = true});
  SetColor(7, 0);
  if (sign.ending == Ending::endKey) return;
  if (sign.ending == Ending::notShown) PipeWriteLn("|12  The sign has fallen down.");
  const SauceRecord& record = sign.value;
  if (record.present && !record.author.empty()) {
    std::string painter = "|08  Painted by " + AsPipeText(record.author);
    if (!record.group.empty()) painter += " of " + AsPipeText(record.group);
    if (record.year != 0) painter += ", " + std::string(IntToStr(record.year));
    PipeWriteAddingLn(painter + ".");
  }
  PipeWrite("|CR|07  Press any key...");
  GetKey();
}

void SignTheGuestBook() {
  ShowLastGuests();
  PipeWrite("|CR|07  Your name: ");
  plainPrompt = "|07  Your name: ";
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
      if (IsLetter(c)) return "";
    return typed.empty() ? "" : "  A name needs a letter or two.";
  };
  const FieldResult typed = EditField(field);
  plainPrompt = "";
  if (typed.ending == Ending::cancelled) {
    PipeWriteLn("|CR|07  You leave the book as it is.");
    PipeWrite("|07  Press any key...");
    GetKey();
    return;
  }
  Text name = typed.value;
  if (name.empty()) name = "A quiet stranger";
  PipeWrite("|CR|07  The innkeeper writes: |14");
  TextWriteLn(name);
  if (KeepInTheBook(name)) {
    DoorLog("signed the guest book as " + std::string(name));
    // A few bars from the fiddler, on SyncTERM (nobody else hears a thing).
    PlayMusic("T180 L16 O4 C E G > C8 < G8 C4", MusicPlay::background);
  } else {
    PipeWriteLn("|12  The ink has run dry: the book could not keep your name.");
  }
  PipeWrite("|07  Press any key...");
  GetKey();
}

void WriteOnTheWall() {
  std::string wall;
  if (const DataFileResult read = ReadDataFile(DataFilePath(wallFile), wall); !read)
    DoorLog("the wall: " + read.reason);
  PipeWriteLn("|CR|07  Written on the wall:");
  std::string_view lines = LastLines(wall, tavernSettings.wallLines);
  if (lines.empty()) PipeWriteLn("|08    (nothing yet)");
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    PipeWrite("|14    ");
    // A line from another board keeps its packet's id after a tab.
    const std::string_view shown = lines.substr(0, end);
    TextWriteLn(shown.substr(0, shown.find('\t')));
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
  PipeWriteLn("|CR|07  Your line (Enter to write it, Escape to leave the wall as it is):");
  RawWrite("  ");
  // One line of 60 columns: Enter saves it.
  EditorOptions editor;
  editor.width = 60;
  editor.height = 1;
  editor.attr = 0x0F;
  editor.acceptKey = keyEnter;
  const EditorResult written = EditMessage(editor);
  std::string line = written.value;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (written.ending != Ending::accepted || line.empty()) {
    PipeWrite("|07  Press any key...");
    GetKey();
    return;
  }
  // The line on this wall and, in a league, its packet to the other
  // boards' walls by the next mail, as one change: a hang-up anywhere
  // between the two loses neither and sends nothing twice.
  LeagueResult queued;
  const DataFileResult kept = AddLine(wallFile, line, {}, [&] {
    if (tavernSettings.InLeague()) queued = QueueLeaguePacketToAll(tavernSettings.league, wallPacket, line);
  });
  if (!kept) {
    DoorLog("the wall: " + kept.reason);
    PipeWriteLn("|12  The chalk breaks: the wall could not keep your line.");
  } else {
    PipeWriteLn("|07  The innkeeper nods at the wall.");
    if (!queued) DoorLog("the league's wall: " + queued.reason);
  }
  PipeWrite("|07  Press any key...");
  GetKey();
}

void OrderADrink() {
  // A pop-up of the innkeeper's drinks over the screen: it puts back what
  // it covered once the caller has chosen (or Escape), so the order is
  // answered below the menu.
  static constexpr MenuItem drinks[] = {
      {'A', "Amber ale"}, {'C', "Apple cider"}, {'M', "Mulled wine"}, {'T', "A pot of tea"}};
  const MenuResult drink = PopUpMenu(drinks, {.title = "The innkeeper's drinks", .attr = 0x4F, .chosenAttr = 0x1E});
  if (drink.ending == Ending::accepted)
    PipeWriteLn(Text("|CR|07  The innkeeper sets down your |15") + drinks[drink.value].text + "|07.");
  else
    PipeWriteLn("|CR|07  The innkeeper shrugs.");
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

void SayToTheRoom() {
  PipeWrite("|CR|07  Your line: ");
  plainPrompt = "|07  Your line: ";
  FieldOptions field;
  field.width = 50;
  field.maxLength = 60;
  field.attr = 0x0F;
  const FieldResult typed = EditField(field);
  plainPrompt = "";
  PipeWriteLn("");
  if (typed.ending == Ending::accepted && !typed.value.empty()) {
    const Broadcast told = SendToRoom(typed.value);
    if (told.sent > 0)
      PipeWriteLn("|07  The room hears you.");
    else if (told.full > 0)
      PipeWriteLn("|07  The room is too loud to hear you just now.");
    else
      PipeWriteLn("|07  Nobody else is here to hear you.");
  }
  PipeWrite("|07  Press any key...");
  GetKey();
}

int MaintainTheLeague() {
  if (!tavernSettings.InLeague()) {
    DoorLog("the maintenance run: tavern.ini names no league");
    return 1;
  }
  // Every line the mail brought onto the wall in one change, which commits
  // with the league's record of them: each is there once, whatever stops
  // the run.
  const LeagueReceipt receipt = ReceiveLeaguePacketsInto(
      tavernSettings.league, DataFilePath(wallFile), [](const LeaguePacket& packet, std::string& all) {
        if (packet.type != wallPacket) return true;  // a later version's: not this door's to show
        // Another board's line, marked with its name, its packet's id kept
        // after a tab (a wall an earlier version wrote may hold it already).
        if (all.find("\t" + packet.id + "\n") != std::string::npos) return true;
        std::string line = packet.data.substr(0, packet.data.find('\n'));
        for (char& c : line)
          if (c == '\t' || c == '\r') c = ' ';
        all += line + "  [" + tavernSettings.BoardName(packet.from) + "]\t" + packet.id + "\n";
        all.erase(0, all.size() - LastLines(all, namesKept).size());
        return true;
      });
  const std::string summary = "the league: " + std::to_string(receipt.delivered) + " delivered, " +
                              std::to_string(receipt.duplicates) + " duplicates, " +
                              std::to_string(receipt.forwarded) + " passed on, " +
                              std::to_string(receipt.quarantined) + " quarantined, " +
                              std::to_string(receipt.waiting) + " waiting, " + std::to_string(receipt.sent) +
                              " sent";
  DoorLog(summary);
  if (!receipt.result) DoorLog("the league: " + receipt.result.reason);
  return receipt.result ? 0 : 1;
}

bool VisitTavern() {
  ShowMenu();
  switch (MenuChoice()) {
    case 'A':
      SetDoing("reading the sign");
      LookAtTheSign();
      return true;
    case 'S':
      SetDoing("signing the guest book");
      SignTheGuestBook();
      return true;
    case 'T':
      AskTheTime();
      return true;
    case 'W':
      SetDoing("at the wall");
      WriteOnTheWall();
      return true;
    case 'D':
      SetDoing("at the bar");
      OrderADrink();
      return true;
    case 'R':
      SayToTheRoom();
      return true;
    default:
      PipeWriteLn("|CR|11  Safe travels!");
      return false;
  }
}
