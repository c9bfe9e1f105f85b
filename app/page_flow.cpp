#include "app/page_flow.h"

#include "app/path_page.h"
#include "app/wizard_state.h"
#include "ui/window_layer.h"

namespace {

constexpr int kStep = 20;
constexpr int kPeriod = 10;
constexpr int kSlidOut = -325;  // a page whose left is below this has left the window

// One transition: the page that leaves and the page that arrives, by the
// stage that is current while they move; a control of the arriving page
// that lies outside it moves along (kControlCount: none).
struct Transition {
  Control leaving;
  Control arriving;
  int arrivalTop;
  Control companion;
};

const Transition kTransitions[] = {
    {kWelcomePanel, kLicenceBox, 96, kControlCount},    // stage 1: the licence page arrives
    {kLicenceBox, kPathPanel, 96, kControlCount},       // stage 2: the install path page arrives
    {kPathPanel, kProgressFrame, 158, kStatusLabel},    // stage 3: the progress page arrives
};

const Transition* CurrentTransition() {
  if (pageStage < 1 || pageStage > 3) return nullptr;
  return &kTransitions[pageStage - 1];
}

// The next position, computed in double precision and truncated as the
// window layer's properties are integers.
int Moved(int position, int by) { return static_cast<int>(static_cast<double>(position) + by); }

}  // namespace

void SlideOutTick() {
  const Transition* t = CurrentTransition();
  if (!t) return;
  if (GetControlProperty(t->leaving, ControlProperty::Left) < kSlidOut) {
    SetControlProperty(kSlideOutTimer, ControlProperty::TimerPeriod, 0);
    SetControlProperty(kSlideInTimer, ControlProperty::TimerPeriod, kPeriod);
    return;
  }
  slideBusy = 1;
  int left = GetControlProperty(t->leaving, ControlProperty::Left);
  SetControlProperty(t->leaving, ControlProperty::Left, Moved(left, -kStep));
}

void SlideInTick() {
  const Transition* t = CurrentTransition();
  if (!t) return;
  if (GetControlProperty(t->arriving, ControlProperty::Top) != t->arrivalTop) {
    int top = GetControlProperty(t->arriving, ControlProperty::Top);
    SetControlProperty(t->arriving, ControlProperty::Top, Moved(top, kStep));
    if (t->companion != kControlCount) {
      int companionTop = GetControlProperty(t->companion, ControlProperty::Top);
      SetControlProperty(t->companion, ControlProperty::Top, Moved(companionTop, kStep));
    }
    return;
  }
  SetControlProperty(kSlideInTimer, ControlProperty::TimerPeriod, 0);
  int arrivedFrom = pageStage;
  pageStage += 1;
  slideBusy = 0;
  if (arrivedFrom == 2) {
    PresetInstallPath();
    SetControlProperty(kNextButton, ControlProperty::Visible, 0);
    SetControlProperty(kInstallButton, ControlProperty::Visible, 1);
  } else if (arrivedFrom == 3) {
    SetControlProperty(kInstallButton, ControlProperty::Visible, 0);
    SetControlProperty(kCreditLabel, ControlProperty::Visible, 1);
    SetControlProperty(kStatusLabel, ControlProperty::Visible, 1);
    StartInstallWorker();
  }
}
