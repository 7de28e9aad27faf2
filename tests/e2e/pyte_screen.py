#!/usr/bin/env python3
"""A second terminal emulator for the tests: pyte.

Reads what a door wrote from standard input, renders it in an 80x24 pyte
screen followed by one "X", as the board's next output, and prints the
screen's rows (trailing blanks cut), then one line: the row and column of
that X (from 1), its foreground, its background and whether it is bold.
"""
import sys

import pyte

screen = pyte.Screen(80, 24)
pyte.ByteStream(screen).feed(sys.stdin.buffer.read() + b"X")
for row in screen.display:
    print(row.rstrip())
row, column = screen.cursor.y, screen.cursor.x - 1
cell = screen.buffer[row][column]
print(f"X at {row + 1} {column + 1} {cell.fg} {cell.bg} {'bold' if cell.bold else 'normal'}")
