// A league packet's form: encoded and decoded here together.
#include "league/packet.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "league/mailer.h"

namespace doorkit::detail::league {

namespace {

// Turns a header and data into a packet's bytes and back, and a header into a file name and back.
// Encode appends the fields one by one and seals them with Mac; Decode reads them at fixed offsets
// through ParseHeader, refusing at the first check that fails. The code Decode takes from the seal
// goes into NameOf, so the name depends on the packet's content. Ready must have succeeded before
// anything here hashes or authenticates.
constexpr char magic[4] = {'D', 'K', 'L', 'G'};
constexpr std::uint8_t version = 1;
// Mac has libsodium write its whole code into a buffer of macSize bytes, so a smaller macSize
// would be overrun.
static_assert(macSize == crypto_auth_hmacsha256_BYTES);

// Lowest byte first: 0x0102 in 2 bytes goes out as 02 01. Bits above `bytes` are dropped without
// notice.
void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Does no bounds check: the caller must know that `at + bytes` lies within `in`. The cast through
// unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher ones.
std::uint64_t Get(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

// CRC-32 (IEEE), a check against damage, not against anyone: the
// authentication code is that.
constexpr std::array<std::uint32_t, 256> crcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

// Empty data gives 0, as the starting value and the final inversion cancel out.
std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char b : bytes) crc = crcTable[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string Hash(std::string_view text, std::size_t size) {
  std::string out(size, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size,
                     reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
  return out;
}

std::string Mac(const LeagueSettings& league, std::string_view bytes) {
  // The league's key may be of any length, while the HMAC call reads exactly KEYBYTES bytes, so it
  // is hashed to that size first.
  const std::string key = Hash(league.key, crypto_auth_hmacsha256_KEYBYTES);
  std::string mac(macSize, '\0');
  crypto_auth_hmacsha256(reinterpret_cast<unsigned char*>(mac.data()),
                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         reinterpret_cast<const unsigned char*>(key.data()));
  return mac;
}

// The offsets follow from the order and widths in Encode, so a change to one needs the same change
// in the other. Decode has checked the size before this reads.
void ParseHeader(std::string_view bytes, Header& h) {
  h.type = static_cast<std::uint8_t>(Get(bytes, 5, 1));
  h.inFlight = static_cast<std::uint16_t>(Get(bytes, 6, 2));
  h.league = static_cast<std::uint32_t>(Get(bytes, 8, 4));
  h.game = std::string(bytes.substr(12, 16));
  h.from = static_cast<std::int32_t>(Get(bytes, 28, 4));
  h.to = static_cast<std::int32_t>(Get(bytes, 32, 4));
  h.epoch = Get(bytes, 36, 8);
  h.sequence = Get(bytes, 44, 8);
  h.length = static_cast<std::uint32_t>(Get(bytes, 52, 4));
  h.checksum = static_cast<std::uint32_t>(Get(bytes, 56, 4));
}

}  // namespace

bool Ready() {
  // sodium_init gives 1 where the library was started already, so only a negative result is a
  // failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string GameOf(const LeagueSettings& league) { return Hash(league.game, 16); }

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (char b : bytes) {
    out += digits[(static_cast<unsigned char>(b) >> 4) & 0xF];
    out += digits[static_cast<unsigned char>(b) & 0xF];
  }
  return out;
}

std::string Encode(const LeagueSettings& league, const Header& h, std::string_view data) {
  std::string bytes(magic, 4);
  Put(bytes, version, 1);
  Put(bytes, h.type, 1);
  Put(bytes, h.inFlight, 2);
  Put(bytes, h.league, 4);
  // Appended as it is: it must be exactly 16 bytes, as GameOf gives, or every later field shifts.
  bytes += h.game;
  Put(bytes, static_cast<std::uint32_t>(h.from), 4);
  Put(bytes, static_cast<std::uint32_t>(h.to), 4);
  Put(bytes, h.epoch, 8);
  Put(bytes, h.sequence, 8);
  // The length and checksum come from `data`; those in `h` are ignored.
  Put(bytes, data.size(), 4);
  Put(bytes, Crc32(data), 4);
  bytes.append(data);
  bytes += Mac(league, bytes);
  return bytes;
}

std::string Decode(const LeagueSettings& league, std::string_view bytes, Header& h, std::string_view& data) {
  // At least 92 bytes, so every fixed offset read below is in range even for a packet with no
  // data.
  if (bytes.size() < headerSize + macSize || std::memcmp(bytes.data(), magic, 4) != 0)
    return "not a league packet";
  if (Get(bytes, 4, 1) != version) return "packet format " + std::to_string(Get(bytes, 4, 1)) + ", not 1";
  ParseHeader(bytes, h);
  if (h.league != league.league) return "league " + std::to_string(h.league) + ", not " + std::to_string(league.league);
  if (h.length > league.largest) return "larger than the league's limit (" + std::to_string(h.length) + " bytes)";
  // An exact match: 100 bytes of data need 192 in all, and both a cut-off packet and one with
  // extra bytes at its end are refused.
  if (bytes.size() != headerSize + h.length + macSize) return "its length says " + std::to_string(h.length) + " bytes of data";
  // A view into the caller's bytes, valid only as long as they are.
  data = bytes.substr(headerSize, h.length);
  // Checked before the authentication code so that damaged data is reported as damage, not as a
  // wrong key.
  if (Crc32(data) != h.checksum) return "its checksum is wrong (damaged)";
  const std::string expected = Mac(league, bytes.substr(0, headerSize + h.length));
  // Compares in constant time, so the time taken does not tell how many bytes matched.
  if (sodium_memcmp(expected.data(), bytes.data() + headerSize + h.length, macSize) != 0)
    return "its authentication fails (not the league's key)";
  if (h.game != GameOf(league)) return "from another game (before a reset?)";
  if (FindNode(league, h.from) == nullptr) return "from node " + std::to_string(h.from) + ", not in the league";
  // Node 0: a packet to every board.
  if (h.to != 0 && FindNode(league, h.to) == nullptr) return "for node " + std::to_string(h.to) + ", not in the league";
  // Set only once all checks have passed; a refused packet's `h` may be filled in but gets no code
  // here.
  h.code = CodeOf(bytes);
  return "";
}

std::string CodeOf(std::string_view bytes) {
  return bytes.size() < macSize ? std::string() : Hex(bytes.substr(bytes.size() - macSize, 4));
}

std::uint64_t FirstInFlight(const Header& h) {
  // With sequence 10, an inFlight of 3 gives 8 and one of 1 gives 10 itself. An inFlight of 11
  // would reach below number 1, so it counts as not told.
  return h.inFlight == 0 || h.inFlight > h.sequence ? 0 : h.sequence - h.inFlight + 1;
}

std::string NameOf(std::uint32_t league, const Header& h) {
  char name[160];
  if (h.code.empty())
    std::snprintf(name, sizeof name, "L%u-%d-%d-%llu-%llu.lgp", league, h.from, h.to,
                  static_cast<unsigned long long>(h.epoch), static_cast<unsigned long long>(h.sequence));
  else
    std::snprintf(name, sizeof name, "L%u-%d-%d-%llu-%llu-%s.lgp", league, h.from, h.to,
                  static_cast<unsigned long long>(h.epoch), static_cast<unsigned long long>(h.sequence),
                  h.code.c_str());
  return name;
}

bool FromName(std::uint32_t league, const std::string& name, Header& h) {
  unsigned int named = 0;
  unsigned long long epoch = 0, sequence = 0;
  char code[32] = {};
  const int got = std::sscanf(name.c_str(), "L%u-%d-%d-%llu-%llu-%16[0-9a-f].lgp", &named, &h.from, &h.to, &epoch,
                              &sequence, code);
  // Five fields are a name without a code, six one with it. `h` may already be partly overwritten
  // when this returns false.
  if (got < 5) return false;
  h.epoch = epoch;
  h.sequence = sequence;
  h.code = got == 6 ? code : "";
  // sscanf does not report whether the text after its last field matched, so the name is built
  // again and compared: "name.lgp.1" or a number with leading zeros fails here.
  return named == league && NameOf(league, h) == name;
}

bool InboundName(const LeagueSettings& league, const std::string& name) {
  std::string prefix(1, 'L');
  prefix += std::to_string(league.league);
  // The dash keeps league 1 from taking league 12's "L12-" names.
  prefix += '-';
  return name.starts_with(prefix) && name.find(".lgp") != std::string::npos;
}

}  // namespace doorkit::detail::league
