// A league: one game world shared between boards, carried by the boards'
// own mailer (binkd). The door writes packets into the mailer's outbound;
// the mailer carries them; each board's maintenance run reads its inbound.
// The kit opens no connection of its own.
//
// A packet has a type and bytes (at most the league's limit). Its header
// names the league, the game (a reset gives the game a new identity, and
// packets from before it are refused), the sending and the receiving
// node, the sender's sequence number to that node; a checksum and an
// authentication code with the league's key cover all of it. A packet is
// written under a name of its own (never used again, by any node or run)
// beside the outbound, renamed into place, and listed in the mailer's
// `.flo` for the node's address ("^": delete after sending), or put in the
// node's `obox` folder.
//
// At maintenance, ReceiveLeaguePackets checks every packet in the inbound:
// a bad one goes to the quarantine folder with its reason in the log; a
// duplicate (a resending mailer) is dropped; a packet for another node is
// passed on by the node list; the rest go to the game in each sender's
// order, once, and a packet that came before one still missing waits for
// it. Delivery is marked after the game's handler returns: a run killed
// inside the handler hands the same packet again next time, so a game
// that must never count it twice keeps the packet's `id` with its change
// (as the example door's wall does).
//
// The league's own target (doorkit::league) links libsodium for the
// authentication; the rest of the kit does not.
#pragma once

#include "language.h"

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
  // How long a packet waits for an earlier one of its sender before the
  // missing ones are given up (and told in the log).
  std::int64_t gapSeconds = 86400;
};

struct LeaguePacket {
  std::int32_t from = 0;
  std::int32_t to = 0;
  std::uint8_t type = 0;
  std::string data;
  // "from-epoch-sequence": the same for the same packet on every board,
  // and for no other.
  std::string id;
};

struct LeagueResult {
  int error = 0;       // errno of the failure; 0 on success
  std::string reason;  // for the log
  explicit operator bool() const { return error == 0; }
};

// A league's settings that cannot work, as a sentence for the log ("the
// league's number is 0"), or "" when they can.
std::string LeagueSettingsProblem(const LeagueSettings& league);

// Writes a packet for node `to`, or for every other node of the list
// (SendLeaguePacketToAll), and hands it to the mailer. A packet the mailer
// cannot take now (its outbound busy) stays queued for the next
// maintenance run.
LeagueResult SendLeaguePacket(const LeagueSettings& league, std::int32_t to, std::uint8_t type, std::string_view data);
LeagueResult SendLeaguePacketToAll(const LeagueSettings& league, std::uint8_t type, std::string_view data);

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

}  // namespace doorkit

#pragma GCC visibility pop
