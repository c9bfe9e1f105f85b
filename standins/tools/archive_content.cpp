// The members of the stand-in application archive: the program handed to the
// tool, and made-up but plausible settings, documents, pictures and database
// files, all fixed so that the archive comes out the same on every run.

#include "archive_content.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace {

const char kTop[] = "Corvane房产中介系统/";

// Joins lines with CR LF after each one.
std::string CrLfLines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The read-me shown by the installer's Finish button.
std::string ReadMe() {
  return CrLfLines({
      "Corvane房产中介系统 使用说明",
      "==============================",
      "",
      "一、软件简介",
      "Corvane房产中介系统是为房产中介门店设计的业务管理软件，用于登记",
      "出租和出售房源、管理客户资料、记录带看与跟进情况、起草租售合同，",
      "并按月统计业绩与佣金。软件可在单机或局域网内使用，全部数据保存在",
      "本机的 Firebird 2.1 数据库中。",
      "",
      "二、首次启动",
      "1. 安装程序已安装 Firebird 2.1 数据库服务、ODBC 驱动和表格控件，",
      "   并在桌面上创建了“Corvane房产中介系统”快捷方式。",
      "2. 双击桌面快捷方式启动程序。如提示无法连接数据库，请在“控制面板",
      "   → 管理工具 → 服务”中确认 FirebirdServerDefaultInstance 服务",
      "   已经启动。",
      "3. 首次登录请使用用户名 admin，初始密码为空。登录后请立即在“系统",
      "   设置 → 操作员管理”中修改密码，并录入公司名称和门店信息。",
      "",
      "三、数据库位置",
      "默认数据库是安装目录下的：",
      "    Corvane房产中介系统\\DATA.FDB",
      "操作员和权限信息保存在同一文件夹的 SECURITY.FDB 中。",
      "如需更改数据库位置，请先退出程序，再修改 Config.ini 中 [Database]",
      "一节的 Path 项。建议每天使用“系统维护 → 数据备份”把数据库备份到",
      "“备份”文件夹，并定期复制到移动硬盘等其他介质保存。",
      "",
      "四、技术支持",
      "服务电话：400-000-0000（工作日 9:00-18:00）",
      "电子邮件：support@corvane.example",
      "来电时请说明软件版本号（见“帮助 → 关于”）以及出现问题时的操作步骤。",
  });
}

// The application's settings.
std::string Settings() {
  return CrLfLines({
      "; Corvane房产中介系统 配置文件",
      "[Database]",
      "Server=localhost",
      "Path=DATA.FDB",
      "User=SYSDBA",
      "Charset=GBK",
      "Dialect=3",
      "",
      "[Company]",
      "Name=Corvane房产中介",
      "Branch=总店",
      "Phone=",
      "",
      "[Interface]",
      "Theme=蓝绿",
      "GridRowHeight=22",
      "ShowTips=1",
      "",
      "[Backup]",
      "Folder=备份",
      "AutoBackupDays=1",
  });
}

// `text` as RTF body text: GBK bytes as \'hh escapes, RTF's special characters escaped.
std::string RtfText(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x80) {
      out += "\\'";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else if (c == '\\' || c == '{' || c == '}') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// A lease contract template in RTF (code page 936, fonts 宋体 and 黑体).
std::string ContractTemplate() {
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052\r\n"
      "{\\fonttbl{\\f0\\fnil\\fcharset134 " + RtfText("宋体") + ";}"
      "{\\f1\\fnil\\fcharset134 " + RtfText("黑体") + ";}}\r\n"
      "\\viewkind4\\uc1\\pard\\qc\\f1\\fs36 " + RtfText("房屋租赁合同（范本）") + "\\par\r\n"
      "\\pard\\f0\\fs21\\par\r\n";
  const char* const paragraphs[] = {
      "出租方（甲方）：____________________",
      "承租方（乙方）：____________________",
      "居间方（丙方）：Corvane房产中介",
      "",
      "第一条 房屋基本情况：房屋坐落于________________，建筑面积____平方米，"
      "房屋用途为住宅。",
      "第二条 租赁期限：自____年__月__日起至____年__月__日止。",
      "第三条 租金及支付方式：月租金人民币______元，按__个月支付一次；"
      "押金人民币______元，租赁期满无损坏后如数退还。",
      "第四条 居间服务费：合同签订后，甲乙双方按约定向丙方支付居间服务费"
      "人民币______元。",
      "第五条 其他约定：水、电、燃气及物业费用由______承担。",
      "第六条 本合同一式三份，甲、乙、丙三方各执一份，自签字之日起生效。",
      "",
      "甲方（签字）：__________    乙方（签字）：__________",
      "丙方（盖章）：__________    日期：____年__月__日",
  };
  for (const char* paragraph : paragraphs) rtf += RtfText(paragraph) + "\\par\r\n";
  rtf += "}\r\n";
  return rtf;
}

// Appends `value` as `bytes` little-endian bytes.
void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A made-up database file of `pages` pages of 4096 bytes: a header page that
// names the file, then pages that are part noise, part zeros. Not a database
// that any server can open.
std::string MadeUpDatabase(int pages, uint32_t seed, const char* label) {
  const size_t kPage = 4096;
  std::string file;
  uint32_t state = seed;
  for (int page = 0; page < pages; ++page) {
    std::string body(kPage, '\0');
    body[0] = static_cast<char>(page == 0 ? 1 : 5);  // header page, then data pages
    if (page == 0) {
      std::string header;
      PutLittleEndian(header, kPage, 2);
      PutLittleEndian(header, 0x800B, 2);  // on-disk structure 11
      PutLittleEndian(header, static_cast<uint32_t>(pages), 4);
      header += "Corvane stand-in database: ";
      header += label;
      body.replace(16, header.size(), header);
    } else {
      size_t used = 512 + (state % 2048);
      for (size_t i = 16; i < used; ++i) {
        state = state * 1664525u + 1013904223u;  // fixed pseudo-random sequence
        body[i] = static_cast<char>(state >> 24);
      }
    }
    file += body;
  }
  return file;
}

// A small table of district codes: "CVDT", a record count, and records of a
// 16-bit code and a 14-byte GBK name padded with zeros.
std::string DistrictCodes() {
  const char* const names[] = {"东城区", "西城区", "朝阳区", "海淀区", "丰台区",
                               "石景山区", "通州区", "昌平区", "大兴区", "顺义区"};
  std::string data = "CVDT";
  PutLittleEndian(data, sizeof names / sizeof names[0], 4);
  uint32_t code = 101;
  for (const char* name : names) {
    PutLittleEndian(data, code++, 2);
    std::string field(name);
    field.resize(14, '\0');
    data += field;
  }
  return data;
}

// A file entry of the application folder.
ArchiveEntry File(const char* name, std::string data, bool stored = false) {
  return ArchiveEntry{std::string(kTop) + name, std::move(data), false, stored};
}

// A directory entry of the application folder ("" for the folder itself).
ArchiveEntry Folder(const char* name) {
  return ArchiveEntry{std::string(kTop) + name, std::string(), true, true};
}

}  // namespace

// The ten members, directories before their contents, the stored data file last.
std::vector<ArchiveEntry> AppArchiveEntries(const std::string& app) {
  return {
      Folder(""),
      Folder("备份/"),
      File("DATA.FDB", MadeUpDatabase(12, 0x2F7D8C01u, "DATA")),
      File("SECURITY.FDB", MadeUpDatabase(4, 0x5EC0A11Du, "SECURITY")),
      File("Config.ini", Settings()),
      File("Corvane房产中介系统.exe", app),
      File("logo.jpg", MosaicJpeg()),
      File("合同范本.rtf", ContractTemplate()),
      File("说明.txt", ReadMe()),
      File("区域代码.dat", DistrictCodes(), true),
  };
}
