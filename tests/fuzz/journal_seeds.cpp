// The machine of the journal target and the seed journals and records: the
// lines an installation writes, as the installer spells them, with the
// sizes and CRC-32s of what the machine holds. This file and the code under
// test are both compiled without a GBK execution character set, so their
// Chinese literals (the journal's and the record's first line) agree.
#include <stdio.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/fuzz/journal_check.h"

namespace journal_machine {

const char kJournalFolder[] = "C:\\windows\\Temp\\CorvaneJournal-00112233445566778899aabbccddeeff";
const char kInstallDir[] = "C:\\Program Files\\Corvane\\";
const char kProgram[] = "C:\\Program Files\\Corvane\\Corvane.exe";
const char kConfig[] = "C:\\Program Files\\Corvane\\Config.ini";
const char kData[] = "C:\\Program Files\\Corvane\\DATA.FDB";
const char kDriver[] = "C:\\windows\\system32\\OdbcFb.dll";
const char kDriverKey[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver";
const char kNewFile[] = "C:\\Program Files\\Corvane\\sub\\new.txt";
const char kLinkedVictim[] = "C:\\Program Files\\Corvane\\link\\victim.txt";
const char kUserFile[] = "C:\\Users\\Public\\Documents\\contract.doc";
const char kHeader[] = "Corvane房产中介系统 安装日志 1\tC:\\Program Files\\Corvane\\";

std::string DataOf(const std::string& path) {
  const std::string folder = kJournalFolder;
  if (path == kProgram) return "MZ the new version's program";
  if (path == kConfig) return "[new]\r\nversion=2\r\n";
  if (path == kData) return "the agency's rows";
  if (path == kNewFile) return "new";
  if (path == kDriver) return "our driver";
  if (path == kLinkedVictim) return "a user's file behind a junction";
  if (path == kUserFile) return "a user's contract";
  if (path == folder + "\\1") return "MZ the earlier version's program";
  if (path == folder + "\\2") return "[old]\r\nversion=1\r\n";
  return std::string();
}

}  // namespace journal_machine

namespace {

using namespace journal_machine;

// "<size>\t<CRC-32, 8 hex digits>" of the file at path as the machine holds it.
std::string Sums(const std::string& path) {
  std::string data = DataOf(path);
  uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()),
                    static_cast<uInt>(data.size()));
  char hex[9];
  snprintf(hex, sizeof hex, "%08lx", crc);
  return std::to_string(data.size()) + "\t" + hex;
}

std::string Hex(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The lines of a cut-off upgrade, without the header, CR LF after each.
std::string UpgradeLines() {
  const std::string folder = kJournalFolder;
  const std::string dir = kInstallDir;
  const std::string counts = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  std::vector<std::string> lines = {
      "T\tC:\\windows\\Temp\\CorvaneSetup-ffeeddccbbaa99887766554433221100",
      "S\tthe database server's setup ran",
      "P\t" + dir + "\tD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
      "L\t" + dir + "\t0\t0\t0\t0",
      "D\t" + dir + "sub",
      "N\t" + std::string(kNewFile) + "\t" + Sums(kNewFile),
      "R\t" + std::string(kProgram) + "\t" + folder + "\\1\t" + Sums(kProgram),
      "R\t" + std::string(kConfig) + "\t" + folder + "\\2\t" + Sums(kConfig),
      "N\t" + std::string(kLinkedVictim) + "\t" + Sums(kLinkedVictim),
      "E\t" + dir + "old",
      "K\t" + std::string(kDriverKey),
      "V\t" + std::string(kDriverKey) + "\tDriver\t-\t\tS\t" + Hex(kDriver),
      "W\t" + std::string(kDriverKey) + "\tSetup\tS\t" + Hex(kDriver),
      "V\t" + counts + "\t" + kDriver + "\t-\t\tW\t1",
      "N\t" + std::string(kDriver) + "\t" + Sums(kDriver),
      "G\t" + std::string(kDriver),
      "Y\tC:\\Users\\Public\\Desktop\\Corvane.lnk\t" + folder + "\\3",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

std::vector<std::string> JournalSeeds() {
  const std::string head = std::string(kHeader) + "\r\n";
  const std::string lines = UpgradeLines();
  const std::string aside = "C:\\Program Files\\CorvaneSetup-0123456789abcdef0123456789abcdef";
  return {
      head + lines,                                   // cut off before the success mark
      head + lines + "Z\r\n",                         // cut off after it
      head + lines.substr(0, lines.size() / 2),       // a line cut short
      head,                                           // nothing changed yet
      head + "A\t" + aside + "\r\nR\t" + kProgram + "\t" + aside + "\\1\t" + Sums(kProgram) + "\r\n",
      std::string(kHeader, 10),                       // the header cut short
  };
}

std::vector<std::string> RecordSeeds() {
  const std::string header = "Corvane房产中介系统 安装记录 1\r\n";
  return {
      header + "D Corvane房产中介系统\r\nF 17 0a1b2c3d Corvane房产中介系统\\Corvane.exe\r\n"
               "F 0 00000000 Corvane房产中介系统\\DATA.FDB\r\nS 0 C:\\windows\\system32\\OdbcFb.dll\r\n"
               "K 1 SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver\r\n",
      header + "X 101 0 C:\\windows\\system32\\OdbcFb.dll\r\nX 011 2 C:\\windows\\system32\\FlexCell.ocx\r\n",
      header + "F 4294967296 ffffffff a\\b\\c.txt\r\nD a\\..\\b\r\nF 1 2 \r\n",
      header + "D x\r\nF 3 00000001 X\\Y.TXT\r\nF 3 00000002 x\\y.txt",
  };
}
