#include "ui/window_layer.h"

#include <stdlib.h>
#include <string.h>

#include "platform/window.h"
#include "ui/jpeg.h"
#include "ui/resources.h"
#include "ui/window_layout.h"

namespace {

// What the layer knows of each control; the screen follows it.
struct ControlState {
  int left, top, width, height;
  bool visible;
  int timerPeriod;
  Text text;
};

ControlState states[kControlCount];
platform::ControlDesc specs[kControlCount];
bool destroying = false;

// What the window shows lives as long as the process: the controls point here.
Text licence;
Text credit;
platform::Bitmap background;
platform::Bitmap images[kImageSlotCount];

// A property write handed over from another thread.
struct PostedWrite {
  Control control;
  ControlProperty property;
  int value;
  char* text;  // Text writes only; malloc'ed
};

void Place(Control control) {
  const ControlState& s = states[control];
  platform::PlaceControl(control, s.left, s.top, s.width, s.height);
}

void ApplyWrite(Control control, ControlProperty property, int value, const char* text) {
  ControlState& s = states[control];
  switch (property) {
    case ControlProperty::Left:
      s.left = value;
      Place(control);
      break;
    case ControlProperty::Top:
      s.top = value;
      Place(control);
      break;
    case ControlProperty::Width:
      s.width = value;
      Place(control);
      break;
    case ControlProperty::Visible:
      s.visible = value != 0;
      platform::ShowControl(control, s.visible);
      break;
    case ControlProperty::TimerPeriod: {
      int period = value < 0 ? 0 : value;
      if (period == s.timerPeriod) break;  // a running timer is not restarted
      s.timerPeriod = period;
      platform::SetTimerPeriod(control, period);
      break;
    }
    case ControlProperty::Text:
      s.text = Text(text);
      platform::SetControlText(control, s.text.c_str());
      break;
  }
}

void ApplyPostedWrite(void* argument) {
  PostedWrite* write = static_cast<PostedWrite*>(argument);
  ApplyWrite(write->control, write->property, write->value, write->text);
  free(write->text);
  free(write);
}

// Carries a write out here, or hands it to the window's thread.
void Write(Control control, ControlProperty property, int value, const char* text) {
  if (platform::OnWindowThread()) {
    ApplyWrite(control, property, value, text);
    return;
  }
  PostedWrite* write = static_cast<PostedWrite*>(malloc(sizeof(PostedWrite)));
  if (!write) return;
  write->control = control;
  write->property = property;
  write->value = value;
  write->text = nullptr;
  if (text) {
    size_t length = strlen(text) + 1;
    write->text = static_cast<char*>(malloc(length));
    if (write->text) memcpy(write->text, text, length);
  }
  if (!platform::PostToWindowThread(ApplyPostedWrite, write)) {
    free(write->text);
    free(write);
  }
}

// A resource's bytes as an owned, zero-terminated text ("" when missing).
Text ResourceText(int id) {
  const unsigned char* data = nullptr;
  size_t size = 0;
  if (!platform::LoadResourceData(id, &data, &size)) return Text();
  return Text(reinterpret_cast<const char*>(data), size);
}

// Decodes a JPEG resource; a missing or damaged image stays empty.
platform::Bitmap ResourceImage(int id) {
  platform::Bitmap bitmap;
  const unsigned char* data = nullptr;
  size_t size = 0;
  if (platform::LoadResourceData(id, &data, &size)) DecodeJpeg(data, size, &bitmap);
  return bitmap;
}

// The wizard's handler of window events, given when the window is loaded.
WizardEventHandler eventHandler = nullptr;

// Hands the window system's events to the wizard's handler; nothing more
// reaches it once the window is on its way out, but its creation event.
void DispatchWindowEvent(platform::WindowEvent event, int control) {
  if (!eventHandler) return;
  if (event != platform::WindowEvent::Created && destroying) return;
  eventHandler(event, control);
}

}  // namespace

bool LoadWizardWindow(WizardEventHandler handler) {
  eventHandler = handler;
  licence = ResourceText(RES_LICENCE);
  credit = ResourceText(RES_CREDIT);
  free(background.pixels);
  background = ResourceImage(RES_BACKGROUND);
  static const int kImageIds[kImageSlotCount] = {
      RES_NEXT,   RES_NEXT_HOVER,   RES_INSTALL, RES_INSTALL_HOVER, RES_CLOSE,
      RES_CLOSE_HOVER, RES_BROWSE, RES_BROWSE_HOVER, RES_FINISH, RES_FINISH_HOVER};
  for (int i = 0; i < kImageSlotCount; ++i) {
    free(images[i].pixels);
    images[i] = ResourceImage(kImageIds[i]);
  }

  DescribeWizardControls(specs, licence.c_str(), credit.c_str(), images);
  for (int i = 0; i < kControlCount; ++i) {
    const platform::ControlDesc& desc = specs[i];
    states[i] = ControlState{desc.left, desc.top, desc.width, desc.height, desc.shown, 0,
                             Text(desc.text)};
    if (desc.kind == platform::ControlKind::Timer ||
        desc.kind == platform::ControlKind::ZipComponent) {
      states[i].visible = false;
    }
  }
  destroying = false;
  platform::WindowDesc window = {"CorvaneSetupWizard", kWizardTitle, kWizardWidth, kWizardHeight,
                                 background.pixels ? &background : nullptr, specs, kControlCount};
  return platform::CreateWizardWindow(window, DispatchWindowEvent);
}

int GetControlProperty(Control control, ControlProperty property) {
  const ControlState& s = states[control];
  switch (property) {
    case ControlProperty::Left: return s.left;
    case ControlProperty::Top: return s.top;
    case ControlProperty::Width: return s.width;
    case ControlProperty::Visible: return s.visible ? 1 : 0;
    case ControlProperty::TimerPeriod: return s.timerPeriod;
    case ControlProperty::Text: return 0;
  }
  return 0;
}

Text GetControlText(Control control) { return states[control].text; }

void SetControlProperty(Control control, ControlProperty property, int value) {
  if (property == ControlProperty::Text) return;
  Write(control, property, value, nullptr);
}

void SetControlText(Control control, const char* text) {
  Write(control, ControlProperty::Text, 0, text ? text : "");
}

void DestroyWizardWindow() {
  destroying = true;
  platform::RequestWindowDestruction();
}
