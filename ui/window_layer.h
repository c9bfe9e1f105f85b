// The window layer: creating the wizard window and reading and writing its
// controls' properties. The rest of the system touches the window only here.
#pragma once

#include "common/text.h"
#include "platform/window.h"
#include "ui/controls.h"

enum class ControlProperty { Left, Top, Width, Visible, Text, TimerPeriod };

// Receives the window's events on its thread: its creation (control -1),
// then the clicks and timer ticks of its controls.
using WizardEventHandler = void (*)(platform::WindowEvent event, int control);

// Creates the wizard window with all its controls, raises its creation event
// and shows it; every event goes to handler, clicks and ticks only until
// DestroyWizardWindow. False when the window cannot be created.
bool LoadWizardWindow(WizardEventHandler handler);

// Reads a numeric property: Left and Top in the parent's client coordinates,
// Width, Visible (1 or 0) and TimerPeriod. Main thread.
int GetControlProperty(Control control, ControlProperty property);

// Reads the Text property: a new text that the caller owns. Main thread.
Text GetControlText(Control control);

// Writes a numeric property: Left or Top moves the control, Width resizes it,
// Visible shows or hides it, TimerPeriod starts, changes or stops a timer (a
// negative period is 0; writing the current period changes nothing). From any
// thread: a write from another thread is carried out on the window's thread
// while the caller goes on.
void SetControlProperty(Control control, ControlProperty property, int value);

// Writes the Text property of an edit box or transparent label and repaints
// it. From any thread, like SetControlProperty.
void SetControlText(Control control, const char* text);

// Marks the window as being destroyed; it destroys itself once the calling
// handler has returned.
void DestroyWizardWindow();
