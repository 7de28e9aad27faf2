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

namespace doorkit {

// Shows the file until a key of `keys` comes (the keys typed and the set
// both taken as capitals, so that "q" and "Q" each stop it on either; an
// empty set: any key), and returns it in capitals; 0
// when the file was shown to its end without one (or could not be opened:
// Session.displayFailed tells).
std::uint8_t DisplayFileUntilKey(std::string_view fileName, std::string_view keys, bool paging = false);

// A hot-key menu: the file as above, then, where no key stopped it, a wait
// for a key of the set (GetChoice, without echo). The key, in capitals.
std::uint8_t HotKeyMenu(std::string_view fileName, std::string_view keys);

}  // namespace doorkit
