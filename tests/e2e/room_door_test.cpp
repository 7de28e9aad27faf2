// Callers on one board in the same door: the example door on two or three
// nodes at once, each on its own terminal, sharing the door's directory as
// a board's nodes do. Each sees who else is in the tavern, hears what the
// others say at the menu and in the guest book's field, and sees a caller
// gone when they hang up or their door is killed.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door_terminal.h"
#include "doors.h"
#include "temp_dir.h"

namespace {

class TavernRoom : public testing::Test {
 protected:
  TavernRoom() { LayOutTavern(doorDir.path); }

  // The tavern for `alias` on `node`, at its menu.
  std::unique_ptr<DoorTerminal> Enter(const std::string& alias, int node, int emulation,
                                      const DoorMode& mode) {
    DoorOptions options;
    const std::string drop = DropFileText(DropFormat::door32, {.alias = alias,
                                                               .name = alias + " Caller",
                                                               .minutes = 60,
                                                               .emulation = emulation,
                                                               .node = node,
                                                               .security = 50,
                                                               .bbs = "Test BBS"});
    options.command = {TAVERN_DOOR, dir.Write("node" + std::to_string(node) + "/DOOR32.SYS", drop)};
    options.workDir = doorDir.path;
    options.environment = {mode.variable, "DOORKIT_LOG=" + dir.Path("tavern.log")};
    auto door = std::make_unique<DoorTerminal>(options);
    EXPECT_TRUE(door->WaitForText("Leave the tavern")) << alias << "\n" << door->Screen() << door->Diagnostics();
    return door;
  }

  // The row that holds `text` (0: none).
  static int RowWith(const DoorTerminal& door, const std::string& text) {
    for (int row = 1; row <= 24; ++row)
      if (door.Row(row).find(text) != std::string::npos) return row;
    return 0;
  }

  // Lets every door run a little, each read in turn, so that none waits on
  // a full terminal while another is watched.
  static void Settle(const std::vector<DoorTerminal*>& doors) {
    for (DoorTerminal* door : doors) door->Settle(0.02);
  }

  // Until `ready`, watching `door` and letting the others run (10 s).
  static bool WaitOn(DoorTerminal& door, const std::vector<DoorTerminal*>& others,
                     const std::function<bool()>& ready) {
    for (int pass = 0; pass < 200; ++pass) {
      if (door.WaitUntil(ready, 0.03)) return true;
      Settle(others);
    }
    return false;
  }

  TempDir dir;
  TempDir doorDir;
};

TEST_F(TavernRoom, CallersSeeWhoIsHereAndHearWhatTheOthersSay) {
  for (const DoorMode& mode : doorModes) {
    auto ann = Enter("ann", 1, 1, mode);
    auto bob = Enter("bob", 2, 1, mode);
    // Each shows the other under the status row, the first while it waits
    // at the menu.
    EXPECT_EQ(bob->Row(2), "  Also here: ann") << mode.name << "\n" << bob->Screen();
    ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return ann->Row(2) == "  Also here: bob"; }))
        << mode.name << "\n" << ann->Screen();
    EXPECT_EQ(ann->CellAttr(2, 3), 0x0B);

    // Bob says a line: Ann's bottom row shows it, her menu as it was.
    bob->Send("r");
    ASSERT_TRUE(bob->WaitForText("Your line:")) << bob->Screen();
    bob->Send("The ale is warm tonight\r");
    ASSERT_TRUE(bob->WaitForText("The room hears you.")) << bob->Screen();
    ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return RowWith(*ann, "bob says: The ale is warm tonight") == 24; }))
        << mode.name << "\n" << ann->Screen();
    EXPECT_EQ(ann->CellAttr(24, 3), 0x0E);
    EXPECT_EQ(RowWith(*ann, "[A] Look at the sign over the door"), 6) << ann->Screen();

    // Ann in the guest book's field, her name half typed: what Bob says
    // comes, and the field goes on where it was.
    ann->Send("s");
    ASSERT_TRUE(ann->WaitForText("Your name:")) << ann->Screen();
    ann->Send("\x7f\x7f\x7f" "Annie");
    ASSERT_TRUE(ann->WaitForText("Your name: Annie")) << ann->Screen();
    bob->Send("x");
    ASSERT_TRUE(bob->WaitForText("Your choice:"));
    bob->Send("r");
    ASSERT_TRUE(bob->WaitForText("Your line:"));
    bob->Send("Sign it well\r");
    ASSERT_TRUE(bob->WaitForText("The room hears you.")) << bob->Screen();
    ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return RowWith(*ann, "bob says: Sign it well") == 24; }))
        << mode.name << "\n" << ann->Screen();
    ann->Send(" B\r");
    ASSERT_TRUE(ann->WaitForText("The innkeeper writes: Annie B")) << ann->Screen();
    ann->Send("x");
    ASSERT_TRUE(ann->WaitForText("Your choice:"));

    // A third caller comes and is killed outright (no ending at all): gone
    // from Ann's row all the same.
    auto cat = Enter("cat", 3, 1, mode);
    ASSERT_TRUE(WaitOn(*ann, {bob.get(), cat.get()}, [&] { return ann->Row(2) == "  Also here: bob, cat"; }))
        << mode.name << "\n" << ann->Screen();
    cat->Signal(SIGKILL);
    ASSERT_TRUE(cat->WaitForExit(5));
    ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return ann->Row(2) == "  Also here: bob"; }))
        << mode.name << "\n" << ann->Screen();

    // Bob hangs up: Ann is alone, and her line reaches nobody.
    bob->CloseLink();
    ASSERT_TRUE(bob->WaitForExit(10));
    EXPECT_EQ(bob->ExitStatus(), 0);
    ASSERT_TRUE(WaitOn(*ann, {}, [&] { return ann->Row(2) == "  Also here: nobody else"; }))
        << mode.name << "\n" << ann->Screen();
    ann->Send("r");
    ASSERT_TRUE(ann->WaitForText("Your line:"));
    ann->Send("Hello?\r");
    ASSERT_TRUE(ann->WaitForText("Nobody else is here to hear you.")) << ann->Screen();
    ann->Send("x");
    ASSERT_TRUE(ann->WaitForText("Your choice:"));
    ann->Send("q");
    ExpectEnded(*ann, 0, mode.name);
  }
}

// A plain caller has no rows to spare: what is said comes on a line of its
// own under the prompt it waits at, and the prompt again (with the name
// typed so far, in the guest book).
TEST_F(TavernRoom, APlainCallerHearsTheRoomUnderThePromptItWaitsAt) {
  auto ann = Enter("ann", 1, 0, doorModes[0]);
  auto bob = Enter("bob", 2, 1, doorModes[0]);
  ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return RowWith(*ann, "Also here: bob") != 0; })) << ann->Screen();
  const auto say = [&](const std::string& line) {
    bob->Send("r");
    ASSERT_TRUE(bob->WaitForText("Your line:"));
    bob->Send(line + "\r");
    ASSERT_TRUE(bob->WaitForText("The room hears you.")) << bob->Screen();
    bob->Send("x");
    ASSERT_TRUE(bob->WaitForText("Your choice:"));
  };
  say("Evening all");
  ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return RowWith(*ann, "bob says: Evening all") != 0; }))
      << ann->Screen();
  int row = RowWith(*ann, "bob says: Evening all");
  EXPECT_EQ(ann->Row(row + 1), "  Your choice:") << ann->Screen();
  EXPECT_EQ(ann->CursorY(), row + 1);

  ann->Send("s");
  ASSERT_TRUE(ann->WaitForText("Your name: ann")) << ann->Screen();
  ann->Send("e");
  ASSERT_TRUE(ann->WaitForText("Your name: anne")) << ann->Screen();
  say("Welcome, Anne");
  ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return RowWith(*ann, "bob says: Welcome, Anne") != 0; }))
      << ann->Screen();
  row = RowWith(*ann, "bob says: Welcome, Anne");
  ASSERT_TRUE(ann->WaitUntil([&] { return ann->Row(row + 1) == "  Your name: anne"; })) << ann->Screen();
  ann->Send("\r");
  ASSERT_TRUE(ann->WaitForText("The innkeeper writes: anne")) << ann->Screen();
  ann->Send("x");
  ASSERT_TRUE(ann->WaitForText("Your choice:"));
  ann->Send("q");
  ExpectEnded(*ann, 0, "plain");
  bob->Send("q");
  ExpectEnded(*bob, 0, "ANSI");
}

}  // namespace
