/*
 * Keeps a fixed table of stdio streams indexed by unit number and moves whole records through
 * them. Opening or attaching fills a slot, closing empties it, and the record calls look the slot
 * up first and return EBADF when it is empty. Reads and writes share one stream position, and a
 * flag in the slot carries the rule that a write following an open, a rewind or a read cuts off
 * whatever lay beyond it. The table is shared by the whole process and has no lock.
 */
#include "platform/file_units.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

struct UnitFile {
  std::FILE* file = nullptr;
  std::string path;
  RecordForm form = RecordForm::Formatted;
  // Set by an open, a rewind and a read, and cleared by the first write, so a run of writes
  // truncates only once.
  bool mustTruncate = true;  // the next write ends the file at the current position
  bool attached = false;     // a stream the unit does not own
  bool plain = true;         // a plain file (a device or a pipe cannot be truncated)
};

// A null file marks a free slot; the extra element makes kMaxUnit itself a valid unit.
UnitFile gUnits[kMaxUnit + 1];

UnitFile* Open(int unit) {
  if (unit < 0 || unit > kMaxUnit || gUnits[unit].file == nullptr) return nullptr;
  return &gUnits[unit];
}

// Makes the position the end of the file before a record goes out. After a rewind of a file with
// three records, writing one leaves just that one.
int BeforeWrite(UnitFile& u) {
  if (!u.mustTruncate || u.attached || !u.plain) return 0;
  long pos = std::ftell(u.file);
  if (pos < 0) return errno;
  std::fflush(u.file);
  if (ftruncate(fileno(u.file), pos) != 0) return errno;
  // ftruncate works beneath the stream, so the seek brings stdio back to the cut; it also permits
  // the change from reading to writing.
  std::fseek(u.file, pos, SEEK_SET);
  u.mustTruncate = false;
  return 0;
}

// Must run before the read itself: a cleared flag means the last transfer was a write. Setting it
// makes a later write cut the file right after the record read.
void AfterRead(UnitFile& u) {
  if (!u.mustTruncate && !u.attached) {
    // switching from writing to reading needs a positioning call on a stdio stream
    std::fseek(u.file, 0, SEEK_CUR);
  }
  u.mustTruncate = true;
}

}  // namespace

int AttachUnit(int unit, std::FILE* stream) {
  if (unit < 0 || unit > kMaxUnit || stream == nullptr) return EBADF;
  CloseUnit(unit);
  gUnits[unit] = UnitFile{stream, "", RecordForm::Formatted, false, true};
  return 0;
}

int OpenUnit(int unit, const std::string& path, OpenStatus status, RecordForm form) {
  if (unit < 0 || unit > kMaxUnit) return EBADF;
  // The old file is closed before the new path is examined, so its buffered records are on file if
  // the path is the same. A failed open therefore leaves the unit closed.
  CloseUnit(unit);
  if (path.empty()) return ENOENT;
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  // A file to read must be a plain file: a device or a pipe may never end (/dev/zero) or never
  // answer, and the reader would wait or fill the memory for ever.
  if (status == OpenStatus::Old && exists && !S_ISREG(st.st_mode)) return EINVAL;
  std::FILE* f = nullptr;
  switch (status) {
    case OpenStatus::Old:
      if (!exists) return ENOENT;
      f = std::fopen(path.c_str(), "r+b");
      // A file without write permission can still be read; writing a record to it then returns an
      // error.
      if (f == nullptr && errno == EACCES) f = std::fopen(path.c_str(), "rb");
      break;
    case OpenStatus::New:
      f = std::fopen(path.c_str(), "w+b");
      break;
    case OpenStatus::Unknown:
      if (exists) {
        f = std::fopen(path.c_str(), "r+b");
        if (f == nullptr && errno == EACCES) f = std::fopen(path.c_str(), "rb");
      } else {
        f = std::fopen(path.c_str(), "w+b");
      }
      break;
  }
  if (f == nullptr) return errno != 0 ? errno : EIO;
  struct stat opened {};
  // Asks the opened stream, not the path, since the file may not have existed at the earlier stat.
  bool plain = ::fstat(fileno(f), &opened) != 0 || S_ISREG(opened.st_mode);
  gUnits[unit] = UnitFile{f, path, form, true, false, plain};
  return 0;
}

void CloseUnit(int unit, bool remove) {
  UnitFile* u = Open(unit);
  if (u == nullptr) return;
  if (u->attached) {
    std::fflush(u->file);
    *u = UnitFile{};
    return;
  }
  std::fclose(u->file);
  // The path is needed here, so the slot is reset only afterwards.
  if (remove) std::remove(u->path.c_str());
  *u = UnitFile{};
}

bool UnitIsOpen(int unit) { return Open(unit) != nullptr; }

std::string UnitPath(int unit) {
  UnitFile* u = Open(unit);
  return u != nullptr ? u->path : std::string();
}

int RewindUnit(int unit) {
  UnitFile* u = Open(unit);
  if (u == nullptr) return EBADF;
  std::fflush(u->file);
  std::rewind(u->file);
  // Rewinding leaves the contents intact, so the records can be read again; only a following write
  // discards them.
  u->mustTruncate = true;
  return 0;
}

int FlushUnit(int unit) {
  UnitFile* u = Open(unit);
  if (u == nullptr) return EBADF;
  return std::fflush(u->file) == 0 ? 0 : errno;
}

int WriteRecord(int unit, std::string_view text) {
  UnitFile* u = Open(unit);
  if (u == nullptr) return EBADF;
  if (int rc = BeforeWrite(*u)) return rc;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), u->file) != text.size()) return errno ? errno : EIO;
  if (std::fputc('\n', u->file) == EOF) return errno ? errno : EIO;
  return 0;
}

int ReadRecord(int unit, std::string& text) {
  UnitFile* u = Open(unit);
  if (u == nullptr) return EBADF;
  AfterRead(*u);
  text.clear();
  int c;
  // Tells an empty line, which is a record, from the end of the file. A last line without LF also
  // counts as a record.
  bool any = false;
  while ((c = std::fgetc(u->file)) != EOF) {
    any = true;
    if (c == '\n') break;
    text += static_cast<char>(c);
  }
  if (c == EOF) {
    if (std::ferror(u->file)) return errno ? errno : EIO;
    if (!any) return kEndOfFile;
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return 0;
}

int WriteUnformatted(int unit, const void* data, std::size_t size) {
  UnitFile* u = Open(unit);
  if (u == nullptr) return EBADF;
  // The length has to fit the signed 4-byte marker, and this is checked before anything is
  // truncated or written.
  if (size > 0x7fffffffu) return EFBIG;
  if (int rc = BeforeWrite(*u)) return rc;
  // The same marker goes on both sides: 10 bytes of data take 18 in the file.
  std::int32_t marker = static_cast<std::int32_t>(size);
  if (std::fwrite(&marker, 4, 1, u->file) != 1) return errno ? errno : EIO;
  if (size > 0 && std::fwrite(data, 1, size, u->file) != size) return errno ? errno : EIO;
  if (std::fwrite(&marker, 4, 1, u->file) != 1) return errno ? errno : EIO;
  return 0;
}

int ReadUnformatted(int unit, std::vector<unsigned char>& data) {
  UnitFile* u = Open(unit);
  if (u == nullptr) return EBADF;
  AfterRead(*u);
  std::int32_t head = 0, tail = 0;
  std::size_t got = std::fread(&head, 1, 4, u->file);
  // No bytes at all is a regular end; one to three bytes are a marker cut short and give EIO.
  if (got == 0 && std::feof(u->file)) return kEndOfFile;
  if (got != 4 || head < 0) return EIO;
  // A record longer than the rest of the file is damaged: never allocate for it.
  long here = std::ftell(u->file);
  struct stat st {};
  // The 4 is the closing marker: a head of 100 needs 104 more bytes, so 103 left gives EIO.
  if (here < 0 || ::fstat(fileno(u->file), &st) != 0 || static_cast<long long>(head) + 4 > st.st_size - here) return EIO;
  data.resize(static_cast<std::size_t>(head));
  if (head > 0 && std::fread(data.data(), 1, data.size(), u->file) != data.size()) return EIO;
  if (std::fread(&tail, 1, 4, u->file) != 4 || tail != head) return EIO;
  return 0;
}

}  // namespace platform
