#!/usr/bin/env python3
"""Draws the tavern's sign: a lamp over the house rules, long enough for two
pages. Writes the ANSI screen (lamplight.ans) and its plain-text twin
(lamplight.asc) beside this script. The ANSI screen is drawn in CP437, as
BBS art is: its boxes, shades and blocks show right on a CP437 terminal,
and on a UTF-8 one when the door sends UTF-8. The plain twin is ASCII.

Both end as most BBS art does, in a SAUCE record: an EOF byte (26), then
128 bytes that name the art, its painter and group, its date and width.
A door shows the art without it (DisplayArt) and may name the painter.

The rules are written in one colour set once, yellow on blue: a page prompt
in the middle of them stands on the blue background, and the lines after it
show the colours the prompt put back."""
import os

E = "\x1b["


def sgr(*codes):
    return E + ";".join(str(x) for x in codes) + "m"


LAMP_CP437 = [
    "             ┌─┐",
    "            ▐███▌",
    "             └┬┘",
    "              │",
    "          ╔═══╧═══╗",
    "          ║ ░▒▓▒░ ║",
    "          ║ ▓███▓ ║",
    "          ║ ░▒▓▒░ ║",
    "          ╚═══════╝",
]
LAMP = [
    "             .-.",
    "            (   )",
    "             '-'",
    "             |||",
    "          .-'''''-.",
    "         /  *   *  \\",
    "        |   .-.-.   |",
    "         \\  '---'  /",
    "          '-.___.-'",
]
RULES = [
    "Wipe your boots before you log on.",
    "No dragons in the common room.",
    "Pay the bard in copper, not in complaints.",
    "The stew is always hot, the ale is always cold.",
    "Tall tales are welcome; short ones cost extra.",
    "Leave the lamp burning for the next traveller.",
    "Dice games at the back table only.",
    "Swords stay sheathed, tempers stay cool.",
    "The innkeeper's cat outranks everyone.",
    "Songs after midnight must be sung quietly.",
    "Maps may be copied, never sold.",
    "A closed door means the sysop is sleeping.",
    "Mind the third stair: it creaks.",
    "Guests sign the book before they leave.",
    "Lost hats go to the hook by the fire.",
    "Every riddle asked must be answered.",
    "Wizards pay double for broken mugs.",
    "The well water is safe; the well is not.",
    "Whoever finds the key keeps the secret.",
    "Last one out, bank the fire.",
    "Come back soon: the lamp remembers you.",
]
TITLE = "     The Lamplight Tavern     "
TITLE_CP437 = " ░▒▓ The Lamplight Tavern ▓▒░ "


def draw():
    ans = [sgr(0) + E + "2J" + E + "H"]
    asc = []
    ans.append(sgr(1, 37) + sgr(41) + TITLE_CP437 + sgr(0) + "\r\n")
    asc.append(TITLE.strip() + "\r\n")
    for row in LAMP_CP437:
        ans.append(sgr(1, 33) + "  " + row + "\r\n")
    for row in LAMP:
        asc.append("  " + row + "\r\n")
    ans.append(sgr(1, 36) + "  ═══ House rules ═══\r\n")
    asc.append("  House rules\r\n")
    ans.append(sgr(1, 33) + sgr(44))
    for number, rule in enumerate(RULES, 1):
        line = " %2d. %-50s" % (number, rule)
        ans.append(line + "\r\n")
        asc.append(line.rstrip() + "\r\n")
    ans.append(sgr(0))
    return "".join(ans), "".join(asc)


def sauce(size, file_type, lines):
    """The EOF byte and the 128-byte SAUCE record of a file of `size` bytes:
    character art (data type 1) of 80 columns, in the IBM VGA font."""
    def field(text, width, pad=b" "):
        return text.encode("ascii").ljust(width, pad)

    record = b"SAUCE00"
    record += field("The Lamplight Tavern", 35)
    record += field("Maren Holt", 20)
    record += field("Ember & Ash", 20)
    record += b"20261224"
    record += size.to_bytes(4, "little")
    record += bytes([1, file_type])
    record += (80).to_bytes(2, "little") + lines.to_bytes(2, "little")
    record += bytes(4)              # TInfo3, TInfo4
    record += bytes([0, 0])         # no comments, no flags
    record += field("IBM VGA", 22, b"\0")
    assert len(record) == 128
    return b"\x1a" + record


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    ans, asc = draw()
    ans_bytes = ans.encode("cp437")
    asc_bytes = asc.encode("ascii")
    with open(os.path.join(here, "lamplight.ans"), "wb") as f:
        f.write(ans_bytes + sauce(len(ans_bytes), 1, ans.count("\n")))
    with open(os.path.join(here, "lamplight.asc"), "wb") as f:
        f.write(asc_bytes + sauce(len(asc_bytes), 0, asc.count("\n")))
