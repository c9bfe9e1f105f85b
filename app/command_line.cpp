#include "app/command_line.h"

#include <string.h>

const char kCommandLineUsage[] =
    "用法：CorvaneSetup.exe [/S] [/LOG=日志文件] [/D=安装目录]\r\n\r\n"
    "/S\t静默安装：不显示窗口和提示，结果见退出代码和安装日志\r\n"
    "/LOG=文件\t安装日志写到这个文件（默认在临时文件夹中）\r\n"
    "/D=目录\t安装目录，完整路径，可以含空格，不加引号，必须放在最后\r\n"
    "/?\t显示本说明\r\n\r\n"
    "退出代码：0 安装完成或已取消，1 安装失败，2 命令行有误";

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when text starts with prefix, ASCII letters compared without case.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (Upper(*text) != Upper(*prefix)) return false;
  }
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A full path: "X:\..." or "\\server\share...". Anything else would be taken
// relative to a current directory.
bool IsFullPath(const char* path) {
  char letter = Upper(path[0]);
  if (letter >= 'A' && letter <= 'Z' && path[1] == ':' && IsSeparator(path[2])) return true;
  if (IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] && !IsSeparator(path[2])) {
    return true;
  }
  return false;
}

// True when the option name at text is followed by the end of the text or a
// blank: "/S" in "/S /D=x", not in "/SILENT".
bool EndsHere(const char* text) { return *text == '\0' || IsBlank(*text); }

// A blank-delimited /S anywhere on the line, quoted or not, also after /D=
// or inside an unclosed quote, or /S glued to another option ("/S/D=x",
// "/D=C:\x/S"): whatever else is wrong, the caller asked for silence, and a
// box would wait for nobody.
bool AsksForSilence(const char* arguments) {
  for (const char* p = arguments; *p; p = NextChar(p)) {
    if (p[0] != '/' || Upper(p[1]) != 'S') continue;
    char after = p[2];
    if (after == '\0' || IsBlank(after) || after == '"' || after == '/') return true;
  }
  return false;
}

// True when text holds an option glued to what came before it ("x.log/S",
// "C:\x/D=y"): "/" followed by one of the options' names. A folder or file
// name never holds "/", so such a text was never meant as a path.
bool HoldsGluedOption(const char* text) {
  for (const char* p = text; *p; p = NextChar(p)) {
    if (*p != '/') continue;
    if ((Upper(p[1]) == 'S' && (EndsHere(p + 2) || p[2] == '/' || p[2] == '"')) ||
        StartsWithNoCase(p + 1, "D=") || StartsWithNoCase(p + 1, "LOG=") || p[1] == '?') {
      return true;
    }
  }
  return false;
}

// Copies the token at *p into *token, dropping its quotes, and moves *p past
// it. Double-byte characters are passed over whole. False when a quote is
// left open at the end of the line.
bool ReadToken(const char** p, Text* token) {
  bool quoted = false;
  *token = Text();
  const char* s = *p;
  while (*s && (quoted || !IsBlank(*s))) {
    if (*s == '"') {
      quoted = !quoted;
      ++s;
      continue;
    }
    const char* next = NextChar(s);
    token->Append(s, static_cast<size_t>(next - s));
    s = next;
  }
  *p = s;
  return !quoted;
}

bool Wrong(CommandLineOptions* options, const Text& reason) {
  options->error = reason;
  return false;
}

// Reads /D= at p (quoted by a launcher when quoted): the rest of the line.
bool ReadInstallDirectory(const char* p, bool quoted, CommandLineOptions* options) {
  // The rest of the line, as it is; trailing blanks are no part of it.
  const char* value = p + (quoted ? 4 : 3);
  const char* end = value + strlen(value);
  while (end > value && IsBlank(end[-1])) --end;
  if (quoted) {
    if (end == value || end[-1] != '"') return Wrong(options, "/D= 的引号没有闭合。");
    --end;
  }
  options->installDirectory = Text(value, static_cast<size_t>(end - value));
  const char* directory = options->installDirectory.c_str();
  if (options->installDirectory.empty()) return Wrong(options, "/D= 后面没有安装目录。");
  // "/" is no character of a folder name: an option after /D= was meant,
  // and would silently become part of the path.
  if (strstr(directory, " /") || HoldsGluedOption(directory)) {
    return Wrong(options, "/D= 必须是最后一个选项。");
  }
  if (strchr(directory, '"')) return Wrong(options, Text("安装目录中不能有引号：") + directory);
  if (!IsFullPath(directory)) return Wrong(options, Text("安装目录必须是完整路径：") + directory);
  return true;
}

}  // namespace

bool ParseCommandLine(const char* arguments, CommandLineOptions* options) {
  *options = CommandLineOptions();
  if (!arguments) return true;
  // Silence is decided first, from the whole line, so that no wrong command
  // line of a silent run ever shows a box.
  options->silent = AsksForSilence(arguments);
  const char* p = arguments;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (!*p) return true;
    // Some launchers quote an argument with blanks: "/D=C:\a b" is taken too.
    bool quoted = *p == '"' && StartsWithNoCase(p + 1, "/D=");
    if (quoted || StartsWithNoCase(p, "/D=")) return ReadInstallDirectory(p, quoted, options);
    Text token;
    const char* start = p;
    if (!ReadToken(&p, &token)) return Wrong(options, Text("引号没有闭合：") + start);
    const char* t = token.c_str();
    if (t[0] == '/' && Upper(t[1]) == 'S' && t[2] == '\0') {
      // noted above
    } else if (t[0] == '/' && t[1] == '?' && t[2] == '\0') {
      options->help = true;
    } else if (StartsWithNoCase(t, "/LOG=")) {
      options->logPath = Text(t + 5);
      if (options->logPath.empty()) return Wrong(options, "/LOG= 后面没有文件名。");
      if (HoldsGluedOption(t + 5)) {
        return Wrong(options, Text("/LOG= 后面紧跟着另一个选项：") + token);
      }
    } else {
      return Wrong(options, Text("未知的选项：") + token);
    }
  }
}
