// The league on folders: three boards (1 and 2 linked, 2 and 3 linked, 3
// reached from 1 through 2), the mailer played by the test, which carries
// what each board's outbound lists into the other's inbound as binkd does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <doorkit/datafile.h>
#include <doorkit/league.h>
#include <doorkit/testing.h>

#include "temp_dir.h"

using namespace doorkit;
namespace fs = std::filesystem;

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sender's number in a packet's name ("L7-1-2-<epoch>-<number>-<code>.lgp").
int SequenceOf(const std::string& name) {
  std::size_t at = 0;
  for (int dash = 0; dash < 4; ++dash) at = name.find('-', at) + 1;
  return std::stoi(name.substr(at));
}

class League : public ::testing::Test {
 protected:
  void SetUp() override { test::UseFakePlatform(); }

  // Board `node`'s settings: its folders in the test's directory, the node
  // list as its sysop writes it.
  LeagueSettings Board(int node) const {
    LeagueSettings league;
    league.league = 7;
    league.node = node;
    league.game = "season 3";
    league.key = "a shared secret";
    const std::string base = dir.path + "/board" + std::to_string(node);
    league.outbound = base + "/outbound";
    league.inbound = base + "/inbound";
    league.folder = base + "/league";
    league.tree = true;
    // binkd's folders, as its configuration names them (the league makes
    // none of them).
    fs::create_directories(league.inbound);
    fs::create_directories(league.outbound);
    if (hubs) {
      // Two hubs linked to each other, each feeding its spokes (3 to 5 on
      // hub 1, 6 and 7 on hub 2); every other board reached through them.
      const auto hubOf = [](int n) { return n <= 2 ? 0 : n <= 5 ? 1 : 2; };
      for (int n = 1; n <= 7; ++n) {
        LeagueNode other{n, "21:1/" + std::to_string(n * 100), 0, "", "Board " + std::to_string(n)};
        const bool linked = n == node || (hubOf(n) == 0 && hubOf(node) == 0) || hubOf(node) == n || hubOf(n) == node;
        if (!linked) {
          other.address.clear();
          other.via = hubOf(node) != 0 ? hubOf(node) : hubOf(n);
        }
        league.nodes.push_back(other);
      }
      return league;
    }
    const LeagueNode one{1, "21:1/100", 0, "", "Board One"}, two{2, "21:1/200", 0, "", "Board Two"},
        three{3, "21:1/300", 0, "", "Board Three"};
    if (node == 1) league.nodes = {one, two, {3, "", 2, "", "Board Three"}};
    if (node == 2) league.nodes = {one, two, three};
    if (node == 3) league.nodes = {{1, "", 2, "", "Board One"}, two, three};
    return league;
  }

  // The mailer: what board `from` lists for `to`'s address goes to `to`'s
  // inbound (the file deleted after sending, as "^" asks), the .flo gone.
  int Carry(int from, int to) const {
    char flo[16];
    std::snprintf(flo, sizeof flo, "%04x%04x.flo", 1, to * 100);
    const std::string list = dir.path + "/board" + std::to_string(from) + "/outbound/" + flo;
    std::ifstream in(list);
    int carried = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] != '^') continue;
      const std::string file = line.substr(1);
      if (!fs::exists(file)) continue;
      fs::copy_file(file, Board(to).inbound + "/" + fs::path(file).filename().string(),
                    fs::copy_options::overwrite_existing);
      fs::remove(file);
      ++carried;
    }
    fs::remove(list);
    return carried;
  }

  // Board `node`'s maintenance: what it delivered, as "id:type:data".
  std::vector<std::string> Receive(int node, LeagueReceipt* receipt = nullptr) const {
    std::vector<std::string> got;
    const LeagueReceipt r = ReceiveLeaguePackets(Board(node), [&](const LeaguePacket& p) {
      got.push_back(p.id.substr(0, p.id.find('-')) + ":" + std::to_string(p.type) + ":" + p.data);
      return true;
    });
    EXPECT_TRUE(r.result) << r.result.reason;
    if (receipt != nullptr) *receipt = r;
    return got;
  }

  // binkd's .flo for board `to` in the default zone.
  static std::string FloName(int to) {
    char flo[16];
    std::snprintf(flo, sizeof flo, "%04x%04x.flo", 1, to * 100);
    return flo;
  }

  // The packets board `from` lists for board `to`.
  int Listed(int from, int to) const {
    std::ifstream in(dir.path + "/board" + std::to_string(from) + "/outbound/" + FloName(to));
    int n = 0;
    for (std::string line; std::getline(in, line);) n += !line.empty() && line[0] == '^';
    return n;
  }

  // The league's packets in board `node`'s inbound.
  int InInbound(int node) const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(Board(node).inbound))
      n += entry.path().filename().string().find(".lgp") != std::string::npos;
    return n;
  }

  TempDir dir;
  bool hubs = false;  // the boards of Board(): three in a row, or two hubs and five spokes
};

TEST_F(League, APacketIsListedInTheFloBinkdReadsForTheAddressAndDeletedAfterSending) {
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 5, "hello"));
  const std::string flo = Contents(Board(1).outbound + "/000100c8.flo");
  ASSERT_EQ(flo.front(), '^') << flo;
  ASSERT_EQ(flo.back(), '\n');
  const std::string packet = flo.substr(1, flo.size() - 2);
  EXPECT_EQ(packet.front(), '/');  // an absolute path, as binkd wants
  EXPECT_TRUE(fs::path(packet).filename().string().starts_with("L7-1-2-")) << packet;
  // Its number, and the first bytes of its code: no other packet's name.
  EXPECT_EQ(SequenceOf(fs::path(packet).filename().string()), 1) << packet;
  EXPECT_TRUE(packet.ends_with(".lgp")) << packet;
  EXPECT_TRUE(fs::exists(packet));
  EXPECT_FALSE(fs::exists(Board(1).outbound + "/000100c8.bsy"));
  // Names never repeat: the next packet has the next number.
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 5, "again"));
  EXPECT_NE(Contents(Board(1).outbound + "/000100c8.flo").find("-2-"), std::string::npos);

  // Another zone, a point, and a node with an obox of its own.
  struct Case {
    const char* address;
    const char* obox;
    const char* where;  // in the outbound, or the obox
  };
  const Case cases[] = {
      {"2:5020/1@fidonet", "", "outbound.002/139c0001.flo"},
      {"21:1/200.3", "", "outbound/000100c8.pnt/00000003.flo"},
      {"21:1/200", "obox2", "obox2"},
  };
  for (const Case& c : cases) {
    LeagueSettings league = Board(1);
    league.nodes[1].address = c.address;
    if (*c.obox != '\0') {
      league.nodes[1].obox = dir.path + "/" + c.obox;
      fs::create_directories(league.nodes[1].obox);
    }
    ASSERT_TRUE(SendLeaguePacket(league, 2, 1, "x")) << c.address;
    const std::string where = dir.path + "/" + (*c.obox != '\0' ? "" : "board1/") + c.where;
    ASSERT_TRUE(fs::exists(where)) << c.address << ": " << where;
    if (*c.obox != '\0') {
      EXPECT_EQ(std::distance(fs::directory_iterator(where), fs::directory_iterator()), 1) << "the packet alone";
    }
  }
}

TEST_F(League, PacketsArriveOnceAndInTheirSendersOrderWhateverTheMailerDoes) {
  for (const char* line : {"first", "second", "third"}) ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 9, line));
  // The mailer brings the third and second before the first: they wait.
  const std::string sent = Board(1).folder + "/sent/2/";  // listed for board 2
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(sent)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 3u);
  for (int i : {2, 1}) fs::copy_file(sent + names[static_cast<std::size_t>(i)], Board(2).inbound + "/" + names[static_cast<std::size_t>(i)]);
  LeagueReceipt receipt;
  EXPECT_EQ(Receive(2, &receipt), std::vector<std::string>());
  EXPECT_EQ(receipt.waiting, 2);
  // Then all three, the other two again (a mailer resending).
  EXPECT_EQ(Carry(1, 2), 3);
  EXPECT_EQ(Receive(2, &receipt), (std::vector<std::string>{"1:9:first", "1:9:second", "1:9:third"}));
  EXPECT_EQ(receipt.duplicates, 2);
  EXPECT_EQ(receipt.waiting, 0);
  // And once more, renamed as binkd stores a second file of a name.
  for (int i = 0; i < 3; ++i) {
    std::ofstream(Board(2).inbound + "/" + names[static_cast<std::size_t>(i)] + ".1") << "";
  }
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 9, "fourth"));
  EXPECT_EQ(Carry(1, 2), 1);
  EXPECT_EQ(Receive(2, &receipt), std::vector<std::string>{"1:9:fourth"});
  EXPECT_EQ(receipt.quarantined, 3);  // the empty ones: no packets at all
}

TEST_F(League, APacketForAnotherNodeIsPassedOnByTheNodeList) {
  // One packet to every board, or (a league on an earlier kit) a copy to
  // each: board 3's goes through board 2.
  for (const bool copies : {false, true}) {
    for (int node : {1, 2, 3}) fs::remove_all(dir.path + "/board" + std::to_string(node));
    LeagueSettings sender = Board(1);
    sender.tree = !copies;
    ASSERT_TRUE(SendLeaguePacketToAll(sender, 3, "to everyone"));
    EXPECT_EQ(Carry(1, 2), copies ? 2 : 1);
    LeagueReceipt receipt;
    EXPECT_EQ(Receive(2, &receipt), std::vector<std::string>{"1:3:to everyone"});
    EXPECT_EQ(receipt.forwarded, 1);
    EXPECT_EQ(receipt.sent, 1);
    EXPECT_EQ(Carry(2, 3), 1);
    EXPECT_EQ(Receive(3), std::vector<std::string>{"1:3:to everyone"});
    // Nothing of it stays anywhere, and it goes no further.
    for (int node : {1, 2, 3}) {
      EXPECT_TRUE(fs::is_empty(Board(node).folder + "/queue")) << node;
      EXPECT_TRUE(fs::is_empty(Board(node).inbound)) << node;
    }
    EXPECT_EQ(Carry(3, 2), 0);
  }
}

// A league of two hubs and five spokes, the mailer carrying what each
// board lists, late or twice: each line to every board is one packet at
// its sender and one per hop on its way, and is on every other board once,
// in its sender's order.
TEST_F(League, ALineToEveryBoardGoesDownTheTreeOncePerHop) {
  hubs = true;
  std::map<int, std::vector<std::string>> got;
  std::map<int, int> forwarded;
  const auto receive = [&](int node) {
    LeagueReceipt receipt;
    for (const std::string& line : Receive(node, &receipt)) got[node].push_back(line);
    forwarded[node] += receipt.forwarded;
  };
  // A spoke of each hub sends two lines in one batch, and a hub one.
  ASSERT_TRUE(SendLeaguePackets(Board(3), {{leagueEveryBoard, 1, "3a"}, {leagueEveryBoard, 1, "3b"}}));
  ASSERT_TRUE(SendLeaguePacketToAll(Board(6), 1, "6a"));
  ASSERT_TRUE(SendLeaguePacketToAll(Board(2), 1, "2a"));
  // A batch with a packet that cannot go sends none of it.
  EXPECT_EQ(SendLeaguePackets(Board(4), {{leagueEveryBoard, 1, "never"}, {9, 1, "no node 9"}}).error, EINVAL);
  EXPECT_EQ(SendLeaguePackets(Board(4), {{leagueEveryBoard, 1, std::string(70000, 'x')}}).error, EMSGSIZE);
  EXPECT_FALSE(fs::exists(Board(4).outbound + "/" + FloName(1)));
  // Each sender listed one packet a line, for each of its links.
  EXPECT_EQ(Listed(3, 1), 2);
  EXPECT_EQ(Listed(6, 2), 1);
  for (int to : {1, 6, 7}) EXPECT_EQ(Listed(2, to), 1) << to;
  // Hub 1 gets 3b before 3a (a transfer cut off and resumed later), and
  // 6a twice (a mailer resending).
  const std::string sent = Board(3).folder + "/sent/1/";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(sent)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  const std::string late = dir.path + "/" + names[0];
  fs::rename(sent + names[0], late);
  EXPECT_EQ(Carry(3, 1), 1);
  receive(1);
  EXPECT_TRUE(got[1].empty());
  fs::rename(late, Board(1).inbound + "/" + names[0]);
  for (int round = 0; round < 6; ++round) {
    for (int from = 1; from <= 7; ++from)
      for (int to = 1; to <= 7; ++to) {
        if (from == to) continue;
        const std::string list = dir.path + "/board" + std::to_string(from) + "/outbound/" + FloName(to);
        if (from == 2 && to == 1 && fs::exists(list) && round == 0) {
          // The resend: what hub 2 lists for hub 1 comes twice.
          std::ifstream in(list);
          for (std::string line; std::getline(in, line);)
            if (line.size() > 1) fs::copy_file(line.substr(1), Board(1).inbound + "/" + fs::path(line.substr(1)).filename().string() + ".1");
        }
        Carry(from, to);
      }
    for (int node = 1; node <= 7; ++node) receive(node);
  }
  for (int node = 1; node <= 7; ++node) {
    std::vector<std::string> expected;
    if (node != 3) expected = {"3:1:3a", "3:1:3b"};
    if (node != 6) expected.push_back("6:1:6a");
    if (node != 2) expected.push_back("2:1:2a");
    std::vector<std::string> lines = got[node];
    // Each sender's in its order; the senders' among themselves as they come.
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) { return a[0] < b[0]; });
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) { return a[0] < b[0]; });
    EXPECT_EQ(lines, expected) << "board " << node;
    EXPECT_TRUE(fs::is_empty(Board(node).folder + "/queue")) << node;
    EXPECT_TRUE(fs::is_empty(Board(node).folder + "/held")) << node;
  }
  // The hubs passed each line on once (hub 1: 3a and 3b to its other
  // spokes and hub 2, 6a and 2a to its spokes); the spokes passed on none.
  EXPECT_EQ(forwarded[1], 4);
  EXPECT_EQ(forwarded[2], 3);
  for (int spoke = 3; spoke <= 7; ++spoke) EXPECT_EQ(forwarded[spoke], 0) << spoke;
}

// Each check failing in turn: the packet is moved to the quarantine, the
// reason goes to the log, and it is never read again.
TEST_F(League, EveryBadPacketIsQuarantinedWithItsReason) {
  struct Case {
    const char* name;
    void (*sender)(LeagueSettings& settings);  // the sender's settings spoiled, or
    void (*bytes)(std::string& packet);        // the packet on the way
    const char* reason;
  };
  const Case cases[] = {
      {"another key", [](LeagueSettings& s) { s.key = "guessed"; }, nullptr, "authentication fails"},
      {"another league", [](LeagueSettings& s) { s.league = 8; }, nullptr, "league 8, not 7"},
      {"before the reset", [](LeagueSettings& s) { s.game = "season 2"; }, nullptr, "another game"},
      {"an unknown sender",
       [](LeagueSettings& s) {
         s.node = 9;
         s.nodes.push_back({9, "21:1/900", 0, "", ""});
         s.nodes[1].address = "21:1/200";
       },
       nullptr, "from node 9, not in the league"},
      {"a damaged byte", nullptr, [](std::string& b) { b[62] ^= 1; }, "checksum"},
      {"cut short", nullptr, [](std::string& b) { b.resize(b.size() - 5); }, "its length says"},
      {"a forged length", nullptr, [](std::string& b) { b[52] = 'x'; }, "length"},
      {"not a packet", nullptr, [](std::string& b) { b = "just some file"; }, "not a league packet"},
  };
  int n = 0;
  for (const Case& c : cases) {
    test::Fake().logOutput.clear();
    LeagueSettings sender = Board(1);
    if (c.sender != nullptr) c.sender(sender);
    ASSERT_TRUE(SendLeaguePacket(sender, 2, 1, "some data")) << c.name;
    // The packet as the mailer brings it, spoiled on the way where the case
    // says; named as the league's own.
    const std::string flo = Contents(sender.outbound + "/000100c8.flo");
    const std::string path = flo.substr(1, flo.find('\n') - 1);
    std::string bytes = Contents(path);
    if (c.bytes != nullptr) c.bytes(bytes);
    fs::remove(path);
    fs::remove(sender.outbound + "/000100c8.flo");
    const std::string name = "L7-1-2-1-" + std::to_string(++n) + ".lgp";
    std::ofstream(Board(2).inbound + "/" + name, std::ios::binary) << bytes;
    LeagueReceipt receipt;
    EXPECT_EQ(Receive(2, &receipt), std::vector<std::string>()) << c.name;
    EXPECT_EQ(receipt.quarantined, 1) << c.name;
    EXPECT_TRUE(fs::exists(Board(2).folder + "/quarantine/" + name)) << c.name;
    EXPECT_FALSE(fs::exists(Board(2).inbound + "/" + name)) << c.name;
    EXPECT_NE(test::Fake().logOutput.find(name + " quarantined: "), std::string::npos) << test::Fake().logOutput;
    EXPECT_NE(test::Fake().logOutput.find(c.reason), std::string::npos) << c.name << ": " << test::Fake().logOutput;
  }
  // A packet over the league's limit is refused at the sender and at the
  // receiver.
  LeagueSettings small = Board(1);
  small.largest = 4;
  EXPECT_EQ(SendLeaguePacket(small, 2, 1, "five!").error, EMSGSIZE);
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "five!"));
  Carry(1, 2);
  LeagueSettings strict = Board(2);
  strict.largest = 4;
  const LeagueReceipt r = ReceiveLeaguePackets(strict, [](const LeaguePacket&) { return true; });
  EXPECT_EQ(r.quarantined, 1);
  // League 0 is no league at all (it must never take every league's).
  LeagueSettings none = Board(1);
  none.league = 0;
  EXPECT_EQ(LeagueSettingsProblem(none), "the league's number is 0 (no league)");
  EXPECT_FALSE(SendLeaguePacket(none, 2, 1, "x"));
}

// A run killed inside the game's handler: the next run hands that packet
// again (the game keeps its id with its change) and every later one once;
// none before it comes again.
TEST_F(League, AKilledRunIsFinishedByTheNextLosingNothing) {
  for (int k = 1; k <= 5; ++k) ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "line " + std::to_string(k)));
  Carry(1, 2);
  const std::string seen = dir.path + "/seen";
  const pid_t child = fork();
  if (child == 0) {
    int count = 0;
    ReceiveLeaguePackets(Board(2), [&](const LeaguePacket& p) {
      std::ofstream(seen, std::ios::app) << p.data << "\n";
      if (++count == 3) _exit(9);  // killed with the third in hand
      return true;
    });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 9);
  // Nothing of that run recorded: all five again (the game keeps the ids
  // to tell them), and then none.
  EXPECT_EQ(Receive(2), (std::vector<std::string>{"1:1:line 1", "1:1:line 2", "1:1:line 3", "1:1:line 4",
                                                  "1:1:line 5"}));
  EXPECT_EQ(Contents(seen), "line 1\nline 2\nline 3\n");
  EXPECT_EQ(Receive(2), std::vector<std::string>());
  // A game that cannot take a packet now gets it, and the ones after it,
  // next time.
  for (int k = 6; k <= 7; ++k) ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "line " + std::to_string(k)));
  Carry(1, 2);
  LeagueReceipt receipt = ReceiveLeaguePackets(Board(2), [](const LeaguePacket&) { return false; });
  EXPECT_EQ(receipt.waiting, 2);
  EXPECT_EQ(Receive(2), (std::vector<std::string>{"1:1:line 6", "1:1:line 7"}));
}

// Taken into the game's file: a run killed with the third in hand left the
// file as it was; a run whose record could not be moved in after the
// file's commit is finished by the next; each line is there once.
TEST_F(League, PacketsTakenIntoTheGamesFileAreThereOnceAcrossAKill) {
  for (int k = 1; k <= 5; ++k) ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "line " + std::to_string(k)));
  Carry(1, 2);
  const std::string wall = dir.path + "/wall.txt";
  const auto take = [](const LeaguePacket& p, std::string& contents) {
    contents += p.data + "\n";
    return true;
  };
  const pid_t child = fork();
  if (child == 0) {
    int count = 0;
    ReceiveLeaguePacketsInto(Board(2), wall, [&](const LeaguePacket& p, std::string& contents) {
      if (++count == 3) _exit(9);
      return take(p, contents);
    });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 9);
  EXPECT_FALSE(fs::exists(wall));
  test::Fake().faults[Board(2).folder + "/received"] = {.replaceError = EIO};
  const LeagueReceipt taken = ReceiveLeaguePacketsInto(Board(2), wall, take);
  EXPECT_EQ(taken.delivered, 5);
  test::Fake().faults.clear();
  EXPECT_FALSE(fs::exists(Board(2).folder + "/received"));  // its move waits in the file's commit record
  const LeagueReceipt again = ReceiveLeaguePacketsInto(Board(2), wall, take);
  EXPECT_TRUE(again.result) << again.result.reason;
  EXPECT_EQ(again.delivered, 0);
  EXPECT_EQ(Contents(wall), "line 1\nline 2\nline 3\nline 4\nline 5\n");
  // A packet not taken now leaves the file as it was, and waits.
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "line 6"));
  Carry(1, 2);
  EXPECT_EQ(ReceiveLeaguePacketsInto(Board(2), wall, [](const LeaguePacket&, std::string&) { return false; }).waiting, 1);
  EXPECT_EQ(ReceiveLeaguePacketsInto(Board(2), wall, take).delivered, 1);
  EXPECT_EQ(Contents(wall), "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\n");
  // The file's own change from inside the handler is refused.
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "line 7"));
  Carry(1, 2);
  DataFileResult inner;
  ReceiveLeaguePacketsInto(Board(2), wall, [&](const LeaguePacket&, std::string&) {
    inner = ChangeDataFile(wall, [](std::string&) { return true; });
    return false;
  });
  EXPECT_EQ(inner.error, EDEADLK);
}

// binkd in a session with the node (its busy flag there): the packet stays
// queued, and the next maintenance run hands it over.
TEST_F(League, APacketTheBusyMailerCannotTakeWaitsForTheNextRun) {
  const std::string busy = Board(1).outbound + "/000100c8.bsy";
  fs::create_directories(Board(1).outbound);
  std::ofstream(busy) << "binkd";
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "later"));
  EXPECT_FALSE(fs::exists(Board(1).outbound + "/000100c8.flo"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Board(1).folder + "/queue"), fs::directory_iterator()), 1);
  EXPECT_NE(test::Fake().logOutput.find("stay queued"), std::string::npos) << test::Fake().logOutput;
  EXPECT_TRUE(fs::exists(busy));  // binkd's flag is binkd's
  fs::remove(busy);
  LeagueReceipt receipt;
  Receive(1, &receipt);
  EXPECT_EQ(receipt.sent, 1);
  EXPECT_EQ(Carry(1, 2), 1);
  EXPECT_EQ(Receive(2), std::vector<std::string>{"1:1:later"});
}

// A packet that never comes is given up after the league's wait, told in
// the log, and the sender's later ones go on.
TEST_F(League, ALostPacketIsGivenUpAfterTheWait) {
  for (const char* line : {"lost", "kept"}) ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, line));
  for (const auto& entry : fs::directory_iterator(Board(1).folder + "/sent/2"))
    if (SequenceOf(entry.path().filename().string()) == 1) fs::remove(entry.path());
  EXPECT_EQ(Carry(1, 2), 1);
  LeagueReceipt receipt;
  EXPECT_EQ(Receive(2, &receipt), std::vector<std::string>());
  EXPECT_EQ(receipt.waiting, 1);
  LeagueSettings impatient = Board(2);
  impatient.gapSeconds = 0;
  std::vector<std::string> got;
  ReceiveLeaguePackets(impatient, [&](const LeaguePacket& p) {
    got.push_back(p.data);
    return true;
  });
  EXPECT_EQ(got, std::vector<std::string>{"kept"});
  EXPECT_NE(test::Fake().logOutput.find("packets 1 to 1 of node 1 never came"), std::string::npos)
      << test::Fake().logOutput;
}

// ---- After a kill, a loss or a restore ----

// A run killed while it held binkd's busy flag left it: the next run takes
// it back (its process is gone) and goes on; a living holder's stays.
TEST_F(League, ABusyFlagWhoseProcessIsGoneIsTakenBack) {
  const std::string busy = Board(1).outbound + "/000100c8.bsy";
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::ofstream(busy) << gone << "\n";
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "through"));
  EXPECT_EQ(Carry(1, 2), 1);
  EXPECT_FALSE(fs::exists(busy));
  EXPECT_NE(test::Fake().logOutput.find("which is gone: taken back"), std::string::npos) << test::Fake().logOutput;
  EXPECT_EQ(Receive(2), std::vector<std::string>{"1:1:through"});
  // A living process's flag (this test's own parent) is its own.
  std::ofstream(busy) << getppid() << "\n";
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "later"));
  EXPECT_TRUE(fs::exists(busy));
  EXPECT_EQ(std::distance(fs::directory_iterator(Board(1).folder + "/queue"), fs::directory_iterator()), 1);
}

// The mailer's folders are the sysop's to make: a missing one is refused
// with the reason in the log, and nothing is made.
TEST_F(League, AMissingOutboundOrInboundIsRefusedAndNothingIsMade) {
  LeagueSettings league = Board(1);
  league.outbound = dir.path + "/nowhere/outbound";
  ASSERT_TRUE(SendLeaguePacket(league, 2, 1, "x"));
  EXPECT_FALSE(fs::exists(dir.path + "/nowhere"));
  EXPECT_NE(test::Fake().logOutput.find("the outbound " + league.outbound + " does not exist"), std::string::npos)
      << test::Fake().logOutput;
  EXPECT_EQ(std::distance(fs::directory_iterator(league.folder + "/queue"), fs::directory_iterator()), 1);
  league.inbound = dir.path + "/nowhere/inbound";
  const LeagueReceipt receipt = ReceiveLeaguePackets(league, [](const LeaguePacket&) { return true; });
  EXPECT_EQ(receipt.result.error, ENOENT);
  EXPECT_FALSE(fs::exists(dir.path + "/nowhere"));
  EXPECT_NE(test::Fake().logOutput.find("nothing received: the inbound " + league.inbound + " does not exist"),
            std::string::npos)
      << test::Fake().logOutput;
}

// A receiving board's state lost, and restored from a copy some packets
// older: it waits for none of the packets it had delivered, and every
// later one comes once.
TEST_F(League, AReceiverWhoseStateIsLostOrOlderWaitsForNothingAndLosesNothingLater) {
  for (bool lost : {true, false}) {
    fs::remove_all(dir.path + "/board1");
    fs::remove_all(dir.path + "/board2");
    for (int k = 1; k <= 2; ++k) ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "early " + std::to_string(k)));
    Carry(1, 2);
    ASSERT_EQ(Receive(2).size(), 2u);
    const std::string state = Board(2).folder + "/received";  // what it delivered
    const std::string copy = Contents(state);
    for (int k = 3; k <= 5; ++k) ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "middle " + std::to_string(k)));
    Carry(1, 2);
    ASSERT_EQ(Receive(2).size(), 3u);
    if (lost)
      fs::remove(state);
    else
      std::ofstream(state, std::ios::binary) << copy;
    for (int k = 6; k <= 7; ++k) ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "late " + std::to_string(k)));
    Carry(1, 2);
    LeagueReceipt receipt;
    EXPECT_EQ(Receive(2, &receipt), (std::vector<std::string>{"1:1:late 6", "1:1:late 7"})) << lost;
    EXPECT_EQ(receipt.waiting, 0) << lost;
    EXPECT_NE(test::Fake().logOutput.find(lost ? "no league state of them" : "older than its mail"), std::string::npos)
        << test::Fake().logOutput;
  }
}

// A sending board restored from an older copy numbers its next packets as
// it had before: they are new, and each is delivered once, under an id of
// its own; a resend of any packet is still dropped.
TEST_F(League, ASenderRestoredFromAnOlderCopyHasItsNextPacketsDelivered) {
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "one"));
  Carry(1, 2);
  ASSERT_EQ(Receive(2).size(), 1u);
  const std::string copy = Contents(Board(1).folder + "/state");
  std::vector<std::string> ids;
  for (const char* line : {"two", "three"}) ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, line));
  Carry(1, 2);
  ReceiveLeaguePackets(Board(2), [&](const LeaguePacket& p) {
    ids.push_back(p.id);
    return true;
  });
  ASSERT_EQ(ids.size(), 2u);
  std::ofstream(Board(1).folder + "/state", std::ios::binary) << copy;
  for (const char* line : {"four", "five", "six"}) ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, line));
  Carry(1, 2);
  std::vector<std::string> got;
  ReceiveLeaguePackets(Board(2), [&](const LeaguePacket& p) {
    got.push_back(p.data);
    ids.push_back(p.id);
    return true;
  });
  EXPECT_EQ(got, (std::vector<std::string>{"four", "five", "six"}));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "two packets under one id";
  EXPECT_NE(test::Fake().logOutput.find("again with other bytes"), std::string::npos) << test::Fake().logOutput;
  LeagueReceipt receipt;
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "seven"));
  Carry(1, 2);
  EXPECT_EQ(Receive(2, &receipt), std::vector<std::string>{"1:1:seven"});
}

// ---- Packets queued with the game's change ----

TEST_F(League, APacketQueuedWithAChangeGoesIfAndOnlyIfTheChangeCommits) {
  const std::string scores = dir.path + "/scores.txt";
  // Committed: queued and handed to the mailer.
  ASSERT_TRUE(ChangeDataFile(scores, [&](std::string& all) {
    EXPECT_TRUE(QueueLeaguePacketToAll(Board(1), 4, "best 100"));
    all = "best 100\n";
    return true;
  }));
  EXPECT_EQ(Carry(1, 2), 1);  // one packet, to board 2 and on to board 3
  // Declined, or failed: nothing at all, and the next packet is not held
  // up by the number it took.
  ASSERT_TRUE(ChangeDataFile(scores, [&](std::string&) {
    QueueLeaguePacket(Board(1), 2, 4, "never");
    return false;
  }));
  test::Fake().faults[scores] = {.replaceError = EIO};
  EXPECT_FALSE(ChangeDataFile(scores, [&](std::string& all) {
    QueueLeaguePacket(Board(1), 2, 4, "never either");
    all = "x";
    return true;
  }));
  test::Fake().faults.clear();
  EXPECT_EQ(Carry(1, 2), 0);
  EXPECT_TRUE(fs::is_empty(Board(1).folder + "/pending"));
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 4, "best 200"));
  Carry(1, 2);
  LeagueReceipt receipt;
  std::vector<std::string> got = Receive(2, &receipt);
  std::sort(got.begin(), got.end());  // each numbering in its order: to every board, and to board 2
  EXPECT_EQ(got, (std::vector<std::string>{"1:4:best 100", "1:4:best 200"}));
  EXPECT_EQ(receipt.waiting, 0);
  // Outside a change there is none to queue with.
  EXPECT_EQ(QueueLeaguePacket(Board(1), 2, 4, "x").error, EINVAL);
}

TEST_F(League, AGamesSaveAndItsPacketAreOneStepAcrossAHangUpOrAKill) {
  const std::string scores = dir.path + "/scores.txt";
  const auto save = [this, scores](const char* line) {
    ChangeDataFile(scores, [&](std::string& all) {
      QueueLeaguePacket(Board(1), 2, 4, line);
      all += std::string(line) + "\n";
      return true;
    });
  };
  // A hang-up inside the save: the save and its packet both; a kill before
  // the rename: neither; a kill after it (its packet not yet moved): both,
  // once the next maintenance run has finished it.
  struct Case {
    const char* line;
    test::ChangeMoment moment;
    int signal;
    bool kept;
  };
  const Case cases[] = {{"hung up", test::ChangeMoment::inDoorsChange, SIGHUP, true},
                        {"killed writing", test::ChangeMoment::whileWriting, SIGKILL, false},
                        {"killed before the rename", test::ChangeMoment::beforeReplacing, SIGKILL, false}};
  std::vector<std::string> expected;
  std::string kept;
  for (const Case& c : cases) {
    test::RunInChild([&] {
      test::UseFakePlatform();
      test::Fake().HangUpInChange(c.moment, c.signal);
      save(c.line);
      std::exit(3);
    });
    if (c.kept) {
      expected.push_back(std::string("1:4:") + c.line);
      kept += std::string(c.line) + "\n";
    }
  }
  // Killed after the rename, before its packet moved: played by a move that
  // cannot be made (the queue a file for a moment), which leaves the
  // change's record as a kill there does.
  const std::string queue = Board(1).folder + "/queue";
  fs::rename(queue, queue + ".aside");
  std::ofstream(queue) << "in the way";
  save("moved later");
  fs::remove(queue);
  fs::rename(queue + ".aside", queue);
  expected.push_back("1:4:moved later");
  kept += "moved later\n";
  EXPECT_EQ(Contents(scores), kept);
  Receive(1);  // board 1's maintenance finishes what the kills left
  std::string left;
  for (const auto& entry : fs::directory_iterator(Board(1).folder + "/pending")) left += entry.path().filename().string() + " ";
  EXPECT_EQ(left, "");
  Carry(1, 2);
  LeagueReceipt receipt;
  EXPECT_EQ(Receive(2, &receipt), expected);
  EXPECT_EQ(receipt.waiting, 0);
}

// ---- The league's files through the files table ----

// Each failure of the league's files on cue: a full disk under a packet, a
// rename that fails, a busy flag, a folder that cannot be listed. The send
// or the run says why, nothing is lost, and the next try goes on.
TEST_F(League, EachFailureOfTheLeaguesFilesLosesNothing) {
  using test::Fake;
  const std::string queue = Board(1).folder + "/queue/";
  // A full disk under the packet: refused, and its number not used up.
  Fake().faults[queue + ".*"] = {.writeError = ENOSPC};
  const LeagueResult full = SendLeaguePacket(Board(1), 2, 1, "first");
  EXPECT_EQ(full.error, ENOSPC);
  EXPECT_NE(full.reason.find("No space left on device"), std::string::npos) << full.reason;
  Fake().faults.clear();
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "first"));
  // Its place in sent/ refused: it stays queued, and is not listed.
  Fake().faults[Board(1).folder + "/sent/*"] = {.replaceError = EIO};
  ASSERT_TRUE(SendLeaguePacket(Board(1), 2, 1, "second"));
  EXPECT_EQ(std::distance(fs::directory_iterator(queue), fs::directory_iterator()), 1);
  Fake().faults.clear();
  // A flag binkd holds (its own, of no process the league knows).
  Fake().faults[Board(1).outbound + "/000100c8.bsy"] = {.replaceError = EEXIST};
  const LeagueReceipt busy = ReceiveLeaguePackets(Board(1), [](const LeaguePacket&) { return true; });
  EXPECT_EQ(busy.sent, 0);
  EXPECT_NE(busy.result.reason.find("busy flag"), std::string::npos) << busy.result.reason;
  Fake().faults.clear();
  LeagueReceipt sent;
  Receive(1, &sent);
  EXPECT_EQ(sent.sent, 1);
  EXPECT_EQ(Carry(1, 2), 2);
  // An inbound that cannot be listed: nothing received, nothing lost.
  Fake().faults[Board(2).inbound] = {.folderError = EIO};
  const LeagueReceipt unread = ReceiveLeaguePackets(Board(2), [](const LeaguePacket&) { return true; });
  EXPECT_EQ(unread.delivered, 0);
  Fake().faults.clear();
  // The second come first, and its move into held/ failing: it stays in
  // the inbound for the next run.
  std::string firstName;
  for (const auto& entry : fs::directory_iterator(Board(2).inbound))
    if (SequenceOf(entry.path().filename().string()) == 1) firstName = entry.path().filename().string();
  ASSERT_FALSE(firstName.empty());
  fs::rename(Board(2).inbound + "/" + firstName, dir.path + "/" + firstName);
  Fake().faults[Board(2).folder + "/held/*"] = {.replaceError = EIO};
  const LeagueReceipt stuck = ReceiveLeaguePackets(Board(2), [](const LeaguePacket&) { return true; });
  EXPECT_FALSE(stuck.result);
  EXPECT_EQ(InInbound(2), 1);
  Fake().faults.clear();
  fs::rename(dir.path + "/" + firstName, Board(2).inbound + "/" + firstName);
  // The record of what a run delivered refused: nothing counts as
  // delivered, and all is handed over again next time.
  Fake().faults[Board(2).folder + "/received"] = {.replaceError = ENOSPC};
  const LeagueReceipt unrecorded = ReceiveLeaguePackets(Board(2), [](const LeaguePacket&) { return true; });
  EXPECT_EQ(unrecorded.result.error, ENOSPC);
  EXPECT_EQ(unrecorded.delivered, 0);
  EXPECT_EQ(unrecorded.waiting, 2);
  Fake().faults.clear();
  EXPECT_EQ(Receive(2), (std::vector<std::string>{"1:1:first", "1:1:second"}));
  EXPECT_EQ(Receive(2), std::vector<std::string>());
}

}  // namespace
