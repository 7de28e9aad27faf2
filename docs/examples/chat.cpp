// A room for talk: who else is in the door on the board's other nodes, and
// a line to all of them. What the others say comes at once while the
// caller sits at the prompt, and waits while they type a line of their own.
#include <cstdint>
#include <string>
#include <string_view>

#include <doorkit/doorkit.h>

using namespace doorkit;

namespace {

constexpr std::string_view prompt = "|07[S]ay something, [W]ho is here, [Q]uit: ";

void ShowWhoIsHere() {
  std::string names;
  for (const RoomMember& member : RoomMembers()) {
    if (member.node == Session.node) continue;
    if (!names.empty()) names += ", ";
    names += AsText(member.alias);  // another caller's text: shown as text
  }
  PipeWrite("|11Also here: ");
  TextWriteLn(names.empty() ? "nobody yet" : names);
}

// Another caller's line, on a line of its own, and the prompt again.
void Hear(const RoomMessage& message) {
  if (ConsoleWhereX() != 1) RawWriteLn("");
  PipeWrite("|14");
  TextWrite(message.alias);
  PipeWrite("|07: ");
  TextWriteLn(message.line);
  PipeWrite(Text(prompt));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  // The room "chat" of the door's data directory: this door's callers only.
  if (const RoomResult joined = JoinRoom("chat", "chatting"); !joined) {
    DoorLog(joined.reason);
    PipeWriteLn("|12The chat room is closed tonight.");
    CloseSession();
    return 0;
  }
  ShowWhoIsHere();
  for (;;) {
    OnRoomMessage(Hear);
    PipeWrite(Text(prompt));
    const std::uint8_t key = UpperChar(GetKey());
    const char shown = static_cast<char>(key);
    RawWriteLn(std::string_view(&shown, 1));
    // While the caller types, the lines that come wait in the queue; the
    // handler takes them at the next prompt.
    OnRoomMessage(nullptr);
    if (key == 'Q') break;
    if (key == 'W') ShowWhoIsHere();
    if (key != 'S') continue;
    PipeWrite("|07Say: ");
    const FieldResult said = EditField({.width = 60, .maxLength = 200, .attr = 0x0F});
    if (ConsoleWhereX() != 1) RawWriteLn("");
    if (said.ending != Ending::accepted || said.value.empty()) continue;
    const Broadcast told = SendToRoom(said.value);
    PipeWriteLn(told.sent > 0 ? "|08(heard)" : "|08(nobody is here to hear it)");
  }
  CloseSession();  // the room is left at the end, whatever ends the door
  return 0;
}
