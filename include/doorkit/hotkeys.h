// Art that a key interrupts: a hot-key menu drawn as a text-art file, which
// the caller need not watch to the end.
//
// The file is shown as DisplayFile shows it (the same name rules, every
// byte as it is, page by page with its page prompt where paging is asked
// for), and a key from the set stops it at once: the rest is not sent, and
// the key is returned. Keys are looked for at every line end and at least
// every 256 bytes (the page prompt takes its own). The limits and a
// hang-up hold as in DisplayFile; keys outside the set are dropped.
#pragma once

#include "language.h"

#include <cstdint>
#include <string_view>

#include "block.h"
#include "display.h"
#include "key.h"

#pragma GCC visibility push(default)

namespace doorkit {

// The key that stopped the file, a letter in capitals (Ending::endKey; in
// `key` and `value`), or Ending::shown (to its end) or Ending::notShown
// (it could not be opened: Session.displayFailed).
using DisplayResult = BlockResult<Key>;
DisplayResult DisplayFileUntilKey(const DisplayOptions& options);

// A hot-key menu: the file as above, then, where no key stopped it, a wait
// for a key of the set (an empty set: any key). Ending::endKey with the key,
// a letter in capitals.
DisplayResult HotKeyMenu(const DisplayOptions& options);

}  // namespace doorkit

#pragma GCC visibility pop
