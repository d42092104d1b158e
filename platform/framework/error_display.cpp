/*
 * Turns an exception into the text and caption of a modal stop box. ExceptionMessage and
 * ExceptionCause pick the two parts by the exception's dynamic type, ErrorDisplayText and
 * WithCause join them, and ShowErrorDisplay shows the result. Separately, ProgramTitle derives a
 * title from the running program's path, or from its invocation name when the link cannot be read.
 */
#include "platform/framework/error_display.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>

#include "files/plain_file_error.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/messagebox.h"
#include "platform/os/text.h"

namespace {

char LowerCase1252(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 0x20);
  // The accented capitals sit 0x20 below their small letters; 0xD7 in their midst is the
  // multiplication sign and must stay.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 0x20);
  if (u == 0x8A || u == 0x8C || u == 0x8E) return static_cast<char>(u + 0x10);
  if (u == 0x9F) return static_cast<char>(0xFF);
  return c;
}

}  // namespace

std::string ApplicationTitleFromPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Without a dot, find gives npos and the whole name stays: "/opt/TOOL.x.bin" gives "Tool", while
  // ".tool" gives an empty title.
  name = name.substr(0, name.find('.'));
  std::string title = Utf8ToCp1252(name);
  for (std::size_t i = 1; i < title.size(); ++i) title[i] = LowerCase1252(title[i]);
  return title;
}

std::string ProgramTitle() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink writes no terminating zero, so the string is built from the returned length.
  if (length > 0) return ApplicationTitleFromPath(std::string(path, static_cast<std::size_t>(length)));
  return ApplicationTitleFromPath(program_invocation_name);
}

std::string ErrorDisplayText(const std::string& message) {
  // The unsigned cast makes accented letters count as higher than ".": "failed" gains a dot,
  // "failed!" does not.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string ExceptionMessage(const std::exception& e) {
  if (const auto* exception = dynamic_cast<const Exception*>(&e)) return exception->Message();
  if (const auto* file = dynamic_cast<const EPlainFileError*>(&e)) return file->Message();
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "Out of memory";
  return e.what();
}

std::string ExceptionCause(const std::exception& e) {
  if (const auto* exception = dynamic_cast<const Exception*>(&e)) return exception->Cause();
  if (const auto* file = dynamic_cast<const EPlainFileError*>(&e)) return file->Cause();
  return {};
}

std::string WithCause(const std::string& text, const std::string& cause) {
  return cause.empty() ? text : text + "\n\n" + cause;
}

void ShowErrorDisplay(const std::string& message, const std::string& title, const std::string& cause) {
  MessageBoxA(MainWindowHandle(), WithCause(ErrorDisplayText(message), cause), title, MB_OK | MB_ICONSTOP);
}
