// LaunchProcess against real programs: a .cmd script in a folder with blanks,
// a program that does not exist.
#include <windows.h>

#include "platform/process_services.h"
#include "common/text.h"
#include "platform/process.h"
#include "tests/wine/check.h"

namespace {

void WriteText(const char* path, const char* text) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  CloseHandle(file);
}

Text ReadText(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Text();
  char buffer[4096];
  DWORD read = 0;
  ReadFile(file, buffer, sizeof(buffer), &read, nullptr);
  CloseHandle(file);
  return Text(buffer, read);
}

}  // namespace

WINE_TEST(RunsACmdScriptInAFolderWithBlanksAndWaitsForItsLastLine) {
  Text base = ScratchFolder("launch");
  Text folder = base + "\\dir with blanks";
  CreateDirectoryA(folder.c_str(), nullptr);
  Text script = folder + "\\job.cmd";
  Text marker = base + "\\done.txt";
  Text where = base + "\\where.txt";
  // The script busies itself before its last line, so a caller that did not
  // wait would find no marker yet.
  Text body = Text("@for /l %%i in (1,1,3000) do @rem\r\n") + "@cd > \"" + where + "\"\r\n" +
              "@echo finished> \"" + marker + "\"\r\n";
  WriteText(script.c_str(), body.c_str());

  char saved[MAX_PATH * 2];
  GetCurrentDirectoryA(sizeof(saved), saved);
  SetCurrentDirectoryA(base.c_str());
  bool started = LaunchProcess(script.c_str(), platform::kShowHide);
  SetCurrentDirectoryA(saved);

  CHECK(started);
  CHECK(strncmp(ReadText(marker.c_str()).c_str(), "finished", 8) == 0);
  // The script inherits the installer's current directory.
  Text directory = ReadText(where.c_str());
  CHECK(strncmp(directory.c_str(), base.c_str(), base.size()) == 0);
}

WINE_TEST(AProgramThatDoesNotExistGivesFalse) {
  CHECK(!LaunchProcess("C:\\no such folder\\missing-program.exe /silent", platform::kShowNormal));
}

WINE_TEST(HandsBackTheExitCodeOfTheProgramAndTheReasonItCouldNotStart) {
  Text base = ScratchFolder("exitcode");
  struct Row {
    const char* line;  // the script's body
    uint32_t exitCode;
  } rows[] = {{"@exit /b 0\r\n", 0}, {"@exit /b 3\r\n", 3}, {"@reg add HKLM\\x\\y /v \"\" /t NOPE /f\r\n", 1}};
  int n = 0;
  for (const Row& row : rows) {
    Text script = base + "\\job" + NumberText(n++) + ".cmd";
    WriteText(script.c_str(), row.line);
    uint32_t exitCode = 0xDEAD;
    CHECK(LaunchProcess((Text("\"") + script + "\"").c_str(), platform::kShowHide, nullptr, &exitCode));
    CHECK(exitCode == row.exitCode);
  }
  platform::SetLastErrorCode(0);
  uint32_t exitCode = 0xDEAD;
  CHECK(!LaunchProcess("\"C:\\no such folder\\missing.exe\"", platform::kShowHide, nullptr, &exitCode));
  CHECK(exitCode == 0xDEAD);  // nothing ran, nothing read
  uint32_t error = platform::LastErrorCode();
  CHECK(error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND);
  CHECK(!platform::SystemErrorText(error).empty());  // the system's own words for it
}
