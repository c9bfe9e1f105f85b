// How a picture button reacts to the mouse: which face it shows, when it holds
// the mouse capture and when a click is raised.
#pragma once

enum class ButtonFace { Normal, Hover, Pressed };

struct PictureButtonState {
  ButtonFace face = ButtonFace::Normal;
  bool captured = false;   // the button holds the mouse
  bool pressedOn = false;  // the left button went down on it
};

// What the window system must do after an event.
struct ButtonReaction {
  bool capture = false;  // take the mouse capture
  bool release = false;  // give the capture back
  bool clicked = false;  // raise the clicked event
  bool repaint = false;  // the face changed
};

// The mouse moved; inside tells whether it is over the button.
ButtonReaction ButtonMouseMoved(PictureButtonState* state, bool inside, bool leftHeld);

// The left button went down; inside tells whether it is over the button (a
// press outside arrives only while the button holds the capture).
ButtonReaction ButtonLeftDown(PictureButtonState* state, bool inside);

// The left button was released, inside or outside the button: a click when
// inside while the button holds the mouse; the face returns to normal.
ButtonReaction ButtonLeftUp(PictureButtonState* state, bool inside);

// The capture was taken away (another window, or the button was hidden).
ButtonReaction ButtonCaptureLost(PictureButtonState* state);
