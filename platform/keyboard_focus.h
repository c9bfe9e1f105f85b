// How the wizard's keys move the focus and choose the button they press:
// portable rules that the window system applies to its controls.
#pragma once

// One control that may take the keyboard focus, in tab order.
struct FocusStop {
  bool reachable;      // shown, uncovered and inside the window right now
  bool button;         // a picture button (Space and Enter press it)
  bool defaultButton;  // the page's main button (Enter presses it)
};

// The stop Tab (or Shift+Tab, backwards) moves the focus to from stop
// current (-1: none, or a control that is not a stop): the next reachable
// stop in tab order, wrapping around; from no reachable stop, the first (or
// last) reachable one. -1 when none is reachable.
int NextFocusStop(const FocusStop* stops, int count, int current, bool backwards);

// The stop Enter presses while stop focused (-1: none) has the focus: the
// focused stop when it is a reachable button, else the first reachable main
// button. -1 when there is none: Enter then does nothing.
int EnterTarget(const FocusStop* stops, int count, int focused);
