// The console's key decoder: bytes from the caller's link to keys.
//
// Bytes are added as they are read, in pieces of any size; the decoder keeps
// what it has not yet decided between calls. Each key comes out as one
// value (key.h): a character, or a special key by its PC scan code. A lone
// ESC is decided after 10 ms without a further byte, measured from the time
// the last byte arrived.
#pragma once

#include <cstddef>
#include <cstdint>

#include "doorkit/key.h"

namespace doorkit::detail {

struct KeyDecoder {
  static constexpr std::size_t capacity = 1024;
  static constexpr std::int64_t escapeWaitNs = 10'000'000;
  // The link is read in blocks of at least this many bytes: under a flood
  // of keys, one read per block instead of one per key taken. What is not
  // read yet waits in the system's own buffer; nothing is lost. With less
  // room than a block, at least readBlock bytes are held: they decide a key
  // at once, or (one sequence still coming) within escapeWaitNs.
  static constexpr std::size_t readBlock = 512;
  static_assert(readBlock < capacity);

  unsigned char bytes[capacity]{};
  std::size_t start = 0;
  std::size_t end = 0;
  std::int64_t lastArrivalNs = 0;
  // The caller types UTF-8: a character that CP437 has comes out as its
  // byte, any other, and any broken or overlong sequence, as nothing.
  bool utf8 = false;
  // The door has turned the mouse on: a report of a button's press is a
  // click; otherwise every report is dropped.
  bool mouse = false;
  // A report was cut off: the bytes of its rest, should they come, are
  // dropped too.
  bool reportTail = false;
};

// Room for bytes from the link: all that is left, once that is at least a
// read block or nothing is held; otherwise 0 (the keys held come first).
std::size_t KeysRoom(const KeyDecoder& keys);
void KeysAdd(KeyDecoder& keys, const char* bytes, std::size_t count,
             std::int64_t nowNs);
// Produces the next key if one is decided at `nowNs`; `inputEnded` says no
// further byte can come, which decides a pending ESC at once.
bool KeysNext(KeyDecoder& keys, std::int64_t nowNs, bool inputEnded, Key& key);
// True when no byte is held.
bool KeysEmpty(const KeyDecoder& keys);
// True when what is held begins with an ESC that waits for time: the start
// of a sequence, or the Escape key once 10 ms have passed without more.
bool KeysEscWaiting(const KeyDecoder& keys);
// How long after `nowNs` that ESC is decided (0: now), or -1 when none waits.
std::int64_t KeysEscDecidedInNs(const KeyDecoder& keys, std::int64_t nowNs);

}  // namespace doorkit::detail
