// The whole door kit in one include (doorkit::testing has its own,
// testing.h).
#pragma once

#include "language.h"

#include "art.h"
#include "block.h"
#include "colortext.h"
#include "console.h"
#include "datafile.h"
#include "display.h"
#include "dropfile.h"
#include "editor.h"
#include "field.h"
#include "hotkeys.h"
#include "input.h"
#include "key.h"
#include "keywait.h"
#include "log.h"
#include "menu.h"
#include "output.h"
#include "popupmenu.h"
#include "platform.h"
#include "runtime_error.h"
#include "session.h"
#include "text.h"
#include "textfile.h"
#include "window.h"
