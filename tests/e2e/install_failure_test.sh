#!/usr/bin/env bash
# Installations that fail, as a user meets them: the wizard says which step
# failed and why, never shows 完成打开, ends with exit code 1 once the box is
# closed, and leaves an install log that explains it.
#  (a) the database server's setup ends with exit code 3 and installs nothing;
#  (b) an installer built with a damaged application archive, where the user
#      also tries to leave through the wizard (关闭, Esc) while the box is up:
#      the wizard cannot be used behind the box, and the end is still 1.
set -uo pipefail
template=$1
exe=$2
damaged_exe=$3
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/wizard_steps.sh"
e2e_begin "$template"
export WINEDEBUG=trace+msgbox  # the box's text, for the checks

# run_failing EXE [leave]: through to the progress page, then waits for the
# failure box ($box) and takes a screenshot; closes it with Enter, or with
# "leave" first clicks the wizard's 关闭 behind it and then presses a real Esc.
run_failing() {
  wizard_start "$1" "$work/wizard.log" || return 1
  to_progress_page || return 1
  box=$(wait_for_window "$FAILURE_TITLE" 150) || return 1
  snap with-box
  if [ "${2:-}" = leave ]; then
    click 482 16  # 关闭 of the wizard behind the box
    sleep 1
    asked=$(xdotool search --all --onlyvisible --pid "$wizard_pid" --name '^提示$' 2>/dev/null | head -n 1)
    xdotool key Escape
  else
    xdotool key --window "$box" Return
  fi
}

finish_face=$(asset_pixel finish.jpg 125 35)

"$WINESERVER" -p
standin_misbehaves SetupExit 3
run_failing "$exe"
standin_misbehaves SetupExit
check "(a) a failed server setup shows the failure box" test -n "${box:-}"
check "(a) the box names the database server" box_says '数据库服务器没有安装成功'
check "(a) the box gives the setup's exit code" box_says '退出代码 3'
wizard_wait
check "(a) the wizard ends with exit code 1" test "$wizard_status" -eq 1
check "(a) 完成打开 never appeared" differs "$(at with-box 243 221)" "$finish_face" 8
check "(a) the log names the setup's command line" log_says 'zj.exe" /silent'
check "(a) the log gives the setup's exit code" log_says '已结束，退出代码 3'
check "(a) the log gives the outcome" log_says '结果：安装失败，退出代码 1'
check "(a) no temporary file is left" test ! -e "$prefix/$UNIX_PROGRAM_FILES/Corvane软件/zj.exe"
"$WINESERVER" -k

box=
"$WINESERVER" -p
asked=
run_failing "$damaged_exe" leave
check "(b) a damaged archive shows the failure box" test -n "${box:-}"
check "(b) the box names the application files" box_says '无法解压应用程序文件'
check "(b) the box says what is wrong with the archive" box_says '压缩包 zwj.zip'
check "(b) 关闭 behind the box asked nothing" test -z "${asked:-}"
wizard_wait
check "(b) the wizard ends with exit code 1" test "$wizard_status" -eq 1
check "(b) 完成打开 never appeared" differs "$(at with-box 243 221)" "$finish_face" 8
check "(b) the log holds the extraction's result" log_says '结果 0（失败）'
check "(b) the archive itself is gone" test ! -e "$prefix/$UNIX_PROGRAM_FILES/Corvane软件/zwj.zip"
"$WINESERVER" -k
e2e_end
