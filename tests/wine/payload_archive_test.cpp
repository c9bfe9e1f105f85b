// ExtractArchive against the real file system: the embedded application
// archive compared entry by entry with what minizip's own reader gives,
// earlier installations, files in use, a full disk, and hostile entry names.
// Run as an ordinary user, with drive T: a 64 KiB disk.
#include <minizip/unzip.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "payload/archive.h"
#include "payload/payload_store.h"
#include "tests/unit/payload_zip_writer.h"
#include "tests/wine/check.h"

namespace {

const DWORD kUnwanted = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// One entry as minizip's reader sees it, its name with "\" for "/".
struct Member {
  std::string path;
  bool directory;
  std::string data;
};

// Every entry of the ZIP file at zip, in central-directory order.
std::vector<Member> ReadMembers(const char* zip) {
  // Stays empty when the ZIP cannot be opened, so a size check on the result also catches an
  // unreadable archive.
  std::vector<Member> members;
  unzFile archive = unzOpen64(zip);
  if (!archive) return members;
  // The loop goes on while each step returns UNZ_OK; the end of the central directory gives
  // another code and stops it.
  for (int at = unzGoToFirstFile(archive); at == UNZ_OK; at = unzGoToNextFile(archive)) {
    unz_file_info64 info;
    char name[1024];
    unzGetCurrentFileInfo64(archive, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
    Member m;
    m.path = name;
    for (char& c : m.path) c = c == '/' ? '\\' : c;  // 0x2F is never a GBK trail byte
    // Only the MS-DOS directory bit in the low byte is looked at; a mode kept only in the high
    // word is not seen here.
    m.directory = (info.external_fa & 0x10) != 0;
    // Directory entries keep empty data, and so does a file entry minizip cannot open.
    if (!m.directory && unzOpenCurrentFile(archive) == UNZ_OK) {
      char buffer[16384];
      // unzReadCurrentFile returns the bytes read, 0 at the end of the entry and a negative code
      // on error, so both of those stop the loop.
      for (int got; (got = unzReadCurrentFile(archive, buffer, sizeof(buffer))) > 0;) {
        m.data.append(buffer, got);
      }
      unzCloseCurrentFile(archive);
    }
    members.push_back(m);
  }
  unzClose(archive);
  return members;
}

// The content of the file at path, or "<none>".
std::string Content(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // The marker tells a missing or unopenable file from an empty one, which reads as "".
  if (file == INVALID_HANDLE_VALUE) return "<none>";
  std::string data;
  char buffer[16384];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(file);
  return data;
}

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteBytes(const std::string& path, const std::string& data) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  CloseHandle(file);
}

// Names of the entries of folder, "." and ".." left out.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (strcmp(found.cFileName, ".") && strcmp(found.cFileName, "..")) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// Writes the embedded application archive into folder and returns its path.
std::string WriteAppArchive(const std::string& folder) {
  // The archive is written beside the targets, so Listing of folder also sees zwj.zip.
  std::string zip = folder + "\\zwj.zip";
  CHECK(WritePayload(zip.c_str(), PayloadAppArchive));
  return zip;
}

// Checks that target holds every member of members exactly, with normal
// attributes.
void CheckExtracted(const std::vector<Member>& members, const std::string& target) {
  for (const Member& m : members) {
    // target must end in "\" because member paths have no leading separator.
    std::string path = target + m.path;
    if (m.directory) {
      CHECK(IsDirectory(path));
    } else {
      CHECK(Content(path) == m.data);
      // Whatever attributes an entry or an earlier file carried, the written file must end up with
      // none of these.
      CHECK((GetFileAttributesA(path.c_str()) & kUnwanted) == 0);
    }
  }
}

}  // namespace

WINE_TEST(ExtractsTheApplicationArchiveByteForByte) {
  std::string folder = ScratchFolder("app");
  std::string zip = WriteAppArchive(folder);
  std::vector<Member> members = ReadMembers(zip.c_str());
  // Ten entries, directories included, as minizip counts them.
  CHECK(members.size() == 10);
  // A missing target whose names hold a double-byte character ending in 0x5C.
  std::string target = folder + "\\新\\誠\\";
  // 1 here is full success; the other tests see 0 when extraction stops and -1 when the archive is
  // missing.
  CHECK(ExtractArchive(zip.c_str(), target.c_str()) == 1);
  CheckExtracted(members, target);
  // Exactly one folder at each level shows no stray folder came from splitting at the 0x5C byte.
  CHECK(Listing(folder + "\\新") == std::vector<std::string>{"誠"});
  CHECK(Listing(target) == std::vector<std::string>{"Corvane房产中介系统"});
  // "MZ" is the executable header, so the program file is really there and not empty.
  CHECK(Content(target + "Corvane房产中介系统\\Corvane房产中介系统.exe").compare(0, 2, "MZ") == 0);
  CHECK(Content(target + "Corvane房产中介系统\\说明.txt") != "<none>");
}

WINE_TEST(ReplacesReadOnlyFilesOfAnEarlierInstallation) {
  std::string folder = ScratchFolder("again");
  std::string zip = WriteAppArchive(folder);
  std::vector<Member> members = ReadMembers(zip.c_str());
  std::string target = folder + "\\";
  CHECK(ExtractArchive(zip.c_str(), target.c_str()) == 1);
  // Every kind of file that refuses to be replaced as it is, in turn.
  const DWORD kinds[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
  size_t files = 0;
  for (const Member& m : members) {
    if (m.directory) continue;
    // "older" differs from every member, so CheckExtracted afterwards proves each file was
    // rewritten.
    WriteBytes(target + m.path, "older");
    // files++ % 4 goes round the four kinds; with at least four files (checked below) each kind is
    // used at least once.
    CHECK(SetFileAttributesA((target + m.path).c_str(), kinds[files++ % 4]));
  }
  CHECK(files >= 4);
  // A file not in the archive must survive the second extraction: the folder is written over, not
  // cleared first.
  std::string mine = target + "Corvane房产中介系统\\用户.dat";
  WriteBytes(mine, "kept");
  CHECK(ExtractArchive(zip.c_str(), target.c_str()) == 1);
  CheckExtracted(members, target);
  CHECK(Content(mine) == "kept");
}

WINE_TEST(StopsAtAFileInUseAndKeepsWhatCameBefore) {
  std::string folder = ScratchFolder("inuse");
  std::string zip = WriteAppArchive(folder);
  std::vector<Member> members = ReadMembers(zip.c_str());
  std::string target = folder + "\\";
  // The second file entry is held open; the files after it must not appear.
  size_t victim = 0;
  // Stops once the second file entry is found; index 0 can never be the second file, so victim > 0
  // means one was found.
  for (size_t i = 0, files = 0; i < members.size() && !victim; ++i) {
    if (!members[i].directory && ++files == 2) victim = i;
  }
  CHECK(victim > 0);
  // The first run creates the folders; then only the files are deleted, so the second run differs
  // just by the held file.
  CHECK(ExtractArchive(zip.c_str(), target.c_str()) == 1);
  for (const Member& m : members) {
    if (!m.directory) DeleteFileA((target + m.path).c_str());
  }
  WriteBytes(target + members[victim].path, "running");
  // Share mode 0 keeps every other opener out, ExtractArchive included.
  HANDLE held = CreateFileA((target + members[victim].path).c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  CHECK(held != INVALID_HANDLE_VALUE);
  CHECK(ExtractArchive(zip.c_str(), target.c_str()) == 0);
  CloseHandle(held);
  CHECK(Content(target + members[victim].path) == "running");
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].directory || i == victim) continue;
    // Files before the victim in central-directory order exist, files after it do not: extraction
    // stops at the first file it cannot write.
    CHECK(Exists(target + members[i].path) == (i < victim));
  }
}

WINE_TEST(AFullDiskStopsWithAClosedPartialFile) {
  // Drive T: holds 64 KiB; the archive expands to 300 KB.
  std::string folder = ScratchFolder("full");
  std::string zip = folder + "\\big.zip";
  std::string data;
  // Decimal text of growing numbers until it passes 300000 bytes; it compresses well, so the ZIP
  // fits on C: while the output overflows T:.
  for (int i = 0; data.size() < 300000; ++i) data += std::to_string(i * 7919) + " ";
  WriteBytes(zip, WriteZip({ZipFile("big.txt", data), ZipFile("after.txt", "after")}));
  CHECK(ExtractArchive(zip.c_str(), "T:\\") == 0);
  std::string partial = Content("T:\\big.txt");
  CHECK(partial != "<none>" && partial.size() < data.size());
  // What was written is a prefix of the data: the bytes before the disk filled went out in order.
  CHECK(data.compare(0, partial.size(), partial) == 0);
  // after.txt is never started once big.txt fails.
  CHECK(!Exists("T:\\after.txt"));
  CHECK(DeleteFileA("T:\\big.txt"));  // closed
}

WINE_TEST(HostileNamesWriteNothingOutsideTheTarget) {
  std::string folder = ScratchFolder("hostile");
  std::string target = folder + "\\target\\";
  const char* names[] = {"../evil.txt", "sub/../../evil.txt", "..\\evil.txt", "C:evil.txt",
                         "C:\\wine-tests\\hostile\\evil.txt", "/wine-tests/hostile/evil.txt",
                         "\\wine-tests\\hostile\\evil.txt", "誠../evil.txt", ".. /evil.txt",
                         "evil.txt:stream", "CON", "nul.txt"};
  // Each name goes into its own archive between first.txt and last.txt, so every case shows where
  // extraction stops.
  for (const char* name : names) {
    std::string zip = folder + "\\hostile.zip";
    WriteBytes(zip, WriteZip({ZipFile("first.txt", "1"), ZipFile(name, "evil"), ZipFile("last.txt", "3")}));
    // The hostile entry stops extraction with 0: first.txt is written and last.txt never is.
    CHECK(ExtractArchive(zip.c_str(), target.c_str()) == 0);
    CHECK(Content(target + "first.txt") == "1");
    CHECK(!Exists(target + "last.txt"));
    // Only the archive and the target are beside each other: nothing escaped into the scratch
    // folder.
    CHECK(Listing(folder) == (std::vector<std::string>{"hostile.zip", "target"}));
    CHECK(Listing(target) == std::vector<std::string>{"first.txt"});
    // Neither the drive root nor the folder above the scratch folders gets the file.
    CHECK(!Exists("C:\\evil.txt") && !Exists("C:\\wine-tests\\evil.txt"));
    // first.txt is removed so the next name starts from an empty target.
    DeleteFileA((target + "first.txt").c_str());
  }
}

WINE_TEST(UnixDirectoriesAndFoldersWithoutEntriesAreCreated) {
  std::string folder = ScratchFolder("shapes");
  ZipEntry unixDirectory = ZipDirectory("unix");
  // The assignment replaces all attributes, so the only directory mark is the Unix mode 040755 in
  // the high half; the DOS bit is 0.
  unixDirectory.attributes = 040755u << 16;
  std::string zip = folder + "\\shapes.zip";
  // 誠信 has no entry of its own, so its folder must come from the file's path; "空/" is a folder
  // entry with no files under it.
  WriteBytes(zip, WriteZip({unixDirectory, ZipFile("誠信/誠.txt", "gbk"), ZipDirectory("空/")}));
  std::string target = folder + "\\";
  CHECK(ExtractArchive(zip.c_str(), target.c_str()) == 1);
  CHECK(IsDirectory(target + "unix"));
  CHECK(IsDirectory(target + "空"));
  CHECK(Content(target + "誠信\\誠.txt") == "gbk");
  CHECK(Listing(target + "誠信") == std::vector<std::string>{"誠.txt"});
}

WINE_TEST(AFolderEntryWhosePathHoldsAFileStops) {
  std::string folder = ScratchFolder("notafolder");
  std::string zip = folder + "\\x.zip";
  // The folder entry x/ meets the file x already written at that path.
  WriteBytes(zip, WriteZip({ZipFile("x", "file"), ZipDirectory("x/"), ZipFile("after.txt", "a")}));
  std::string target = folder + "\\t\\";
  CHECK(ExtractArchive(zip.c_str(), target.c_str()) == 0);
  CHECK(Content(target + "x") == "file");
  // x stays a file and after.txt is never written, so extraction stopped at the folder entry.
  CHECK(Listing(target) == std::vector<std::string>{"x"});
}

WINE_TEST(AMissingArchiveCreatesNothing) {
  std::string folder = ScratchFolder("missing");
  // A missing archive gives -1 and creates nothing, not even the target folder.
  CHECK(ExtractArchive((folder + "\\none.zip").c_str(), (folder + "\\t\\").c_str()) == -1);
  CHECK(Listing(folder).empty());
  WriteBytes(folder + "\\bad.zip", std::string(100, 'x'));
  CHECK(ExtractArchive((folder + "\\bad.zip").c_str(), (folder + "\\t\\u").c_str()) == 0);
  CHECK(IsDirectory(folder + "\\t\\u"));
}
