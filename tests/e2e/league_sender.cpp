// Packets for the league's tests, as board 1 of a league writes them: COUNT
// wall lines ("PREFIX K") for board 2, in the league LEAGUE of game GAME
// with key KEY (the tests give a wrong one to see it refused), its state in
// FOLDER and its .flo in OUTBOUND; a packet at a time, or all in one batch.
//
//   league_sender FOLDER OUTBOUND LEAGUE GAME KEY COUNT PREFIX [batch]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <doorkit/league.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 8 && !(argc == 9 && std::string(argv[8]) == "batch")) return 2;
  LeagueSettings league;
  league.folder = argv[1];
  league.outbound = argv[2];
  league.league = static_cast<std::uint32_t>(std::atol(argv[3]));
  league.game = argv[4];
  league.key = argv[5];
  league.node = 1;
  league.inbound = league.folder + "/unused";
  league.nodes = {{1, "21:1/100", 0, "", "Board One"}, {2, "21:1/200", 0, "", "Board Two"},
                  {3, "", 2, "", "Board Three"}};
  const int count = std::atoi(argv[6]);
  if (argc == 9) {
    std::vector<LeagueOutgoing> packets;
    for (int k = 0; k < count; ++k) packets.push_back({2, 1, std::string(argv[7]) + " " + std::to_string(k)});
    const LeagueResult sent = SendLeaguePackets(league, packets);
    if (!sent) std::fprintf(stderr, "%s\n", sent.reason.c_str());
    return sent ? 0 : 1;
  }
  for (int k = 0; k < count; ++k) {
    const LeagueResult sent = SendLeaguePacket(league, 2, 1, std::string(argv[7]) + " " + std::to_string(k));
    if (!sent) {
      std::fprintf(stderr, "%s\n", sent.reason.c_str());
      return 1;
    }
  }
  return 0;
}
