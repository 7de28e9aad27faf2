// One node of a busy room, as the room's stress test runs it: it joins the
// room "stress", waits until NODES nodes have joined, then sends COUNT
// numbered lines to every other node, a round at a time, trying again
// while a queue is full and giving up on a node that has left; meanwhile it
// takes the lines that come and checks that each sender's arrive in order,
// once. It writes to REPORT:
//
//   "bad NODE: FROM sent K after J"   a line out of order or twice
//   "done NODE: FROM=K ... | N1 N2"   when it has sent all it could and
//                                     has every line of each trading node
//                                     (1 to NODES) still in the room, then
//                                     who is in the room
//
// and stays in the room, taking lines, until its input ends (the test's
// hang-up), so that the others can finish.
//
// Where descriptor 3 is open, it writes one byte there every 50 rounds: the
// test kills a node at a moment of its trade that way.
//
//   room_worker DROPFILE NODES COUNT REPORT
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <doorkit/doorkit.h>

using namespace doorkit;

namespace {

int report = -1;

void Report(const std::string& line) {
  const std::string whole = line + "\n";
  if (write(report, whole.data(), whole.size()) != static_cast<ssize_t>(whole.size())) std::_Exit(4);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const int nodes = std::atoi(argv[2]);
  const int count = std::atoi(argv[3]);
  report = open(argv[4], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (report < 0 || OpenSession(argv[1]) != dropFileOpened) return 2;
  const std::int32_t self = Session.node;
  if (const RoomResult joined = JoinRoom("stress", "trading"); !joined) {
    Report("bad " + std::to_string(self) + ": " + joined.reason);
    return 3;
  }
  std::map<std::int32_t, int> next;  // the number each sender's next line must have
  OnRoomMessage([&](const RoomMessage& message) {
    const int number = std::atoi(std::string(message.line).c_str());
    int& expected = next[message.from];
    if (number != expected)
      Report("bad " + std::to_string(self) + ": " + std::to_string(message.from) + " sent " + std::to_string(number) +
             " after " + std::to_string(expected - 1));
    expected = number + 1;
  });
  const auto wait = [] { WaitKey({.withinMs = 2}); };
  // Every node has joined (a node killed since stays counted): each leaves
  // a file "joined.N" beside the report once it is in the room.
  const std::string report = argv[4];
  const std::string joinedDir = report.substr(0, report.rfind('/') + 1);
  close(open((joinedDir + "joined." + std::to_string(self)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  for (int node = 1; node <= nodes;) {
    if (access((joinedDir + "joined." + std::to_string(node)).c_str(), F_OK) == 0)
      ++node;
    else
      wait();
  }

  // Round k: line k to every other node still there.
  std::map<std::int32_t, bool> gone;
  const bool progress = fcntl(3, F_GETFD) != -1;
  for (int k = 0; k < count; ++k) {
    if (progress && k % 50 == 0 && write(3, "r", 1) != 1) return 4;
    for (int node = 1; node <= nodes; ++node) {
      if (node == self || gone[node]) continue;
      const std::string line = std::to_string(k);
      for (;;) {
        const Delivery sent = SendToNode(node, line);
        if (sent == Delivery::sent) break;
        if (sent != Delivery::full) {
          gone[node] = true;
          break;
        }
        wait();  // the other takes its lines while this one takes its own
      }
    }
  }
  // Every line of each node still in the room.
  for (;;) {
    bool all = true;
    for (const RoomMember& member : RoomMembers()) {
      const auto from = next.find(member.node);
      const bool trading = member.node != self && member.node <= nodes;
      if (trading && (from == next.end() ? 0 : from->second) < count) all = false;
    }
    if (all) break;
    wait();
  }
  std::string done = "done " + std::to_string(self) + ":";
  for (const auto& [from, expected] : next) done += " " + std::to_string(from) + "=" + std::to_string(expected);
  done += " |";
  for (const RoomMember& member : RoomMembers()) done += " " + std::to_string(member.node);
  Report(done);
  for (;;) GetKey();
}
