// The door's room: joining, the list of who is there, lines to a node and
// to the room, the queue's bound, a node that has left or was killed, and
// lines handed over while the door waits for a key. Other nodes are child
// processes of the test, each a node of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <doorkit/datafile.h>
#include <doorkit/input.h>
#include <doorkit/room.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

#include "temp_dir.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

class RoomTest : public ::testing::Test {
 protected:
  void SetUp() override { Node(1, "ann"); }
  void TearDown() override {
    for (pid_t pid : children) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    LeaveRoom();
  }

  // This process as node `node` of a fresh kit, in the test's data folder.
  void Node(int node, const char* alias) {
    UseFakePlatform();
    SetDataDirectory(dir.path);
    Session.node = node;
    Session.aliasName = alias;
    StartSessionClock(60);
  }

  // Another node: a child that joins, says `lines` to node 1 and then
  // waits (its lines to a node are taken from a pipe, one a line).
  pid_t OtherNode(int node, const char* alias, const std::vector<std::string>& lines = {}) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      Node(node, alias);
      if (!JoinRoom("game", "fighting")) _exit(3);
      for (const std::string& line : lines)
        if (SendToNode(1, line) != Delivery::sent) _exit(4);
      ssize_t ignored = write(ready[1], "j", 1);
      (void)ignored;
      for (;;) pause();
    }
    close(ready[1]);
    char joined = 0;
    EXPECT_EQ(read(ready[0], &joined, 1), 1) << "node " << node << " did not join";
    close(ready[0]);
    children.push_back(pid);
    return pid;
  }

  static std::vector<int> Nodes() {
    std::vector<int> nodes;
    for (const RoomMember& member : RoomMembers()) nodes.push_back(member.node);
    return nodes;
  }

  TempDir dir;
  std::vector<pid_t> children;
};

TEST_F(RoomTest, EachNodeSeesWhoIsThereAndWhatTheyDo) {
  ASSERT_TRUE(JoinRoom("game", "at the menu"));
  OtherNode(2, "bob");
  OtherNode(7, "cy");
  const std::vector<RoomMember> members = RoomMembers();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].node, 1);
  EXPECT_EQ(members[0].alias, "ann");
  EXPECT_EQ(members[0].doing, "at the menu");
  EXPECT_EQ(members[1].alias, "bob");
  EXPECT_EQ(members[1].doing, "fighting");
  EXPECT_EQ(members[2].node, 7);
  SetDoing("in the shop");
  EXPECT_EQ(RoomMembers()[0].doing, "in the shop");
  // Another door's room, and the same room of another data folder, are
  // rooms of their own.
  TempDir elsewhere;
  LeaveRoom();
  SetDataDirectory(elsewhere.path);
  ASSERT_TRUE(JoinRoom("game"));
  EXPECT_EQ(Nodes(), std::vector<int>{1});
  SetDataDirectory(dir.path);
  ASSERT_TRUE(JoinRoom("other"));
  EXPECT_EQ(Nodes(), std::vector<int>{1});
}

TEST_F(RoomTest, ANodeKilledOrLeftIsGoneAtOnceAndItsLinesAreRefused) {
  ASSERT_TRUE(JoinRoom("game"));
  const pid_t bob = OtherNode(2, "bob");
  OtherNode(3, "cy");
  EXPECT_EQ(Nodes(), (std::vector<int>{1, 2, 3}));
  kill(bob, SIGKILL);
  waitpid(bob, nullptr, 0);
  // Gone from the list at once, its files cleared.
  EXPECT_EQ(Nodes(), (std::vector<int>{1, 3}));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path("game.room")))
    if (entry.path().filename().string().starts_with("2")) ++files;
  EXPECT_EQ(files, 0);
  EXPECT_EQ(SendToNode(2, "anyone?"), Delivery::left);
  EXPECT_EQ(SendToNode(9, "never came"), Delivery::left);
  EXPECT_EQ(SendToNode(3, "hello"), Delivery::sent);
  // The same node twice is refused while the first lives.
  const pid_t pid = fork();
  if (pid == 0) {
    Node(3, "impostor");
    _exit(JoinRoom("game") ? 0 : 5);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST_F(RoomTest, LinesComeInOrderAndAreHandedOverWhileTheDoorWaits) {
  ASSERT_TRUE(JoinRoom("game"));
  OtherNode(2, "bob", {"one", "two", "three"});
  RoomMessage message;
  for (const char* line : {"one", "two", "three"}) {
    ASSERT_TRUE(TakeRoomMessage(message));
    EXPECT_EQ(message.from, 2);
    EXPECT_EQ(message.alias, "bob");
    EXPECT_EQ(message.line, line);
    EXPECT_FALSE(message.toRoom);
  }
  EXPECT_FALSE(TakeRoomMessage(message));
  // While the door waits for a key, the handler gets each line.
  std::vector<std::string> got;
  OnRoomMessage([&](const RoomMessage& m) { got.push_back(std::string(m.alias.View()) + ": " + std::string(m.line.View())); });
  OtherNode(3, "cy", {"are you there?"});
  Fake().TypeAt(1, "x");
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(got, std::vector<std::string>{"cy: are you there?"});
  // A line to the room reaches every other node, and only them.
  EXPECT_EQ(SendToRoom("hello all").sent, 2);
}

TEST_F(RoomTest, AFullQueueIsToldToTheSender) {
  ASSERT_TRUE(JoinRoom("game"));
  const pid_t pid = fork();
  if (pid == 0) {
    Node(2, "bob");
    if (!JoinRoom("game")) _exit(3);
    int sent = 0;
    Delivery last = Delivery::sent;
    while ((last = SendToNode(1, std::string(200, 'x'))) == Delivery::sent) ++sent;
    _exit(last == Delivery::full && sent > 100 && sent < 2000 ? 0 : 6);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // What was queued is there, whole, for the taking.
  RoomMessage message;
  int taken = 0;
  while (TakeRoomMessage(message)) {
    EXPECT_EQ(message.line.size(), 200u);
    ++taken;
  }
  EXPECT_GT(taken, 100);
}

TEST_F(RoomTest, NoRoomNoLines) {
  EXPECT_FALSE(InRoom());
  EXPECT_EQ(SendToNode(2, "x"), Delivery::notInRoom);
  EXPECT_TRUE(RoomMembers().empty());
  EXPECT_FALSE(JoinRoom("../elsewhere"));
  EXPECT_FALSE(JoinRoom(""));
}

// The room's files, folder and FIFOs go through the files table: each of
// their failures is the join's result with its reason, and nothing of a
// join that failed stays in the room.
TEST_F(RoomTest, EachFailureOfTheRoomsFilesIsTheJoinsResultAndLeavesNothing) {
  const std::string room = dir.path + "/game.room";
  const struct {
    const char* name;
    std::string path;
    FileFault fault;
    const char* reason;
  } cases[] = {
      {"the folder cannot be made", room, {.folderError = EACCES}, "the room " },
      {"the FIFO cannot be made", room + "/1-*", {.fifoError = ENOSPC}, "the room's line "},
      {"the FIFO cannot be opened", room + "/1-*", {.openError = EMFILE}, "the room's line "},
      {"the node's record cannot be written", room + "/.*", {.writeError = ENOSPC}, "the room "},
      {"the record cannot be put in place", room + "/1.node", {.replaceError = EIO}, "the room "},
  };
  for (const auto& c : cases) {
    Fake().faults.clear();
    Fake().faults[c.path] = c.fault;
    const RoomResult joined = JoinRoom("game", "fighting");
    EXPECT_FALSE(joined) << c.name;
    EXPECT_FALSE(InRoom()) << c.name;
    EXPECT_NE(joined.reason.find(c.reason), std::string::npos) << c.name << ": " << joined.reason;
    Fake().faults.clear();
    std::vector<std::string> left;
    if (std::filesystem::exists(room))
      for (const auto& entry : std::filesystem::directory_iterator(room))
        if (entry.path().filename() != "room.lock") left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << c.name << ": " << testing::PrintToString(left);
  }
  // Once the files work again, the join does.
  EXPECT_TRUE(JoinRoom("game", "fighting"));
}

// A node file whose lock another process holds is a living node's: it is
// listed and never cleared; a line to a node whose FIFO cannot be opened
// is refused as to a node that has left.
TEST_F(RoomTest, ABusyLockIsALivingNodeAndAFifoThatCannotBeOpenedIsANodeGone) {
  OtherNode(2, "bob");
  ASSERT_TRUE(JoinRoom("game", "fighting"));
  const std::string room = dir.path + "/game.room";
  Fake().faults[room + "/2.node"] = {.lockBusy = true};
  EXPECT_EQ(Nodes(), (std::vector<int>{1, 2}));
  Fake().faults.clear();
  for (const auto& entry : std::filesystem::directory_iterator(room))
    if (entry.path().filename().string().starts_with("2-")) Fake().faults[entry.path().string()] = {.openError = ENXIO};
  EXPECT_EQ(SendToNode(2, "hello"), Delivery::left);
  Fake().faults.clear();
  EXPECT_EQ(SendToNode(2, "hello"), Delivery::sent);
}

}  // namespace
