// Receiving: the maintenance run's work, in its phases. What a killed run
// left is finished first; the inbound's packets are checked (passed on,
// dropped, or kept for this board); the packets for this board go to the
// game in each sender's order, and what was delivered is recorded once for
// the whole run; whatever is queued goes to the mailer.
#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>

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

// The bytes of a packet kept from the inbound's reading up to this size;
// a larger one is read again when its turn comes.
constexpr std::size_t keptBytes = 4096;

// A packet for this board: in the inbound (just come) or held (waiting
// for an earlier one since an earlier run).
struct Candidate {
  Header h;
  std::string name;  // its own name (the held one's)
  std::string path;  // where it is
  bool held = false;
  std::string bytes;  // as read from the inbound, where small
};

// One maintenance run.
struct Run {
  explicit Run(const LeagueSettings& of) : league(of), folder(Folder(of)) {}

  const LeagueSettings& league;
  std::string folder;
  std::string game;  // in hex, as the state names it
  State state;
  LeagueReceipt receipt;
  std::vector<Candidate> candidates;
  // After the run's deliveries are recorded: files to remove, and packets
  // of the inbound to hold.
  std::vector<std::string> done;
  std::vector<Candidate*> toHold;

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

  // What this board delivered: its own record, or, where there is none
  // yet, what the league's state kept of it (as an earlier version did).
  void ReadState() {
    std::string text;
    ReadDataFile(folder + "/state", text);
    state = detail::league::ReadState(text, game);
    if (ReadWhole(folder + "/received", text, std::size_t(64) << 20)) {
      const State received = detail::league::ReadState(text, game);
      state.toThis = received.toThis;
      state.toAll = received.toAll;
    }
  }

  // A packet passed on or queued already, or listed for the mailer: the
  // folders listed once a run, and what the run queues added.
  std::set<std::string> onItsWay;
  bool wayListed = false;
  bool OnItsWay(const std::string& name) {
    if (!wayListed) {
      wayListed = true;
      std::vector<std::string> places = {folder + "/queue", folder + "/sent"};
      for (const LeagueNode* hop : Links(league)) places.push_back(SentFolder(folder, *hop));
      for (const std::string& place : places)
        for (std::string& listed : Names(place)) onItsWay.insert(std::move(listed));
    }
    return onItsWay.contains(name);
  }

  void Drop(const std::string& path) {
    Remove(path);
    ++receipt.duplicates;
  }

  // The inbound: each packet checked, then passed on, dropped, or kept for
  // this board (one to every board both passed on and kept).
  void TakeInbound() {
    if (const LeagueResult inbound = MailerFolder("inbound", league.inbound, false); !inbound) {
      DoorLog("league: nothing received: " + inbound.reason);
      Failed(inbound);
      return;
    }
    std::map<std::string, bool> taken;  // the canonical names kept this run
    for (const Candidate& held : candidates) taken[held.name] = true;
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
      if (h.from == league.node) {  // this board's own, come back round
        Drop(path);
        continue;
      }
      if (h.to != league.node && h.to != 0) {
        // For another node: passed on as it came (its code covers it whole).
        if (OnItsWay(canonical)) {
          Drop(path);
          continue;
        }
        const LeagueResult moved = Move(path, folder + "/queue/" + canonical);
        Failed(moved);
        if (moved) {
          onItsWay.insert(canonical);
          ++receipt.forwarded;
        }
        continue;
      }
      if (Judge(state, h) == Verdict::duplicate || taken.contains(canonical)) {
        Drop(path);
        continue;
      }
      taken[canonical] = true;
      // To every board: down the tree's branches below this board too.
      if (h.to == 0 && !HopsOf(league, h).empty() && !OnItsWay(canonical)) {
        const int linked = detail::Files().linkFile(path, folder + "/queue/" + canonical);
        const LeagueResult placed =
            linked == 0 || linked == -EEXIST ? LeagueResult{} : WriteWhole(folder + "/queue/" + canonical, bytes);
        Failed(placed);
        if (placed) {
          onItsWay.insert(canonical);
          ++receipt.forwarded;
        }
      }
      Candidate c{h, canonical, path, false, {}};
      if (bytes.size() <= keptBytes) c.bytes = std::move(bytes);
      candidates.push_back(std::move(c));
    }
  }

  // The packets held by earlier runs, known by their names.
  void TakeHeld() {
    for (const std::string& name : Names(folder + "/held")) {
      Header h;
      if (!FromName(league.league, name, h)) {
        Failed(Quarantine(folder + "/held/" + name, name, "changed while it was held"));
        continue;
      }
      candidates.push_back({h, name, folder + "/held/" + name, true, {}});
    }
  }

  // A candidate's packet, read again where need be and checked against the
  // name it was held under; false where it changed.
  bool Open(Candidate& c, Header& h, std::string& bytes, std::string_view& data) {
    if (!c.bytes.empty()) {
      bytes = std::move(c.bytes);
    } else if (!ReadWhole(c.path, bytes, headerSize + league.largest + macSize)) {
      return false;
    }
    if (!Decode(league, bytes, h, data).empty()) return false;
    return NameOf(league.league, h) == c.name ||
           (c.h.code.empty() && h.epoch == c.h.epoch && h.sequence == c.h.sequence && h.from == c.h.from &&
            h.to == c.h.to);
  }

  // Each sender's packets to this board, and to every board, in their
  // order, to `deliver` (false from it: not taken now, and the rest of
  // that sender's wait behind it).
  void Deliver(const std::function<bool(const LeaguePacket&)>& deliver) {
    std::map<std::pair<std::int32_t, bool>, std::vector<Candidate*>> byStream;
    for (Candidate& c : candidates) byStream[{c.h.from, c.h.to == 0}].push_back(&c);
    const std::int64_t now = ConsoleUtcSeconds();
    for (auto& [stream, waiting] : byStream) {
      std::sort(waiting.begin(), waiting.end(), [](const Candidate* a, const Candidate* b) {
        if (a->h.epoch != b->h.epoch) return a->h.epoch < b->h.epoch;
        return a->h.sequence != b->h.sequence ? a->h.sequence < b->h.sequence : a->name < b->name;
      });
      const std::int32_t from = stream.first;
      bool toldWentBack = false;
      std::size_t i = 0;
      for (; i < waiting.size(); ++i) {
        Candidate& c = *waiting[i];
        Header h;
        std::string bytes;
        std::string_view data;
        if (!Open(c, h, bytes, data)) {
          Failed(Quarantine(c.path, c.name, "changed while it was held"));
          continue;
        }
        const Verdict verdict = Judge(state, h);
        if (verdict == Verdict::duplicate) {
          done.push_back(c.path);  // delivered already (a run killed before it removed it)
          continue;
        }
        Delivered& d = state.Of(h).delivered;
        const char* whose = h.to == 0 ? "'s packets to every board " : "'s packets ";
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
            DoorLog("league: node " + std::to_string(from) + whose + std::to_string(expected) + " to " +
                    std::to_string(onTheWay - 1) + " came before and are not here: " +
                    (d.epoch == 0 ? "this board has no league state of them (lost?)"
                                  : "this board's league state is older than its mail (restored?)") +
                    "; going on from " + std::to_string(onTheWay));
            expected = onTheWay;
          }
          if (h.sequence != expected) {
            // An earlier one may still come: this one and the sender's
            // later ones wait for it, from the moment they are held.
            FileInfo info;
            const bool young = !c.held || (detail::Files().pathInfo(c.path, info) == 0 &&
                                           now - info.modified < league.gapSeconds);
            if (young) break;
            DoorLog("league: packets " + std::to_string(expected) + " to " + std::to_string(h.sequence - 1) +
                    " of node " + std::to_string(from) + (h.to == 0 ? " to every board" : "") +
                    " never came; going on without them");
          }
        }
        const LeaguePacket packet{h.from, h.to, h.type, std::string(data),
                                  std::to_string(h.from) + "-" + std::to_string(h.epoch) + "-" +
                                      std::to_string(h.sequence) + "-" + h.code};
        if (!deliver(packet)) break;  // not taken now: the sender's later ones wait behind it
        if (verdict == Verdict::fresh) d = {h.epoch, h.sequence};
        Remember(state, h);
        done.push_back(c.path);
        ++receipt.delivered;
      }
      for (; i < waiting.size(); ++i) {
        ++receipt.waiting;
        if (!waiting[i]->held) toHold.push_back(waiting[i]);
      }
    }
  }

  // Once what was delivered is recorded: the delivered packets go, and
  // those of the inbound that wait are held, their wait counted from now
  // by the kit's clock.
  void Finish() {
    for (const std::string& path : done) Remove(path);
    for (Candidate* c : toHold) {
      const std::string held = folder + "/held/" + c->name;
      const LeagueResult moved = Move(c->path, held);
      Failed(moved);
      if (moved) detail::Files().setModified(held, ConsoleUtcSeconds());
    }
  }

  // Where nothing was recorded, nothing was delivered: each waits again.
  void Undo() {
    receipt.waiting += receipt.delivered;
    receipt.delivered = 0;
    done.clear();
  }

  // The run's start: false where it cannot be made.
  bool Start() {
    if (!Ready()) {
      receipt.result = {EIO, "the league: libsodium would not start"};
      return false;
    }
    if (const std::string problem = LeagueSettingsProblem(league); !problem.empty()) {
      receipt.result = {EINVAL, problem};
      return false;
    }
    if (LeagueResult made = MakeFolders(folder); !made) {
      receipt.result = made;
      return false;
    }
    return true;
  }

  // Whatever is queued (this run's passed-on packets among them) goes to
  // the mailer.
  void HandOver() { receipt.sent = HandOverQueued(league, folder, nullptr, receipt.result); }
};

}  // namespace

LeagueReceipt ReceiveLeaguePackets(const LeagueSettings& league,
                                   const std::function<bool(const LeaguePacket&)>& handler) {
  Run run(league);
  if (!run.Start()) return run.receipt;
  const detail::HeldLock one(run.folder + "/run.lock");
  run.SettlePending();
  run.game = Hex(GameOf(league));
  run.ReadState();
  run.TakeHeld();
  run.TakeInbound();
  run.Deliver(handler);
  // One record of the run's deliveries: a run killed before it hands them
  // all over again next time.
  if (!run.done.empty()) {
    if (const LeagueResult recorded = WriteWhole(run.folder + "/received", StateText(run.state, Part::received));
        !recorded) {
      run.Failed(recorded);
      run.Undo();
    }
  }
  run.Finish();
  run.HandOver();
  return run.receipt;
}

LeagueReceipt ReceiveLeaguePacketsInto(const LeagueSettings& league, std::string_view dataFile,
                                       const std::function<bool(const LeaguePacket&, std::string&)>& handler) {
  Run run(league);
  if (!run.Start()) return run.receipt;
  const detail::HeldLock one(run.folder + "/run.lock");
  run.SettlePending();
  // A run killed as its change committed: the change of the game's file
  // finishes it (the record of its deliveries moved in) before it is read.
  ChangeDataFile(dataFile, [](std::string&) { return false; });
  run.game = Hex(GameOf(league));
  run.ReadState();
  run.TakeHeld();
  run.TakeInbound();
  // The game's change and the record of what it took are one commit.
  const std::string staged = run.folder + "/received.staged";
  bool recorded = false;
  const DataFileResult changed = ChangeDataFile(dataFile, [&](std::string& contents) {
    run.Deliver([&](const LeaguePacket& packet) { return handler(packet, contents); });
    if (run.done.empty()) return false;
    if (const LeagueResult written = WriteWhole(staged, StateText(run.state, Part::received)); !written) {
      run.Failed(written);
      return false;
    }
    if (const DataFileResult moving = MoveWhenCommitted(staged, run.folder + "/received"); !moving) {
      run.Failed(moving);
      Remove(staged);
      return false;
    }
    recorded = true;
    return true;
  });
  if (!changed) run.Failed(changed);
  if (!changed || !recorded) run.Undo();
  run.Finish();
  run.HandOver();
  return run.receipt;
}

}  // namespace doorkit
