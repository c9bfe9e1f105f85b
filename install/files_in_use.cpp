#include "install/files_in_use.h"

#include "install/installed_files.h"
#include "platform/files.h"

namespace {

// The search for a file in use among a record's files.
struct Search {
  const Text* installDir;
  Text* file;
  Text* programs;
  bool found;
};

void CheckListed(const RecordLine& line, void* context) {
  Search* search = static_cast<Search*>(context);
  if (search->found || line.kind != RecordKind::File) return;
  Text path = *search->installDir + line.path;
  if (platform::FileInUse(path.c_str(), search->programs)) {
    *search->file = path;
    search->found = true;
  }
}

}  // namespace

bool InstalledFilesInUse(const Text& installDir, Text* file, Text* programs) {
  *file = Text();
  *programs = Text();
  // The program first: it is what runs, and what most often holds the rest.
  Text program = installDir + kApplicationProgram;
  if (platform::FileInUse(program.c_str(), programs)) {
    *file = program;
    return true;
  }
  Text record;
  Text recordPath = InstalledListOf(installDir);
  if (!platform::Exists(recordPath.c_str()) || !ReadWholeFile(recordPath.c_str(), &record)) return false;
  Search search = {&installDir, file, programs, false};
  ReadRecordText(record.c_str(), CheckListed, &search);
  return search.found;
}

Text InUseMessage(const Text& file, const Text& programs) {
  if (!programs.empty()) return Text("Corvane房产中介系统 正在运行（") + programs + "）。";
  return Text("Corvane房产中介系统 正在运行：文件 ") + file + " 正被其他程序使用。";
}
