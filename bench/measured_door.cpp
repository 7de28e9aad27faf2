// The door the benchmarks drive.
//
//   measured_door echo DROPFILE           edited lines, forever: every key echoed
//   measured_door display DROPFILE FILE   DisplayFile(FILE) without paging, then exit
//   measured_door kept DROPFILE FILE      the same with the screen kept cell by cell
//   measured_door art DROPFILE FILE       DisplayArt(FILE) without paging, then exit
//   measured_door pipe DROPFILE LINES     LINES coloured lines through PipeWriteLn
//   measured_door adding DROPFILE LINES   the same lines through PipeWriteAddingLn
//   measured_door log DROPFILE LINES      LINES lines through DoorLog (DOORKIT_LOG)
//   measured_door shown DROPFILE FILE     the same, then a wait for Enter (its
//                                      write calls can be counted then)
//   measured_door session DROPFILE        a whole session: a paged colour display,
//                                      pipe writing, a line, a wait for Enter
//   measured_door field DROPFILE          edited fields, forever: every key echoed
//   measured_door menu DROPFILE           a lightbar of ten items, forever
//                                      (the mouse on where the terminal
//                                      is known)
//   measured_door ticking DROPFILE MS     "ready", then waits for Enter, called
//                                      back every MS milliseconds
//   measured_door room DROPFILE DATA [alone]
//                                      in the room "bench" of data directory
//                                      DATA: "ready", then every key echoed
//                                      and sent to the room, and each line
//                                      that comes written as "[line]"; with
//                                      "alone" the same waits in no room
#include <string_view>

#include <doorkit/doorkit.h>

using namespace doorkit;

namespace {

constexpr std::string_view typeable =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || OpenSession(argv[2]) != dropFileOpened) return 1;
  const std::string_view mode = argv[1];
  if (mode == "echo") {
    for (;;) GetLine(0, 255, typeable, "");
  }
  if ((mode == "kept" || mode == "art") && argc == 4) {
    if (mode == "kept") {
      ConsoleKeepScreen(true);
      DisplayFile(argv[3], false);
    } else {
      DisplayArt(argv[3], false);
    }
    return 0;
  }
  if (mode == "log" && argc == 4) {
    const int lines = StrToInt(argv[3]);
    for (int line = 0; line < lines; ++line) {
      Text text = "the ";
      text += IntToStr(line);
      text += " th line of the log";
      DoorLog(text);
    }
    return 0;
  }
  if ((mode == "pipe" || mode == "adding") && argc == 4) {
    // Foreground codes alone: both writers show the same.
    const int lines = StrToInt(argv[3]);
    for (int line = 0; line < lines; ++line) {
      Text text = "|14Line |15";
      text += IntToStr(line);
      text += "|07 of |12pipe |10codes|07, and some more text to show.";
      if (mode == "pipe")
        PipeWriteLn(text);
      else
        PipeWriteAddingLn(text);
    }
    return 0;
  }
  if ((mode == "display" || mode == "shown") && argc == 4) {
    DisplayFile(argv[3], false);
    if (mode == "shown") {
      PipeWrite("|CRshown");
      while (GetKey() != 13) {
      }
    }
    return 0;
  }
  if (mode == "field") {
    FieldOptions field;
    field.width = 78;
    field.maxLength = 255;
    field.allowed = typeable;
    for (;;) {
      ConsoleGotoXY(1, 1);
      EditField(field);
    }
  }
  if (mode == "menu") {
    MenuItem items[10];
    const char* texts[10] = {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten"};
    for (int i = 0; i < 10; ++i) items[i] = {static_cast<char>('0' + i), texts[i]};
    MenuOptions options;
    options.x = 5;
    options.y = 3;
    options.width = 30;
    ConsoleSetMouse(true);  // where the terminal is known (DOORKIT_TERMINAL): its items by a click too
    for (;;) LightbarMenu(items, options);
  }
  if (mode == "ticking" && argc == 4) {
    PipeWrite("ready");
    const std::uint32_t every = static_cast<std::uint32_t>(StrToInt(argv[3]));
    while (WaitKey({.between = [] {}, .betweenEveryMs = every}).key != keyEnter) {
    }
    return 0;
  }
  if (mode == "room" && argc >= 4) {
    SetDataDirectory(argv[3]);
    const bool alone = argc == 5 && std::string_view(argv[4]) == "alone";
    if (!alone) {
      if (!JoinRoom("bench", "measured")) return 3;
      OnRoomMessage([](const RoomMessage& message) {
        Text shown = "[";
        shown += message.line.View();
        shown += ']';
        RawWrite(shown);
      });
    }
    PipeWrite("ready");
    for (;;) {
      const char key = static_cast<char>(GetKey());
      RawWrite(std::string_view(&key, 1));
      if (!alone) SendToRoom(std::string_view(&key, 1));
    }
  }
  if (mode == "session") {
    ClearScreen();
    DisplayFile("art/lamplight", true);
    for (int line = 0; line < 40; ++line) {
      Text text = "|14Line |15";
      text += IntToStr(line);
      text += "|07 of |12pipe |10codes|07.";
      PipeWriteLn(text);
    }
    PipeWrite("|10Your name: |15");
    Text name = GetLine(3, 30, typeable, Session.aliasName);
    StatusWrite(1, 1, name, 0x1F);
    PipeWriteLn("|CR|13Press ENTER");
    while (GetKey() != 13) {
    }
    CloseSession();
    return 0;
  }
  return 1;
}
