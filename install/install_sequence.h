// The installation worker: the one thread that makes every change the
// installation makes to the machine.
#pragma once

// Installs, in a fixed order: the database server (unless both its services
// run), the ODBC driver and its registration script, the application archive,
// the desktop shortcut, the removal of the server's start-menu folder and the
// grid control; the progress bar grows after each stage, and at the end the
// Finish button is shown. Every step is checked and logged: at the first one
// that failed, a box says what and why and the program ends with exit code 1.
// Reads installDir; runs on the worker thread, once.
void RunInstallSequence();

// The installation without any window or message box, on the calling thread:
// installDirectory (the default path when empty) becomes installDir, and the
// log goes to logPath (the default place when empty). Returns the exit code:
// 0 installed, 1 failed (the log says why).
int RunSilentInstallation(const char* installDirectory, const char* logPath);

// Marks the worker as started (installDir is then never released) and starts
// one thread that runs RunInstallSequence. Nothing waits for the thread; a
// thread that cannot be created is not reported.
void StartInstallWorker();

// Deletes the folder at path with everything in it, depth first. Leading
// blanks are skipped; the empty path, a root (drive, current drive or share),
// a relative path and a path with a "." or ".." level are refused, as is a
// path that names a file. Links (junctions, symbolic links) are removed, never
// followed. True when the folder itself was removed; false, nothing touched,
// when it does not exist.
bool RemoveFolderTree(const char* path);
