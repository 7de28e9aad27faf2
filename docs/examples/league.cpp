// High scores shared between two boards: the door keeps its caller's score
// and sends it to the league's other board in one step, and the maintenance
// run (from cron, or binkd's exec) keeps the other board's scores in
// scores.txt. The mailer carries the packets; the sysop gives the league's
// key and this board's node in the environment (a door of your own reads
// its settings file).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <doorkit/doorkit.h>
#include <doorkit/league.h>

using namespace doorkit;

int main(int argc, char** argv) {
  const char* key = std::getenv("SCORES_KEY");
  const char* node = std::getenv("SCORES_NODE");
  if (key == nullptr || node == nullptr) {
    std::fprintf(stderr, "usage: SCORES_KEY=... SCORES_NODE=1 scores DROPFILE | --maintenance\n");
    return 1;
  }
  LeagueSettings league;
  league.league = 42;
  league.node = std::atoi(node);
  league.game = "season 1";  // a new name at each reset
  league.key = key;
  league.outbound = "outbound";  // binkd's, for its "domain" line
  league.inbound = "inbound";    // binkd's inbound
  league.nodes = {{1, "21:1/100", 0, "", "Board One"}, {2, "21:1/200", 0, "", "Board Two"}};

  if (argc == 2 && std::string_view(argv[1]) == "--maintenance") {
    // Each score once, in each board's order: all the run's scores and the
    // league's record of them are one change of scores.txt, so a run
    // killed halfway never counts one twice, nor loses one.
    const LeagueReceipt receipt =
        ReceiveLeaguePacketsInto(league, "scores.txt", [](const LeaguePacket& packet, std::string& all) {
          all += packet.id + " " + packet.data + "\n";
          return true;
        });
    std::printf("%d new scores, %d quarantined\n", receipt.delivered, receipt.quarantined);
    return receipt.result ? 0 : 1;
  }

  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  const int score = 100 + SecondOfDay() % 900;  // the game itself, in one line
  PipeWriteLn("|15You scored |14" + std::to_string(score) + "|15.");
  // The score kept and its packet queued as one change: a hang-up anywhere
  // between the save and the mailer loses neither and doubles neither.
  const std::string line = std::string(Session.aliasName) + " " + std::to_string(score);
  const DataFileResult kept = ChangeDataFile("mine.txt", [&](std::string& all) {
    const LeagueResult queued = QueueLeaguePacketToAll(league, 1, line);
    if (!queued) {
      DoorLog("the league: " + queued.reason);
      return false;  // both or neither
    }
    all += line + "\n";
    return true;
  });
  if (!kept) PipeWriteLn("|12Your score could not be kept.");
  CloseSession();
  return 0;
}
