/*
 * Fills a caller's array, indexed by the Control enum, with the description of each wizard
 * control. Make gives every field a neutral value, and Label and Button add text, font, colours
 * and images on top. A parent is a Control index, or kNoParent for the window itself, and a
 * child's left and top are relative to its parent. Controls with a negative top start above the
 * window's client area. Images come from a caller array, and an empty slot gives a null image.
 */
#include "ui/window_layout.h"

using platform::ControlKind;
using platform::ControlDesc;
using platform::FontDesc;
using platform::Rgb;

const char kWizardTitle[] = "Corvane软件-Corvane房产中介系统";

namespace {

constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kPanelGreen = Rgb(128, 224, 0);
constexpr uint32_t kPathBlue = Rgb(0, 0, 128);
// Marks a colour a control leaves unset.
constexpr uint32_t kNone = platform::kNoColour;

// The first field is the negative em in pixels at 96 DPI, as the text fit test reads it: -16 gives
// a 16-pixel em, scaled with the display. Labels given no font use the stock GUI font.
const FontDesc kPathTitleFont = {-16, 0x02, "黑体"};
const FontDesc kWelcomeTitleFont = {-19, 0x31, "黑体"};
const FontDesc kWelcomeTextFont = {-15, 0x02, "宋体"};
const FontDesc kLicenceFont = {-15, 0x02, "宋体"};

// Breaks are CR LF pairs. The label showing this text wraps words, so its lines also break at its
// 285-pixel width.
const char kWelcomeMessage[] =
    "向导将引导你完成“Corvane房产中介系统”的安装进程\r\n\r\n"
    "建议您在安装本程序之前退出其它所有运行中的程序。\r\n\r\n";

ControlDesc Make(const char* name, ControlKind kind, int parent, int left, int top, int width,
                 int height, bool shown) {
  // The initializers follow ControlDesc's field order; a change to that struct must be mirrored
  // here.
  ControlDesc desc = {name, kind, parent, left, top, width, height, shown, nullptr, nullptr,
                      kNone, kNone, kNone, kNone, false, false, nullptr, nullptr, 0, false};
  return desc;
}

ControlDesc Label(const char* name, int parent, int left, int top, int width, int height,
                  bool shown, const char* text, const FontDesc* font, bool wordWrap) {
  // Every label is a transparent one with white text. The text fit test measures one without
  // wordWrap as a single, vertically centred line.
  ControlDesc desc = Make(name, ControlKind::TransparentLabel, parent, left, top, width, height,
                          shown);
  desc.text = text;
  desc.font = font;
  desc.textColour = kWhite;
  desc.wordWrap = wordWrap;
  return desc;
}

// A picture button; spoken is what its face shows, its window name, which a
// screen reader says. Tab reaches it in tabOrder.
ControlDesc Button(const char* name, int parent, int left, int top, int width, int height,
                   bool shown, const platform::Bitmap* normal, const platform::Bitmap* hover,
                   const char* spoken, int tabOrder, bool defaultButton) {
  ControlDesc desc = Make(name, ControlKind::PictureButton, parent, left, top, width, height,
                          shown);
  desc.normalImage = normal;
  desc.hoverImage = hover;
  desc.text = spoken;
  desc.tabOrder = tabOrder;
  desc.defaultButton = defaultButton;
  return desc;
}

// Tab order: the page's text box, 浏览, the main button, 关闭.
enum TabOrder { kTabLicence = 1, kTabPath, kTabBrowse, kTabNext, kTabInstall, kTabFinish, kTabClose };

}  // namespace

void DescribeWizardControls(ControlDesc* c, const char* licence, const char* credit,
                            const platform::Bitmap images[]) {
  const int kWindow = platform::kNoParent;
  // A slot whose image did not decode has no pixels and gives the button no picture rather than an
  // empty bitmap.
  auto image = [&](int slot) { return images[slot].pixels ? &images[slot] : nullptr; };

  // Top -22 with height 22 puts the frame's bottom edge exactly at the window's top.
  c[kProgressFrame] = Make("进度效果", ControlKind::PictureBox, kWindow, 117, -22, 252, 22, true);
  c[kProgressFrame].backColour = kWhite;
  // At (1, 1) and 250x20 inside the 252x22 frame, the bar leaves a one-pixel border in the frame's
  // white.
  c[kProgressBar] = Make("进度条效果", ControlKind::Label, kProgressFrame, 1, 1, 250, 20, true);
  c[kProgressBar].gradientLeft = kBarColourLeft;
  c[kProgressBar].gradientRight = kBarColourRight;
  c[kFinishButton] = Button("完成打开", kWindow, 118, 186, 250, 70, false, image(kImageFinish),
                            image(kImageFinishHover), "立即打开", kTabFinish, true);
  // The window layer hides timers and this component whatever shown says.
  c[kZipComponent] = Make("ZIP压缩1", ControlKind::ZipComponent, kWindow, 464, 168, 24, 24, false);
  // The path panel, the licence box and the welcome panel share one 326x232 box at left 32; only
  // their tops differ (-244, -244, 96).
  c[kPathPanel] = Make("外形框2", ControlKind::ShapeBox, kWindow, 32, -244, 326, 232, true);
  c[kPathPanel].backColour = kPanelGreen;
  c[kSlideInTimer] = Make("时钟2", ControlKind::Timer, kWindow, 416, 168, 32, 24, false);
  // Next and Install share the same place and size, 371, 287, 110x40.
  c[kNextButton] = Button("下一步", kWindow, 371, 287, 110, 40, true, image(kImageNext),
                          image(kImageNextHover), "下一步", kTabNext, true);
  c[kWelcomePanel] = Make("外形框1", ControlKind::ShapeBox, kWindow, 32, 96, 326, 232, true);
  c[kWelcomePanel].backColour = kPanelGreen;
  c[kCreditLabel] = Label("透明标签1", kWindow, 373, 288, 107, 40, false, credit, nullptr, true);
  c[kSlideOutTimer] = Make("时钟1", ControlKind::Timer, kWindow, 376, 168, 32, 24, false);
  c[kLicenceBox] = Make("编辑框1", ControlKind::EditBox, kWindow, 32, -244, 326, 232, true);
  c[kLicenceBox].text = licence;
  c[kLicenceBox].font = &kLicenceFont;
  c[kLicenceBox].textColour = kWhite;
  c[kLicenceBox].backColour = kPanelGreen;
  c[kLicenceBox].multiLine = true;
  c[kLicenceBox].tabOrder = kTabLicence;
  c[kCloseButton] = Button("关闭", kWindow, 470, 4, 24, 24, true, image(kImageClose),
                           image(kImageCloseHover), "关闭", kTabClose, false);
  c[kInstallButton] = Button("安装", kWindow, 371, 287, 110, 40, true, image(kImageInstall),
                             image(kImageInstallHover), "安装", kTabInstall, true);

  c[kBrowseButton] = Button("浏览", kPathPanel, 256, 97, 50, 22, true, image(kImageBrowse),
                            image(kImageBrowseHover), "浏览", kTabBrowse, false);
  // Starts empty; the path page writes values such as "2097151MB" into its 224-pixel width.
  c[kTotalSpaceValue] = Label("透明标签10", kPathPanel, 72, 152, 224, 24, true, "", nullptr, false);
  c[kFreeSpaceValue] = Label("透明标签11", kPathPanel, 72, 128, 224, 24, true, "", nullptr, false);
  c[kPathCaption] = Label("透明标签7", kPathPanel, 8, 56, 104, 32, true, "选择“安装路径”",
                          nullptr, false);
  c[kPathBox] = Make("编辑框2", ControlKind::EditBox, kPathPanel, 8, 96, 240, 24, true);
  c[kPathBox].text = "";
  c[kPathBox].textColour = kPathBlue;
  c[kPathBox].backColour = kWhite;
  c[kPathBox].tabOrder = kTabPath;
  // The captions are 56 wide, leaving a gap before the values at left 72.
  c[kFreeSpaceCaption] = Label("透明标签8", kPathPanel, 8, 128, 56, 24, true, "可用空间：",
                               nullptr, false);
  c[kTotalSpaceCaption] = Label("透明标签9", kPathPanel, 8, 152, 56, 24, true, "总 空 间：",
                                nullptr, false);
  c[kPathHint] = Label("透明标签6", kPathPanel, 8, 32, 104, 32, true, "必须输入有效路径", nullptr,
                       false);
  c[kPathTitle] = Label("透明标签5", kPathPanel, 8, 8, 100, 24, true, "选择安装路径",
                        &kPathTitleFont, false);

  c[kWelcomeText] = Label("透明标签3", kWelcomePanel, 15, 56, 285, 120, true, kWelcomeMessage,
                          &kWelcomeTextFont, true);
  c[kWelcomeTitle] = Label("透明标签4", kWelcomePanel, 8, 8, 304, 32, true,
                           "欢迎使用“Corvane软件”安装向导", &kWelcomeTitleFont, false);

  // What the installation is doing, below the progress frame and the Finish
  // button (which covers the space right under the frame at the end); it
  // slides in with the frame, kStatusLabelOffset below it, and shows on the
  // progress page.
  c[kStatusLabel] = Label("透明标签12", kWindow, 117, -22 + kStatusLabelOffset, 252, 20, false, "",
                          nullptr, false);
}
