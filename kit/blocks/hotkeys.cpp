// Art that a key interrupts, over the line reader and the console.
#include "doorkit/hotkeys.h"

#include "doorkit/console.h"
#include "doorkit/display.h"
#include "doorkit/input.h"
#include "doorkit/session.h"
#include "doorkit/textfile.h"

#include "io/display_internal.h"
#include "blocks/hotkeys_internal.h"

namespace doorkit {

namespace {

// How far the file runs at the most before keys are looked for.
constexpr int checkEvery = 256;

bool Wanted(std::string_view keys, std::uint8_t key) {
  return keys.empty() || keys.find(static_cast<char>(key)) != std::string_view::npos;
}

// A key of the set the caller has typed, or 0; others are dropped.
std::uint8_t TypedKey(std::string_view keys) {
  while (KeyWaiting()) {
    const std::uint8_t key = UpperChar(GetKey());
    if (!Session.lastKeyExtended && Wanted(keys, key)) return key;
  }
  return 0;
}

}  // namespace

std::uint8_t detail::ShowUntilKey(TextFile& file, std::string_view givenKeys, bool paging,
                                  bool art, std::int64_t length) {
  // Compared as capitals both ways: a set in either case works.
  const Text keys = UpperString(givenKeys);
  std::uint8_t key = 0;
  char block[checkEvery];
  int count = 0;
  for (;;) {
    int byte = -1;
    if (!art || length != 0) {
      byte = ReadTextByte(file);
      // Art ends at its EOF byte, or where its record begins.
      if (art && byte == 0x1A) byte = -1;
      if (art && length > 0) --length;
    }
    if (byte >= 0) block[count++] = static_cast<char>(byte);
    // What has come so far goes out together, then the keys are looked at.
    if (byte < 0 || byte == '\n' || count == checkEvery) {
      if (count > 0) ConsoleWrite(std::string_view(block, static_cast<std::size_t>(count)));
      count = 0;
      if ((key = TypedKey(keys)) != 0 || byte < 0) break;
      // A page is full: the page prompt, as DisplayFile has it (2 stops,
      // 3 shows the rest without stopping).
      if (byte == '\n' && paging && ++Session.lineCount >= Session.screenLines) {
        const std::uint8_t choice = Session.onPagePrompt();
        if (choice == 2) break;
        if (choice == 3) paging = false;
        Session.lineCount = 1;
      }
    }
  }
  return key;
}

std::uint8_t DisplayFileUntilKey(std::string_view fileName, std::string_view keys, bool paging) {
  return detail::ShowNamedFile(fileName, std::uint8_t{0}, [keys, paging](TextFile& file) {
    return detail::ShowUntilKey(file, keys, paging, false, -1);
  });
}

std::uint8_t HotKeyMenu(std::string_view fileName, std::string_view keys) {
  const std::uint8_t key = DisplayFileUntilKey(fileName, keys);
  if (key != 0) return key;
  if (keys.empty()) return UpperChar(GetKey());
  return GetChoice(UpperString(keys), false);
}

}  // namespace doorkit
