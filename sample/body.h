// The sample door's work with the caller, once the session is open.
#pragma once

// Clears the screen, shows the first line of "zandrel.cfg" and the art file
// name built from it, asks for Enter and waits for it.
void RunSampleBody();
