// The installer's command line, in the conventions of the best-known
// installer toolkits: /S, /D=path (last), /LOG=file, /?.
#pragma once

#include "common/text.h"

// What the command line asks for.
struct CommandLineOptions {
  bool silent = false;     // /S: install without any window or message box
  bool help = false;       // /?: show the usage
  Text installDirectory;   // /D=: the install directory, "" when not given
  Text logPath;            // /LOG=: where the log goes, "" for the default
  Text error;              // why the command line is wrong, "" when it is right
};

// The /LOG= path as the log takes it: null for the default place.
inline const char* LogPathOf(const CommandLineOptions& options) {
  return options.logPath.empty() ? nullptr : options.logPath.c_str();
}

// Exit code of a command line that is wrong.
constexpr int kExitCommandLineError = 2;

// Reads the arguments after the program's name (case-insensitive options,
// blanks between them; a token may be quoted). /D= takes the rest of the line
// as it is, blanks included and without quotes, so it must come last; it must
// be a full path (drive and "\", or a network share). False, with the reason
// in options->error, at the first thing that is wrong: an unknown option, a
// quote left open, an option glued to another ("/S/D=x", "/LOG=x.log/S"), an
// empty value, an option after /D=. silent is set whenever the line holds a
// blank-delimited /S anywhere (or /S glued to another option), right or wrong.
bool ParseCommandLine(const char* arguments, CommandLineOptions* options);

// The usage text that /? and a wrong command line show.
extern const char kCommandLineUsage[];
