// The league's state: this board's numbers to each node (node 0: every
// board), and what it has delivered from each. Not installed.
//
//   doorkit league 1
//   game <hex of the game's identity>        what follows is that game's
//   sent <node> <epoch> <next number>
//   delivered <node> <epoch> <last number>   its packets to this board
//   seen <node> <epoch> <number> <code>      the last packets delivered
//   delivered-all <node> <epoch> <last>      its packets to every board
//   seen-all <node> <epoch> <number> <code>
//
// Two files hold it: "state", changed by every sender (its numbers), and
// "received", changed by the maintenance run alone (what it delivered).
// A league whose "received" is not yet there reads what "state" says of
// its deliveries (the one file an earlier version kept).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "league/packet.h"

namespace doorkit::detail::league {

struct Sent {
  std::uint64_t epoch = 0, next = 1;
};
struct Delivered {
  std::uint64_t epoch = 0, last = 0;
};
// A packet delivered, known by its number and code.
struct Seen {
  std::uint64_t epoch = 0, sequence = 0;
  std::string code;
};
// The packets of each sender kept known, the latest: a resend of one of
// them is told from a packet new under its number.
inline constexpr std::size_t seenKept = 64;

// What was delivered of one sender's packets to this board, or of those to
// every board: each is numbered and ordered on its own.
struct Stream {
  Delivered delivered;
  std::vector<Seen> seen;
};

struct State {
  std::string game;  // hex of the game's identity the numbers belong to
  std::map<std::int32_t, Sent> sent;
  std::map<std::int32_t, Stream> toThis, toAll;  // by sender

  Stream& Of(const Header& h) { return (h.to == 0 ? toAll : toThis)[h.from]; }
};

// The state `text` holds for `game` (a state of another game is none).
State ReadState(const std::string& text, const std::string& game);
// All of it, or what one of its files keeps (the numbers, the deliveries).
enum class Part : std::uint8_t { all, sent, received };
std::string StateText(const State& state, Part part = Part::all);

// What a packet received is, by what was delivered from its sender.
enum class Verdict : std::uint8_t {
  fresh,      // after every one delivered: in its sender's order
  duplicate,  // delivered before (a resend), or too old to tell
  reused,     // under a number delivered before with other bytes (the sender's
              // numbers went back), or one that was given up on and came
              // late: new, handed over as it comes
};
Verdict Judge(const State& state, const Header& h);

// The packet among the sender's last delivered.
void Remember(State& state, const Header& h);

}  // namespace doorkit::detail::league
