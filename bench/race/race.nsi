; The install race's third contestant: an installer built by makensis that
; leaves the machine as a silent installation of CorvaneSetup does, with
; NSIS's own instructions only. NSIS reads no ZIP archive, so the
; application's files are carried by the installer itself (unpacked from the
; application archive when the installer is built), and its folders made
; with CreateDirectory. The ODBC values are written directly, not by the
; driver script, and the grid control is registered in the installer's own
; process (RegDLL), not by regsvr32. Run with /S; exit code 2 when a step
; failed.
;
; makensis -INPUTCHARSET UTF8 -DPAYLOADS=DIR -DAPPFILES=DIR -DAPPFOLDERS=FILE.nsh
;          -DOUTFILE=FILE.exe [-DCOMPRESSOR=zlib|lzma|bzip2] race.nsi
;   PAYLOADS    the folder with zj.exe, OdbcFb.dll and FlexCell.ocx
;   APPFILES    the application archive unpacked (race_payloads.py unpack)
;   APPFOLDERS  its CreateDirectory lines

Unicode true
Target amd64-unicode
!ifdef COMPRESSOR
SetCompressor ${COMPRESSOR}
!endif
Name "Corvane房产中介系统"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Corvane软件"
RequestExecutionLevel admin

!define DRIVER_KEY "SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver"
!define APP "Corvane房产中介系统"

Page directory
Page instfiles

Section
  SetRegView 64

  ; The database server: its setup run silently and waited for.
  SetOutPath "$INSTDIR"
  File "${PAYLOADS}/zj.exe"
  ExecWait '"$INSTDIR\zj.exe" /silent' $0
  StrCmp $0 0 +2
    Abort
  Delete "$INSTDIR\zj.exe"

  ; The ODBC driver into the system folder, and the values of its key.
  ClearErrors
  SetOutPath "$SYSDIR"
  File "${PAYLOADS}/OdbcFb.dll"
  WriteRegDWORD HKLM "${DRIVER_KEY}" "UsageCount" 1
  WriteRegStr HKLM "${DRIVER_KEY}" "Driver" "$WINDIR\system32\odbcFb.dll"
  WriteRegStr HKLM "${DRIVER_KEY}" "Setup" "$WINDIR\system32\odbcFb.dll"
  WriteRegStr HKLM "${DRIVER_KEY}" "FileExtns" "*.fdb,*gdb"
  WriteRegStr HKLM "${DRIVER_KEY}" "APILevel" "1"
  WriteRegStr HKLM "${DRIVER_KEY}" "ConnectFunctions" "YYY"
  WriteRegStr HKLM "${DRIVER_KEY}" "FileUsage" "0"
  WriteRegStr HKLM "${DRIVER_KEY}" "DriverODBCVer" "03.51"
  WriteRegStr HKLM "${DRIVER_KEY}" "SQLLevel" "1"
  IfErrors 0 +2
    Abort

  ; The application's files and folders.
  SetOutPath "$INSTDIR"
  File /r "${APPFILES}/${APP}"
  !include "${APPFOLDERS}"

  ; The desktop shortcut, without a working folder, like CorvaneSetup's.
  StrCpy $OUTDIR ""
  CreateShortCut "$DESKTOP\${APP}.lnk" "$INSTDIR\${APP}\${APP}.exe"
  IfErrors 0 +2
    Abort

  ; The start-menu folder the server's setup leaves behind.
  SetShellVarContext all
  RMDir /r "$SMPROGRAMS\Firebird 2.1 (Win32)"
  SetShellVarContext current

  ; The grid control into the system folder, registered.
  ClearErrors
  SetOutPath "$SYSDIR"
  File "${PAYLOADS}/FlexCell.ocx"
  RegDLL "$SYSDIR\FlexCell.ocx"
  IfErrors 0 +2
    Abort
SectionEnd
