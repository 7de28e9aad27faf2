// The doors against a hostile client, caller and node: windows of any size
// a client may report, resizes while a window is open, hang-ups before the
// session is open, long menus, hot keys in either case.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "door_terminal.h"
#include "doors.h"
#include "screen_cells.h"
#include "temp_dir.h"

namespace {

class Hostile : public testing::Test {
 protected:
  Hostile() { LayOutTavern(doorDir.path); }

  DoorOptions Tavern(const std::string& link = "") {
    DoorOptions options;
    options.command = {TAVERN_DOOR, dir.Write("DOOR32.SYS", Door32())};
    options.workDir = doorDir.path;
    options.link = link;
    options.environment = {"DOORKIT_LOG=" + dir.Path("tavern.log")};
    return options;
  }

  TempDir dir;
  TempDir doorDir;
};

// A window of any size the pty or a telnet client reports reaches the
// menu, with the memory and about the time an 80 by 24 one takes: the
// kept screen holds the cells a door can address (at most 255 by 255).
TEST_F(Hostile, AnyReportedWindowSizeCostsWhatAnOrdinaryOneDoes) {
  struct Size {
    int columns, rows;
  };
  const Size sizes[] = {{80, 24}, {0, 0}, {1, 1}, {255, 255}, {20000, 20000}, {65535, 65535}};
  for (const char* link : {"", "telnet"}) {
    long baselineKb = 0;
    for (const Size& size : sizes) {
      const std::string what = std::string(*link ? "telnet" : "pty") + " " + std::to_string(size.columns) + "x" +
                               std::to_string(size.rows);
      DoorOptions options = Tavern(link);
      options.reportedColumns = size.columns;
      options.reportedRows = size.rows;
      DoorTerminal door(options);
      // A window too small for the menu shows the prompt at least.
      const bool menuFits = size.columns == 0 || size.columns >= 80;
      ASSERT_TRUE(door.WaitForText(menuFits ? "Leave the tavern" : "Your choice:")) << what << "\n" << door.Screen();
      const double toMenu = door.SecondsSinceStart();
      door.Send("q");
      ExpectEnded(door, 0, what);
      std::printf("%s: the menu after %.1f ms, peak memory %ld KiB\n", what.c_str(), toMenu * 1000,
                  door.MaxResidentKb());
      if (size.columns == 80) baselineKb = door.MaxResidentKb();
      // A bound, not a measurement: a kept screen of the reported size
      // would take gigabytes.
      EXPECT_LT(door.MaxResidentKb(), baselineKb + 8 * 1024) << what;
    }
  }
}

// The menu's window stays open while the caller's window grows (or a
// client repeats its size): the innkeeper's pop-up, opened and closed
// over it, puts back every cell of the menu.
TEST_F(Hostile, AResizeWhileAWindowIsOpenLosesNothingUnderIt) {
  for (const char* link : {"", "telnet"}) {
    for (const bool whilePopUpIsOpen : {false, true}) {
      const std::string what = std::string(*link ? "telnet" : "pty") + (whilePopUpIsOpen ? ", pop-up open" : "");
      DoorTerminal door(Tavern(link));
      ASSERT_TRUE(door.WaitForText("Leave the tavern")) << what;
      // The bar on [T], where the menu goes on after the pop-up.
      door.Send("\x1b[B\x1b[B");
      ASSERT_TRUE(door.WaitUntil([&] { return door.CellAttr(8, 6) == 0x1F; })) << what;
      door.Settle(0.1);
      const Cells before = CellsOf(door);
      if (!whilePopUpIsOpen) {
        door.Resize(24, 80, 30, 100);
        door.Resize(24, 80, 30, 100);
        door.Resize(24, 80, 32, 120);
      }
      door.Send("t");
      ASSERT_TRUE(door.WaitForText("minutes left.")) << what;
      if (whilePopUpIsOpen) door.Resize(24, 80, 30, 100);
      door.Send("x");
      ASSERT_TRUE(door.WaitUntil([&] { return CellsOf(door) == before; }, 3))
          << what << ":\n" << Difference(CellsOf(door), before);
      door.Send("q");
      ExpectEnded(door, 0, what);
    }
  }
}

// A listener whose queue is full: a connection to it waits (its SYN goes
// unanswered) until the door gives up.
struct FullListener {
  FullListener() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    listen(listener, 0);
    for (int& fill : filling) {
      fill = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(fill, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    usleep(100'000);
  }
  ~FullListener() {
    close(listener);
    for (int fill : filling) close(fill);
  }
  int listener = -1;
  int filling[3] = {};
  int port = 0;
};

// A hang-up or termination at any moment of the start: while the door
// waits for the board's connection, while it asks the terminal which
// character set it speaks (a terminal that never answers), and before the
// door's own first step (sent at once, while the signals were still
// blocked, so that it is taken as soon as the kit can, in the middle of
// opening the session). Each ends the door with status 0 and the modes as
// they were. The door starts with the signals blocked every time: on a
// slow start (under valgrind) a signal that comes before the kit is
// loaded waits for it, as one sent later is taken where the door is.

TEST_F(Hostile, AHangUpAtAnyMomentOfTheStartEndsTheDoorWithStatusZero) {
  const FullListener full;
  struct Case {
    const char* name;
    bool sample;
    const char* link;    // DOORKIT_LINK, as the sysop sets it
    bool neverAnswers;   // the terminal ignores the probe
    double after;        // seconds from the start
  };
  const std::string connect = "DOORKIT_LINK=connect:127.0.0.1:" + std::to_string(full.port);
  const Case cases[] = {
      {"connecting to the board", true, connect.c_str(), false, 0.3},
      {"connecting to the board (example door)", false, connect.c_str(), false, 0.3},
      {"during the probe", false, nullptr, true, 0.15},
      {"before the first step (sample door)", true, nullptr, false, 0},
      {"before the first step (example door)", false, nullptr, false, 0},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGHUP, SIGTERM}) {
      const std::string what = std::string(c.name) + (signal == SIGHUP ? ", SIGHUP" : ", SIGTERM");
      DoorOptions options = Tavern();
      if (c.sample) {
        dir.Write("zandrel.cfg", "art/\n");
        options.command = {SampleDoor(), dir.Path("DOOR32.SYS")};
        options.workDir = dir.path;
      }
      if (c.link != nullptr) options.environment.push_back(c.link);
      if (c.neverAnswers) options.answer = [](std::string_view) { return std::string(); };
      options.signalsBlocked = true;
      DoorTerminal door(options);
      if (c.after > 0) door.Settle(c.after);
      ASSERT_FALSE(door.Exited()) << what << "\n" << door.Diagnostics();
      const double sent = door.SecondsSinceStart();
      door.Signal(signal);
      ExpectEnded(door, 0, what);
      // Long before the connection or the probe would have given up.
      EXPECT_LT(door.SecondsToExit() - sent, 3) << what;
    }
  }
}

// Menus of any length, for both kinds of caller, on the screen they have:
// the lightbar scrolls within the rows below its top; a plain caller's
// list comes a page at a time, every item with a key on its page.
TEST_F(Hostile, AMenuOfAnyLengthWorksForBothCallersAndStaysOnTheScreen) {
  for (const int items : {70, 300}) {
    for (const int emulation : {1, 0}) {
      const std::string what = std::to_string(items) + " items, " + (emulation == 1 ? "ANSI" : "plain");
      DoorOptions options;
      options.command = {LIBRARY_DOOR, dir.Write("DOOR32.SYS", Door32(60, emulation)),
                         "menu" + std::to_string(items)};
      options.workDir = dir.path;
      DoorTerminal door(options);
      ASSERT_TRUE(door.WaitForText("item 1")) << what;
      if (emulation == 1) {
        // Rows 3 to 24: 22 items, the bar drawn last on the first; End
        // brings the last onto the bottom row.
        ASSERT_TRUE(door.WaitUntil([&] { return door.CellAttr(3, 1) == 0x1F; })) << what;
        EXPECT_EQ(door.Row(24), "item 22") << what;
        door.Send("\x1b[F");
        const std::string last = "item " + std::to_string(items);
        ASSERT_TRUE(door.WaitUntil([&] { return door.Row(24).starts_with(last); })) << what << "\n" << door.Screen();
        EXPECT_EQ(door.Row(3), "item " + std::to_string(items - 21)) << what;
        EXPECT_EQ(door.CellAttr(24, 1), 0x1F) << what;
        door.Send("\x1b[A\r");
        ASSERT_TRUE(door.WaitForText("took item " + std::to_string(items - 1))) << what << "\n" << door.Screen();
      } else {
        // Pages of 21 items, lettered afresh: the last page's last item.
        ASSERT_TRUE(door.WaitForText("[+] Next page")) << what << "\n" << door.Screen();
        EXPECT_NE(door.Screen().find("[U] item 21\n[+] Next page"), std::string::npos) << what << "\n" << door.Screen();
        const int pages = (items + 20) / 21;
        for (int page = 1; page < pages; ++page) {
          const std::string first = "] item " + std::to_string(page * 21 + 1);
          door.Send("+");
          ASSERT_TRUE(door.WaitForText(first)) << what << "\n" << door.Screen();
        }
        EXPECT_NE(door.Screen().find("[-] Previous page"), std::string::npos) << what;
        const std::string lastItem = "item " + std::to_string(items);
        const std::size_t at = door.Screen().find("] " + lastItem);
        ASSERT_NE(at, std::string::npos) << what << "\n" << door.Screen();
        door.Send(std::string(1, door.Screen()[at - 1]));
        ASSERT_TRUE(door.WaitForText("took " + lastItem)) << what << "\n" << door.Screen();
      }
      door.Send("\r");
      ExpectEnded(door, 0, what);
    }
  }
}

// The log on a file system with 30 bytes left: the next line does not
// fit, so it is not in the log at all (never the 30 bytes of it that
// would fit), and standard error has the reason and the line; once there
// is room again, the next node's line starts a line of its own.
TEST_F(Hostile, ALineTheLogsDiskCannotTakeIsNotTornButKeptOnStandardError) {
  const std::string logDir = dir.Path("logfs");
  std::filesystem::create_directory(logDir);
  if (std::system(("mount -t tmpfs -o size=64k tmpfs " + logDir + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (not root, or no right to mount)";
  struct Unmount {
    std::string at;
    ~Unmount() { std::system(("umount " + at).c_str()); }
  } unmount{logDir};
  // Whole lines of earlier nodes, 30 bytes short of the log's page, then
  // the rest of the file system filled.
  const std::string log = logDir + "/tavern.log";
  std::string earlier;
  while (earlier.size() + 40 <= 4096 - 30) earlier += "2026-12-24 21:00:00 node 9 ann: earlier\n";
  earlier += std::string(4096 - 30 - earlier.size() - 1, '.') + "\n";
  std::ofstream(log, std::ios::binary) << earlier;
  {
    std::ofstream filler(logDir + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
  }
  const auto Log = [&log] {
    std::ifstream in(log, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const bool room : {false, true}) {
    if (room) std::filesystem::remove(logDir + "/filler");
    DoorOptions options = Tavern();
    options.environment = {"DOORKIT_LOG=" + log};
    DoorTerminal door(options);
    ASSERT_TRUE(door.WaitForText("Leave the tavern"));
    door.Send("s");
    ASSERT_TRUE(door.WaitForText("Your name: jcaller"));
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText("Press any key"));
    door.Send("xq");
    ASSERT_TRUE(door.WaitForExit(10));
    EXPECT_EQ(door.ExitStatus(), 0);
    if (!room) {
      EXPECT_EQ(Log(), earlier);
      EXPECT_NE(door.Diagnostics().find("doorkit: the log " + log +
                                        " cannot be written (No space left on device): logging to standard error\n"),
                std::string::npos)
          << door.Diagnostics();
      EXPECT_NE(door.Diagnostics().find(" node 1 jcaller: signed the guest book as jcaller\n"), std::string::npos)
          << door.Diagnostics();
    } else {
      const std::string now = Log();
      ASSERT_TRUE(now.starts_with(earlier)) << now.substr(earlier.size() > 40 ? earlier.size() - 40 : 0);
      const std::string added = now.substr(earlier.size());
      EXPECT_TRUE(added.starts_with("20")) << added;
      EXPECT_NE(added.find(" node 1 jcaller: signed the guest book as jcaller\n"), std::string::npos) << added;
      EXPECT_EQ(door.Diagnostics(), "");
    }
  }
}

}  // namespace
