// Sending: a packet numbered, written whole, and handed to the mailer; or
// queued with the game's own change of its data.
#include <algorithm>
#include <cerrno>
#include <map>

#include "doorkit/console.h"
#include "doorkit/datafile.h"
#include "doorkit/league.h"
#include "doorkit/log.h"

#include "league/folders.h"
#include "league/mailer.h"
#include "league/packet.h"
#include "league/state.h"

namespace doorkit {

using namespace detail::league;

namespace {

// Checks what every send needs.
LeagueResult CanSend(const LeagueSettings& league, const std::vector<LeagueOutgoing>& packets) {
  if (!Ready()) return {EIO, "the league: libsodium would not start"};
  if (const std::string problem = LeagueSettingsProblem(league); !problem.empty()) return {EINVAL, problem};
  for (const LeagueOutgoing& p : packets) {
    if (p.to != leagueEveryBoard && (p.to == league.node || FindNode(league, p.to) == nullptr))
      return {EINVAL, "the league has no node " + std::to_string(p.to) + " to send to"};
    if (p.data.size() > league.largest)
      return {EMSGSIZE, "a packet of " + std::to_string(p.data.size()) + " bytes is larger than the league's limit"};
  }
  return {};
}

// The packets as they go: one to every board as one packet down the tree
// where the league says so, else as a copy to each board.
std::vector<LeagueOutgoing> AsSent(const LeagueSettings& league, const std::vector<LeagueOutgoing>& packets) {
  if (league.tree) return packets;
  std::vector<LeagueOutgoing> copies;
  for (const LeagueOutgoing& p : packets) {
    if (p.to != leagueEveryBoard) {
      copies.push_back(p);
      continue;
    }
    for (const LeagueNode& n : league.nodes)
      if (n.node != league.node) copies.push_back({n.node, p.type, p.data});
  }
  return copies;
}

// Takes the next numbers and writes each packet as `where/<name>` (and,
// where `note` is given, that text as `where/<name>.for` first), in one
// change of the state: a number is never used twice, and none is skipped
// but by a change that never commits.
LeagueResult Number(const LeagueSettings& league, const std::string& folder, const std::vector<LeagueOutgoing>& packets,
                    const std::string& where, const std::string& note, std::vector<std::string>& names) {
  const std::string game = GameOf(league);
  LeagueResult written;
  const DataFileResult changed = ChangeDataFile(folder + "/state", [&](std::string& contents) {
    names.clear();
    State state = ReadState(contents, Hex(game));
    // Where each numbering's packets still on their way start: looked up
    // once, before this change's first.
    std::map<std::int32_t, std::uint64_t> firstOnTheWay;
    for (const LeagueOutgoing& p : packets) {
      Header h;
      h.type = p.type;
      h.league = league.league;
      h.game = game;
      h.from = league.node;
      h.to = p.to;
      Sent& sent = state.sent[p.to];
      if (sent.epoch == 0) sent = {static_cast<std::uint64_t>(ConsoleUtcSeconds()), 1};
      h.epoch = sent.epoch;
      h.sequence = sent.next++;
      const auto known = firstOnTheWay.find(p.to);
      const std::uint64_t first = known != firstOnTheWay.end()
                                      ? known->second
                                      : firstOnTheWay[p.to] = std::min(LowestInFlight(league, folder, p.to, h.epoch),
                                                                       h.sequence);
      const std::uint64_t span = h.sequence - first + 1;
      h.inFlight = span <= 0xFFFF ? static_cast<std::uint16_t>(span) : 0;
      const std::string bytes = Encode(league, h, p.data);
      h.code = CodeOf(bytes);
      const std::string name = NameOf(league.league, h);
      if (!note.empty()) written = WriteWhole(where + "/" + name + ".for", note);
      if (written) written = WriteWhole(where + "/" + name, bytes);
      if (!written) {
        for (const std::string& made : names) {
          Remove(where + "/" + made);
          Remove(where + "/" + made + ".for");
        }
        Remove(where + "/" + name + ".for");
        names.clear();
        return false;
      }
      names.push_back(name);
    }
    contents = StateText(state);
    return true;
  });
  if (!written) return written;
  if (!changed) {
    for (const std::string& name : names) Remove(where + "/" + name);
    names.clear();
  }
  return changed;
}

// The packets `names` to the mailer now; what it cannot take stays queued
// for the maintenance run.
void HandOverNow(const LeagueSettings& league, const std::string& folder, const std::vector<std::string>& names) {
  LeagueResult handed;  // told in the log, for each hop
  HandOverQueued(league, folder, &names, handed);
}

// Queues packets with the change of the game's data under way.
LeagueResult QueueWithChange(const LeagueSettings& league, const std::vector<LeagueOutgoing>& given,
                             const std::string& dataFile) {
  if (LeagueResult can = CanSend(league, given); !can) return can;
  const std::vector<LeagueOutgoing> packets = AsSent(league, given);
  const std::string folder = Folder(league);
  if (LeagueResult made = MakeFolders(folder); !made) return made;
  std::vector<std::string> names;
  if (LeagueResult numbered = Number(league, folder, packets, folder + "/pending", Absolute(dataFile), names);
      !numbered)
    return numbered;
  // Each packet into the queue, and its note out of the way, if and only
  // if the change commits (where it does not, the kit removes both).
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string staged = folder + "/pending/" + names[i];
    DataFileResult moved = MoveWhenCommitted(staged, folder + "/queue/" + names[i]);
    if (moved) moved = MoveWhenCommitted(staged + ".for", staged + ".done");
    if (!moved) {
      for (std::size_t j = i; j < names.size(); ++j) {
        Remove(folder + "/pending/" + names[j]);
        Remove(folder + "/pending/" + names[j] + ".for");
      }
      return moved;
    }
  }
  // Once committed: the notes' last traces go, and the packets to the
  // mailer (one the change could not move yet is the next change's, or the
  // next maintenance run's, to finish).
  AfterCommit([league, folder, names] {
    std::vector<std::string> queued;
    for (const std::string& name : names) {
      if (Exists(folder + "/pending/" + name)) continue;
      Remove(folder + "/pending/" + name + ".done");
      queued.push_back(name);
    }
    if (!queued.empty()) HandOverNow(league, folder, queued);
  });
  return {};
}

LeagueResult QueueInChange(const LeagueSettings& league, const std::vector<LeagueOutgoing>& packets) {
  const std::string changing = DataFileBeingChanged();
  if (changing.empty()) return {EINVAL, "the league: a packet is queued with a change, inside ChangeDataFile's function"};
  return QueueWithChange(league, packets, changing);
}

}  // namespace

std::string LeagueSettingsProblem(const LeagueSettings& league) {
  if (league.league == 0) return "the league's number is 0 (no league)";
  if (league.game.empty()) return "the league has no game identity";
  if (league.key.empty()) return "the league has no key";
  if (FindNode(league, league.node) == nullptr)
    return "this board's node " + std::to_string(league.node) + " is not in the league's node list";
  if (league.inbound.empty()) return "the league has no inbound folder";
  for (const LeagueNode& n : league.nodes) {
    if (!n.address.empty() && !IsAddress(n.address))
      return "node " + std::to_string(n.node) + "'s address " + n.address + " is no FTN address";
    if (n.node == league.node) continue;
    if (NextHop(league, n.node) == nullptr) return "the league has no way to node " + std::to_string(n.node);
    if (n.obox.empty() && league.outbound.empty()) return "the league has no outbound folder";
  }
  return "";
}

LeagueResult SendLeaguePackets(const LeagueSettings& league, const std::vector<LeagueOutgoing>& given) {
  if (LeagueResult can = CanSend(league, given); !can) return can;
  if (given.empty()) return {};
  const std::vector<LeagueOutgoing> packets = AsSent(league, given);
  const std::string folder = Folder(league);
  if (LeagueResult made = MakeFolders(folder); !made) return made;
  std::vector<std::string> names;
  if (LeagueResult numbered = Number(league, folder, packets, folder + "/queue", "", names); !numbered)
    return numbered;
  HandOverNow(league, folder, names);
  return {};
}

LeagueResult SendLeaguePacket(const LeagueSettings& league, std::int32_t to, std::uint8_t type, std::string_view data) {
  if (to == leagueEveryBoard) return {EINVAL, "the league has no node 0 to send to"};
  return SendLeaguePackets(league, {{to, type, std::string(data)}});
}

LeagueResult SendLeaguePacketToAll(const LeagueSettings& league, std::uint8_t type, std::string_view data) {
  return SendLeaguePackets(league, {{leagueEveryBoard, type, std::string(data)}});
}

LeagueResult QueueLeaguePacket(const LeagueSettings& league, std::int32_t to, std::uint8_t type, std::string_view data) {
  if (to == leagueEveryBoard) return {EINVAL, "the league has no node 0 to send to"};
  return QueueInChange(league, {{to, type, std::string(data)}});
}

LeagueResult QueueLeaguePacketToAll(const LeagueSettings& league, std::uint8_t type, std::string_view data) {
  return QueueInChange(league, {{leagueEveryBoard, type, std::string(data)}});
}

LeagueResult QueueLeaguePackets(const LeagueSettings& league, const std::vector<LeagueOutgoing>& packets) {
  if (packets.empty() && !DataFileBeingChanged().empty()) return {};
  return QueueInChange(league, packets);
}

}  // namespace doorkit
