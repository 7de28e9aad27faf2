// Telnet, as a door speaks it to a caller's client: the commands taken out
// of what the caller sends, the answers they need, 0xFF doubled in what the
// door sends. Not installed.
//
// The door asks for what it needs (it echoes and suppresses go-ahead, both
// sides binary, the client's window size) and refuses everything else. No
// request is ever answered twice in a row: an answer is sent only where a
// request changes an option's state, or refuses one the door does not do,
// so two parties can never loop. IAC IAC is one 0xFF byte; CR NUL and
// CR LF from the client are one CR (Enter); a command, subnegotiation or
// CR split across reads is taken as if it came whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace doorkit::detail {

namespace telnet {
inline constexpr unsigned char iac = 255, dont = 254, do_ = 253, wont = 252, will = 251;
inline constexpr unsigned char sb = 250, se = 240;
inline constexpr unsigned char binary = 0, echo = 1, sga = 3, naws = 31;
}  // namespace telnet

struct TelnetFilter {
  // Answers to send to the client, as they come; at most a few bytes for
  // each command read.
  struct Answers {
    unsigned char bytes[1024];
    std::size_t length = 0;
  };

  enum class State : std::uint8_t { data, iac, option, sub, subIac, cr };

  // The opening requests: WILL ECHO, WILL SGA, DO SGA, WILL and DO BINARY,
  // DO NAWS.
  void Open(Answers& answers);

  // Takes `count` bytes the client sent; writes the caller's own bytes to
  // `out` (never more than `count`) and returns how many, adding what must
  // be answered to `answers`.
  std::size_t Take(const unsigned char* bytes, std::size_t count, unsigned char* out, Answers& answers);

  // At the door's end, on a connection that outlives it: every option the
  // door's requests turned on is turned off again (WONT or DONT), so that
  // the board finds the client as it left it. The answers are not waited
  // for: they are the board's to read.
  void Close(Answers& answers);

  // The window size the client told (NAWS), once it has.
  bool SizeKnown() const { return sizeKnown; }
  int Columns() const { return columns; }
  int Rows() const { return rows; }

  // Whether the door's side sends binary (then a CR needs no NUL after it),
  // and the client's.
  bool SendsBinary() const { return ours[telnet::binary]; }
  bool ReceivesBinary() const { return theirs[telnet::binary]; }

 private:
  bool sizeKnown = false;
  int columns = 80;
  int rows = 24;
  State state = State::data;
  unsigned char command = 0;  // WILL, WONT, DO or DONT, in State::option
  // A subnegotiation: its option and the first bytes of its data.
  unsigned char sub[16] = {};
  std::size_t subLength = 0;
  // Per option (0 to 255): enabled on the door's side / the client's side,
  // and asked for by the door and not yet answered.
  bool ours[256] = {};
  bool theirs[256] = {};
  bool askedOurs[256] = {};
  bool askedTheirs[256] = {};
  // Turned on by the client's answer to the door's own request: it was off
  // before (a client answers only a request that changes an option).
  bool turnedOnOurs[256] = {};
  bool turnedOnTheirs[256] = {};

  void Negotiate(unsigned char verb, unsigned char option, Answers& answers);
  void EndSub();
};

// Doubles each 0xFF of `count` bytes into `out` (room for twice as many),
// and, where the door's side is not binary, sends a CR as CR NUL unless LF
// follows it at once. Returns the length written.
std::size_t TelnetEscape(const TelnetFilter& filter, const char* bytes, std::size_t count, char* out);

}  // namespace doorkit::detail
