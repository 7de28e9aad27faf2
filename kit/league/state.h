// The league's state: this board's numbers to each node, and what it has
// delivered from each. Not installed.
//
//   doorkit league 1
//   game <hex of the game's identity>        what follows is that game's
//   sent <node> <epoch> <next number>
//   delivered <node> <epoch> <last number>
//   seen <node> <epoch> <number> <code>     the last packets delivered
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

struct State {
  std::string game;  // hex of the game's identity the numbers belong to
  std::map<std::int32_t, Sent> sent;
  std::map<std::int32_t, Delivered> delivered;
  std::map<std::int32_t, std::vector<Seen>> seen;
};

// The state `text` holds for `game` (a state of another game is none).
State ReadState(const std::string& text, const std::string& game);
std::string StateText(const State& state);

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
