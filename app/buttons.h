// The wizard's buttons: Next, Install, Close and Finish.
#pragma once

// 下一步: warns a user without administrator rights, then starts the slide.
void OnNextClicked();

// 安装: takes the path box's text with "\" appended as the install directory
// and starts the slide; an empty path box only brings up a message.
void OnInstallClicked();

// 关闭: asks, and on Yes destroys the window, which ends the program.
void OnCloseClicked();

// 完成打开: opens the read-me, starts the application, destroys the window.
void OnFinishClicked();
