// The league: packets written for the mailer, and read back from it.
//
// The league's folder holds:
//   state         the sequence numbers: sent to each node, delivered from each,
//                 and the last packets delivered from each, known by their codes
//   queue/        packets written and not yet handed to the mailer
//   pending/      packets queued with a change of the game's data, until it
//                 commits (each with "<name>.for", the data file's path)
//   sent/         packets listed in a .flo, until the mailer sends (and deletes) them
//   held/         packets received, waiting for an earlier one of their sender
//   quarantine/   packets that failed a check
//   run.lock      one receiving run at a time
//   busy.lock     one run at a time taking back a mailer's busy flag left by
//                 a run that was killed
//
// A packet's name holds its league, sender, receiver, the sender's epoch and
// number, and the first bytes of its authentication code: a packet sent
// again has its name, and a different packet under a number used before (a
// sender whose league state was restored from an older copy) has another.
// Its header tells how far back the sender's packets to the receiver may
// still be on their way (those older have left the sender), so that a
// receiver whose own state is lost or older than its mail waits for none
// that cannot come.
#include "doorkit/league.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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
  // How far back the sender's packets to this receiver may still be on
  // their way: 0 not told; n, the packets from number `sequence - n + 1`
  // on (n = 1: none before this one).
  std::uint16_t inFlight = 0;
  std::uint32_t league = 0;
  std::string game;  // 16 bytes
  std::int32_t from = 0, to = 0;
  std::uint64_t epoch = 0, sequence = 0;
  std::uint32_t length = 0, checksum = 0;
  // The first bytes of the authentication code, in hex ("" where a name of
  // an earlier version does not hold them).
  std::string code;
};

// The packets told in flight start at this number (0: not told).
std::uint64_t FirstInFlight(const Header& h) {
  return h.inFlight == 0 || h.inFlight > h.sequence ? 0 : h.sequence - h.inFlight + 1;
}

std::string Packet(const LeagueSettings& league, const Header& h, std::string_view data) {
  std::string bytes(magic, 4);
  Put(bytes, version, 1);
  Put(bytes, h.type, 1);
  Put(bytes, h.inFlight, 2);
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

// The header's fields, from bytes at least a header long.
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

// The packet's name: its league, sender, receiver, the sender's epoch and
// sequence number, and its code. The same packet has the same name on
// every board, and no other packet has it. (A name without the code is an
// earlier version's.)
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

// The sender, receiver, epoch, number and code a name of NameOf's gives;
// false for any other name.
bool FromName(std::uint32_t league, const std::string& name, Header& h) {
  unsigned int named = 0;
  unsigned long long epoch = 0, sequence = 0;
  char code[32] = {};
  const int got = std::sscanf(name.c_str(), "L%u-%d-%d-%llu-%llu-%16[0-9a-f].lgp", &named, &h.from, &h.to, &epoch,
                              &sequence, code);
  if (got < 5) return false;
  h.epoch = epoch;
  h.sequence = sequence;
  h.code = got == 6 ? code : "";
  return named == league && NameOf(league, h) == name;
}

// The code a packet's bytes carry: the first four bytes of its
// authentication code, in hex.
std::string CodeOf(std::string_view bytes);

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
  for (const char* part : {"", "/queue", "/pending", "/sent", "/held", "/quarantine"})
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
// A packet delivered, known by its number and code.
struct Seen {
  std::uint64_t epoch = 0, sequence = 0;
  std::string code;
};
// The packets of each sender kept known, the latest: a resend of one of
// them is told from a packet new under its number.
constexpr std::size_t seenKept = 64;

struct State {
  std::string game;  // hex of the game's identity the numbers belong to
  std::map<std::int32_t, Sent> sent;
  std::map<std::int32_t, Delivered> delivered;
  std::map<std::int32_t, std::vector<Seen>> seen;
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

std::string CodeOf(std::string_view bytes) {
  return bytes.size() < macSize ? std::string() : Hex(bytes.substr(bytes.size() - macSize, 4));
}

State ParseState(const std::string& text, const std::string& game) {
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
    const int fields = std::sscanf(line.c_str(), "%15s %lld %llu %llu %16[0-9a-f]", kind, &node, &a, &b, hex);
    const std::int32_t n = static_cast<std::int32_t>(node);
    if (fields == 4 && std::strcmp(kind, "sent") == 0) state.sent[n] = {a, b};
    if (fields == 4 && std::strcmp(kind, "delivered") == 0) state.delivered[n] = {a, b};
    if (fields == 5 && std::strcmp(kind, "seen") == 0) state.seen[n].push_back({a, b, hex});
  }
  return state;
}

std::string StateText(const State& state) {
  std::string text = "doorkit league 1\ngame " + state.game + "\n";
  for (const auto& [node, s] : state.sent)
    text += "sent " + std::to_string(node) + " " + std::to_string(s.epoch) + " " + std::to_string(s.next) + "\n";
  for (const auto& [node, d] : state.delivered)
    text += "delivered " + std::to_string(node) + " " + std::to_string(d.epoch) + " " + std::to_string(d.last) + "\n";
  for (const auto& [node, seen] : state.seen)
    for (const Seen& s : seen)
      text += "seen " + std::to_string(node) + " " + std::to_string(s.epoch) + " " + std::to_string(s.sequence) + " " +
              s.code + "\n";
  return text;
}

// What a packet received is, by what was delivered from its sender.
enum class Verdict : std::uint8_t {
  fresh,      // after every one delivered: in its sender's order
  duplicate,  // delivered before (a resend), or too old to tell
  reused,     // under a number delivered before with other bytes (the sender's
              // numbers went back), or one that was given up on and came
              // late: new, handed over as it comes
};

Verdict Judge(const State& state, const Header& h) {
  const auto d = state.delivered.find(h.from);
  const Delivered delivered = d != state.delivered.end() ? d->second : Delivered{};
  if (h.epoch > delivered.epoch || (h.epoch == delivered.epoch && h.sequence > delivered.last)) return Verdict::fresh;
  const auto s = state.seen.find(h.from);
  if (s == state.seen.end() || h.code.empty()) return Verdict::duplicate;
  bool numberKnown = false;
  std::uint64_t lowest = UINT64_MAX;
  for (const Seen& seen : s->second) {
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

void Remember(State& state, const Header& h) {
  std::vector<Seen>& seen = state.seen[h.from];
  seen.push_back({h.epoch, h.sequence, h.code});
  if (seen.size() > seenKept) seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(seen.size() - seenKept));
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

// The .flo for `address` in binkd's outbound, and the folders on the way
// below the outbound itself (another zone's, a point's).
std::string FloFor(const LeagueSettings& league, const Address& a, std::vector<std::string>& folders) {
  std::string base = league.outbound;
  if (a.zone != DefaultZone(league)) {
    char zone[8];
    std::snprintf(zone, sizeof zone, ".%03x", a.zone);
    base += zone;
    folders.push_back(base);
  }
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

// A folder of the mailer's that must be there (its outbound, an obox, its
// inbound): the league makes none, since binkd would never look in one it
// was not told of.
LeagueResult MailerFolder(const std::string& what, const std::string& path, bool writing) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return {ENOENT, "the " + what + " " + path + " does not exist (binkd's configuration names it; the league makes none)"};
  if (access(path.c_str(), writing ? (W_OK | X_OK) : (R_OK | W_OK | X_OK)) != 0)
    return Failure("the " + what + " " + path);
  return {};
}

// ---- The mailer's busy flag ----
//
// binkd keeps "<address>.bsy" beside a node's .flo while it is in a
// session with the node; the league holds it while it changes the .flo.
// The league's flag holds its process's number, and is made whole (written
// beside, then linked in), so that a flag whose process is gone (a run
// killed while it held it) is known and taken back, as binkd takes back
// its own stale ones.

// The process number a flag holds; 0 where it holds none.
long FlagHolder(const std::string& flag) {
  char text[32] = {};
  const int fd = open(flag.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return pid > 0 && end != text ? pid : 0;
}

// 0: the flag is this process's now; EBUSY: another's holds it; else why not.
int TakeFlag(const std::string& folder, const std::string& flag) {
  const std::string mine = flag + "." + std::to_string(getpid()) + ".new";
  const std::string content = std::to_string(getpid()) + "\n";
  const int fd = open(mine.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (fd < 0) return errno;
  const bool whole = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  close(fd);
  int result = whole ? 0 : EIO;
  if (result == 0 && link(mine.c_str(), flag.c_str()) != 0) {
    result = errno;
    if (result == EEXIST) {
      // One run at a time looks at a flag to take back.
      const detail::HeldLock one(folder + "/busy.lock");
      const long holder = FlagHolder(flag);
      if (holder > 0 && holder != getpid() && kill(static_cast<pid_t>(holder), 0) != 0 && errno == ESRCH) {
        DoorLog("league: " + flag + " was left by process " + std::to_string(holder) + ", which is gone: taken back");
        unlink(flag.c_str());
      }
      result = link(mine.c_str(), flag.c_str()) == 0 ? 0 : (errno == EEXIST ? EBUSY : errno);
    }
  }
  unlink(mine.c_str());
  return result;
}

// The pending lines of a .flo (not yet sent: "^", "#" or a plain path).
std::vector<std::string> Listed(const std::string& flo) {
  std::vector<std::string> paths;
  std::string text;
  const int fd = open(flo.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return paths;
  char block[4096];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(n));
  close(fd);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '~') continue;
    paths.push_back(line[0] == '^' || line[0] == '#' ? line.substr(1) : line);
  }
  return paths;
}

// The queued packets `names` handed to the mailer for the node `hop`, in
// their order, under one hold of its busy flag: listed in its .flo first,
// then moved to sent/ (a run killed between the two leaves them queued, and
// a line for a file that is not there binkd passes over), or moved into
// its obox. `reconcile`: packets in sent/ for this hop that the .flo no
// longer lists (a run killed, an outbound emptied) are listed again: the
// mailer sends each once, and receivers drop what they have. How many were
// handed over; `result` the reason where not all.
int HandOverToHop(const LeagueSettings& league, const std::string& folder, const LeagueNode& hop,
                  const std::vector<std::string>& names, bool reconcile, LeagueResult& result) {
  if (!hop.obox.empty()) {
    if (result = MailerFolder("obox", hop.obox, true); !result) return 0;
    int moved = 0;
    for (const std::string& name : names) {
      if (result = Move(folder + "/queue/" + name, hop.obox + "/" + name); !result) return moved;
      ++moved;
    }
    return moved;
  }
  Address a;
  if (!ParseAddress(hop.address, a)) {
    result = {EINVAL, "node " + std::to_string(hop.node) + "'s address " + hop.address};
    return 0;
  }
  if (result = MailerFolder("outbound", league.outbound, true); !result) return 0;
  std::vector<std::string> folders;
  const std::string flo = FloFor(league, a, folders);
  for (const std::string& f : folders)
    if (!MakeFolder(f)) {
      result = Failure("the outbound " + f);
      return 0;
    }
  // The mailer's busy flag: while binkd holds it, it is in a session with
  // the node; a moment's wait, then the next run.
  const std::string busy = flo.substr(0, flo.size() - 4) + ".bsy";
  int taken = EBUSY;
  for (int attempt = 0; attempt < 20; ++attempt) {
    taken = TakeFlag(folder, busy);
    if (taken != EBUSY) break;
    ConsoleDelay(50);
  }
  if (taken != 0) {
    result = {taken, "the outbound's busy flag " + busy + ": " + (taken == EBUSY ? "held by binkd, or another run" : std::strerror(taken))};
    return 0;
  }
  std::vector<std::string> lines;
  if (reconcile) {
    const std::vector<std::string> listed = Listed(flo);
    for (const std::string& name : Names(folder + "/sent")) {
      Header h;
      const LeagueNode* via = FromName(league.league, name, h) ? NextHop(league, h.to) : nullptr;
      if (via == nullptr || via->node != hop.node) continue;
      const std::string path = Absolute(folder + "/sent/" + name);
      if (std::find(listed.begin(), listed.end(), path) == listed.end()) lines.push_back(path);
    }
  }
  for (const std::string& name : names) lines.push_back(Absolute(folder + "/sent/" + name));
  int handed = 0;
  if (!lines.empty()) {
    std::string text;
    for (const std::string& line : lines) text += "^" + line + "\n";
    const int list = open(flo.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (list < 0 || write(list, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(list) != 0)
      result = Failure("listing packets in " + flo);
    if (list >= 0) close(list);
    for (std::size_t i = 0; result && i < names.size(); ++i) {
      result = Move(folder + "/queue/" + names[i], folder + "/sent/" + names[i]);
      if (result) ++handed;
    }
  }
  unlink(busy.c_str());
  return handed;
}

// How far back this board's packets to `to` may still be on their way when
// packet `sequence` of `epoch` is written: those still queued, pending a
// change, listed for the mailer, or in the hop's obox.
std::uint16_t InFlight(const LeagueSettings& league, const std::string& folder, std::int32_t to, std::uint64_t epoch,
                       std::uint64_t sequence) {
  std::uint64_t first = sequence;
  std::vector<std::string> places = {folder + "/queue", folder + "/pending", folder + "/sent"};
  if (const LeagueNode* hop = NextHop(league, to); hop != nullptr && !hop->obox.empty()) places.push_back(hop->obox);
  for (const std::string& place : places)
    for (const std::string& name : Names(place)) {
      Header h;
      if (FromName(league.league, name, h) && h.from == league.node && h.to == to && h.epoch == epoch &&
          h.sequence < first)
        first = h.sequence;
    }
  const std::uint64_t span = sequence - first + 1;
  return span <= 0xFFFF ? static_cast<std::uint16_t>(span) : 0;
}

// Every queued packet handed to the mailer, each node's in its senders'
// order, under one hold of each node's flag; a node whose mailer cannot take
// them now keeps them all queued. How many went.
int HandOverQueued(const LeagueSettings& league, const std::string& folder, LeagueResult& first) {
  struct Queued {
    Header h;
    std::string name;
  };
  std::map<std::int32_t, std::vector<Queued>> byHop;
  for (const std::string& name : Names(folder + "/queue")) {
    Header h;
    if (!FromName(league.league, name, h)) continue;
    const LeagueNode* hop = NextHop(league, h.to);
    if (hop == nullptr) {
      DoorLog("league: " + name + " stays queued: the league has no way to node " + std::to_string(h.to));
      continue;
    }
    byHop[hop->node].push_back({h, name});
  }
  // The hops with packets listed before, to look at again.
  for (const std::string& name : Names(folder + "/sent")) {
    Header h;
    if (!FromName(league.league, name, h)) continue;
    if (const LeagueNode* hop = NextHop(league, h.to); hop != nullptr && hop->obox.empty()) byHop[hop->node];
  }
  int sent = 0;
  for (auto& [node, queued] : byHop) {
    std::sort(queued.begin(), queued.end(), [](const Queued& a, const Queued& b) {
      if (a.h.from != b.h.from) return a.h.from < b.h.from;
      if (a.h.epoch != b.h.epoch) return a.h.epoch < b.h.epoch;
      return a.h.sequence != b.h.sequence ? a.h.sequence < b.h.sequence : a.name < b.name;
    });
    std::vector<std::string> names;
    for (const Queued& q : queued) names.push_back(q.name);
    LeagueResult handed;
    sent += HandOverToHop(league, folder, *FindNode(league, node), names, true, handed);
    if (!handed) {
      if (first) first = handed;
      DoorLog("league: " + std::to_string(names.size()) + " packets for node " + std::to_string(node) +
              " stay queued: " + handed.reason);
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
  h.code = CodeOf(bytes);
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

// Checks what every send needs.
LeagueResult CanSend(const LeagueSettings& league, std::int32_t to, std::string_view data) {
  if (!Ready()) return {EIO, "the league: libsodium would not start"};
  if (const std::string problem = LeagueSettingsProblem(league); !problem.empty()) return {EINVAL, problem};
  if (to == league.node || FindNode(league, to) == nullptr)
    return {EINVAL, "the league has no node " + std::to_string(to) + " to send to"};
  if (data.size() > league.largest)
    return {EMSGSIZE, "a packet of " + std::to_string(data.size()) + " bytes is larger than the league's limit"};
  return {};
}

// Takes the next number to `to` and writes the packet as `where/<name>`
// (and, where `beside` is given, that text as `where/<name>.for` first), in
// one change of the state: a number is never used twice, and none is
// skipped but by a change that never commits.
LeagueResult Number(const LeagueSettings& league, const std::string& folder, std::int32_t to, std::uint8_t type,
                    std::string_view data, const std::string& where, const std::string& beside, std::string& name) {
  const std::string game = Hex(Hash(league.game, 16));
  Header h;
  h.type = type;
  h.league = league.league;
  h.game = Hash(league.game, 16);
  h.from = league.node;
  h.to = to;
  LeagueResult written;
  const DataFileResult changed = ChangeDataFile(folder + "/state", [&](std::string& contents) {
    State state = ParseState(contents, game);
    Sent& sent = state.sent[to];
    if (sent.epoch == 0) sent = {static_cast<std::uint64_t>(ConsoleUtcSeconds()), 1};
    h.epoch = sent.epoch;
    h.sequence = sent.next++;
    h.inFlight = InFlight(league, folder, to, h.epoch, h.sequence);
    const std::string bytes = Packet(league, h, data);
    h.code = CodeOf(bytes);
    name = NameOf(league.league, h);
    if (!beside.empty()) written = WriteWhole(where + "/" + name + ".for", beside);
    if (written) written = WriteWhole(where + "/" + name, bytes);
    if (!written) return false;
    contents = StateText(state);
    return true;
  });
  if (!written) return written;
  if (!changed) return {changed.error, changed.reason};
  return {};
}

// The packets queued with a change of the game's data that a process
// killed on its way left in pending/: each finished by a change of that
// file (which moves them into the queue where it committed), and dropped
// where it did not.
void SettlePending(const std::string& folder) {
  const std::string pending = folder + "/pending";
  for (const std::string& name : Names(pending)) {
    if (name.ends_with(".done")) {  // its packet queued
      unlink((pending + "/" + name).c_str());
      continue;
    }
    if (name.ends_with(".for")) {
      // Its packet gone (dropped with its change): the note goes too.
      if (access((pending + "/" + name.substr(0, name.size() - 4)).c_str(), F_OK) != 0) unlink((pending + "/" + name).c_str());
      continue;
    }
    std::string dataFile;
    if (!ReadWhole(pending + "/" + name + ".for", dataFile, 8192) || dataFile.empty()) continue;
    ChangeDataFile(dataFile, [&](std::string&) {
      // Under the file's lock, nothing of it under way: still here, the
      // packet's change never committed.
      if (access((pending + "/" + name).c_str(), F_OK) == 0) {
        DoorLog("league: " + name + " dropped: the change it was queued with never committed");
        unlink((pending + "/" + name).c_str());
      }
      unlink((pending + "/" + name + ".for").c_str());
      unlink((pending + "/" + name + ".done").c_str());
      return false;
    });
  }
}

// Queues a packet for `to` with the change of the game's data under way.
LeagueResult QueueWithChange(const LeagueSettings& league, std::int32_t to, std::uint8_t type, std::string_view data,
                             const std::string& dataFile) {
  if (LeagueResult can = CanSend(league, to, data); !can) return can;
  const std::string folder = Folder(league);
  if (LeagueResult made = MakeFolders(folder); !made) return made;
  std::string name;
  if (LeagueResult numbered = Number(league, folder, to, type, data, folder + "/pending", Absolute(dataFile), name);
      !numbered)
    return numbered;
  // The packet into the queue, and its note out of the way, if and only if
  // the change commits (where it does not, the kit removes both).
  const std::string staged = folder + "/pending/" + name;
  DataFileResult moved = MoveWhenCommitted(staged, folder + "/queue/" + name);
  if (moved) moved = MoveWhenCommitted(staged + ".for", staged + ".done");
  if (!moved) {
    unlink(staged.c_str());
    unlink((staged + ".for").c_str());
    return {moved.error, moved.reason};
  }
  // Once committed: the note's last trace goes, and the packet to the
  // mailer (one the change could not move yet is the next change's, or the
  // next maintenance run's, to finish).
  AfterCommit([league, folder, name, to] {
    if (access((folder + "/pending/" + name).c_str(), F_OK) == 0) return;
    unlink((folder + "/pending/" + name + ".done").c_str());
    if (const LeagueNode* hop = NextHop(league, to)) {
      LeagueResult handed;
      HandOverToHop(league, folder, *hop, {name}, false, handed);
      if (!handed) DoorLog("league: " + name + " stays queued: " + handed.reason);
    }
  });
  return {};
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
  if (LeagueResult can = CanSend(league, to, data); !can) return can;
  const std::string folder = Folder(league);
  if (LeagueResult made = MakeFolders(folder); !made) return made;
  std::string name;
  if (LeagueResult numbered = Number(league, folder, to, type, data, folder + "/queue", "", name); !numbered)
    return numbered;
  if (const LeagueNode* hop = NextHop(league, to)) {
    LeagueResult handed;
    HandOverToHop(league, folder, *hop, {name}, false, handed);
    if (!handed) DoorLog("league: " + name + " stays queued: " + handed.reason);
  }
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

LeagueResult QueueLeaguePacket(const LeagueSettings& league, std::int32_t to, std::uint8_t type, std::string_view data) {
  const std::string changing = DataFileBeingChanged();
  if (changing.empty()) return {EINVAL, "the league: a packet is queued with a change, inside ChangeDataFile's function"};
  return QueueWithChange(league, to, type, data, changing);
}

LeagueResult QueueLeaguePacketToAll(const LeagueSettings& league, std::uint8_t type, std::string_view data) {
  const std::string changing = DataFileBeingChanged();
  if (changing.empty()) return {EINVAL, "the league: a packet is queued with a change, inside ChangeDataFile's function"};
  LeagueResult first;
  for (const LeagueNode& n : league.nodes) {
    if (n.node == league.node) continue;
    const LeagueResult queued = QueueWithChange(league, n.node, type, data, changing);
    if (!queued && first) first = queued;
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
  SettlePending(folder);
  const std::string game = Hex(Hash(league.game, 16));
  std::string stateText;
  ReadDataFile(folder + "/state", stateText);
  State state = ParseState(stateText, game);

  // The inbound: each packet checked, then held, passed on, or dropped.
  if (const LeagueResult inbound = MailerFolder("inbound", league.inbound, false); !inbound) {
    DoorLog("league: nothing received: " + inbound.reason);
    failed(inbound);
  } else {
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
      const std::string held = folder + "/held/" + canonical;
      if (Judge(state, h) == Verdict::duplicate || access(held.c_str(), F_OK) == 0) {
        unlink(path.c_str());
        ++receipt.duplicates;
        continue;
      }
      failed(Move(path, held));
    }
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
      if (a.h.epoch != b.h.epoch) return a.h.epoch < b.h.epoch;
      return a.h.sequence != b.h.sequence ? a.h.sequence < b.h.sequence : a.name < b.name;
    });
    bool toldWentBack = false;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      const Waiting& w = waiting[i];
      const std::string path = folder + "/held/" + w.name;
      std::string bytes;
      Header h;
      if (!ReadWhole(path, bytes, headerSize + league.largest + macSize) || !Problem(league, bytes, h).empty() ||
          (NameOf(league.league, h) != w.name && !(w.h.code.empty() && h.epoch == w.h.epoch &&
                                                   h.sequence == w.h.sequence && h.from == w.h.from && h.to == w.h.to))) {
        failed(Quarantine(folder, path, w.name, "changed while it was held"));
        ++receipt.quarantined;
        continue;
      }
      const Verdict verdict = Judge(state, h);
      if (verdict == Verdict::duplicate) {
        unlink(path.c_str());  // delivered already (a run killed before it removed it)
        continue;
      }
      Delivered& d = state.delivered[from];
      if (verdict == Verdict::reused) {
        if (!toldWentBack && h.epoch == d.epoch) {
          DoorLog("league: node " + std::to_string(from) + " sent packet " + std::to_string(h.sequence) +
                  " again with other bytes (its league state restored from an older copy?): taken as new");
          toldWentBack = true;
        }
      } else {
        // A sender's new epoch (its numbers begun again) starts at 1.
        std::uint64_t expected = h.epoch == d.epoch ? d.last + 1 : 1;
        // Those before the first still on their way had left the sender
        // before this one: they came before it, and are not here, so they
        // were delivered (by a state this board no longer has) or refused.
        if (const std::uint64_t onTheWay = FirstInFlight(h); onTheWay > expected) {
          DoorLog("league: node " + std::to_string(from) + "'s packets " + std::to_string(expected) + " to " +
                  std::to_string(onTheWay - 1) + " came before and are not here: " +
                  (d.epoch == 0 ? "this board has no league state of them (lost?)"
                                : "this board's league state is older than its mail (restored?)") +
                  "; going on from " + std::to_string(onTheWay));
          expected = onTheWay;
        }
        if (h.sequence != expected) {
          struct stat st {};
          if (stat(path.c_str(), &st) == 0 && now - st.st_mtime < league.gapSeconds) {
            // An earlier one may still come: this one and the sender's
            // later ones wait for it.
            receipt.waiting += static_cast<int>(waiting.size() - i);
            break;
          }
          DoorLog("league: packets " + std::to_string(expected) + " to " + std::to_string(h.sequence - 1) +
                  " of node " + std::to_string(from) + " never came; going on without them");
        }
      }
      LeaguePacket packet{h.from, h.to, h.type, bytes.substr(headerSize, h.length),
                          std::to_string(h.from) + "-" + std::to_string(h.epoch) + "-" + std::to_string(h.sequence) +
                              "-" + h.code};
      if (!handler(packet)) {
        receipt.waiting += static_cast<int>(waiting.size() - i);
        break;  // not taken now: the sender's later ones wait behind it
      }
      // Marked delivered, then removed: a run killed between the two
      // drops it next time as delivered.
      const bool inOrder = verdict == Verdict::fresh;
      const DataFileResult marked = ChangeDataFile(folder + "/state", [&](std::string& contents) {
        State fresh = ParseState(contents, game);
        if (inOrder) fresh.delivered[from] = {h.epoch, h.sequence};
        Remember(fresh, h);
        contents = StateText(fresh);
        return true;
      });
      if (!marked) {
        failed({marked.error, marked.reason});
        break;
      }
      if (inOrder) d = {h.epoch, h.sequence};
      Remember(state, h);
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
