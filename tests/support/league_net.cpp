// A league of boards on one machine, carried by real binkd.
#include "league_net.h"

#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "door_spawn.h"

namespace {

// A port on the loopback nothing listens on now.
int FreePort() {
  // Binds to port 0, left by the zeroed address, so that the kernel picks a free port, and reads
  // its choice back with getsockname. The socket is closed again so that binkd can take the port;
  // 0 comes back when either call fails.
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

// A file that cannot be opened reads as empty, so a board with no wall yet has an empty wall and
// OnWall counts 0 on it.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string AddressOf(int node) { return "21:1/" + std::to_string(node * 100); }

}  // namespace

LeagueNet::LeagueNet(Options options) : options_(std::move(options)) {
  // Every port is drawn before the first board is written, because a board's binkd.conf also names
  // the ports of its links, and those may have higher numbers than its own.
  for (int node = 1; node <= options_.boards; ++node) ports_.push_back(FreePort());
  for (int node = 1; node <= options_.boards; ++node) {
    const std::string dir = Dir(node);
    // The empty name comes first: it makes the board's own folder, the parent of the rest. mkdir
    // makes one level only, so options_.root must exist already.
    for (const char* sub : {"", "/outbound", "/arrivals", "/inbound", "/insecure", "/tmp", "/door"}) mkdir((dir + sub).c_str(), 0755);
    symlink(options_.art.c_str(), (dir + "/door/art").c_str());
    // The door's node list: its links by address, every other board by the
    // way to it.
    std::ofstream ini(dir + "/door/tavern.ini");
    ini << "[league]\nnumber = 7\nnode = " << node << "\ngame = season 1\nkey = the league's key\noutbound = " << dir
        << "/outbound\nzone = 21\ninbound = " << dir << "/inbound\n";
    if (options_.copies) ini << "tree = no\n";  // the example door's own choice is the tree
    std::vector<int> links;
    for (int n = 1; n <= options_.boards; ++n) {
      // The two hubs link to each other and each spoke to its hub. With six boards, board 1 links
      // to 2, 3 and 4, and board 3 only to 1. A board's own entry shows its address but makes no
      // link.
      const bool linked = n == node || (HubOf(n) == 0 && HubOf(node) == 0) || HubOf(node) == n || HubOf(n) == node;
      if (linked && n != node) links.push_back(n);
      // A spoke reaches the others through its own hub, a hub through the other board's hub: of
      // six boards, board 3 lists board 5 as "via 1", and board 1 lists it as "via 2".
      ini << "node" << n << " = "
          << (linked ? AddressOf(n) : "via " + std::to_string(HubOf(node) != 0 ? HubOf(node) : HubOf(n)))
          << " Board " << n << "\n";
    }
    ini.close();
    chmod((dir + "/door/tavern.ini").c_str(), 0640);
    std::ofstream conf(dir + "/binkd.conf");
    conf << "domain fidonet " << dir << "/outbound 21\naddress " << AddressOf(node) << "@fidonet\n"
         << "sysname \"Board " << node << "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\nnodeinfo 115200,TCP,BINKP\n"
         << "iport " << ports_[static_cast<std::size_t>(node - 1)] << "\ninbound " << dir << "/arrivals\n"
         << "inbound-nonsecure " << dir << "/insecure\ntemp-inbound " << dir << "/tmp\nlog " << dir
         << "/binkd.log\nloglevel 2\nconlog 0\npid-file " << dir << "/binkd.pid\nrescan-delay 1\ncall-delay 1\n";
    // The lower number goes first so that both ends write the same password: boards 1 and 3 each
    // have link1-3.
    for (int n : links)
      conf << "node " << AddressOf(n) << "@fidonet 127.0.0.1:" << ports_[static_cast<std::size_t>(n - 1)] << " link"
           << std::min(n, node) << "-" << std::max(n, node) << " -\n";
  }
}

LeagueNet::~LeagueNet() {
  // All are signalled before the first wait, so they shut down side by side.
  for (const pid_t pid : binkd_) kill(pid, SIGTERM);
  for (const pid_t pid : binkd_) waitpid(pid, nullptr, 0);
}

bool LeagueNet::Start() {
  for (int node = 1; node <= options_.boards; ++node) {
    DoorProcess program;
    program.command = {options_.binkd, Dir(node) + "/binkd.conf"};
    program.workDir = Dir(node);
    program.wrapped = false;
    const pid_t pid = StartDoor(program);
    if (pid <= 0) return false;
    binkd_.push_back(pid);
  }
  // Gives a binkd that cannot run time to exit. With WNOHANG, waitpid returns 0 only for a child
  // still running, so anything else fails the start.
  usleep(500'000);
  for (const pid_t pid : binkd_)
    if (waitpid(pid, nullptr, WNOHANG) != 0) return false;
  return true;
}

// Returns 0 for the hubs, boards 1 and 2. The spokes are split in half, an odd one going to hub 1:
// with seven boards, 3 to 5 belong to hub 1, and 6 and 7 to hub 2.
int LeagueNet::HubOf(int node) const {
  if (node <= 2) return 0;
  return node <= 2 + (options_.boards - 2 + 1) / 2 ? 1 : 2;
}

std::string LeagueNet::Dir(int node) const { return options_.root + "/board" + std::to_string(node); }

doorkit::LeagueSettings LeagueNet::Settings(int node) const {
  doorkit::LeagueSettings league;
  // Read first, so that the folder and tree set below replace whatever the file gave.
  doorkit::ReadLeagueSettings(Dir(node) + "/door/tavern.ini", league);
  league.folder = Dir(node) + "/door/data/league";
  league.tree = !options_.copies;  // as the example door takes its tavern.ini
  mkdir((Dir(node) + "/door/data").c_str(), 0755);
  return league;
}

std::string LeagueNet::Wall(int node) const { return Contents(Dir(node) + "/door/data/wall.txt"); }

int LeagueNet::Upstream(int node, int origin) const {
  // The board's way back to the packet's sender: its link to it, or the
  // hub it is reached through.
  if (HubOf(node) != 0) return HubOf(node);  // a spoke hears only its hub
  // With six boards, hub 1 gets board 3's packets from 3 itself, but those of board 5, a spoke of
  // hub 2, from 2.
  if (HubOf(origin) == node || HubOf(origin) == 0) return origin;
  return node == 1 ? 2 : 1;
}

// Goes over the boards once and returns how many had mail and ran maintenance. A return of 0 does
// not rule out packets still on their way. `failed` is only ever set, so it adds up over several
// passes.
int LeagueNet::Pass(bool& failed) {
  int runs = 0;
  for (int node = 1; node <= options_.boards; ++node) {
    // What binkd received, counted to the board that carried it here
    // ("L7-<from>-..."), then into the door's inbound, as the mailer's exec
    // would hand it over.
    const std::string arrivals = Dir(node) + "/arrivals", inbound = Dir(node) + "/inbound";
    bool mail = false;
    if (DIR* dir = opendir(arrivals.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        int from = 0;
        if (std::strstr(entry->d_name, ".lgp") == nullptr || std::sscanf(entry->d_name, "L7-%d-", &from) != 1) continue;
        const std::string path = arrivals + "/" + entry->d_name;
        struct stat info{};
        // The size is taken before the move, while the old path still holds. Only a moved packet
        // is counted, and having left arrivals it is not counted again by the next pass.
        if (stat(path.c_str(), &info) != 0 || rename(path.c_str(), (inbound + "/" + entry->d_name).c_str()) != 0)
          continue;
        const int by = Upstream(node, from);
        ++packetsSent[by];
        bytesSent[by] += info.st_size;
        mail = true;
      }
      closedir(dir);
    }
    if (!mail) continue;
    DoorProcess program;
    program.command = {options_.tavern, "--maintenance"};
    program.workDir = Dir(node) + "/door";
    program.wrapped = false;
    const pid_t pid = StartDoor(program);
    rusage usage{};
    int status = 0;
    // Waits for this run to end before the next board's turn; wait4 also gives the processor time
    // of this one child.
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
    // User plus system time, not elapsed time: 30000 and 20000 microseconds give 0.05. Failed runs
    // are recorded too.
    runSeconds.push_back(static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
    ++runs;
  }
  return runs;
}

int LeagueNet::OnWall(int node, const std::string& line, int from) const {
  // The closing bracket keeps board 1 from matching board 12. The count tells a missing line (0)
  // from one that arrived twice (2).
  const std::string wall = Wall(node), marked = line + "  [Board " + std::to_string(from) + "]\t";
  int n = 0;
  for (std::size_t at = wall.find(marked); at != std::string::npos; at = wall.find(marked, at + 1)) ++n;
  return n;
}
