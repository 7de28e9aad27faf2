// The line reader every drop file and configuration goes through.
#include "doorkit/textfile.h"

#include "doorkit/console.h"

#include "platform/in_use.h"
#include "session/textfile_internal.h"

#include <cstring>

namespace doorkit {

using namespace detail;

bool TextFileAccess::Fill(TextFile& file) {
  if (file.handle < 0 || file.error != 0 || file.atEnd) return false;
  // A file may be endless (a drop file linked to /dev/zero) or huge: a
  // hang-up is taken between its blocks.
  ConsoleSafePoint();
  long n = Files().readFile(file.handle, file.buffer, TextFile::bufferSize);
  if (n > 0) {
    file.start = 0;
    file.end = static_cast<std::size_t>(n);
    return true;
  }
  if (n == 0)
    file.atEnd = true;
  else
    file.error = static_cast<int>(-n);
  return false;
}

bool TextFileAccess::Open(TextFile& file, std::string_view path) {
  file.handle = -1;
  file.error = 0;
  file.atEnd = false;
  file.start = file.end = 0;
  int handle = Files().openFile(path);
  if (handle < 0) {
    file.error = -handle;
    return false;
  }
  file.handle = handle;
  return true;
}

Text TextFileAccess::Line(TextFile& file, std::size_t maxLength) {
  Text line;
  if (maxLength > Text::capacity()) maxLength = Text::capacity();
  for (;;) {
    if (file.start == file.end && !Fill(file)) return line;
    const char* bytes = file.buffer + file.start;
    std::size_t count = file.end - file.start;
    std::size_t k = 0;
    while (k < count && bytes[k] != '\n' && bytes[k] != '\r') ++k;
    if (line.size() < maxLength) {
      std::size_t room = maxLength - line.size();
      line.Append(std::string_view(bytes, k < room ? k : room));
    }
    if (k == count) {  // the line goes on in the next block
      file.start = file.end;
      continue;
    }
    char lineEnd = bytes[k];
    file.start += k + 1;
    if (lineEnd == '\r') {
      // CR LF is one line end; a CR alone is one too.
      if (file.start == file.end && !Fill(file)) return line;
      if (file.buffer[file.start] == '\n') ++file.start;
    }
    return line;
  }
}

int ReadTextByte(TextFile& file) {
  // The default mode's display reads a byte at a time: no call more.
  if (file.start == file.end && !TextFileAccess::Fill(file)) return -1;
  return static_cast<unsigned char>(file.buffer[file.start++]);
}

std::string_view TextFileAccess::Run(TextFile& file, bool toLineEnd, std::size_t most) {
  if (file.start == file.end && !Fill(file)) return {};
  const char* bytes = file.buffer + file.start;
  std::size_t count = file.end - file.start;
  if (count > most) count = most;
  if (toLineEnd) {
    if (const void* lf = std::memchr(bytes, '\n', count))
      count = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) + 1;
  }
  file.start += count;
  return {bytes, count};
}

bool TextFileAccess::Close(TextFile& file) {
  if (file.handle >= 0) {
    int result = Files().closeFile(file.handle);
    file.handle = -1;
    if (result < 0 && file.error == 0) file.error = -result;
  }
  return file.error == 0;
}

bool OpenTextFile(TextFile& file, std::string_view path) { return TextFileAccess::Open(file, path); }
Text ReadTextLine(TextFile& file, std::size_t maxLength) { return TextFileAccess::Line(file, maxLength); }
bool CloseTextFile(TextFile& file) { return TextFileAccess::Close(file); }

void RunTimeFileError(const TextFile& file, bool opening,
                      std::string_view fileName) {
  RunTimeError(IoErrorCode(file.Error(), opening), fileName);
}

}  // namespace doorkit
