// The controls of the wizard window, by their index in the window description.
#pragma once

enum Control {
  kProgressFrame,      // 进度效果
  kProgressBar,        // 进度条效果 (child of 进度效果)
  kFinishButton,       // 完成打开
  kZipComponent,       // ZIP压缩1
  kPathPanel,          // 外形框2
  kSlideInTimer,       // 时钟2
  kNextButton,         // 下一步
  kWelcomePanel,       // 外形框1
  kCreditLabel,        // 透明标签1
  kSlideOutTimer,      // 时钟1
  kLicenceBox,         // 编辑框1
  kCloseButton,        // 关闭
  kInstallButton,      // 安装
  kBrowseButton,       // 浏览 (children of 外形框2 from here)
  kTotalSpaceValue,    // 透明标签10
  kFreeSpaceValue,     // 透明标签11
  kPathCaption,        // 透明标签7
  kPathBox,            // 编辑框2
  kFreeSpaceCaption,   // 透明标签8
  kTotalSpaceCaption,  // 透明标签9
  kPathHint,           // 透明标签6
  kPathTitle,          // 透明标签5
  kWelcomeText,        // 透明标签3 (children of 外形框1 from here)
  kWelcomeTitle,       // 透明标签4
  kStatusLabel,        // 透明标签12 (a child of the window): the progress page's status line
  kControlCount
};
