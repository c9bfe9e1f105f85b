#include "install/child_environment.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "platform/process.h"
#include "platform/process_services.h"
#include "platform/protected_files.h"
#include "platform/system_facts.h"

namespace {

// Appends "name=value" and its zero byte to block.
void Add(Text* block, const char* name, const Text& value) {
  *block += name;
  *block += "=";
  *block += value;
  block->Append("", 1);
}

// The length of an entry's name: up to its first "=" (a name's first
// character may be one).
size_t NameLength(const char* entry) {
  const char* equals = entry[0] ? strchr(entry + 1, '=') : nullptr;
  return equals ? static_cast<size_t>(equals - entry) : strlen(entry);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Orders two entries by name as Windows orders an environment block: the
// names upper-cased, compared byte by byte, a shorter name first.
int CompareNames(const char* a, const char* b) {
  size_t aLength = NameLength(a), bLength = NameLength(b);
  for (size_t i = 0; i < aLength && i < bLength; ++i) {
    unsigned char x = static_cast<unsigned char>(Upper(a[i]));
    unsigned char y = static_cast<unsigned char>(Upper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

// The number of texts in a block of zero-ended texts of size bytes.
int CountEntries(const Text& block) {
  int count = 0;
  for (const char* p = block.c_str(); p < block.c_str() + block.size(); p += strlen(p) + 1) ++count;
  return count;
}

// Puts entry into the sorted list at its place; an entry whose name is
// there already is left out (the first one of a name wins).
void InsertSorted(const char** sorted, int* count, const char* entry) {
  int at = *count;
  while (at > 0 && CompareNames(sorted[at - 1], entry) > 0) --at;
  if (at > 0 && CompareNames(sorted[at - 1], entry) == 0) return;
  memmove(sorted + at + 1, sorted + at, sizeof(const char*) * static_cast<size_t>(*count - at));
  sorted[at] = entry;
  ++*count;
}

}  // namespace

Text ChildEnvironment(const ChildPlaces& places) {
  // Ours, whatever the machine's variables say.
  Text own;
  Add(&own, "ComSpec", places.systemFolder + "\\cmd.exe");
  Add(&own, "NoDefaultCurrentDirectoryInExePath", "1");
  Add(&own, "PATH",
      places.systemFolder + ";" + places.windowsFolder + ";" + places.systemFolder + "\\Wbem");
  Add(&own, "PATHEXT", ".COM;.EXE;.BAT;.CMD");
  size_t drive = places.windowsFolder.size() < 2 ? places.windowsFolder.size() : 2;  // "C:"
  Add(&own, "SystemDrive", Text(places.windowsFolder.c_str(), drive));
  Add(&own, "SystemRoot", places.windowsFolder);
  Add(&own, "TEMP", places.tempFolder);
  Add(&own, "TMP", places.tempFolder);
  Add(&own, "windir", places.windowsFolder);
  // The rest is the machine's, as Windows gives it to a process of the system.
  platform::SetLastErrorCode(0);
  Text machine = platform::MachineEnvironment();
  if (machine.empty()) {
    LogLine(Text("无法读取本机的系统环境变量（") + ErrorReason(platform::LastErrorCode()) +
            "），启动的程序只得到安装程序设定的变量");
  }
  int capacity = CountEntries(own) + CountEntries(machine);
  const char** sorted = static_cast<const char**>(malloc(sizeof(const char*) * static_cast<size_t>(capacity)));
  if (!sorted) abort();  // an installer without memory has nothing sensible left to do
  int count = 0;
  for (const Text* part : {&own, &machine}) {
    for (const char* p = part->c_str(); p < part->c_str() + part->size(); p += strlen(p) + 1) {
      InsertSorted(sorted, &count, p);
    }
  }
  // Windows keeps an environment block sorted by name without regard to case.
  Text block;
  for (int i = 0; i < count; ++i) block.Append(sorted[i], strlen(sorted[i]) + 1);
  free(sorted);
  return block;
}

Text MakePrivateTempFolder(const Text& windowsFolder, const char* prefix,
                           bool (*noteFirst)(const Text& folder)) {
  return MakePrivateFolder(windowsFolder + "\\Temp", prefix, noteFirst);
}

Text MakePrivateFolder(const Text& parent, const char* prefix, bool (*noteFirst)(const Text& folder)) {
  constexpr uint32_t kAlreadyExists = 183;  // ERROR_ALREADY_EXISTS
  for (int attempt = 0; attempt < 8; ++attempt) {
    unsigned char random[16];
    if (!platform::RandomBytes(random, sizeof(random))) return Text();
    Text folder = parent + "\\" + prefix + "-" + HexBytes(random, sizeof(random));
    platform::SetLastErrorCode(0);
    if (noteFirst && !noteFirst(folder)) return Text();
    if (platform::MakeAdminOnlyFolder(folder.c_str())) return folder;
    if (platform::LastErrorCode() != kAlreadyExists) return Text();
  }
  return Text();
}

const char kSetupFolderPrefix[] = "CorvaneSetup";

bool IsPrivateFolderName(const Text& folder, const char* prefix) {
  const char* name = FileNameOf(folder.c_str());
  size_t length = strlen(prefix);
  if (strncmp(name, prefix, length) != 0 || name[length] != '-' || strlen(name) != length + 33) return false;
  for (const char* p = name + length + 1; *p; ++p) {
    if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) return false;
  }
  return true;
}

Text ScriptCommandLine(const Text& cmdPath, const Text& scriptPath) {
  // cmd.exe /c takes away the first and the last quote of what follows when
  // the text does not have exactly two quotes around a program's name: so
  // "" + path + "" leaves "path", blanks and "&" inside the quotes.
  return Text("\"") + cmdPath + "\" /d /v:off /c \"\"" + scriptPath + "\"\"";
}

ProgramRun RunInstallationProgram(const Text& program, const Text& commandLine, int showState,
                                  const Text& workingDirectory, const ProgramSetting& setting) {
  LogLine(Text("启动 ") + commandLine + "（工作目录 " + workingDirectory + "，环境由安装程序设定）");
  ProgramRun run = {false, 0, 0};
  uint32_t begin = platform::Milliseconds();
  platform::SetLastErrorCode(0);
  run.started = RunProgram(program.c_str(), commandLine.c_str(), showState,
                           workingDirectory.c_str(), setting.environment.c_str(), &run.exitCode);
  if (!run.started) {
    run.error = platform::LastErrorCode();
    LogLine(Text("无法启动：") + ErrorReason(run.error));
    return run;
  }
  uint32_t took = platform::Milliseconds() - begin;
  LogLine(Text("已结束，退出代码 ") + NumberText(run.exitCode) + "，用时 " +
          NumberText(took / 1000) + "." + NumberText(took % 1000 / 100) + " 秒");
  return run;
}
