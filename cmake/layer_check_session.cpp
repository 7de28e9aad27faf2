// The session record, for the layers' link checks alone: the kit defines it
// in its start-up's file (kit/startup.cpp), so that a door that uses it links
// the start-up; the checks of the layers from the session up, which link no
// start-up, find it here.
#include "doorkit/session.h"

constinit doorkit::DoorSession doorkit::Session;
