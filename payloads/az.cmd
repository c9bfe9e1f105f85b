copy odbcFB.dll %Windir%\system32 /y

reg ADD "HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver" /f
reg ADD "HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver" /V UsageCount /t Reg_Dword /d 00000001 /f
reg add "HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver" /V Driver /t REG_SZ /d %windir%\system32\odbcFb.dll /f
reg add "HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver" /V Setup /t REG_SZ /d %windir%\system32\odbcFb.dll /f
reg add "HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver" /V FileExtns /t REG_SZ /d *.fdb,*gdb /f
reg add "HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver" /V APILevel /t REG_SZ /d 1 /f
reg add "HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver" /V ConnectFunctions /t REG_SZ /d YYY /f
reg add "HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver" /V FileUsage /t REG_SZ /d 0 /f
reg add "HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver" /V DriverODBCVer /t REG_SZ /d 03.51 /f
reg add "HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver" /V SQLLevel /t REG_SZ /d 1 /f