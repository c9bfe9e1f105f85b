#include "platform/picture_button.h"

namespace {

ButtonReaction SetFace(PictureButtonState* state, ButtonFace face) {
  ButtonReaction reaction;
  reaction.repaint = state->face != face;
  state->face = face;
  return reaction;
}

}  // namespace

ButtonReaction ButtonMouseMoved(PictureButtonState* state, bool inside, bool leftHeld) {
  if (inside) {
    // Moving onto the button with the left button held counts as pressing it.
    ButtonReaction reaction = SetFace(state, leftHeld ? ButtonFace::Pressed : ButtonFace::Hover);
    if (!state->captured) {
      state->captured = true;
      reaction.capture = true;
    }
    return reaction;
  }
  ButtonReaction reaction = SetFace(state, ButtonFace::Normal);
  // After a press on it the button keeps the mouse until the release.
  if (state->captured && !(state->pressedOn && leftHeld)) {
    state->captured = false;
    state->pressedOn = false;
    reaction.release = true;
  }
  return reaction;
}

ButtonReaction ButtonLeftDown(PictureButtonState* state, bool inside) {
  if (!inside) {
    // A press elsewhere reached us only through a capture we still held.
    ButtonReaction reaction = SetFace(state, ButtonFace::Normal);
    reaction.release = state->captured;
    state->captured = false;
    state->pressedOn = false;
    return reaction;
  }
  ButtonReaction reaction = SetFace(state, ButtonFace::Pressed);
  state->pressedOn = true;
  if (!state->captured) {
    state->captured = true;
    reaction.capture = true;
  }
  return reaction;
}

ButtonReaction ButtonLeftUp(PictureButtonState* state, bool inside) {
  ButtonReaction reaction = SetFace(state, ButtonFace::Normal);
  reaction.clicked = inside && state->captured;
  state->pressedOn = false;
  if (!inside && state->captured) {
    state->captured = false;
    reaction.release = true;
  }
  return reaction;
}

ButtonReaction ButtonCaptureLost(PictureButtonState* state) {
  ButtonReaction reaction = SetFace(state, ButtonFace::Normal);
  state->captured = false;
  state->pressedOn = false;
  return reaction;
}
