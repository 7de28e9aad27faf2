// A league packet's form: its header, its bytes, its name. Not installed.
//
//   offset  size  field
//   0       4     "DKLG"
//   4       1     the format's version (1)
//   5       1     the game's type of packet
//   6       2     how far back the sender's packets to the receiver may
//                 still be on their way (0: not told)
//   8       4     the league's number
//   12      16    the game's identity, hashed
//   28      4     the sending node
//   32      4     the receiving node (0: every board)
//   36      8     the sender's epoch (its numbering's start, in seconds)
//   44      8     the sender's number to the receiver
//   52      4     the data's length
//   56      4     CRC-32 of the data
//   60      n     the data
//   60+n    32    HMAC-SHA-256 with the league's key, of all before it
//
// Every number little-endian. The name the packet goes under holds its
// league, sender, receiver, epoch and number, and the first bytes of its
// authentication code: a packet sent again has its name, and a different
// packet under a number used before (a sender whose league state was
// restored from an older copy) has another.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/league.h"

namespace doorkit::detail::league {

inline constexpr std::size_t headerSize = 60;
inline constexpr std::size_t macSize = 32;

struct Header {
  std::uint8_t type = 0;
  // How far back the sender's packets to this receiver may still be on
  // their way: 0 not told; n, the packets from number `sequence - n + 1`
  // on (n = 1: none before this one).
  std::uint16_t inFlight = 0;
  std::uint32_t league = 0;
  std::string game;  // 16 bytes
  std::int32_t from = 0, to = 0;
  std::uint64_t epoch = 0, sequence = 0;
  std::uint32_t length = 0, checksum = 0;
  // The first bytes of the authentication code, in hex ("" where a name of
  // an earlier version does not hold them).
  std::string code;
};

// libsodium started (once); false where it would not start.
bool Ready();

// The game's identity as the header holds it, and in hex (as the league's
// state names it).
std::string GameOf(const LeagueSettings& league);
std::string Hex(std::string_view bytes);

// The packet's bytes: the header `h` (its length and checksum made here)
// and `data`, authenticated with the league's key.
std::string Encode(const LeagueSettings& league, const Header& h, std::string_view data);
// Why `bytes` is no packet of this league for this board to read, or "";
// `h` then holds its header, and `data` its data.
std::string Decode(const LeagueSettings& league, std::string_view bytes, Header& h, std::string_view& data);

// The code a packet's bytes carry: the first four bytes of its
// authentication code, in hex.
std::string CodeOf(std::string_view bytes);

// The packets told in flight start at this number (0: not told).
std::uint64_t FirstInFlight(const Header& h);

// The packet's name (a name without the code is an earlier version's), and
// the sender, receiver, epoch, number and code a name gives (false for any
// other name).
std::string NameOf(std::uint32_t league, const Header& h);
bool FromName(std::uint32_t league, const std::string& name, Header& h);

// A packet of this league in the inbound: its name, or binkd's name for a
// second file of that name ("name.lgp.1").
bool InboundName(const LeagueSettings& league, const std::string& name);

}  // namespace doorkit::detail::league
