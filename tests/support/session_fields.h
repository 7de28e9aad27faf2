// The caller's fields of a session record as one line of text, so that two
// records compare in one assertion and a failure shows every field.
#pragma once

#include <string>

#include <doorkit/session.h>

std::string CallerFields(const doorkit::DoorSession& session);
