// Microbenchmarks of the kit's pure parts, with the console's output going
// nowhere: each is set beside a one-byte write system call, the least that
// every byte sent costs anyway.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <doorkit/console.h>
#include <doorkit/dropfile.h>
#include <doorkit/testing.h>
#include "keys.h"
#include <doorkit/output.h>
#include "screen.h"
#include <doorkit/session.h>
#include <doorkit/textfile.h>
#include "console_internal.h"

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
    while (!file.atEnd) benchmark::DoNotOptimize(ReadTextLine(file));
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
    std::uint8_t key;
    while (KeysNext(decoder, 0, false, key)) benchmark::DoNotOptimize(key);
  }
  PerByte(state, state.iterations() * static_cast<long>(keys.size()));
}
BENCHMARK(KeyDecoderPerByte);

}  // namespace

int main(int argc, char** argv) {
  ConsoleShutdown();  // the kit started on this terminal; give it back
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  ConsoleUsePlatform(ConsoleSystemPlatform());
  return 0;
}
