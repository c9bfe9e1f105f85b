/*
 * Tab-order and Enter rules worked out over a plain array of stops, with no window involved.
 */
#include "platform/keyboard_focus.h"

int NextFocusStop(const FocusStop* stops, int count, int current, bool backwards) {
  if (count <= 0) return -1;
  int step = backwards ? count - 1 : 1;  // -1 modulo count
  bool fromStop = current >= 0 && current < count && stops[current].reachable;
  // From nowhere, start just before the first (or just after the last) stop.
  int at = fromStop ? current : (backwards ? 0 : count - 1);
  // Each stop is tried at most once, so when none is reachable the result is -1.
  for (int tried = 0; tried < count; ++tried) {
    at = (at + step) % count;
    if (stops[at].reachable) return at;
  }
  return -1;
}

int EnterTarget(const FocusStop* stops, int count, int focused) {
  if (focused >= 0 && focused < count && stops[focused].reachable && stops[focused].button) return focused;
  for (int i = 0; i < count; ++i) {
    if (stops[i].reachable && stops[i].defaultButton) return i;
  }
  return -1;
}
