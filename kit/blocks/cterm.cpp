// CTerm's fonts and music, for a caller whose terminal is known to be
// CTerm.
#include "doorkit/cterm.h"

#include <cerrno>
#include <string>

#include "doorkit/output.h"

#include "console/internal.h"
#include "session/internal.h"

namespace doorkit {

namespace {

struct NamedFont {
  std::string_view sauce;  // as a SAUCE record names it
  int font;                // CTerm's number
};

// The SAUCE names of the fonts CTerm has built in. The Amiga's Topaz of
// either Kickstart is CTerm's one Topaz (and its Plus).
constexpr NamedFont namedFonts[] = {
    {"IBM VGA", 0},
    {"IBM VGA50", 0},
    {"IBM VGA25G", 0},
    {"IBM EGA", 0},
    {"IBM EGA43", 0},
    {"IBM VGA 437", 0},
    {"IBM VGA50 437", 0},
    {"IBM EGA 437", 0},
    {"IBM EGA43 437", 0},
    {"IBM VGA 850", 17},
    {"IBM VGA50 850", 17},
    {"IBM EGA 850", 17},
    {"IBM EGA43 850", 17},
    {"IBM VGA 866", 25},
    {"IBM VGA50 866", 25},
    {"IBM EGA 866", 25},
    {"IBM EGA43 866", 25},
    {"Amiga Topaz 1", 42},
    {"Amiga Topaz 2", 42},
    {"Amiga Topaz 1+", 40},
    {"Amiga Topaz 2+", 40},
    {"Amiga P0T-NOoDLE", 37},
    {"Amiga MicroKnight", 41},
    {"Amiga MicroKnight+", 39},
    {"Amiga mOsOul", 38},
    {"C64 PETSCII unshifted", 32},
    {"C64 PETSCII shifted", 33},
    {"Atari ATASCII", 36},
};

// What CTerm takes in a string of notes; a string with anything else it
// drops whole.
bool Note(char c) {
  static constexpr std::string_view taken = "aAbBcCdDeEfFgGlLmMnNoOpPsStT0123456789.-+#<> ";
  return taken.find(c) != std::string_view::npos;
}

}  // namespace

int CTermFontOf(std::string_view sauceFont) {
  // A SAUCE field is padded with spaces or NULs.
  while (!sauceFont.empty() && (sauceFont.back() == ' ' || sauceFont.back() == '\0')) sauceFont.remove_suffix(1);
  for (const NamedFont& named : namedFonts)
    if (detail::SameLetters(named.sauce, sauceFont)) return named.font;
  return -1;
}

bool SelectFont(std::string_view sauceFont) {
  const int font = CTermFontOf(sauceFont);
  if (font < 0 || !detail::ConsoleCTermCaller()) return false;
  detail::ConsoleFont(font);
  return true;
}

void SelectDefaultFont() { detail::ConsoleFont(0); }

SystemResult PlayMusic(std::string_view notes, MusicPlay how) {
  bool any = false;
  for (const char c : notes) {
    if (!Note(c)) {
      const std::string shown = static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F
                                    ? "byte " + std::to_string(static_cast<unsigned char>(c))
                                    : std::string("\"") + c + "\"";
      return {EINVAL, "the notes hold " + shown + ", which CTerm does not play (it would drop them all)"};
    }
    any = any || c != ' ';
  }
  if (!any) return {EINVAL, "there are no notes to play"};
  if (!detail::ConsoleCTermCaller()) return {ENOTSUP, "the caller's terminal is not CTerm: no music"};
  std::string music = "\x1b[|";
  music += how == MusicPlay::background ? "MB" : "MF";
  music += notes;
  music += '\x0E';
  RawWrite(music);
  return {};
}

}  // namespace doorkit
