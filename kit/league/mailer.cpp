// The mailer's side of the league: binkd's outbound and its busy flag.
//
// binkd keeps "<address>.bsy" beside a node's .flo while it is in a
// session with the node; the league holds it while it changes the .flo.
// The league's flag holds its process's number, and is made whole (written
// beside, then linked in), so that a flag whose process is gone (a run
// killed while it held it) is known and taken back, as binkd takes back
// its own stale ones.
#include "league/mailer.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "doorkit/console.h"
#include "doorkit/log.h"

#include "league/folders.h"
#include "league/packet.h"
#include "platform/held_lock.h"
#include "platform/in_use.h"

namespace doorkit::detail::league {

namespace {

struct Address {
  int zone = 0, net = 0, node = 0, point = 0;
};

bool ParseAddress(std::string_view text, Address& a) {
  const std::string plain(text.substr(0, text.find('@')));
  char rest = 0;
  if (std::sscanf(plain.c_str(), "%d:%d/%d.%d%c", &a.zone, &a.net, &a.node, &a.point, &rest) == 4 ||
      (a.point = 0, std::sscanf(plain.c_str(), "%d:%d/%d%c", &a.zone, &a.net, &a.node, &rest) == 3))
    return a.zone > 0 && a.zone <= 4095 && a.net >= 0 && a.net <= 65535 && a.node >= 0 && a.node <= 65535 &&
           a.point >= 0 && a.point <= 65535;
  return false;
}

int DefaultZone(const LeagueSettings& league) {
  if (league.outboundZone > 0) return league.outboundZone;
  Address self;
  const LeagueNode* me = FindNode(league, league.node);
  return me != nullptr && ParseAddress(me->address, self) ? self.zone : 0;
}

// The .flo for `address` in binkd's outbound, and the folders on the way
// below the outbound itself (another zone's, a point's).
std::string FloFor(const LeagueSettings& league, const Address& a, std::vector<std::string>& folders) {
  std::string base = league.outbound;
  if (a.zone != DefaultZone(league)) {
    char zone[8];
    std::snprintf(zone, sizeof zone, ".%03x", a.zone);
    base += zone;
    folders.push_back(base);
  }
  char name[32];
  std::snprintf(name, sizeof name, "%04x%04x", a.net, a.node);
  if (a.point == 0) return base + "/" + name + ".flo";
  base += '/';
  base += name;
  base += ".pnt";
  folders.push_back(base);
  char point[32];
  std::snprintf(point, sizeof point, "0000%04x.flo", a.point);
  return base + "/" + point;
}

// The process number a flag holds; 0 where it holds none.
long FlagHolder(const std::string& flag) {
  std::string text;
  if (!ReadWhole(flag, text, 32) || text.empty()) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text.c_str(), &end, 10);
  return pid > 0 && end != text.c_str() ? pid : 0;
}

bool ProcessGone(long pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// 0: the flag is this process's now; EBUSY: another's holds it; else why not.
int TakeFlag(const std::string& folder, const std::string& flag) {
  const std::string mine = flag + "." + std::to_string(getpid()) + ".new";
  const std::string content = std::to_string(getpid()) + "\n";
  if (const int written = Files().writeBeside(mine, content.data(), content.size(), 0660); written != 0)
    return -written;
  int linked = Files().linkFile(mine, flag);
  if (linked == -EEXIST) {
    // One run at a time looks at a flag to take back.
    const detail::HeldLock one(folder + "/busy.lock");
    const long holder = FlagHolder(flag);
    if (holder > 0 && holder != getpid() && ProcessGone(holder)) {
      DoorLog("league: " + flag + " was left by process " + std::to_string(holder) + ", which is gone: taken back");
      Files().removeFile(flag);
    }
    linked = Files().linkFile(mine, flag);
  }
  Files().removeFile(mine);
  return linked == 0 ? 0 : linked == -EEXIST ? EBUSY : -linked;
}

// The pending lines of a .flo (not yet sent: "^", "#" or a plain path).
std::vector<std::string> Listed(const std::string& flo) {
  std::vector<std::string> paths;
  std::string text;
  if (!ReadWhole(flo, text, std::size_t(64) << 20)) return paths;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '~') continue;
    paths.push_back(line[0] == '^' || line[0] == '#' ? line.substr(1) : line);
  }
  return paths;
}

// `text` at the end of the .flo, on the disk.
LeagueResult AppendToFlo(const std::string& flo, const std::string& text) {
  const int handle = Files().openInPlace(flo, FilePlatform::openForChange | FilePlatform::openMaking, 0660);
  if (handle < 0) return Failed("listing packets in " + flo, handle);
  FileInfo info;
  int failed = Files().fileInfo(handle, info);
  if (failed == 0) {
    const long written = Files().writeFileAt(handle, text.data(), text.size(), info.size);
    failed = written == static_cast<long>(text.size()) ? 0 : written < 0 ? static_cast<int>(written) : -EIO;
  }
  if (failed == 0) failed = Files().flushFile(handle);
  Files().closeFile(handle);
  return failed == 0 ? LeagueResult{} : Failed("listing packets in " + flo, failed);
}

}  // namespace

const LeagueNode* FindNode(const LeagueSettings& league, std::int32_t node) {
  for (const LeagueNode& n : league.nodes)
    if (n.node == node) return &n;
  return nullptr;
}

const LeagueNode* NextHop(const LeagueSettings& league, std::int32_t to) {
  const LeagueNode* hop = FindNode(league, to);
  for (int step = 0; hop != nullptr && hop->address.empty() && hop->obox.empty() && step < 16; ++step)
    hop = FindNode(league, hop->via);
  return hop != nullptr && (!hop->address.empty() || !hop->obox.empty()) ? hop : nullptr;
}

bool IsAddress(const std::string& text) {
  Address a;
  return ParseAddress(text, a);
}

LeagueResult MailerFolder(const std::string& what, const std::string& path, bool writing) {
  // A folder opened as a file tells that it is one (a symbolic link to one
  // as well: sysops link binkd's folders).
  if (path.empty() || Files().openFile(path) != -EISDIR)
    return {ENOENT, "the " + what + " " + path + " does not exist (binkd's configuration names it; the league makes none)"};
  if (const int usable = Files().mayUse(path, writing); usable != 0) return Failed("the " + what + " " + path, usable);
  return {};
}

std::vector<const LeagueNode*> Links(const LeagueSettings& league) {
  std::vector<const LeagueNode*> links;
  for (const LeagueNode& n : league.nodes)
    if (n.node != league.node && (!n.address.empty() || !n.obox.empty())) links.push_back(&n);
  return links;
}

std::vector<const LeagueNode*> HopsOf(const LeagueSettings& league, const Header& h) {
  if (h.to != 0) {
    const LeagueNode* hop = NextHop(league, h.to);
    return hop != nullptr ? std::vector<const LeagueNode*>{hop} : std::vector<const LeagueNode*>{};
  }
  // To every board: down each branch of the tree but the one it came up.
  const LeagueNode* back = h.from == league.node ? nullptr : NextHop(league, h.from);
  std::vector<const LeagueNode*> hops = Links(league);
  hops.erase(std::remove(hops.begin(), hops.end(), back), hops.end());
  return hops;
}

std::string SentFolder(const std::string& folder, const LeagueNode& hop) {
  return folder + "/sent/" + std::to_string(hop.node);
}

namespace {

// The queued packet's own bytes at `to`: moved there where `to` is the
// last place it goes to, else a link where it can be, a copy where not
// (another file system).
LeagueResult Place(const std::string& from, const std::string& to, bool last) {
  if (last) return Move(from, to);
  const int linked = Files().linkFile(from, to);
  if (linked == 0 || linked == -EEXIST) return {};
  std::string bytes;
  if (!ReadWhole(from, bytes, std::size_t(1) << 30)) return Failed("reading " + from, -EIO);
  return WriteWhole(to, bytes);
}

// The packets of this board's earlier runs listed for `hop` (in its sent
// folder, or, as an earlier version kept them, in sent/ itself).
std::vector<std::string> SentFor(const LeagueSettings& league, const std::string& folder, const LeagueNode& hop) {
  std::vector<std::string> paths;
  const std::string own = SentFolder(folder, hop);
  for (const std::string& name : Names(own)) paths.push_back(own + "/" + name);
  for (const std::string& name : Names(folder + "/sent")) {
    Header h;
    const LeagueNode* via = FromName(league.league, name, h) ? NextHop(league, h.to) : nullptr;
    if (via != nullptr && via->node == hop.node) paths.push_back(folder + "/sent/" + name);
  }
  return paths;
}

}  // namespace

std::vector<std::string> HandOverToHop(const LeagueSettings& league, const std::string& folder, const LeagueNode& hop,
                                       const std::vector<std::string>& names, const std::vector<bool>& last,
                                       bool reconcile, LeagueResult& result) {
  std::vector<std::string> handed;
  if (!hop.obox.empty()) {
    if (result = MailerFolder("obox", hop.obox, true); !result) return handed;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (result = Place(folder + "/queue/" + names[i], hop.obox + "/" + names[i], last[i]); !result) return handed;
      handed.push_back(names[i]);
    }
    return handed;
  }
  Address a;
  if (!ParseAddress(hop.address, a)) {
    result = {EINVAL, "node " + std::to_string(hop.node) + "'s address " + hop.address};
    return handed;
  }
  if (result = MailerFolder("outbound", league.outbound, true); !result) return handed;
  std::vector<std::string> folders;
  const std::string flo = FloFor(league, a, folders);
  for (const std::string& f : folders)
    if (const int made = Files().makeFolder(f, 0770); made != 0 && made != -EEXIST) {
      result = Failed("the outbound " + f, made);
      return handed;
    }
  const std::string sent = SentFolder(folder, hop);
  if (!names.empty() && !MakeFolder(sent)) {
    result = Failed("the league's folder " + sent, -EIO);
    return handed;
  }
  // The mailer's busy flag: while binkd holds it, it is in a session with
  // the node; a moment's wait, then the next run.
  const std::string busy = flo.substr(0, flo.size() - 4) + ".bsy";
  int taken = EBUSY;
  for (int attempt = 0; attempt < 20; ++attempt) {
    taken = TakeFlag(folder, busy);
    if (taken != EBUSY) break;
    ConsoleDelay(50);
  }
  if (taken != 0) {
    result = {taken, "the outbound's busy flag " + busy + ": " +
                         (taken == EBUSY ? "held by binkd, or another run" : std::strerror(taken))};
    return handed;
  }
  // Each packet into the hop's sent folder first, listed after: a run
  // killed between them leaves it there unlisted, and the next run lists
  // it. Packets listed before that the .flo no longer names (a run killed,
  // an outbound emptied) are listed again: the mailer sends each once, and
  // receivers drop what they have.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string path = sent + "/" + names[i];
    if (Exists(path)) continue;  // placed by a run killed before it was listed: the reconciling lists it
    if (result = Place(folder + "/queue/" + names[i], path, last[i]); !result) break;
    lines.push_back(Absolute(path));
    handed.push_back(names[i]);
  }
  if (reconcile) {
    const std::vector<std::string> listed = Listed(flo);
    for (const std::string& path : SentFor(league, folder, hop)) {
      const std::string absolute = Absolute(path);
      if (std::find(listed.begin(), listed.end(), absolute) == listed.end() &&
          std::find(lines.begin(), lines.end(), absolute) == lines.end())
        lines.push_back(absolute);
    }
  }
  // Those placed before and seen in the sent folder count as handed over.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (result && std::find(handed.begin(), handed.end(), names[i]) == handed.end() && Exists(sent + "/" + names[i])) {
      if (last[i]) Remove(folder + "/queue/" + names[i]);
      handed.push_back(names[i]);
    }
  if (!lines.empty()) {
    std::string text;
    for (const std::string& line : lines) text += "^" + line + "\n";
    if (const LeagueResult appended = AppendToFlo(flo, text); !appended) {
      result = appended;
      handed.clear();
    }
  }
  Files().removeFile(busy);
  return handed;
}

int HandOverQueued(const LeagueSettings& league, const std::string& folder, const std::vector<std::string>* only,
                   LeagueResult& first) {
  struct Queued {
    Header h;
    std::string name;
  };
  std::map<std::int32_t, std::vector<Queued>> byHop;
  std::map<std::string, int> hopsLeft;  // by name: the hops still to take it
  for (const std::string& name : only != nullptr ? *only : Names(folder + "/queue")) {
    Header h;
    if (!FromName(league.league, name, h)) continue;
    const std::vector<const LeagueNode*> hops = HopsOf(league, h);
    if (hops.empty()) {
      if (h.to != 0) {
        DoorLog("league: " + name + " stays queued: the league has no way to node " + std::to_string(h.to));
        continue;
      }
      Remove(folder + "/queue/" + name);  // to every board, and none beyond this one
      continue;
    }
    for (const LeagueNode* hop : hops) byHop[hop->node].push_back({h, name});
    hopsLeft[name] = static_cast<int>(hops.size());
  }
  // The hops with packets listed before, to look at again.
  if (only == nullptr) {
    for (const std::string& name : Names(folder + "/sent")) {
      Header h;
      if (FromName(league.league, name, h)) {
        if (const LeagueNode* hop = NextHop(league, h.to); hop != nullptr && hop->obox.empty()) byHop[hop->node];
      } else if (const LeagueNode* hop = FindNode(league, std::atoi(name.c_str()));
                 hop != nullptr && std::to_string(hop->node) == name && hop->obox.empty()) {
        byHop[hop->node];
      }
    }
  }
  int sent = 0;
  for (auto& [node, queued] : byHop) {
    std::sort(queued.begin(), queued.end(), [](const Queued& a, const Queued& b) {
      if (a.h.from != b.h.from) return a.h.from < b.h.from;
      if (a.h.to != b.h.to) return a.h.to < b.h.to;
      if (a.h.epoch != b.h.epoch) return a.h.epoch < b.h.epoch;
      return a.h.sequence != b.h.sequence ? a.h.sequence < b.h.sequence : a.name < b.name;
    });
    std::vector<std::string> names;
    std::vector<bool> last;  // the packet's last hop: moved there, not linked
    for (const Queued& q : queued) {
      names.push_back(q.name);
      last.push_back(hopsLeft[q.name] == 1);
    }
    LeagueResult handed;
    for (const std::string& name :
         HandOverToHop(league, folder, *FindNode(league, node), names, last, only == nullptr, handed))
      if (--hopsLeft[name] == 0) ++sent;  // out of the queue with its last hop
    if (!handed) {
      if (first) first = handed;
      DoorLog("league: " + std::to_string(names.size()) + " packets for node " + std::to_string(node) +
              " stay queued: " + handed.reason);
    }
  }
  return sent;
}

std::uint64_t LowestInFlight(const LeagueSettings& league, const std::string& folder, std::int32_t to,
                             std::uint64_t epoch) {
  std::uint64_t lowest = UINT64_MAX;
  std::vector<std::string> places = {folder + "/queue", folder + "/pending", folder + "/sent"};
  Header stream;
  stream.from = league.node;
  stream.to = to;
  for (const LeagueNode* hop : HopsOf(league, stream))
    places.push_back(hop->obox.empty() ? SentFolder(folder, *hop) : hop->obox);
  for (const std::string& place : places)
    for (const std::string& name : Names(place)) {
      Header h;
      if (FromName(league.league, name, h) && h.from == league.node && h.to == to && h.epoch == epoch &&
          h.sequence < lowest)
        lowest = h.sequence;
    }
  return lowest;
}

}  // namespace doorkit::detail::league
