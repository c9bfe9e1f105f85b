// The fake machine runs the copy the uninstaller starts of itself: a program
// started from a file named Uninstall.exe runs RunUninstaller as that file,
// with the arguments of its command line, and ends with its exit code.
#pragma once

#include <string>

#include "app/uninstaller.h"
#include "platform/fake/fake.h"

// From now on (until fake::Reset), started Uninstall.exe files run the
// uninstaller as themselves.
inline void RunUninstallerCopies() {
  fake::TheWorld().otherPrograms = [](const std::string& program, const std::string& commandLine) {
    const std::string name = "\\Uninstall.exe";
    if (program.size() < name.size() || program.compare(program.size() - name.size(), name.size(), name) != 0) {
      return;
    }
    fake::World& world = fake::TheWorld();
    size_t end = commandLine[0] == '"' ? commandLine.find('"', 1) + 1 : commandLine.find(' ');
    std::string arguments = end >= commandLine.size() ? std::string() : commandLine.substr(end + 1);
    std::string started = world.modulePath;
    size_t mutexes = world.mutexes.size();
    world.modulePath = program;
    int exitCode = RunUninstaller(arguments.c_str());
    // The copy has ended: its mutex has gone with it.
    world.modulePath = started;
    world.mutexes.resize(mutexes);
    world.programExitCodes[program] = static_cast<uint32_t>(exitCode);
  };
}
