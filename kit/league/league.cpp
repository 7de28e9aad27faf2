// The league: packets written for the mailer, and read back from it.
//
// The league's folder holds:
//   state         the sequence numbers: sent to each node, delivered from each
//   queue/        packets written and not yet handed to the mailer
//   sent/         packets listed in a .flo, until the mailer sends (and deletes) them
//   held/         packets received, waiting for an earlier one of their sender
//   quarantine/   packets that failed a check
//   run.lock      one receiving run at a time
#include "doorkit/league.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "doorkit/console.h"
#include "doorkit/datafile.h"
#include "doorkit/log.h"

#include "platform/held_lock.h"

namespace doorkit {

namespace {

constexpr char magic[4] = {'D', 'K', 'L', 'G'};
constexpr std::uint8_t version = 1;
constexpr std::size_t headerSize = 60;
constexpr std::size_t macSize = crypto_auth_hmacsha256_BYTES;

// ---- Bytes ----

void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t Get(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

// CRC-32 (IEEE), a check against damage, not against anyone: the
// authentication code is that.
std::uint32_t Crc32(std::string_view bytes) {
  static std::uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    made = true;
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char b : bytes) crc = table[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string Hash(std::string_view text, std::size_t size) {
  std::string out(size, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size,
                     reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
  return out;
}

std::string Mac(const LeagueSettings& league, std::string_view bytes) {
  const std::string key = Hash(league.key, crypto_auth_hmacsha256_KEYBYTES);
  std::string mac(macSize, '\0');
  crypto_auth_hmacsha256(reinterpret_cast<unsigned char*>(mac.data()),
                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         reinterpret_cast<const unsigned char*>(key.data()));
  return mac;
}

struct Header {
  std::uint8_t type = 0;
  std::uint32_t league = 0;
  std::string game;  // 16 bytes
  std::int32_t from = 0, to = 0;
  std::uint64_t epoch = 0, sequence = 0;
  std::uint32_t length = 0, checksum = 0;
};

std::string Packet(const LeagueSettings& league, const Header& h, std::string_view data) {
  std::string bytes(magic, 4);
  Put(bytes, version, 1);
  Put(bytes, h.type, 1);
  Put(bytes, 0, 2);
  Put(bytes, h.league, 4);
  bytes += h.game;
  Put(bytes, static_cast<std::uint32_t>(h.from), 4);
  Put(bytes, static_cast<std::uint32_t>(h.to), 4);
  Put(bytes, h.epoch, 8);
  Put(bytes, h.sequence, 8);
  Put(bytes, data.size(), 4);
  Put(bytes, Crc32(data), 4);
  bytes.append(data);
  bytes += Mac(league, bytes);
  return bytes;
}

// The packet's name: its league, sender, receiver, the sender's epoch and
// sequence number. The same packet has the same name on every board.
std::string NameOf(std::uint32_t league, const Header& h) {
  char name[128];
  std::snprintf(name, sizeof name, "L%u-%d-%d-%llu-%llu.lgp", league, h.from, h.to,
                static_cast<unsigned long long>(h.epoch), static_cast<unsigned long long>(h.sequence));
  return name;
}

// The sender, receiver, epoch and number a name of NameOf's gives; false
// for any other name.
bool FromName(std::uint32_t league, const std::string& name, Header& h) {
  unsigned int named = 0;
  unsigned long long epoch = 0, sequence = 0;
  if (std::sscanf(name.c_str(), "L%u-%d-%d-%llu-%llu.lgp", &named, &h.from, &h.to, &epoch, &sequence) != 5)
    return false;
  h.epoch = epoch;
  h.sequence = sequence;
  return named == league && NameOf(league, h) == name;
}

// ---- Files ----

LeagueResult Failure(const std::string& what, int error = errno) {
  if (error == 0) error = EIO;
  return {error, what + ": " + std::strerror(error)};
}

std::string Folder(const LeagueSettings& league) {
  return league.folder.empty() ? DataFilePath("league") : league.folder;
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0770) == 0 || errno == EEXIST; }

LeagueResult MakeFolders(const std::string& folder) {
  for (const char* part : {"", "/queue", "/sent", "/held", "/quarantine"})
    if (!MakeFolder(folder + part)) return Failure("the league's folder " + folder + part);
  return {};
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool ReadWhole(const std::string& path, std::string& bytes, std::size_t most) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > most) {
    close(fd);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return true;
}

// Writes `bytes` as `path` whole: beside it first, flushed, renamed in.
LeagueResult WriteWhole(const std::string& path, std::string_view bytes) {
  const std::string beside = path.substr(0, path.rfind('/') + 1) + "." + path.substr(path.rfind('/') + 1) + ".new";
  unlink(beside.c_str());
  const int fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (fd < 0) return Failure("writing " + beside);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const LeagueResult failed = Failure("writing " + beside);
      close(fd);
      unlink(beside.c_str());
      return failed;
    }
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0 || rename(beside.c_str(), path.c_str()) != 0) {
    const LeagueResult failed = Failure("writing " + path);
    unlink(beside.c_str());
    return failed;
  }
  return {};
}

// Moves a file, across file systems too (copied whole, then removed).
LeagueResult Move(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return {};
  if (errno != EXDEV) return Failure("moving " + from + " to " + to);
  std::string bytes;
  if (!ReadWhole(from, bytes, std::size_t(1) << 30)) return Failure("reading " + from);
  if (LeagueResult written = WriteWhole(to, bytes); !written) return written;
  unlink(from.c_str());
  return {};
}

// ---- The state ----

struct Sent {
  std::uint64_t epoch = 0, next = 1;
};
struct Delivered {
  std::uint64_t epoch = 0, last = 0;
};
struct State {
  std::string game;  // hex of the game's identity the numbers belong to
  std::map<std::int32_t, Sent> sent;
  std::map<std::int32_t, Delivered> delivered;
};

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (char b : bytes) {
    out += digits[(static_cast<unsigned char>(b) >> 4) & 0xF];
    out += digits[static_cast<unsigned char>(b) & 0xF];
  }
  return out;
}

State Parse(const std::string& text, const std::string& game) {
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
    if (!ours || std::sscanf(line.c_str(), "%15s %lld %llu %llu", kind, &node, &a, &b) != 4) continue;
    if (std::strcmp(kind, "sent") == 0) state.sent[static_cast<std::int32_t>(node)] = {a, b};
    if (std::strcmp(kind, "delivered") == 0) state.delivered[static_cast<std::int32_t>(node)] = {a, b};
  }
  return state;
}

std::string Text(const State& state) {
  std::string text = "doorkit league 1\ngame " + state.game + "\n";
  for (const auto& [node, s] : state.sent)
    text += "sent " + std::to_string(node) + " " + std::to_string(s.epoch) + " " + std::to_string(s.next) + "\n";
  for (const auto& [node, d] : state.delivered)
    text += "delivered " + std::to_string(node) + " " + std::to_string(d.epoch) + " " + std::to_string(d.last) + "\n";
  return text;
}

// ---- Addresses and the mailer's outbound ----

struct Address {
  int zone = 0, net = 0, node = 0, point = 0;
};

bool ParseAddress(std::string_view text, Address& a) {
  const std::string plain(text.substr(0, text.find('@')));
  char rest = 0;
  if (std::sscanf(plain.c_str(), "%d:%d/%d.%d%c", &a.zone, &a.net, &a.node, &a.point, &rest) == 4 ||
      (a.point = 0, std::sscanf(plain.c_str(), "%d:%d/%d%c", &a.zone, &a.net, &a.node, &rest) == 3))
    return a.zone > 0 && a.zone <= 4095 && a.net >= 0 && a.net <= 65535 && a.node >= 0 && a.node <= 65535 &&
           a.point >= 0 && a.point <= 65535;
  return false;
}

const LeagueNode* FindNode(const LeagueSettings& league, std::int32_t node) {
  for (const LeagueNode& n : league.nodes)
    if (n.node == node) return &n;
  return nullptr;
}

// The node a packet for `to` is handed to: `to` itself where the mailer
// has a link to it, else the one it is reached through.
const LeagueNode* NextHop(const LeagueSettings& league, std::int32_t to) {
  const LeagueNode* hop = FindNode(league, to);
  for (int step = 0; hop != nullptr && hop->address.empty() && hop->obox.empty() && step < 16; ++step)
    hop = FindNode(league, hop->via);
  return hop != nullptr && (!hop->address.empty() || !hop->obox.empty()) ? hop : nullptr;
}

int DefaultZone(const LeagueSettings& league) {
  if (league.outboundZone > 0) return league.outboundZone;
  Address self;
  const LeagueNode* me = FindNode(league, league.node);
  return me != nullptr && ParseAddress(me->address, self) ? self.zone : 0;
}

// The .flo for `address` in binkd's outbound, and the folders on the way.
std::string FloFor(const LeagueSettings& league, const Address& a, std::vector<std::string>& folders) {
  std::string base = league.outbound;
  if (a.zone != DefaultZone(league)) {
    char zone[8];
    std::snprintf(zone, sizeof zone, ".%03x", a.zone);
    base += zone;
  }
  folders.push_back(base);
  char name[32];
  std::snprintf(name, sizeof name, "%04x%04x", a.net, a.node);
  if (a.point == 0) return base + "/" + name + ".flo";
  base += "/" + std::string(name) + ".pnt";
  folders.push_back(base);
  char point[32];
  std::snprintf(point, sizeof point, "0000%04x.flo", a.point);
  return base + "/" + point;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  return getcwd(here, sizeof here) != nullptr ? std::string(here) + "/" + path : path;
}

// Hands one queued packet to the mailer. False (with the reason) where it
// cannot now; the packet stays queued.
LeagueResult HandOver(const LeagueSettings& league, const std::string& folder, const std::string& name,
                      std::int32_t to) {
  const LeagueNode* hop = NextHop(league, to);
  if (hop == nullptr) return {EHOSTUNREACH, "the league has no way to node " + std::to_string(to)};
  const std::string queued = folder + "/queue/" + name;
  if (!hop->obox.empty()) {
    if (!MakeFolder(hop->obox)) return Failure("the obox " + hop->obox);
    return Move(queued, hop->obox + "/" + name);
  }
  Address a;
  if (!ParseAddress(hop->address, a)) return {EINVAL, "node " + std::to_string(hop->node) + "'s address " + hop->address};
  std::vector<std::string> folders;
  const std::string flo = FloFor(league, a, folders);
  for (const std::string& f : folders)
    if (!MakeFolder(f)) return Failure("the outbound " + f);
  // The mailer's busy flag: while it is there binkd is in a session with
  // the node (or another tool writes the .flo); a moment's wait, then the
  // next run.
  const std::string busy = flo.substr(0, flo.size() - 4) + ".bsy";
  int flag = -1;
  for (int attempt = 0; attempt < 20; ++attempt) {
    flag = open(busy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (flag >= 0 || errno != EEXIST) break;
    ConsoleDelay(50);
  }
  if (flag < 0) return Failure("the outbound's busy flag " + busy);
  // Listed first, moved after: a run killed between them leaves the packet
  // queued, listed again next time (the mailer sends a file once).
  const std::string sent = Absolute(folder + "/sent/" + name);
  const std::string line = "^" + sent + "\n";
  LeagueResult result;
  const int list = open(flo.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (list < 0 || write(list, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || fsync(list) != 0)
    result = Failure("listing the packet in " + flo);
  if (list >= 0) close(list);
  if (result) result = Move(queued, folder + "/sent/" + name);
  close(flag);
  unlink(busy.c_str());
  return result;
}

// The header's fields, from bytes at least a header long.
void ParseHeader(std::string_view bytes, Header& h) {
  h.type = static_cast<std::uint8_t>(Get(bytes, 5, 1));
  h.league = static_cast<std::uint32_t>(Get(bytes, 8, 4));
  h.game = std::string(bytes.substr(12, 16));
  h.from = static_cast<std::int32_t>(Get(bytes, 28, 4));
  h.to = static_cast<std::int32_t>(Get(bytes, 32, 4));
  h.epoch = Get(bytes, 36, 8);
  h.sequence = Get(bytes, 44, 8);
  h.length = static_cast<std::uint32_t>(Get(bytes, 52, 4));
  h.checksum = static_cast<std::uint32_t>(Get(bytes, 56, 4));
}

// Every queued packet handed to the mailer (its name says where to); how
// many went.
int HandOverQueued(const LeagueSettings& league, const std::string& folder, LeagueResult& first) {
  int sent = 0;
  for (const std::string& name : Names(folder + "/queue")) {
    Header h;
    if (!FromName(league.league, name, h)) continue;
    if (const LeagueResult handed = HandOver(league, folder, name, h.to); !handed) {
      if (first) first = handed;
      DoorLog("league: " + name + " stays queued: " + handed.reason);
    } else {
      ++sent;
    }
  }
  return sent;
}

// Why `bytes` is no packet of this league for this board to read, or "".
std::string Problem(const LeagueSettings& league, std::string_view bytes, Header& h) {
  if (bytes.size() < headerSize + macSize || std::memcmp(bytes.data(), magic, 4) != 0)
    return "not a league packet";
  if (Get(bytes, 4, 1) != version) return "packet format " + std::to_string(Get(bytes, 4, 1)) + ", not 1";
  ParseHeader(bytes, h);
  if (h.league != league.league) return "league " + std::to_string(h.league) + ", not " + std::to_string(league.league);
  if (h.length > league.largest) return "larger than the league's limit (" + std::to_string(h.length) + " bytes)";
  if (bytes.size() != headerSize + h.length + macSize) return "its length says " + std::to_string(h.length) + " bytes of data";
  const std::string_view data = bytes.substr(headerSize, h.length);
  if (Crc32(data) != h.checksum) return "its checksum is wrong (damaged)";
  const std::string_view signedPart = bytes.substr(0, headerSize + h.length);
  const std::string expected = Mac(league, signedPart);
  if (sodium_memcmp(expected.data(), bytes.data() + headerSize + h.length, macSize) != 0)
    return "its authentication fails (not the league's key)";
  if (h.game != Hash(league.game, 16)) return "from another game (before a reset?)";
  if (FindNode(league, h.from) == nullptr) return "from node " + std::to_string(h.from) + ", not in the league";
  if (FindNode(league, h.to) == nullptr) return "for node " + std::to_string(h.to) + ", not in the league";
  return "";
}

// A packet of this league in the inbound: its name, or binkd's name for a
// second file of that name ("name.lgp.1").
bool Ours(const LeagueSettings& league, const std::string& name) {
  const std::string prefix = "L" + std::to_string(league.league) + "-";
  return name.starts_with(prefix) && name.find(".lgp") != std::string::npos;
}

LeagueResult Quarantine(const std::string& folder, const std::string& path, const std::string& name,
                        const std::string& why) {
  std::string to = folder + "/quarantine/" + name;
  for (int n = 1; access(to.c_str(), F_OK) == 0; ++n) to = folder + "/quarantine/" + name + "." + std::to_string(n);
  DoorLog("league: " + name + " quarantined: " + why);
  return Move(path, to);
}


bool Ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string LeagueSettingsProblem(const LeagueSettings& league) {
  if (league.league == 0) return "the league's number is 0 (no league)";
  if (league.game.empty()) return "the league has no game identity";
  if (league.key.empty()) return "the league has no key";
  if (FindNode(league, league.node) == nullptr)
    return "this board's node " + std::to_string(league.node) + " is not in the league's node list";
  if (league.inbound.empty()) return "the league has no inbound folder";
  for (const LeagueNode& n : league.nodes) {
    Address a;
    if (!n.address.empty() && !ParseAddress(n.address, a))
      return "node " + std::to_string(n.node) + "'s address " + n.address + " is no FTN address";
    if (n.node == league.node) continue;
    if (NextHop(league, n.node) == nullptr) return "the league has no way to node " + std::to_string(n.node);
    if (n.obox.empty() && league.outbound.empty()) return "the league has no outbound folder";
  }
  return "";
}

LeagueResult SendLeaguePacket(const LeagueSettings& league, std::int32_t to, std::uint8_t type, std::string_view data) {
  if (!Ready()) return {EIO, "the league: libsodium would not start"};
  if (const std::string problem = LeagueSettingsProblem(league); !problem.empty()) return {EINVAL, problem};
  if (to == league.node || FindNode(league, to) == nullptr)
    return {EINVAL, "the league has no node " + std::to_string(to) + " to send to"};
  if (data.size() > league.largest)
    return {EMSGSIZE, "a packet of " + std::to_string(data.size()) + " bytes is larger than the league's limit"};
  const std::string folder = Folder(league);
  if (LeagueResult made = MakeFolders(folder); !made) return made;
  const std::string game = Hex(Hash(league.game, 16));
  Header h;
  h.type = type;
  h.league = league.league;
  h.game = Hash(league.game, 16);
  h.from = league.node;
  h.to = to;
  std::string name;
  LeagueResult written;
  // The number is taken and the packet written in one change of the
  // state: a number is never used twice, and none is skipped.
  const DataFileResult changed = ChangeDataFile(folder + "/state", [&](std::string& contents) {
    State state = Parse(contents, game);
    Sent& sent = state.sent[to];
    if (sent.epoch == 0) sent = {static_cast<std::uint64_t>(ConsoleUtcSeconds()), 1};
    h.epoch = sent.epoch;
    h.sequence = sent.next++;
    name = NameOf(league.league, h);
    written = WriteWhole(folder + "/queue/" + name, Packet(league, h, data));
    if (!written) return false;
    contents = Text(state);
    return true;
  });
  if (!written) return written;
  if (!changed) return {changed.error, changed.reason};
  if (const LeagueResult handed = HandOver(league, folder, name, h.to); !handed)
    DoorLog("league: " + name + " stays queued: " + handed.reason);
  return {};
}

LeagueResult SendLeaguePacketToAll(const LeagueSettings& league, std::uint8_t type, std::string_view data) {
  LeagueResult first;
  for (const LeagueNode& n : league.nodes) {
    if (n.node == league.node) continue;
    const LeagueResult sent = SendLeaguePacket(league, n.node, type, data);
    if (!sent && first) first = sent;
  }
  return first;
}

LeagueReceipt ReceiveLeaguePackets(const LeagueSettings& league,
                                   const std::function<bool(const LeaguePacket&)>& handler) {
  LeagueReceipt receipt;
  LeagueResult& first = receipt.result;
  const auto failed = [&first](const LeagueResult& result) {
    if (!result && first) first = result;
  };
  if (!Ready()) {
    first = {EIO, "the league: libsodium would not start"};
    return receipt;
  }
  if (const std::string problem = LeagueSettingsProblem(league); !problem.empty()) {
    first = {EINVAL, problem};
    return receipt;
  }
  const std::string folder = Folder(league);
  if (LeagueResult made = MakeFolders(folder); !made) {
    first = made;
    return receipt;
  }
  const detail::HeldLock run(folder + "/run.lock");
  const std::string game = Hex(Hash(league.game, 16));
  std::string stateText;
  ReadDataFile(folder + "/state", stateText);
  State state = Parse(stateText, game);

  // The inbound: each packet checked, then held, passed on, or dropped.
  for (const std::string& name : Names(league.inbound)) {
    if (!Ours(league, name)) continue;
    const std::string path = league.inbound + "/" + name;
    std::string bytes;
    Header h;
    std::string problem;
    if (!ReadWhole(path, bytes, headerSize + league.largest + macSize)) {
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0) continue;  // gone meanwhile
      problem = S_ISREG(st.st_mode) ? "larger than the league's limit" : "not a file";
    } else {
      problem = Problem(league, bytes, h);
    }
    if (!problem.empty()) {
      failed(Quarantine(folder, path, name, problem));
      ++receipt.quarantined;
      continue;
    }
    const std::string canonical = NameOf(league.league, h);
    if (h.to != league.node) {
      // For another node: passed on as it came (its code covers it whole).
      const std::string queued = folder + "/queue/" + canonical;
      if (access(queued.c_str(), F_OK) == 0 || access((folder + "/sent/" + canonical).c_str(), F_OK) == 0) {
        unlink(path.c_str());
        ++receipt.duplicates;
        continue;
      }
      const LeagueResult moved = Move(path, queued);
      failed(moved);
      if (moved) ++receipt.forwarded;
      continue;
    }
    const Delivered& d = state.delivered[h.from];
    const std::string held = folder + "/held/" + canonical;
    if (h.epoch < d.epoch || (h.epoch == d.epoch && h.sequence <= d.last) || access(held.c_str(), F_OK) == 0) {
      unlink(path.c_str());
      ++receipt.duplicates;
      continue;
    }
    failed(Move(path, held));
  }

  // The held packets, each sender's in its order (their names tell it;
  // each is read when its turn comes).
  struct Waiting {
    Header h;
    std::string name;
  };
  std::map<std::int32_t, std::vector<Waiting>> bySender;
  for (const std::string& name : Names(folder + "/held")) {
    Header h;
    if (!FromName(league.league, name, h)) {
      failed(Quarantine(folder, folder + "/held/" + name, name, "changed while it was held"));
      ++receipt.quarantined;
      continue;
    }
    bySender[h.from].push_back({h, name});
  }
  // A held packet's age by the file system's clock, as its time is.
  const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
  for (auto& [sender, waiting] : bySender) {
    const std::int32_t from = sender;  // a plain name, for the lambda below
    std::sort(waiting.begin(), waiting.end(), [](const Waiting& a, const Waiting& b) {
      return a.h.epoch != b.h.epoch ? a.h.epoch < b.h.epoch : a.h.sequence < b.h.sequence;
    });
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      const Waiting& w = waiting[i];
      const std::string path = folder + "/held/" + w.name;
      Delivered& d = state.delivered[from];
      if (w.h.epoch < d.epoch || (w.h.epoch == d.epoch && w.h.sequence <= d.last)) {
        unlink(path.c_str());  // delivered already (a run killed before it removed it)
        continue;
      }
      // A sender's new epoch (its numbers begun again) starts at 1.
      const std::uint64_t expected = w.h.epoch == d.epoch ? d.last + 1 : 1;
      if (w.h.sequence != expected) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && now - st.st_mtime < league.gapSeconds) {
          // An earlier one may still come: this one and the sender's later
          // ones wait for it.
          receipt.waiting += static_cast<int>(waiting.size() - i);
          break;
        }
        DoorLog("league: packets " + std::to_string(expected) + " to " + std::to_string(w.h.sequence - 1) +
                " of node " + std::to_string(from) + " never came; going on without them");
      }
      std::string bytes;
      Header h;
      if (!ReadWhole(path, bytes, headerSize + league.largest + macSize) || !Problem(league, bytes, h).empty() ||
          NameOf(league.league, h) != w.name) {
        failed(Quarantine(folder, path, w.name, "changed while it was held"));
        ++receipt.quarantined;
        continue;
      }
      LeaguePacket packet{h.from, h.to, h.type, bytes.substr(headerSize, h.length),
                          std::to_string(h.from) + "-" + std::to_string(h.epoch) + "-" + std::to_string(h.sequence)};
      if (!handler(packet)) {
        receipt.waiting += static_cast<int>(waiting.size() - i);
        break;  // not taken now: the sender's later ones wait behind it
      }
      // Marked delivered, then removed: a run killed between the two
      // drops it next time as delivered.
      const DataFileResult marked = ChangeDataFile(folder + "/state", [&](std::string& contents) {
        State fresh = Parse(contents, game);
        fresh.delivered[from] = {w.h.epoch, w.h.sequence};
        contents = Text(fresh);
        return true;
      });
      if (!marked) {
        failed({marked.error, marked.reason});
        break;
      }
      d = {w.h.epoch, w.h.sequence};
      unlink(path.c_str());
      ++receipt.delivered;
    }
  }
  // Whatever is queued (this run's passed-on packets among them) goes to
  // the mailer.
  receipt.sent = HandOverQueued(league, folder, first);
  return receipt;
}

}  // namespace doorkit
