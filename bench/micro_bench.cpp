// Microbenchmarks of the kit's pure parts, with the console's output going
// nowhere: each is set beside a one-byte write system call, the least that
// every byte sent costs anyway.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <doorkit/console.h>
#include <doorkit/datafile.h>
#include <doorkit/dropfile.h>
#include <doorkit/testing.h>
#include "console/key_decoder.h"
#include <doorkit/output.h>
#include "console/screen.h"
#include <doorkit/session.h>
#include <doorkit/textfile.h>
#include "console/internal.h"

using namespace doorkit;
using namespace doorkit::test;
using namespace doorkit::detail;

namespace {

void Nowhere(const char*, std::size_t) {}

// Reports the time per byte beside the throughput.
void PerByte(benchmark::State& state, long bytes) {
  state.SetBytesProcessed(bytes);
  state.counters["time_per_byte"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The real platform, with output thrown away instead of written.
void QuietPlatform() {
  UseFakePlatform();  // a fresh session record and kit state
  ConsolePlatform quiet = ConsoleSystemPlatform();
  quiet.writeOutput = Nowhere;
  ConsoleUsePlatform(quiet);
}

const std::string colourLine =
    "|14Welcome |15to the |12board|07, |11caller|07! |09Blue |10green |13magenta |08grey";
const std::string ansiLine = "\x1b[1;33m\x1b[44mA line \x1b[0;31mof text art\x1b[5;10H\x1b[K with moves\r\n";

void WriteSyscall(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  char byte = 'x';
  for (auto _ : state) benchmark::DoNotOptimize(write(fd, &byte, 1));
  close(fd);
  PerByte(state, state.iterations());
  state.SetLabel("one-byte write(2) to /dev/null");
}
BENCHMARK(WriteSyscall);

void StrToIntNumbers(benchmark::State& state) {
  const char* const texts[] = {"38400", "  -17", "$1F", "%101", "2147483647", "COM1:", ""};
  std::size_t bytes = 0;
  for (const char* t : texts) bytes += std::string_view(t).size();
  for (auto _ : state)
    for (const char* t : texts) benchmark::DoNotOptimize(StrToInt(t));
  PerByte(state, state.iterations() * static_cast<long>(bytes));
}
BENCHMARK(StrToIntNumbers);

void LineReader(benchmark::State& state) {
  UseFakePlatform();
  std::string content;
  while (content.size() < 64 * 1024) content += "a line of a drop file, 38400 BAUD,N,8,1\r\n";
  Fake().memoryFiles["lines"] = content;
  for (auto _ : state) {
    TextFile file;
    OpenTextFile(file, "lines");
    for (std::size_t read = 0; read < content.size();) read += ReadTextLine(file).size() + 2;
    CloseTextFile(file);
  }
  PerByte(state, state.iterations() * static_cast<long>(content.size()));
}
BENCHMARK(LineReader);

void Reader(benchmark::State& state, OpenResult (*reader)(std::string_view), const char* file) {
  UseFakePlatform();
  std::string path = std::string(FIXTURE_DIR) + "/" + file;
  TextFile probe;
  OpenTextFile(probe, path);
  std::string content;
  for (int c; (c = ReadTextByte(probe)) >= 0;) content += static_cast<char>(c);
  CloseTextFile(probe);
  Fake().memoryFiles["drop"] = content;
  for (auto _ : state) benchmark::DoNotOptimize(reader("drop"));
  PerByte(state, state.iterations() * static_cast<long>(content.size()));
}
BENCHMARK_CAPTURE(Reader, Door32Sys, ReadDoor32Sys, "DOOR32.SYS");
BENCHMARK_CAPTURE(Reader, DoorSys, ReadDoorSys, "door.sys");
BENCHMARK_CAPTURE(Reader, ChainTxt, ReadChainTxt, "chain.txt");
BENCHMARK_CAPTURE(Reader, Dorinfo, ReadDorinfo, "DORINFO1.DEF");
// The format's own example, on the fake clock of 1 January 2026.
BENCHMARK_CAPTURE(Reader, BbsDevDrp, ReadBbsDevDrp, "BBSDEV.DRP");

// A status row of pipe codes, the caller's alias and a number: built by
// joins (a std::string that keeps every byte), beside the same built in a
// Text with += (cut at 255 bytes, no allocation).
void StatusRowByJoins(benchmark::State& state) {
  const NameText alias = "jcaller";
  for (auto _ : state) {
    std::string row = "|#1F " + alias + "  |  |#1E" + IntToStr(state.iterations()) + "|#1F minutes left";
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK(StatusRowByJoins);

void StatusRowInAText(benchmark::State& state) {
  const NameText alias = "jcaller";
  for (auto _ : state) {
    Text row = "|#1F ";
    row += alias;
    row += "  |  |#1E";
    row += IntToStr(state.iterations());
    row += "|#1F minutes left";
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK(StatusRowInAText);

void PipeWritePerByte(benchmark::State& state) {
  QuietPlatform();
  Session.emulation = 1;
  for (auto _ : state) PipeWrite(colourLine);
  PerByte(state, state.iterations() * static_cast<long>(colourLine.size()));
}
BENCHMARK(PipeWritePerByte);

void OutputInterpreterPerByte(benchmark::State& state) {
  ScreenModel screen;
  std::uint8_t attr = 7;
  ScreenOutput out;
  out.sink = Nowhere;
  for (auto _ : state) {
    for (char c : ansiLine) ScreenFeed(screen, attr, static_cast<unsigned char>(c), out);
    out.Flush();
  }
  PerByte(state, state.iterations() * static_cast<long>(ansiLine.size()));
}
BENCHMARK(OutputInterpreterPerByte);

void ConsoleWritePerByte(benchmark::State& state) {
  QuietPlatform();
  for (auto _ : state)
    for (char c : ansiLine) ConsoleWrite(std::string_view(&c, 1));
  PerByte(state, state.iterations() * static_cast<long>(ansiLine.size()));
  state.SetLabel("one console write per byte, as the file display makes");
}
BENCHMARK(ConsoleWritePerByte);

void KeyDecoderPerByte(benchmark::State& state) {
  const std::string keys = "hello world\r\x1b[A\x1b[B\x1b[5~\x7f\x1bOP typed text\r\n";
  for (auto _ : state) {
    KeyDecoder decoder;
    KeysAdd(decoder, keys.data(), keys.size(), 0);
    Key key;
    while (KeysNext(decoder, 0, false, key)) benchmark::DoNotOptimize(key);
  }
  PerByte(state, state.iterations() * static_cast<long>(keys.size()));
}
BENCHMARK(KeyDecoderPerByte);

// CP437 art (boxes, shades, blocks and colours) through the console, one
// write per line, for a CP437 caller (bytes as they are) and a UTF-8 one.
void Cp437ArtPerByte(benchmark::State& state, bool utf8) {
  QuietPlatform();
  ConsoleSetUtf8(utf8);
  const std::string line = "\x1b[1;33m\xC9\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xBB \xB0\xB1\xB2\xDB\xDB\xB2\xB1\xB0 "
                           "\xBA The Lamplight Tavern \xBA\r\n";
  for (auto _ : state) ConsoleWrite(line);
  PerByte(state, state.iterations() * static_cast<long>(line.size()));
}
BENCHMARK_CAPTURE(Cp437ArtPerByte, AsBytes, false);
BENCHMARK_CAPTURE(Cp437ArtPerByte, AsUtf8, true);

// Typed text with accented letters, for a CP437 caller and a UTF-8 one.
void TypedAccentsPerByte(benchmark::State& state, bool utf8) {
  const std::string keys = utf8 ? "Zo\xC3\xAB Dupr\xC3\xA9, caf\xC3\xA9 cr\xC3\xA8me\r"
                                : "Zo\x89 Dupr\x82, caf\x82 cr\x8Ame\r";
  for (auto _ : state) {
    KeyDecoder decoder;
    decoder.utf8 = utf8;
    KeysAdd(decoder, keys.data(), keys.size(), 0);
    Key key;
    while (KeysNext(decoder, 0, false, key)) benchmark::DoNotOptimize(key);
  }
  PerByte(state, state.iterations() * static_cast<long>(keys.size()));
}
BENCHMARK_CAPTURE(TypedAccentsPerByte, Cp437, false);
BENCHMARK_CAPTURE(TypedAccentsPerByte, Utf8, true);

// One change of a 10 KiB data file: ChangeDataFile (a lock, the file read,
// written beside, flushed and renamed, the directory flushed) against
// writing the same bytes in place, with and without the flush.
std::string DataDir() {
  static std::string dir = [] {
    char pattern[] = "/var/tmp/door-bench-data-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

const std::string scores(10 * 1024, 's');

void DataFileChange(benchmark::State& state) {
  const std::string path = DataDir() + "/scores.dat";
  for (auto _ : state) {
    DataFileResult changed = ChangeDataFile(path, [](std::string& contents) {
      contents = scores;
      return true;
    });
    if (!changed) state.SkipWithError(changed.reason.c_str());
  }
  state.SetLabel("ChangeDataFile of 10 KiB");
}
BENCHMARK(DataFileChange)->UseRealTime();

void WriteInPlace(benchmark::State& state, bool flush) {
  const std::string path = DataDir() + "/in-place.dat";
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, scores.data(), scores.size()));
    if (flush) fsync(fd);
    close(fd);
  }
  state.SetLabel(flush ? "10 KiB written in place, then fsync" : "10 KiB written in place (torn on a kill)");
}
BENCHMARK_CAPTURE(WriteInPlace, Unflushed, false)->UseRealTime();
BENCHMARK_CAPTURE(WriteInPlace, Flushed, true)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ConsoleShutdown();  // the kit started on this terminal; give it back
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  ConsoleUsePlatform(ConsoleSystemPlatform());
  std::filesystem::remove_all(DataDir());
  return 0;
}
