// A lightbar menu at the top left, until the caller leaves.
#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  const MenuItem items[] = {
      {'F', "Fight the troll"},
      {'R', "Run away"},
      {'Q', "Quit the game"},
  };
  MenuOptions options;
  options.x = 3;
  options.y = 2;
  options.width = 20;
  for (;;) {
    ClearScreen();
    PipeWrite("|11The bridge");
    const MenuResult chosen = LightbarMenu(items, options);
    // The cancelled test comes first, so chosen.value is used as an index into items only after a
    // choice: "Run away" is items[1], key 'R', and the loop goes on.
    if (chosen.ending == Ending::cancelled || items[chosen.value].key == 'Q') break;
    PipeWriteLn(Text("|07You chose to ") + items[chosen.value].text + ".");
    PipeWrite("|07Press any key...");
    GetKey();
    // options outlives each round, so the next menu starts on the item just chosen.
    options.initial = static_cast<std::size_t>(chosen.value);
  }
  CloseSession();
  return 0;
}
