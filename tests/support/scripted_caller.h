// A caller for the tests of the kit's interactive pieces: a fresh kit at
// 10:00 with an hour left, and keys typed one piece at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <doorkit/console.h>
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

// The caller's terminal answers each request for the cursor's position
// (the probes' last question) with `answer`, at once; nothing for "".
inline void AnswerProbesWith(std::string answer) {
  doorkit::test::Fake().onWrite = [answer] {
    if (doorkit::test::Fake().output.ends_with("\x1b[6n") && !answer.empty()) doorkit::test::Fake().Type(answer);
  };
}

// What the terminal sends after such a request, and when.
struct SentAfterProbe {
  double at;  // seconds after the request
  std::string bytes;
};
inline void AnswerProbesWith(const std::vector<SentAfterProbe>& sent) {
  doorkit::test::Fake().onWrite = [sent] {
    doorkit::test::FakeWorld& world = doorkit::test::Fake();
    if (!world.output.ends_with("\x1b[6n")) return;
    for (const SentAfterProbe& piece : sent)
      world.TypeAt(static_cast<double>(world.monotonicNs) / 1e9 + piece.at, piece.bytes);
  };
}

// The keys the door reads after a probe: "z" is typed at 1 s, and every key
// up to it is read.
inline std::vector<int> KeysUpToZ() {
  doorkit::test::Fake().onWrite = nullptr;
  doorkit::test::Fake().TypeAt(1.0, "z");
  std::vector<int> keys;
  for (int key = 0; key != 'z';) {
    key = doorkit::ConsoleReadKey();
    keys.push_back(key);
  }
  return keys;
}

// Each key its own read, 20 ms apart (so that a lone ESC is a key).
inline void TypeKeys(const std::vector<std::string>& keys) {
  double at = 0;
  for (const std::string& key : keys) doorkit::test::Fake().TypeAt(at += 0.02, key);
}
