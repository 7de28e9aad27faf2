// Art that a key interrupts, over the file display's loop.
#include "doorkit/hotkeys.h"

#include "doorkit/display.h"
#include "doorkit/session.h"
#include "doorkit/text.h"
#include "doorkit/textfile.h"

#include "io/display_internal.h"
#include "io/input_internal.h"

namespace doorkit {

DisplayResult DisplayFileUntilKey(const DisplayOptions& options) {
  return detail::ShowNamedFile(options.file, DisplayResult{Ending::notShown, Key(), Key()}, [&options](TextFile& file) {
    const Key key = detail::ShowFile(file, {.paging = options.paging, .stopKeys = &options.endKeys});
    return key ? DisplayResult{Ending::endKey, key, key} : DisplayResult{Ending::shown, Key(), Key()};
  });
}

// The menu waits for a key even where the file could not be shown, since only an endKey result
// returns early.
DisplayResult HotKeyMenu(const DisplayOptions& options) {
  const DisplayResult shown = DisplayFileUntilKey(options);
  if (shown.ending == Ending::endKey) return shown;
  for (;;) {
    const Key key = detail::BlockKey(options.between, options.betweenEveryMs);
    // With no end keys set, each character key counts and the others are passed over: an arrow is
    // ignored, while 'a' comes back as 'A'. Otherwise only a key of the set ends the wait.
    if (options.endKeys.Empty() ? !key.IsChar() : !detail::KeyOfTheSet(options.endKeys, key)) continue;
    const Key upper = key.IsChar() ? Key::Char(UpperChar(key.Byte())) : key;
    return {Ending::endKey, upper, upper};
  }
}

}  // namespace doorkit
