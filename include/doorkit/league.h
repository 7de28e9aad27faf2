// A league: one game world shared between boards, carried by the boards'
// own mailer (binkd). The door writes packets into the mailer's outbound;
// the mailer carries them; each board's maintenance run reads its inbound.
// The kit opens no connection of its own.
//
// A packet has a type and bytes (at most the league's limit). Its header
// names the league, the game (a reset gives the game a new identity, and
// packets from before it are refused), the sending and the receiving
// node, the sender's sequence number to that node, and how far back the
// sender's packets to that node may still be on their way; a checksum and
// an authentication code with the league's key cover all of it. A packet
// is written under a name of its own (its number and the first bytes of
// its code: never used again by another packet, whatever was restored)
// and listed in the mailer's `.flo` for the node's address ("^": delete
// after sending), or put in the node's `obox` folder. binkd's outbound,
// obox and inbound must exist: the league makes none of them (binkd would
// never look there), and a packet that cannot go stays queued with the
// reason in the log. binkd's busy flag (`.bsy`) is held only while the
// `.flo` changes, and one a killed run left is taken back by the next.
//
// A packet to every board, in a league that says `tree`, is one packet,
// whatever the league's size: the sender hands it to each board its mailer
// links to, and each board that
// receives it passes it on to the boards it links to but the one on the
// way back to the sender. The node list's ways (an address for a link,
// "via" for a board reached through another) are the league's tree, as
// echomail's are: hubs and the boards they feed. A board reached twice
// (ways that make a ring) drops the second copy as a duplicate.
//
// At maintenance, ReceiveLeaguePackets checks every packet in the inbound:
// a bad one goes to the quarantine folder with its reason in the log; a
// duplicate (a resending mailer) is dropped; a packet for another node is
// passed on by the node list; the rest go to the game in each sender's
// order, once, and a packet that came before one still missing waits for
// it. What a run delivered is recorded once, after the game's handler has
// taken them all: a run killed before that hands the same packets again
// next time, so a game that must never count one twice keeps the packet's
// `id` with its change, or takes them with ReceiveLeaguePacketsInto, where
// the game's change and the record are one commit.
//
// One run's work is batched: SendLeaguePackets numbers and lists all its
// packets in one change and one append to each hop's .flo, and a
// maintenance run makes one record of what it delivered and one of what
// it passes on (ReceiveLeaguePacketsInto: and one change of the game's
// file).
//
// The league outlives the loss of its files. A board whose league state is
// lost, or restored from an older copy, waits for none of the packets that
// were delivered before (their senders' packets tell what had left them);
// a packet under a number the board has delivered, with other bytes (its
// sender's state restored from an older copy), is new and is handed over
// as new, under an `id` of its own.
//
// The league's own target (doorkit::league) links libsodium for the
// authentication; the rest of the kit does not.
#pragma once

#include "language.h"
#include "result.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)

namespace doorkit {

struct LeagueNode {
  std::int32_t node = 0;
  // The board's FTN address ("21:1/200", "21:1/200.3", "2:5020/1@fidonet"),
  // where this board's mailer has a link to it; empty where it is reached
  // through another node.
  std::string address;
  std::int32_t via = 0;   // the node it is reached through (no address)
  std::string obox;       // its binkd obox folder, where it has one
  std::string name;       // the board's name, for the game to show
};

struct LeagueSettings {
  std::uint32_t league = 0;  // the league's number (0 is no league)
  std::int32_t node = 0;     // this board's node in it
  std::string game;          // the game's identity: a new one at each reset
  std::string key;           // the league's shared key (any text)
  std::vector<LeagueNode> nodes;
  // binkd's outbound for the league's domain (its `domain` line), and the
  // default zone it names; 0: the zone of this board's own address.
  std::string outbound;
  int outboundZone = 0;
  std::string inbound;       // binkd's inbound
  // The league's own folder: its state, the packets it holds, and its
  // quarantine ("quarantine" inside it). Empty: "league" in the data
  // directory.
  std::string folder;
  std::uint32_t largest = 65536;  // the most bytes of a packet's data
  // A packet to every board sent as one packet down the node list's tree
  // (each board passes it on: one packet per line at the sender, one per
  // link at each hub). False: a copy to each board, each through every hop
  // on its way, which every board's door reads, one built on an earlier
  // kit too (it refuses a packet to every board). A league whose boards
  // all run doors on this kit sets it.
  bool tree = false;
  // How long a packet waits for an earlier one of its sender before the
  // missing ones are given up (and told in the log).
  std::int64_t gapSeconds = 86400;
};

// The node a packet to every board names as its receiver.
inline constexpr std::int32_t leagueEveryBoard = 0;

struct LeaguePacket {
  std::int32_t from = 0;
  std::int32_t to = 0;  // this board, or leagueEveryBoard
  std::uint8_t type = 0;
  std::string data;
  // "from-epoch-sequence-code": the same for the same packet on every
  // board, and for no other.
  std::string id;
};

// errno and the reason of a failure, for the log (result.h).
using LeagueResult = SystemResult;

// A league's settings that cannot work, as a sentence for the log ("the
// league's number is 0"), or "" when they can.
std::string LeagueSettingsProblem(const LeagueSettings& league);

// The league's settings from a section of the door's settings file (an INI
// file, read with libinih), as the sysop writes them:
//
//   [league]
//   number = 7                      the league's number (0, or none: no league)
//   node = 2                        this board's node
//   game = season 1                 the game's identity
//   key = the league's key          (keep the file chmod 640: it is told in
//                                   the log where anyone may read it)
//   outbound = /var/spool/binkd/outbound
//   zone = 21                       the default zone of binkd's domain line
//   inbound = /var/spool/binkd/inbound
//   node1 = 21:1/100 The Rusty Anchor   a board this one's binkd links to
//   node3 = via 1 The Far Inn           a board reached through another
//   obox3 = /var/spool/binkd/obox3      a board's obox, where it has one
//   tree = yes                      a line to every board as one packet
//                                   down the tree (every board on this
//                                   kit); no, or none: a copy to each
//
// `league` gets what the file says (number 0 where the section names no
// league). EINVAL with the reason where the file cannot be read or its
// league cannot work; `league` is then no league.
LeagueResult ReadLeagueSettings(std::string_view file, LeagueSettings& league, std::string_view section = "league");

// Writes a packet for node `to`, or for every other node of the list
// (SendLeaguePacketToAll), and hands it to the mailer. A packet the mailer
// cannot take now (its outbound busy) stays queued for the next
// maintenance run.
LeagueResult SendLeaguePacket(const LeagueSettings& league, std::int32_t to, std::uint8_t type, std::string_view data);
LeagueResult SendLeaguePacketToAll(const LeagueSettings& league, std::uint8_t type, std::string_view data);

// A packet of a batch: for node `to`, or leagueEveryBoard.
struct LeagueOutgoing {
  std::int32_t to = leagueEveryBoard;
  std::uint8_t type = 0;
  std::string data;
};
// All of them, in their order, in one step: one change of the league's
// numbers, one append to each hop's .flo. Nothing is sent where one cannot
// be (EINVAL, EMSGSIZE with the reason).
LeagueResult SendLeaguePackets(const LeagueSettings& league, const std::vector<LeagueOutgoing>& packets);

// The same, queued with the change of the game's data under way: called
// from inside a ChangeDataFile's function (datafile.h), the packet goes to
// the league's queue if and only if that change commits, across a hang-up
// or a kill at any moment too (the change's next run, or the next
// maintenance run, finishes what a killed one left), and is handed to the
// mailer once the change has committed. A game's save and the packets that
// tell the league of it are then one step: never one without the other,
// never a packet twice. EINVAL outside a change.
LeagueResult QueueLeaguePacket(const LeagueSettings& league, std::int32_t to, std::uint8_t type, std::string_view data);
LeagueResult QueueLeaguePacketToAll(const LeagueSettings& league, std::uint8_t type, std::string_view data);
LeagueResult QueueLeaguePackets(const LeagueSettings& league, const std::vector<LeagueOutgoing>& packets);

struct LeagueReceipt {
  int delivered = 0;    // handed to the game
  int duplicates = 0;   // dropped
  int forwarded = 0;    // passed on to another node
  int quarantined = 0;  // bad, moved aside
  int waiting = 0;      // held for an earlier packet of their sender
  int sent = 0;         // queued packets handed to the mailer
  LeagueResult result;  // the first failure (the rest go on)
};

// The maintenance run's work: the inbound's packets checked, passed on or
// handed to `handler` (false from it: not taken now, handed again next
// time), then every queued packet handed to the mailer.
LeagueReceipt ReceiveLeaguePackets(const LeagueSettings& league,
                                   const std::function<bool(const LeaguePacket&)>& handler);

// The same, the packets taken into the game's data file `dataFile` (a
// name in the data directory, or a path) in one ChangeDataFile: `handler`
// changes `contents` for each packet, in each sender's order (false: not
// taken now, `contents` left as it found them). The change commits with
// the record of what it took: across a kill at any moment, each packet is
// in the file once, never twice, never lost. The handler may not change
// `dataFile` itself (its change is under way: EDEADLK).
LeagueReceipt ReceiveLeaguePacketsInto(const LeagueSettings& league, std::string_view dataFile,
                                       const std::function<bool(const LeaguePacket&, std::string& contents)>& handler);

}  // namespace doorkit

#pragma GCC visibility pop
