#include "install/child_environment.h"

#include "platform/process.h"
#include "platform/process_services.h"

namespace {

// Appends "name=value" and its zero byte to block.
void Add(Text* block, const char* name, const Text& value) {
  *block += name;
  *block += "=";
  *block += value;
  block->Append("", 1);
}

}  // namespace

Text ChildEnvironment(const ChildPlaces& places) {
  // Windows keeps an environment block sorted by name without regard to
  // case; these are in that order.
  Text block;
  Add(&block, "ComSpec", places.systemFolder + "\\cmd.exe");
  Add(&block, "NoDefaultCurrentDirectoryInExePath", "1");
  Add(&block, "PATH",
      places.systemFolder + ";" + places.windowsFolder + ";" + places.systemFolder + "\\Wbem");
  Add(&block, "PATHEXT", ".COM;.EXE;.BAT;.CMD");
  size_t drive = places.windowsFolder.size() < 2 ? places.windowsFolder.size() : 2;  // "C:"
  Add(&block, "SystemDrive", Text(places.windowsFolder.c_str(), drive));
  Add(&block, "SystemRoot", places.windowsFolder);
  Add(&block, "TEMP", places.tempFolder);
  Add(&block, "TMP", places.tempFolder);
  Add(&block, "windir", places.windowsFolder);
  return block;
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
