#include "platform/process.h"
#include "platform/program_start.h"

#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake.h"

namespace platform {

namespace {

using fake::TheWorld;

bool IsLead(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

// The disk's own spelling of the file at path, or "" when there is none.
std::string StoredFile(const std::string& path) {
  std::string key = fake::Resolve(path);
  if (key.empty()) return "";
  auto it = TheWorld().nodes.find(key);
  return it != TheWorld().nodes.end() && !it->second.directory ? it->first : "";
}

// The file that a program name stands for: with ".exe" added when it has no
// extension, looked up in the current and the system folder when it is a
// bare name. "" when there is none.
std::string ProgramFile(const std::string& name) {
  size_t dot = name.find_last_of('.');
  size_t slash = name.find_last_of("\\:");
  bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string file = hasExtension ? name : name + ".exe";
  std::vector<std::string> places;
  if (slash != std::string::npos) {
    places.push_back(file);
  } else {
    places.push_back(TheWorld().currentDirectory + "\\" + file);
    places.push_back("C:\\windows\\system32\\" + file);
  }
  for (const std::string& place : places) {
    std::string stored = StoredFile(place);
    if (!stored.empty()) return stored;
  }
  return "";
}

// Windows' reading of a command line without an application name: a quoted
// first token is the program; otherwise each prefix that ends at a blank is
// tried in turn, then the whole line.
std::string FindProgram(const std::string& line) {
  if (!line.empty() && line[0] == '"') {
    size_t close = line.find('"', 1);
    return ProgramFile(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  }
  for (size_t i = 0; i < line.size(); ++i) {
    if (IsLead(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == ' ') {
      std::string found = ProgramFile(line.substr(0, i));
      if (!found.empty()) return found;
    }
  }
  return ProgramFile(line);
}

// A started program of the fake.
struct Started {
  std::string commandLine;
  uint32_t exitCode;
};

}  // namespace

Text ModulePath() { return Text(TheWorld().modulePath.c_str()); }

Text CurrentDirectory() { return Text(TheWorld().currentDirectory.c_str()); }

bool ChangeCurrentDirectory(const char* path) {
  TheWorld().calls.push_back(std::string("ChangeCurrentDirectory ") + path);
  std::string key = fake::Resolve(path);
  fake::Node* node = fake::Find(path);
  if (!node || !node->directory) return false;
  TheWorld().currentDirectory = key;
  return true;
}

namespace {

// Starts program (the disk's spelling of its file, "" when there is none):
// records it with its command line, show state, working folder and
// environment, plays its effect and leaves its exit code.
ProcessHandle Launch(const std::string& program, const char* commandLine, int showState,
                     const char* workingDirectory, const std::string& environment) {
  fake::World& world = TheWorld();
  if (program.empty()) {
    world.lastError = 2;  // ERROR_FILE_NOT_FOUND
    return nullptr;
  }
  // Windows opens the program to run it sharing read and delete alone: a
  // write handle open on it makes the start fail.
  if (world.nodes[program].writer) {
    world.lastError = 32;  // ERROR_SHARING_VIOLATION
    return nullptr;
  }
  auto startError = world.programStartErrors.find(program);
  if (startError != world.programStartErrors.end()) {
    world.lastError = startError->second;
    return nullptr;
  }
  std::string directory = world.currentDirectory;
  if (workingDirectory) {
    // A working directory that is no folder makes the start fail.
    fake::Node* folder = fake::Find(workingDirectory);
    if (!folder || !folder->directory) {
      world.lastError = 267;  // ERROR_DIRECTORY
      return nullptr;
    }
    directory = fake::Resolve(workingDirectory);
  }
  world.processes.push_back(
      fake::ProcessRecord{commandLine, showState, directory, program, environment});
  auto effect = world.programEffects.find(program);
  if (effect != world.programEffects.end()) {
    effect->second(commandLine);
  } else if (world.otherPrograms) {
    world.otherPrograms(program, commandLine);
  }
  auto exitCode = world.programExitCodes.find(program);
  world.clock += 1500;  // every program takes a while
  return new Started{commandLine,
                     exitCode == world.programExitCodes.end() ? 0u : exitCode->second};
}

}  // namespace

ProcessHandle StartProcess(const char* commandLine, int showState, const char* workingDirectory) {
  fake::Note("StartProcess " + std::string(commandLine) + " show=" + std::to_string(showState));
  std::string program = FindProgram(commandLine);
  return Launch(program, commandLine, showState, workingDirectory, "");
}

ProcessHandle StartProgram(const char* program, const char* commandLine, int showState,
                           const char* workingDirectory, const char* environment) {
  fake::Note("StartProgram " + std::string(program) + " | " + commandLine +
             " show=" + std::to_string(showState));
  // The environment block's texts, each ended by a zero byte, joined by "|".
  std::string block;
  for (const char* p = environment; *p; p += std::string(p).size() + 1) {
    block += std::string(p) + "|";
  }
  return Launch(StoredFile(program), commandLine, showState, workingDirectory, block);
}

void WaitForProcess(ProcessHandle process) {
  TheWorld().calls.push_back("WaitForProcess " + static_cast<Started*>(process)->commandLine);
}

bool ProcessExitCode(ProcessHandle process, uint32_t* exitCode) {
  *exitCode = static_cast<Started*>(process)->exitCode;
  return true;
}

void CloseProcess(ProcessHandle process) {
  Started* started = static_cast<Started*>(process);
  TheWorld().calls.push_back("CloseProcess " + started->commandLine);
  delete started;
}

void RestrictDllSearch() { fake::TheWorld().calls.push_back("RestrictDllSearch"); }

void SuppressCriticalErrorBoxes() {
  fake::TheWorld().calls.push_back("SuppressCriticalErrorBoxes");
  fake::TheWorld().criticalErrorBoxesSuppressed = true;
}

void WriteToParentConsole(const char* text) { fake::TheWorld().parentConsole += text; }

bool ClaimNamedMutex(const char* name) {
  fake::TheWorld().calls.push_back(std::string("ClaimNamedMutex ") + name);
  std::vector<std::string>& names = fake::TheWorld().mutexes;
  for (const std::string& existing : names) {
    if (existing == name) {
      fake::TheWorld().lastError = 183;  // ERROR_ALREADY_EXISTS
      return false;
    }
  }
  names.push_back(name);
  return true;
}

void EndProcess(int exitCode) {
  fake::TheWorld().calls.push_back("EndProcess " + std::to_string(exitCode));
  throw fake::ProcessEnded{exitCode};
}

// The fake runs the body on a thread of its own and waits for its end before
// it returns, so that a test sees the finished work: the body is off the
// window's thread (its window writes are posted, fake::PumpWindowThread
// carries them out), and what escapes it (fake::ProcessEnded) is thrown again
// to the caller.
bool StartThread(void (*body)()) {
  fake::World& world = fake::TheWorld();
  world.calls.push_back("StartThread");
  if (world.threadStartFails) {
    world.lastError = 8;  // ERROR_NOT_ENOUGH_MEMORY
    return false;
  }
  if (world.threadBodySkipped) return true;
  std::exception_ptr escaped;
  std::thread thread([body, &escaped] {
    try {
      body();
    } catch (...) {
      escaped = std::current_exception();
    }
  });
  thread.join();
  if (escaped) std::rethrow_exception(escaped);
  return true;
}

uint32_t LastErrorCode() { return TheWorld().lastError; }

void SetLastErrorCode(uint32_t code) { TheWorld().lastError = code; }

Text SystemErrorText(uint32_t code) {
  // A few of the system's messages, enough for the texts the tests read.
  switch (code) {
    case 2: return Text("系统找不到指定的文件。");
    case 3: return Text("系统找不到指定的路径。");
    case 5: return Text("拒绝访问。");
    case 32: return Text("另一个程序正在使用此文件，进程无法访问。");
    case 8: return Text("存储空间不足，无法处理此命令。");
    case 112: return Text("磁盘空间不足。");
    case 183: return Text("当文件已存在时，无法创建该文件。");
    default: return Text();
  }
}

uint32_t Milliseconds() { return TheWorld().clock; }

void Pause(uint32_t milliseconds) {
  TheWorld().calls.push_back("Pause " + std::to_string(milliseconds));
  TheWorld().clock += milliseconds;
  if (TheWorld().clockHook) TheWorld().clockHook();
}

LocalTime CurrentLocalTime() { return LocalTime{2026, 12, 13, 9, 5, 7}; }

Text WindowsVersion() { return Text("10.0.19045"); }

Text TempFolder() { return Text(TheWorld().tempFolder.c_str()); }

}  // namespace platform
