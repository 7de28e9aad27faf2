// What SyncTERM's terminal, CTerm, offers beyond ANSI: its fonts and its
// music. Each is sent only to an ANSI caller whose terminal is known to be
// CTerm (ConsoleTerminal: a probe, the drop file, or the sysop's
// DOORKIT_TERMINAL), and nothing of it to anyone else, so a door calls
// them without asking first. A font chosen is put back at the session's
// end, whatever ends it.
#pragma once

#include "language.h"
#include "result.h"

#include <cstdint>
#include <string_view>

#pragma GCC visibility push(default)

namespace doorkit {

// ---- Fonts ----
//
// CTerm has fonts built in for the PC's code pages and for other machines'
// art: the Amiga's (Topaz, MicroKnight, P0T-NOoDLE, mO'sOul), the
// Commodore 64's, the Atari's. A text-art file's SAUCE record names the
// font it was drawn for, and DisplayArt shows it in that font on CTerm
// (art.h).

// CTerm's number for the font a SAUCE record names ("IBM VGA" 0, "Amiga
// Topaz 1+" 40, "C64 PETSCII shifted" 33); -1 for a name CTerm has no font
// of. Upper or lower case alike.
int CTermFontOf(std::string_view sauceFont);

// The font named (as a SAUCE record names it) from now on: true where it
// was chosen, false where the caller's terminal is not CTerm or CTerm has
// no such font (nothing is sent then).
bool SelectFont(std::string_view sauceFont);
// CTerm's own font (CP437) back.
void SelectDefaultFont();

// ---- Music ----
//
// CTerm plays "ANSI music": notes as BASIC's PLAY statement writes them.
//   T120        the tempo, in quarter notes a minute
//   O4          the octave (0 to 6); < and > one down and one up
//   L8          the length of the notes that follow (4 a quarter note)
//   C D E F G A B, with # or + sharp, - flat, a length after, . longer
//   N30         a note by its number; P4 a pause
//   MN ML MS    normal, legato, staccato
// Letters in either case, spaces between them as wanted.

enum class MusicPlay : std::uint8_t {
  foreground,  // CTerm plays the notes before it shows what follows
  background,  // CTerm plays them while it goes on
};

// Plays `notes` on a CTerm caller's terminal. EINVAL with the reason where
// the notes hold a character CTerm does not take (it would drop them all),
// or none: nothing is sent. ENOTSUP where the caller's terminal is not
// CTerm: nothing is sent, and the door goes on as it would after them.
SystemResult PlayMusic(std::string_view notes, MusicPlay how = MusicPlay::foreground);

}  // namespace doorkit

#pragma GCC visibility pop
