// The Lamplight Tavern: an example door that uses what a door author
// reaches for most: a lightbar menu whose status line stays fresh, a
// text-art screen shown page by page, a name typed in a field, a wall of
// one-liners written with the message editor, a status line, and the
// caller's time left. Its rooms are here; its start is main.cpp.
#pragma once

#include <cstdint>

#include <doorkit/league.h>
#include <doorkit/room.h>

// The menu, with the status line on the top row.
void ShowMenu();
// The sign over the door (art/lamplight.ans or .asc, from the working
// directory), page by page, as long as the caller's window.
void LookAtTheSign();
// The guest book: the last names signed, then a name typed in a field and
// kept in the book for every caller after, on any node.
void SignTheGuestBook();
// The book is kept in the door's data directory (data/, unless the sysop
// names another), one name a line, newest last, as one of the kit's data
// files (datafile.h).
inline constexpr const char* guestBookFile = "guestbook.txt";
// The wall: the last one-liners written on it, then one of the caller's,
// written with the message editor and kept for every caller after, on any
// node, as the book is.
void WriteOnTheWall();
inline constexpr const char* wallFile = "wall.txt";
// The minutes the caller has left.
void AskTheTime();
// A drink from a pop-up menu.
void OrderADrink();
// A line to everyone else in the tavern (the door's room).
void SayToTheRoom();
// Another caller's line, shown on the bottom row (an ANSI caller's) or at
// the next menu: the room's handler (main.cpp).
void HearTheRoom(const doorkit::RoomMessage& message);
// The league's packets: a line for the wall.
inline constexpr std::uint8_t wallPacket = 1;
// The maintenance run (no caller): the other boards' wall lines read in,
// the wall's lines for them handed to the mailer. 0, or 1 on a failure
// (told in the log).
int MaintainTheLeague();
// One visit: the menu, and the room the caller picks. False when the caller
// leaves.
bool VisitTavern();
