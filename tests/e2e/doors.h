// The built doors the end-to-end tests run.
#pragma once

#include <string>

inline std::string SampleDoor() { return SAMPLE_DOOR; }
