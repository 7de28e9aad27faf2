// The league's state, as its files hold it.
#include "league/state.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace doorkit::detail::league {

// Reads line by line, passing over a line that fits no known form. Nothing counts until a game
// line matches, so another game's text gives empty maps and its numbers are not taken up.
State ReadState(const std::string& text, const std::string& game) {
  State state;
  state.game = game;
  std::size_t at = 0;
  bool ours = false;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    char kind[16] = {};
    long long node = 0;
    unsigned long long a = 0, b = 0;
    char hex[64] = {};
    if (std::sscanf(line.c_str(), "game %63s", hex) == 1) ours = game == hex;
    if (!ours) continue;
    // The field count tells the forms apart: "sent 12 1700 8" fills four and sets sent[12] to
    // epoch 1700, next 8, while a seen line needs its hex code as the fifth.
    const int fields = std::sscanf(line.c_str(), "%15s %lld %llu %llu %16[0-9a-f]", kind, &node, &a, &b, hex);
    const std::int32_t n = static_cast<std::int32_t>(node);
    if (fields == 4 && std::strcmp(kind, "sent") == 0) state.sent[n] = {a, b};
    if (fields == 4 && std::strcmp(kind, "delivered") == 0) state.toThis[n].delivered = {a, b};
    if (fields == 4 && std::strcmp(kind, "delivered-all") == 0) state.toAll[n].delivered = {a, b};
    // Appended in file order, which keeps the oldest first, as Remember needs when it trims.
    if (fields == 5 && std::strcmp(kind, "seen") == 0) state.toThis[n].seen.push_back({a, b, hex});
    if (fields == 5 && std::strcmp(kind, "seen-all") == 0) state.toAll[n].seen.push_back({a, b, hex});
  }
  return state;
}

namespace {

void StreamText(std::string& text, const std::map<std::int32_t, Stream>& streams, const char* suffix) {
  // Epoch 0 means nothing delivered yet, so it gets no line; reading back gives the same default.
  for (const auto& [node, s] : streams)
    if (s.delivered.epoch != 0)
      text += std::string("delivered") + suffix + " " + std::to_string(node) + " " + std::to_string(s.delivered.epoch) +
              " " + std::to_string(s.delivered.last) + "\n";
  for (const auto& [node, s] : streams)
    for (const Seen& seen : s.seen)
      text += std::string("seen") + suffix + " " + std::to_string(node) + " " + std::to_string(seen.epoch) + " " +
              std::to_string(seen.sequence) + " " + seen.code + "\n";
}

}  // namespace

std::string StateText(const State& state, Part part) {
  std::string text = "doorkit league 1\ngame " + state.game + "\n";
  if (part != Part::received)
    for (const auto& [node, s] : state.sent)
      text += "sent " + std::to_string(node) + " " + std::to_string(s.epoch) + " " + std::to_string(s.next) + "\n";
  if (part != Part::sent) {
    StreamText(text, state.toThis, "");
    StreamText(text, state.toAll, "-all");
  }
  return text;
}

Verdict Judge(const State& state, const Header& h) {
  const auto& streams = h.to == 0 ? state.toAll : state.toThis;
  const auto s = streams.find(h.from);
  // A sender not heard from yet counts as epoch 0, last 0, and no entry is added to the state.
  const Stream stream = s != streams.end() ? s->second : Stream{};
  const Delivered& delivered = stream.delivered;
  // The epoch outranks the number: after epoch 100, last 7, both 100/8 and 101/1 are fresh, while
  // 100/7 and 99/50 go on to the checks below.
  if (h.epoch > delivered.epoch || (h.epoch == delivered.epoch && h.sequence > delivered.last)) return Verdict::fresh;
  if (stream.seen.empty() || h.code.empty()) return Verdict::duplicate;
  bool numberKnown = false;
  std::uint64_t lowest = UINT64_MAX;
  for (const Seen& seen : stream.seen) {
    if (seen.epoch != h.epoch) continue;
    if (seen.sequence == h.sequence) {
      if (seen.code == h.code) return Verdict::duplicate;
      numberKnown = true;
    }
    lowest = std::min(lowest, seen.sequence);
  }
  // Inside what is kept, a number never delivered, or one delivered with
  // other bytes; older than that, it cannot be told from a resend.
  return numberKnown || (lowest != UINT64_MAX && h.sequence > lowest) ? Verdict::reused : Verdict::duplicate;
}

// Leaves delivered as it is: moving that forward is up to the caller. Of makes the sender's stream
// on first use.
void Remember(State& state, const Header& h) {
  std::vector<Seen>& seen = state.Of(h).seen;
  seen.push_back({h.epoch, h.sequence, h.code});
  if (seen.size() > seenKept) seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(seen.size() - seenKept));
}

}  // namespace doorkit::detail::league
