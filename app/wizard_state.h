// The wizard's state between event handlers, the window's creation handler,
// start-up and every way the process ends.
#pragma once

#include "common/text.h"
#include "platform/window.h"

// The page showing or arriving: 1 welcome, 2 licence, 3 install path,
// 4 progress. Written only by the main thread.
extern int pageStage;

// 1 from the first moving tick of a slide-out until the next page has
// arrived; Next and Install start no slide meanwhile.
extern int slideBusy;

// The install directory with "\" appended; empty until Install is accepted.
// Its storage is never destroyed, so the worker can read it while the main
// thread ends the process.
extern Text& installDir;

// Set once the install worker has been started: from then on installDir is
// never released, since the worker may read it until the process ends.
extern bool installWorkerStarted;

// The folder of the installer's executable without a trailing "\" ("C:" for
// an executable in a drive's root), taken once at start-up.
Text GetExecutableFolder();

// Puts the wizard state to its values at start: no page, no slide, no
// install directory, no worker, exit hook not yet run.
void InitializeWizardState();

// The creation handler of the wizard window: page 1, no slide, empty bar.
void OnWindowCreated();

// The whole program: prepares the process (OLE, the executable's folder as
// current directory), reads the command line (the arguments after the
// program's name), then installs silently or shows the wizard, runs the
// message loop and shuts down. Returns the process's exit code: 0; 1 for a
// failed silent installation; 2 for a wrong command line; -1 when the window
// cannot be created.
int RunWizard(const char* arguments = nullptr);

// The wizard window's events: its creation runs OnWindowCreated, the clicks
// and timer ticks run the handlers bound to their controls. Window thread.
void HandleWizardEvent(platform::WindowEvent event, int control);

// The install worker's body: the whole installation into installDir, the bar
// following its stages; then the Finish button, or a box that says what
// failed and the end of the program with exit code 1.
void RunInstallWorker();

// Marks the worker as started (installDir is then never released) and starts
// one thread that installs into installDir: the bar follows the stages, and
// at the end the Finish button shows, or a box says what failed and the
// program ends with exit code 1. A thread that cannot be created is not
// reported.
void StartInstallWorker();

// Ends the process in order with exitCode, from any thread; never returns.
// Another thread hands the request to the main thread and waits there.
[[noreturn]] void EndProgram(int exitCode);

// The exit hook: releases installDir unless the worker may still read it.
// Runs at most once.
void RunExitHook();
