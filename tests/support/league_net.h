// A league of boards on one machine, for the tests and the benchmarks: each
// board a binkd of its own on the loopback and the example door installed
// with the league in its tavern.ini. Two hubs linked to each other, each
// feeding its half of the other boards (boards 3 up to the middle on hub 1,
// the rest on hub 2), every board reached through the hubs as a sysop's
// node list says it ("via 1"). binkd receives into a folder of the
// harness's, which counts what each board's mailer carried, hands it to the
// door's inbound and runs the board's maintenance, as binkd's exec would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <doorkit/league.h>

class LeagueNet {
 public:
  struct Options {
    int boards = 7;
    std::string root;    // an empty folder, the boards' folders made in it
    std::string tavern;  // the example door
    std::string art;     // its art folder
    std::string binkd;   // binkd's path
    bool copies = false;  // a line to every board as a copy to each
  };

  explicit LeagueNet(Options options);
  ~LeagueNet();
  LeagueNet(const LeagueNet&) = delete;
  LeagueNet& operator=(const LeagueNet&) = delete;

  // binkd started on every board; false where one would not start.
  bool Start();

  // The hub that feeds `node` (0 for a hub).
  int HubOf(int node) const;
  // Board `node`'s league, as its door reads it (the tree unless `copies`).
  doorkit::LeagueSettings Settings(int node) const;
  std::string Wall(int node) const;

  // One pass over the boards: each that binkd brought packets runs its
  // maintenance (its CPU kept), and what came to it is counted to the
  // board whose mailer sent it. How many runs were made; false in `failed`
  // where one failed.
  int Pass(bool& failed);

  // How often board `node`'s wall holds `line` from board `from`.
  int OnWall(int node, const std::string& line, int from) const;

  // The packets, and their bytes, each board's mailer carried to another.
  std::map<int, int> packetsSent;
  std::map<int, long long> bytesSent;
  std::vector<double> runSeconds;  // the CPU of each maintenance run

 private:
  std::string Dir(int node) const;
  int Upstream(int node, int origin) const;

  Options options_;
  std::vector<int> ports_;
  std::vector<pid_t> binkd_;
};
