/*
 * Separates telnet commands from a caller's keys and escapes what goes the other way. Take runs a
 * byte-by-byte state machine whose state lives in the filter, handing finished option commands to
 * Negotiate and finished subnegotiations to EndSub. Nothing here writes to the link: replies
 * gather in an Answers the caller must send. Open marks its requests as asked, Negotiate reads
 * those marks to tell a reply from a new request, and Close undoes what the replies turned on.
 * TelnetEscape depends on the negotiated binary state.
 */
#include "links/telnet.h"

namespace doorkit::detail {

namespace {

using namespace telnet;

// The options the door does on its side, and those it wants of the client.
bool OursWanted(unsigned char option) { return option == echo || option == sga || option == binary; }
bool TheirsWanted(unsigned char option) { return option == sga || option == binary || option == naws; }

// Adds a whole three-byte command or nothing, so a full buffer never ends in half a command: 341
// of them fill 1023 of the 1024 bytes.
void Add(TelnetFilter::Answers& answers, unsigned char verb, unsigned char option) {
  if (answers.length + 3 > sizeof answers.bytes) return;  // a flood of requests: the rest go unanswered
  answers.bytes[answers.length++] = iac;
  answers.bytes[answers.length++] = verb;
  answers.bytes[answers.length++] = option;
}

}  // namespace

void TelnetFilter::Open(Answers& answers) {
  constexpr unsigned char oursAsked[] = {echo, sga, binary};
  constexpr unsigned char theirsAsked[] = {sga, binary, naws};
  for (unsigned char option : oursAsked) {
    askedOurs[option] = true;
    Add(answers, will, option);
  }
  for (unsigned char option : theirsAsked) {
    askedTheirs[option] = true;
    Add(answers, do_, option);
  }
}

// A set asked flag means the verb replies to the door's own request, so it gets no answer. After
// Open, DO ECHO turns echo on silently; a later DONT ECHO finds the flag cleared and is answered
// WONT ECHO.
void TelnetFilter::Negotiate(unsigned char verb, unsigned char option, Answers& answers) {
  switch (verb) {
    case do_:  // the client asks the door to do it
      if (!OursWanted(option)) {
        Add(answers, wont, option);
      } else if (!ours[option]) {
        ours[option] = true;
        // Must be read before the asked flag is cleared below: it records whose request turned the
        // option on, which Close needs.
        turnedOnOurs[option] = askedOurs[option];
        if (!askedOurs[option]) Add(answers, will, option);
      }
      askedOurs[option] = false;
      return;
    case dont:
      if (ours[option]) {
        ours[option] = false;
        turnedOnOurs[option] = false;
        if (!askedOurs[option]) Add(answers, wont, option);
      }
      askedOurs[option] = false;
      return;
    case will:  // the client offers to do it
      if (!TheirsWanted(option)) {
        Add(answers, dont, option);
      } else if (!theirs[option]) {
        theirs[option] = true;
        turnedOnTheirs[option] = askedTheirs[option];
        if (!askedTheirs[option]) Add(answers, do_, option);
      }
      askedTheirs[option] = false;
      return;
    default:  // wont
      if (theirs[option]) {
        theirs[option] = false;
        turnedOnTheirs[option] = false;
        if (!askedTheirs[option]) Add(answers, dont, option);
      }
      askedTheirs[option] = false;
      return;
  }
}

void TelnetFilter::Close(Answers& answers) {
  // An int counter, as an unsigned char would wrap from 255 to 0 and never end the loop.
  for (int option = 0; option < 256; ++option) {
    if (ours[option] && turnedOnOurs[option]) {
      Add(answers, wont, static_cast<unsigned char>(option));
      ours[option] = turnedOnOurs[option] = false;
    }
    if (theirs[option] && turnedOnTheirs[option]) {
      Add(answers, dont, static_cast<unsigned char>(option));
      theirs[option] = turnedOnTheirs[option] = false;
    }
  }
}

void TelnetFilter::EndSub() {
  if (subLength >= 5 && sub[0] == naws) {
    // Each dimension is two bytes, high byte first: 1 and 44 give 300.
    const int width = sub[1] << 8 | sub[2];
    const int height = sub[3] << 8 | sub[4];
    // A client that does not know a dimension sends 0 for it.
    if (width > 0 && height > 0) {
      columns = width;
      rows = height;
      sizeKnown = true;
    }
  }
  subLength = 0;
}

// The output may be the input buffer itself: n never passes i, and each byte is read before its
// slot can be overwritten.
std::size_t TelnetFilter::Take(const unsigned char* bytes, std::size_t count, unsigned char* out,
                               Answers& answers) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char c = bytes[i];
    switch (state) {
      case State::cr:
        state = State::data;
        // CR NUL and CR LF are the CR already given.
        if (c == 0 || c == '\n') continue;
        // Any other byte after a CR is handled as ordinary data, so an IAC still starts a command
        // and a second CR is another key.
        [[fallthrough]];
      case State::data:
        if (c == iac) {
          state = State::iac;
        } else {
          out[n++] = c;
          if (c == '\r') state = State::cr;
        }
        continue;
      case State::iac:
        if (c == iac) {
          out[n++] = c;
          state = State::data;
        } else if (c >= will && c <= dont) {
          // Kept in the filter because the option byte may only arrive with the next read.
          command = c;
          state = State::option;
        } else if (c == sb) {
          subLength = 0;
          state = State::sub;
        } else {
          state = State::data;  // NOP, GA, AYT and the rest: no key
        }
        continue;
      case State::option:
        Negotiate(command, c, answers);
        state = State::data;
        continue;
      case State::sub:
        if (c == iac) {
          state = State::subIac;
        } else if (subLength < sizeof sub) {
          // Bytes beyond the 16 that fit are dropped, but still consumed up to the closing IAC SE.
          sub[subLength++] = c;
        }
        continue;
      case State::subIac:
        if (c == se) {
          EndSub();
          state = State::data;
        } else {
          // IAC IAC inside is one 0xFF of the data; anything else after IAC
          // is taken as it comes, so that a broken subnegotiation ends.
          if (c == iac && subLength < sizeof sub) sub[subLength++] = c;
          state = c == iac ? State::sub : State::data;
          if (c != iac) subLength = 0;
        }
        continue;
    }
  }
  return n;
}

// Each input byte yields at most two, so out must not overlap bytes. Without binary, 'A', 0xFF, CR
// becomes five bytes: 'A', 0xFF, 0xFF, CR, NUL.
std::size_t TelnetEscape(const TelnetFilter& filter, const char* bytes, std::size_t count, char* out) {
  std::size_t n = 0;
  const bool binary = filter.SendsBinary();
  for (std::size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    out[n++] = c;
    if (static_cast<unsigned char>(c) == iac) {
      out[n++] = c;
    } else if (c == '\r' && !binary && (i + 1 == count || bytes[i + 1] != '\n')) {
      out[n++] = '\0';
    }
  }
  return n;
}

}  // namespace doorkit::detail
