// The whole door kit in one include.
#pragma once

#include "language.h"

#include "console.h"
#include "display.h"
#include "dropfile.h"
#include "input.h"
#include "output.h"
#include "session.h"
#include "text.h"
#include "textfile.h"
