// Receiving: the maintenance run's work, in its phases. What a killed run
// left is finished first; the inbound's packets are checked and held (or
// passed on, or dropped); the held ones go to the game in each sender's
// order; whatever is queued goes to the mailer.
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
#include "platform/held_lock.h"
#include "platform/in_use.h"

namespace doorkit {

using namespace detail::league;

namespace {

// One maintenance run.
struct Run {
  const LeagueSettings& league;
  std::string folder;
  std::string game;  // in hex, as the state names it
  State state;
  LeagueReceipt receipt;

  void Failed(const LeagueResult& result) {
    if (!result && receipt.result) receipt.result = result;
  }

  LeagueResult Quarantine(const std::string& path, const std::string& name, const std::string& why) {
    ++receipt.quarantined;
    std::string to = folder + "/quarantine/" + name;
    for (int n = 1; Exists(to); ++n) to = folder + "/quarantine/" + name + "." + std::to_string(n);
    DoorLog("league: " + name + " quarantined: " + why);
    return Move(path, to);
  }

  // The packets queued with a change of the game's data that a process
  // killed on its way left in pending/: each finished by a change of that
  // file (which moves them into the queue where it committed), and dropped
  // where it did not.
  void SettlePending() {
    const std::string pending = folder + "/pending";
    for (const std::string& name : Names(pending)) {
      if (name.ends_with(".done")) {  // its packet queued
        Remove(pending + "/" + name);
        continue;
      }
      if (name.ends_with(".for")) {
        // Its packet gone (dropped with its change): the note goes too.
        if (!Exists(pending + "/" + name.substr(0, name.size() - 4))) Remove(pending + "/" + name);
        continue;
      }
      std::string dataFile;
      if (!ReadWhole(pending + "/" + name + ".for", dataFile, 8192) || dataFile.empty()) continue;
      ChangeDataFile(dataFile, [&](std::string&) {
        // Under the file's lock, nothing of it under way: still here, the
        // packet's change never committed.
        if (Exists(pending + "/" + name)) {
          DoorLog("league: " + name + " dropped: the change it was queued with never committed");
          Remove(pending + "/" + name);
        }
        Remove(pending + "/" + name + ".for");
        Remove(pending + "/" + name + ".done");
        return false;
      });
    }
  }

  // The inbound: each packet checked, then held, passed on, or dropped.
  void TakeInbound() {
    if (const LeagueResult inbound = MailerFolder("inbound", league.inbound, false); !inbound) {
      DoorLog("league: nothing received: " + inbound.reason);
      Failed(inbound);
      return;
    }
    for (const std::string& name : Names(league.inbound)) {
      if (!InboundName(league, name)) continue;
      const std::string path = league.inbound + "/" + name;
      std::string bytes;
      Header h;
      std::string problem;
      std::string_view data;
      if (!ReadWhole(path, bytes, headerSize + league.largest + macSize)) {
        FileInfo info;
        if (detail::Files().pathInfo(path, info) != 0) continue;  // gone meanwhile
        problem = info.regular ? "larger than the league's limit" : "not a file";
      } else {
        problem = Decode(league, bytes, h, data);
      }
      if (!problem.empty()) {
        Failed(Quarantine(path, name, problem));
        continue;
      }
      const std::string canonical = NameOf(league.league, h);
      if (h.to != league.node) {
        // For another node: passed on as it came (its code covers it whole).
        const std::string queued = folder + "/queue/" + canonical;
        if (Exists(queued) || Exists(folder + "/sent/" + canonical)) {
          Remove(path);
          ++receipt.duplicates;
          continue;
        }
        const LeagueResult moved = Move(path, queued);
        Failed(moved);
        if (moved) ++receipt.forwarded;
        continue;
      }
      const std::string held = folder + "/held/" + canonical;
      if (Judge(state, h) == Verdict::duplicate || Exists(held)) {
        Remove(path);
        ++receipt.duplicates;
        continue;
      }
      const LeagueResult moved = Move(path, held);
      Failed(moved);
      // Its wait for earlier ones counts from now, by the kit's clock.
      if (moved) detail::Files().setModified(held, ConsoleUtcSeconds());
    }
  }

  // The held packets, each sender's in its order (their names tell it;
  // each is read when its turn comes).
  void DeliverHeld(const std::function<bool(const LeaguePacket&)>& handler) {
    struct Waiting {
      Header h;
      std::string name;
    };
    std::map<std::int32_t, std::vector<Waiting>> bySender;
    for (const std::string& name : Names(folder + "/held")) {
      Header h;
      if (!FromName(league.league, name, h)) {
        Failed(Quarantine(folder + "/held/" + name, name, "changed while it was held"));
        continue;
      }
      bySender[h.from].push_back({h, name});
    }
    const std::int64_t now = ConsoleUtcSeconds();
    for (auto& [sender, waiting] : bySender) {
      std::sort(waiting.begin(), waiting.end(), [](const Waiting& a, const Waiting& b) {
        if (a.h.epoch != b.h.epoch) return a.h.epoch < b.h.epoch;
        return a.h.sequence != b.h.sequence ? a.h.sequence < b.h.sequence : a.name < b.name;
      });
      bool toldWentBack = false;
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        const std::int32_t from = sender;
        const Waiting& w = waiting[i];
        const std::string path = folder + "/held/" + w.name;
        std::string bytes;
        Header h;
        std::string_view data;
        if (!ReadWhole(path, bytes, headerSize + league.largest + macSize) || !Decode(league, bytes, h, data).empty() ||
            (NameOf(league.league, h) != w.name && !(w.h.code.empty() && h.epoch == w.h.epoch &&
                                                     h.sequence == w.h.sequence && h.from == w.h.from && h.to == w.h.to))) {
          Failed(Quarantine(path, w.name, "changed while it was held"));
          continue;
        }
        const Verdict verdict = Judge(state, h);
        if (verdict == Verdict::duplicate) {
          Remove(path);  // delivered already (a run killed before it removed it)
          continue;
        }
        Delivered& d = state.delivered[from];
        if (verdict == Verdict::reused) {
          if (!toldWentBack && h.epoch == d.epoch) {
            DoorLog("league: node " + std::to_string(from) + " sent packet " + std::to_string(h.sequence) +
                    " again with other bytes (its league state restored from an older copy?): taken as new");
            toldWentBack = true;
          }
        } else {
          // A sender's new epoch (its numbers begun again) starts at 1.
          std::uint64_t expected = h.epoch == d.epoch ? d.last + 1 : 1;
          // Those before the first still on their way had left the sender
          // before this one: they came before it, and are not here, so they
          // were delivered (by a state this board no longer has) or refused.
          if (const std::uint64_t onTheWay = FirstInFlight(h); onTheWay > expected) {
            DoorLog("league: node " + std::to_string(from) + "'s packets " + std::to_string(expected) + " to " +
                    std::to_string(onTheWay - 1) + " came before and are not here: " +
                    (d.epoch == 0 ? "this board has no league state of them (lost?)"
                                  : "this board's league state is older than its mail (restored?)") +
                    "; going on from " + std::to_string(onTheWay));
            expected = onTheWay;
          }
          if (h.sequence != expected) {
            FileInfo info;
            if (detail::Files().pathInfo(path, info) == 0 && now - info.modified < league.gapSeconds) {
              // An earlier one may still come: this one and the sender's
              // later ones wait for it.
              receipt.waiting += static_cast<int>(waiting.size() - i);
              break;
            }
            DoorLog("league: packets " + std::to_string(expected) + " to " + std::to_string(h.sequence - 1) +
                    " of node " + std::to_string(from) + " never came; going on without them");
          }
        }
        const LeaguePacket packet{h.from, h.to, h.type, std::string(data),
                                  std::to_string(h.from) + "-" + std::to_string(h.epoch) + "-" +
                                      std::to_string(h.sequence) + "-" + h.code};
        if (!handler(packet)) {
          receipt.waiting += static_cast<int>(waiting.size() - i);
          break;  // not taken now: the sender's later ones wait behind it
        }
        // Marked delivered, then removed: a run killed between the two
        // drops it next time as delivered.
        const bool inOrder = verdict == Verdict::fresh;
        const DataFileResult marked = ChangeDataFile(folder + "/state", [&](std::string& contents) {
          State fresh = ReadState(contents, game);
          if (inOrder) fresh.delivered[from] = {h.epoch, h.sequence};
          Remember(fresh, h);
          contents = StateText(fresh);
          return true;
        });
        if (!marked) {
          Failed(marked);
          break;
        }
        if (inOrder) d = {h.epoch, h.sequence};
        Remember(state, h);
        Remove(path);
        ++receipt.delivered;
      }
    }
  }
};

}  // namespace

LeagueReceipt ReceiveLeaguePackets(const LeagueSettings& league,
                                   const std::function<bool(const LeaguePacket&)>& handler) {
  Run run{league, Folder(league), "", {}, {}};
  if (!Ready()) {
    run.receipt.result = {EIO, "the league: libsodium would not start"};
    return run.receipt;
  }
  if (const std::string problem = LeagueSettingsProblem(league); !problem.empty()) {
    run.receipt.result = {EINVAL, problem};
    return run.receipt;
  }
  if (LeagueResult made = MakeFolders(run.folder); !made) {
    run.receipt.result = made;
    return run.receipt;
  }
  const detail::HeldLock one(run.folder + "/run.lock");
  run.SettlePending();
  run.game = Hex(GameOf(league));
  std::string stateText;
  ReadDataFile(run.folder + "/state", stateText);
  run.state = ReadState(stateText, run.game);
  run.TakeInbound();
  run.DeliverHeld(handler);
  // Whatever is queued (this run's passed-on packets among them) goes to
  // the mailer.
  run.receipt.sent = HandOverQueued(league, run.folder, run.receipt.result);
  return run.receipt;
}

}  // namespace doorkit
