// A caller for the tests of the kit's interactive pieces: a fresh kit at
// 10:00 with an hour left, and keys typed one piece at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <doorkit/session.h>
#include <doorkit/testing.h>

// A fresh kit on the fake platform at 10:00, the session clock started for
// an hour, for a caller of that terminal type (1 ANSI, 0 plain).
inline void ScriptedCaller(std::uint8_t emulation) {
  doorkit::test::UseFakePlatform();
  doorkit::test::Fake().SetTimeOfDay(10, 0, 0);
  doorkit::StartSessionClock(60);
  doorkit::Session.emulation = emulation;
}

// Each key its own read, 20 ms apart (so that a lone ESC is a key).
inline void TypeKeys(const std::vector<std::string>& keys) {
  double at = 0;
  for (const std::string& key : keys) doorkit::test::Fake().TypeAt(at += 0.02, key);
}
