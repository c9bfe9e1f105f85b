#include "platform/process.h"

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

ProcessHandle StartProcess(const char* commandLine, int showState, const char* workingDirectory) {
  fake::World& world = TheWorld();
  world.calls.push_back("StartProcess " + std::string(commandLine) + " show=" +
                        std::to_string(showState));
  std::string program = FindProgram(commandLine);
  if (program.empty()) return nullptr;
  std::string directory = world.currentDirectory;
  if (workingDirectory) {
    // A working directory that is no folder makes the start fail.
    fake::Node* folder = fake::Find(workingDirectory);
    if (!folder || !folder->directory) return nullptr;
    directory = fake::Resolve(workingDirectory);
  }
  world.processes.push_back(fake::ProcessRecord{commandLine, showState, directory, program});
  auto effect = world.programEffects.find(program);
  if (effect != world.programEffects.end()) effect->second(commandLine);
  return new Started{commandLine};
}

void WaitForProcess(ProcessHandle process) {
  TheWorld().calls.push_back("WaitForProcess " + static_cast<Started*>(process)->commandLine);
}

void CloseProcess(ProcessHandle process) {
  Started* started = static_cast<Started*>(process);
  TheWorld().calls.push_back("CloseProcess " + started->commandLine);
  delete started;
}

}  // namespace platform

namespace platform {

void RestrictDllSearch() { fake::TheWorld().calls.push_back("RestrictDllSearch"); }

void EndProcess(int exitCode) {
  fake::TheWorld().calls.push_back("EndProcess " + std::to_string(exitCode));
  throw fake::ProcessEnded{exitCode};
}

}  // namespace platform

namespace platform {

// The fake runs the body on a thread of its own and waits for its end before
// it returns, so that a test sees the finished work: the body is off the
// window's thread (its window writes are posted, fake::PumpWindowThread
// carries them out), and what escapes it (fake::ProcessEnded) is thrown again
// to the caller.
bool StartThread(void (*body)()) {
  fake::World& world = fake::TheWorld();
  world.calls.push_back("StartThread");
  if (world.threadStartFails) return false;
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

}  // namespace platform
