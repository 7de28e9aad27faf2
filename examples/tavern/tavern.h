// The Lamplight Tavern: an example door that uses what a door author
// reaches for most: a coloured menu read with GetChoice, a text-art screen
// shown page by page, a line read with GetLine, a status line, and the
// caller's time left. Its rooms are here; its start is main.cpp.
#pragma once

// The menu, with the status line on the top row.
void ShowMenu();
// The sign over the door (art/lamplight.ans or .asc, from the working
// directory), page by page, as long as the caller's window.
void LookAtTheSign();
// A name for the guest book, read with GetLine.
void SignTheGuestBook();
// The minutes the caller has left.
void AskTheTime();
// One visit: the menu, and the room the caller picks. False when the caller
// leaves.
bool VisitTavern();
