// Telnet as the kit speaks it: commands out of the caller's input and
// answered, never looping; IAC IAC, CR NUL and CR LF; the window size;
// any of it split across reads.
#include <gtest/gtest.h>

#include <string>

#include "links/telnet.h"

using doorkit::detail::TelnetEscape;
using doorkit::detail::TelnetFilter;
namespace telnet = doorkit::detail::telnet;

namespace {

const std::string IAC = "\xFF", WILL = "\xFB", WONT = "\xFC", DO = "\xFD", DONT = "\xFE";
const std::string SB = "\xFA", SE = "\xF0";
// Option 0 is built from a count and a character because a string made from the literal "\0" ends
// at the NUL and would be empty; each command using it would then lack its last byte.
const std::string ECHO = std::string(1, '\x01'), SGA = "\x03", BINARY = std::string(1, '\0'), NAWS = "\x1F";
const std::string TTYPE = "\x18";

struct Result {
  std::string keys;
  std::string answers;
};

// What the filter makes of `sent`, read in pieces of `piece` bytes.
Result Read(TelnetFilter& filter, const std::string& sent, std::size_t piece) {
  Result result;
  // The filter is the caller's, so a command cut at the end of one piece is finished by the next.
  // The last piece may be shorter, since substr stops at the end.
  for (std::size_t i = 0; i < sent.size(); i += piece) {
    const std::string part = sent.substr(i, piece);
    // Room for the keys of one piece: a piece must not give more than 64, which holds for the
    // strings the tests send.
    unsigned char out[64];
    TelnetFilter::Answers answers;
    const std::size_t n = filter.Take(reinterpret_cast<const unsigned char*>(part.data()), part.size(), out, answers);
    result.keys.append(reinterpret_cast<char*>(out), n);
    result.answers.append(reinterpret_cast<char*>(answers.bytes), answers.length);
  }
  return result;
}

std::string Opening() {
  TelnetFilter filter;
  TelnetFilter::Answers opening;
  filter.Open(opening);
  return std::string(reinterpret_cast<char*>(opening.bytes), opening.length);
}

// The whole string is compared, so the order counts as well: three WILLs for what the door does
// itself, then three DOs for what it asks of the client, 18 bytes in all.
TEST(Telnet, TheDoorAsksForEchoGoAheadSuppressedBinaryAndTheWindowSize) {
  EXPECT_EQ(Opening(), IAC + WILL + ECHO + IAC + WILL + SGA + IAC + WILL + BINARY + IAC + DO + SGA + IAC + DO +
                           BINARY + IAC + DO + NAWS);
}

TEST(Telnet, NoCommandIsAKeyAndEachIsAnsweredOnlyWhereItMust) {
  struct Case {
    const char* name;
    bool opened;  // the door has sent its opening requests
    std::string sent, keys, answers;
  };
  // In the CR case a NUL or LF is dropped only right after a CR, and the CR that ends the input
  // counts at once, without waiting for a next byte.
  const Case cases[] = {
      {"plain keys", true, "ab\x1b[A", "ab\x1b[A", ""},
      {"IAC IAC is one 0xFF", true, "a" + IAC + IAC + "b", "a\xFF" "b", ""},
      {"CR NUL and CR LF are one Enter", true, "x\r" + std::string(1, '\0') + "y\r\nz\r", "x\ry\rz\r", ""},
      {"CR then another key", true, "\rq", "\rq", ""},
      {"the client agrees to what the door asked: no answer", true,
       IAC + DO + ECHO + IAC + DO + SGA + IAC + WILL + SGA + IAC + WILL + NAWS + IAC + DO + BINARY + IAC + WILL + BINARY,
       "", ""},
      {"asked by the client first: agreed once, then nothing", false, IAC + DO + ECHO + IAC + DO + ECHO + IAC + WILL + NAWS,
       "", IAC + WILL + ECHO + IAC + DO + NAWS},
      {"what the door does not do is refused, each time", true, IAC + DO + TTYPE + "k" + IAC + DO + TTYPE, "k",
       IAC + WONT + TTYPE + IAC + WONT + TTYPE},
      {"what the door does not want of the client is refused", true, IAC + WILL + TTYPE + IAC + WILL + ECHO, "",
       IAC + DONT + TTYPE + IAC + DONT + ECHO},
      {"a refusal of the door's request gets no answer", true, IAC + DONT + ECHO + IAC + WONT + NAWS, "", ""},
      {"turning off what was on is acknowledged once", true,
       IAC + DO + ECHO + IAC + DONT + ECHO + IAC + DONT + ECHO, "", IAC + WONT + ECHO},
      {"other commands are dropped", true, IAC + "\xF1" + "a" + IAC + "\xF9" + IAC + "\xF6" + "b", "ab", ""},
      {"a subnegotiation other than NAWS is skipped whole", true, IAC + SB + TTYPE + "\x00xterm" + IAC + SE + "k", "k", ""},
  };
  for (const Case& c : cases) {
    // A piece of 1 cuts the input between all its bytes, the last size sends it whole, and the
    // outcome must be the same. Each size takes a new filter, because agreed options stay in it
    // and would change the next run's answers.
    for (std::size_t piece = 1; piece <= c.sent.size(); ++piece) {
      TelnetFilter filter;
      // After the opening a DO ECHO agrees to the door's WILL and is silent; without it the same
      // bytes are a request, answered with WILL ECHO.
      if (c.opened) {
        TelnetFilter::Answers ignored;
        filter.Open(ignored);
      }
      const Result result = Read(filter, c.sent, piece);
      EXPECT_EQ(result.keys, c.keys) << c.name << ", in pieces of " << piece;
      EXPECT_EQ(result.answers, c.answers) << c.name << ", in pieces of " << piece;
    }
  }
}

// The size comes as two 16-bit numbers, high byte first: 0 and 0xFF are 255 columns, 0 and 0x32
// are 50 rows. The k after SE must be the only key, so no byte of the size may pass as input.
TEST(Telnet, TheClientsWindowSizeInAnyPieces) {
  // 255 columns: its 0xFF comes doubled inside the subnegotiation.
  const std::string sent = IAC + WILL + NAWS + IAC + SB + NAWS + std::string(1, '\0') + IAC + IAC +
                           std::string(1, '\0') + "\x32" + IAC + SE + "k";
  for (std::size_t piece = 1; piece <= sent.size(); ++piece) {
    TelnetFilter filter;
    TelnetFilter::Answers ignored;
    filter.Open(ignored);
    EXPECT_EQ(Read(filter, sent, piece).keys, "k") << piece;
    EXPECT_TRUE(filter.SizeKnown()) << piece;
    EXPECT_EQ(filter.Columns(), 255) << piece;
    EXPECT_EQ(filter.Rows(), 50) << piece;
  }
  // A dimension the client does not know (0) tells nothing.
  TelnetFilter filter;
  Read(filter, IAC + SB + NAWS + std::string(4, '\0') + IAC + SE, 64);
  EXPECT_FALSE(filter.SizeKnown());
}

// Each side takes the other's opening as input. In round one a WILL ECHO, for example, is refused
// with DONT ECHO, while a DO that meets the side's own WILL needs no answer; in round two the
// refusals are met with silence, and both strings are empty.
TEST(Telnet, TwoPartiesThatSpeakItNeverLoop) {
  TelnetFilter door, other;
  TelnetFilter::Answers opening;
  door.Open(opening);
  std::string toOther(reinterpret_cast<char*>(opening.bytes), opening.length);
  TelnetFilter::Answers otherOpening;
  other.Open(otherOpening);
  std::string toDoor(reinterpret_cast<char*>(otherOpening.bytes), otherOpening.length);
  int rounds = 0;
  // The bound of 10 makes an endless exchange fail the check on rounds instead of hanging the
  // test.
  while ((!toOther.empty() || !toDoor.empty()) && rounds < 10) {
    const Result atOther = Read(other, toOther, 64);
    const Result atDoor = Read(door, toDoor, 64);
    EXPECT_EQ(atOther.keys + atDoor.keys, "");
    toOther = atDoor.answers;
    toDoor = atOther.answers;
    ++rounds;
  }
  EXPECT_LE(rounds, 2);
  EXPECT_TRUE(door.SendsBinary());
  EXPECT_TRUE(door.ReceivesBinary());
}

TEST(Telnet, TheDoorsOutputDoublesIacAndSendsABareCrAsCrNulUntilBinary) {
  TelnetFilter filter;
  char out[64];
  // The literal is split after \xFF because b is a hex digit and would be taken into the escape.
  // The 8 bytes become 10 before binary, one more for the doubled 0xFF and one for the NUL after
  // the bare CR, and 9 once binary is on; the CR LF pair stays as it is.
  const std::string text = "a\xFF" "b\r\nc\rd";
  EXPECT_EQ(std::string(out, TelnetEscape(filter, text.data(), text.size(), out)),
            "a\xFF\xFF" "b\r\nc\r" + std::string(1, '\0') + "d");
  TelnetFilter::Answers ignored;
  filter.Open(ignored);
  // Open has only offered binary; the client's DO turns it on for output, and from here a bare CR
  // goes out alone.
  Read(filter, IAC + DO + BINARY, 64);
  EXPECT_EQ(std::string(out, TelnetEscape(filter, text.data(), text.size(), out)), "a\xFF\xFF" "b\r\nc\rd");
}

// At the door's end on the board's socket: what the door's requests turned
// on goes back off; what the client had on already, or turned on of its
// own accord, stays.
TEST(Telnet, TheDoorsEndTurnsOffWhatItsRequestsTurnedOn) {
  // The closing bytes are compared in order, binary first. In the second case the client never
  // answers on echo or go-ahead, so Close sends nothing for them; in the last, the client's own
  // DONT has already turned binary off.
  const struct {
    const char* name;
    std::string client;  // what the client sent during the session
    std::string closing;
  } cases[] = {
      {"all agreed", IAC + DO + ECHO + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + SGA + IAC + WILL + BINARY +
                         IAC + WILL + NAWS,
       IAC + WONT + BINARY + IAC + DONT + BINARY + IAC + WONT + ECHO + IAC + WONT + SGA + IAC + DONT + SGA + IAC +
           DONT + NAWS},
      // A client with echo and go-ahead on already (the board's) answers
      // only what changes.
      {"echo and go-ahead on before", IAC + DO + BINARY + IAC + WILL + BINARY + IAC + WILL + NAWS,
       IAC + WONT + BINARY + IAC + DONT + BINARY + IAC + DONT + NAWS},
      {"refused", IAC + DONT + ECHO + IAC + DONT + SGA + IAC + DONT + BINARY + IAC + WONT + SGA + IAC + WONT + BINARY +
                      IAC + WONT + NAWS,
       ""},
      {"turned off again by the client", IAC + DO + BINARY + IAC + DONT + BINARY, ""},
  };
  for (const auto& c : cases) {
    TelnetFilter filter;
    TelnetFilter::Answers ignored;
    filter.Open(ignored);
    Read(filter, c.client, 64);
    TelnetFilter::Answers closing;
    filter.Close(closing);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(closing.bytes), closing.length), c.closing) << c.name;
    // Once: nothing more at a second end.
    TelnetFilter::Answers again;
    filter.Close(again);
    EXPECT_EQ(again.length, 0u) << c.name;
  }
}

}  // namespace
