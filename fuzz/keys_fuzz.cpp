// Any bytes from the caller, split into reads anywhere and spaced in time:
// GetKey never returns 0, never hangs, and returns every byte of a stream
// without ESC exactly once (NULs dropped, DEL as Backspace). For a UTF-8
// caller the ASCII among them still comes through exactly once, in order
// (no UTF-8 sequence, whole or broken, takes an ASCII byte with it), and
// every other key is a CP437 byte from 0x80 up. The same bytes through the
// telnet filter give the same keys and answers whole and in pieces, never
// more keys than bytes, and, where they hold no IAC and no CR, themselves.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include <doorkit/input.h>
#include <doorkit/session.h>
#include "console/internal.h"
#include "links/telnet.h"

using namespace doorkit;
using namespace doorkit::test;
using namespace doorkit::detail;

namespace {

struct Stop {};

struct Filtered {
  std::string keys, answers;
};

Filtered ThroughTelnet(const std::string& stream, std::size_t pieceSize) {
  TelnetFilter filter;
  TelnetFilter::Answers opening;
  filter.Open(opening);
  Filtered result;
  for (std::size_t p = 0; p < stream.size(); p += pieceSize) {
    const std::size_t n = stream.size() - p < pieceSize ? stream.size() - p : pieceSize;
    unsigned char out[1024];
    TelnetFilter::Answers answers;
    const std::size_t kept = filter.Take(reinterpret_cast<const unsigned char*>(stream.data() + p), n, out, answers);
    FUZZ_CHECK(kept <= n);
    result.keys.append(reinterpret_cast<char*>(out), kept);
    result.answers.append(reinterpret_cast<char*>(answers.bytes), answers.length);
  }
  return result;
}

void CheckTelnet(const std::string& stream, std::size_t pieceSize) {
  const Filtered whole = ThroughTelnet(stream, 1024);
  const Filtered pieces = ThroughTelnet(stream, pieceSize);
  FUZZ_CHECK(whole.keys == pieces.keys);
  FUZZ_CHECK(whole.answers == pieces.answers);
  if (stream.find('\xFF') == std::string::npos && stream.find('\r') == std::string::npos)
    FUZZ_CHECK(whole.keys == stream);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return FuzzStart(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  UseFakePlatform();
  Fake().SetTimeOfDay(23, 59, 0);  // the waits cross midnight
  StartSessionClock(600);
  // The limits must not end the process here: they stop the run instead.
  Session.onInactivity = [] { throw Stop{}; };
  Session.onTimeExpired = [] { throw Stop{}; };
  ConsoleSetInputEndHandler([] { throw Stop{}; });

  const std::uint8_t shape = data[0];
  Session.extendedKeys = (shape & 1) != 0;
  const bool utf8 = (shape & 0x40) != 0;
  ConsoleSetUtf8(utf8);
  // Pieces of 1 to 8 bytes, 0, 3 or 12 ms apart (the last beyond the wait
  // for the rest of an ESC sequence).
  const std::size_t pieceSize = 1 + ((shape >> 1) & 7);
  const double gaps[4] = {0.0, 0.003, 0.012, 0.0};
  const double gap = gaps[(shape >> 4) & 3];
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckTelnet(stream, pieceSize);
  double at = 0;
  for (std::size_t p = 0; p < stream.size(); p += pieceSize, at += gap)
    Fake().TypeAt(at, stream.substr(p, pieceSize));
  Fake().inputEnds = true;

  std::vector<std::uint8_t> keys;
  try {
    for (;;) {
      std::uint8_t key = GetKey();
      FUZZ_CHECK(key != 0);
      keys.push_back(key);
      FUZZ_CHECK(keys.size() <= stream.size());
    }
  } catch (const Stop&) {
  }

  if (stream.find('\x1b') == std::string::npos) {
    std::vector<std::uint8_t> plain, ascii;
    for (char c : stream) {
      if (c == 0 || (utf8 && static_cast<unsigned char>(c) >= 0x80)) continue;
      plain.push_back(c == 127 ? 8 : static_cast<std::uint8_t>(c));
    }
    for (std::uint8_t k : keys) {
      if (utf8 && k >= 0x80) continue;
      ascii.push_back(k);
    }
    FUZZ_CHECK(ascii == plain);
    if (!utf8) FUZZ_CHECK(keys.size() == plain.size());
  }
  return 0;
}
