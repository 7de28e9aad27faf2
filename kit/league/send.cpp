// Sending: a packet numbered, written whole, and handed to the mailer; or
// queued with the game's own change of its data.
#include <cerrno>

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
LeagueResult CanSend(const LeagueSettings& league, std::int32_t to, std::string_view data) {
  if (!Ready()) return {EIO, "the league: libsodium would not start"};
  if (const std::string problem = LeagueSettingsProblem(league); !problem.empty()) return {EINVAL, problem};
  if (to == league.node || FindNode(league, to) == nullptr)
    return {EINVAL, "the league has no node " + std::to_string(to) + " to send to"};
  if (data.size() > league.largest)
    return {EMSGSIZE, "a packet of " + std::to_string(data.size()) + " bytes is larger than the league's limit"};
  return {};
}

// Takes the next number to `to` and writes the packet as `where/<name>`
// (and, where `note` is given, that text as `where/<name>.for` first), in
// one change of the state: a number is never used twice, and none is
// skipped but by a change that never commits.
LeagueResult Number(const LeagueSettings& league, const std::string& folder, std::int32_t to, std::uint8_t type,
                    std::string_view data, const std::string& where, const std::string& note, std::string& name) {
  Header h;
  h.type = type;
  h.league = league.league;
  h.game = GameOf(league);
  h.from = league.node;
  h.to = to;
  const std::string game = Hex(h.game);
  LeagueResult written;
  const DataFileResult changed = ChangeDataFile(folder + "/state", [&](std::string& contents) {
    State state = ReadState(contents, game);
    Sent& sent = state.sent[to];
    if (sent.epoch == 0) sent = {static_cast<std::uint64_t>(ConsoleUtcSeconds()), 1};
    h.epoch = sent.epoch;
    h.sequence = sent.next++;
    h.inFlight = InFlight(league, folder, to, h.epoch, h.sequence);
    const std::string bytes = Encode(league, h, data);
    h.code = CodeOf(bytes);
    name = NameOf(league.league, h);
    if (!note.empty()) written = WriteWhole(where + "/" + name + ".for", note);
    if (written) written = WriteWhole(where + "/" + name, bytes);
    if (!written) return false;
    contents = StateText(state);
    return true;
  });
  if (!written) return written;
  return changed;
}

// The packet `name` to the mailer now; where it cannot take it, it stays
// queued for the maintenance run.
void HandOverNow(const LeagueSettings& league, const std::string& folder, const std::string& name, std::int32_t to) {
  const LeagueNode* hop = NextHop(league, to);
  if (hop == nullptr) return;
  LeagueResult handed;
  HandOverToHop(league, folder, *hop, {name}, false, handed);
  if (!handed) DoorLog("league: " + name + " stays queued: " + handed.reason);
}

// Queues a packet for `to` with the change of the game's data under way.
LeagueResult QueueWithChange(const LeagueSettings& league, std::int32_t to, std::uint8_t type, std::string_view data,
                             const std::string& dataFile) {
  if (LeagueResult can = CanSend(league, to, data); !can) return can;
  const std::string folder = Folder(league);
  if (LeagueResult made = MakeFolders(folder); !made) return made;
  std::string name;
  if (LeagueResult numbered = Number(league, folder, to, type, data, folder + "/pending", Absolute(dataFile), name);
      !numbered)
    return numbered;
  // The packet into the queue, and its note out of the way, if and only if
  // the change commits (where it does not, the kit removes both).
  const std::string staged = folder + "/pending/" + name;
  DataFileResult moved = MoveWhenCommitted(staged, folder + "/queue/" + name);
  if (moved) moved = MoveWhenCommitted(staged + ".for", staged + ".done");
  if (!moved) {
    Remove(staged);
    Remove(staged + ".for");
    return moved;
  }
  // Once committed: the note's last trace goes, and the packet to the
  // mailer (one the change could not move yet is the next change's, or the
  // next maintenance run's, to finish).
  AfterCommit([league, folder, name, to] {
    if (Exists(folder + "/pending/" + name)) return;
    Remove(folder + "/pending/" + name + ".done");
    HandOverNow(league, folder, name, to);
  });
  return {};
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

LeagueResult SendLeaguePacket(const LeagueSettings& league, std::int32_t to, std::uint8_t type, std::string_view data) {
  if (LeagueResult can = CanSend(league, to, data); !can) return can;
  const std::string folder = Folder(league);
  if (LeagueResult made = MakeFolders(folder); !made) return made;
  std::string name;
  if (LeagueResult numbered = Number(league, folder, to, type, data, folder + "/queue", "", name); !numbered)
    return numbered;
  HandOverNow(league, folder, name, to);
  return {};
}

LeagueResult SendLeaguePacketToAll(const LeagueSettings& league, std::uint8_t type, std::string_view data) {
  LeagueResult first;
  for (const LeagueNode& n : league.nodes) {
    if (n.node == league.node) continue;
    const LeagueResult sent = SendLeaguePacket(league, n.node, type, data);
    if (!sent && first) first = sent;
  }
  return first;
}

LeagueResult QueueLeaguePacket(const LeagueSettings& league, std::int32_t to, std::uint8_t type, std::string_view data) {
  const std::string changing = DataFileBeingChanged();
  if (changing.empty()) return {EINVAL, "the league: a packet is queued with a change, inside ChangeDataFile's function"};
  return QueueWithChange(league, to, type, data, changing);
}

LeagueResult QueueLeaguePacketToAll(const LeagueSettings& league, std::uint8_t type, std::string_view data) {
  const std::string changing = DataFileBeingChanged();
  if (changing.empty()) return {EINVAL, "the league: a packet is queued with a change, inside ChangeDataFile's function"};
  LeagueResult first;
  for (const LeagueNode& n : league.nodes) {
    if (n.node == league.node) continue;
    const LeagueResult queued = QueueWithChange(league, n.node, type, data, changing);
    if (!queued && first) first = queued;
  }
  return first;
}

}  // namespace doorkit
