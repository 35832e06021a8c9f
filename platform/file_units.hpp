#pragma once
// Files on numbered units with sequential records, the way the engine's readers and writers use
// them. Formatted records are text lines ended by LF. Unformatted records carry a 4-byte length
// marker before and after the data (the common layout, so dump files can be read with usual tools).
// Every call returns the I/O status: 0 on success, an errno value on failure.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class OpenStatus { New, Old, Unknown };
enum class RecordForm { Formatted, Unformatted };

constexpr int kMaxUnit = 99;
constexpr int kEndOfFile = -1;

// "New" replaces or creates, "Old" needs an existing plain file (a directory gives EISDIR, a device,
// pipe or socket EINVAL), "Unknown" opens an existing file without
// truncating it or creates a new one. The file is positioned at its start; the first record written
// after an open, a rewind or a read ends the file there.
// Puts an already open stream (standard error, say) on a unit; closing the unit leaves the stream open.
int AttachUnit(int unit, std::FILE* stream);
int OpenUnit(int unit, const std::string& path, OpenStatus status, RecordForm form);
// Closes the unit; with remove the file is deleted. Harmless on a unit that is not open.
void CloseUnit(int unit, bool remove = false);
bool UnitIsOpen(int unit);
std::string UnitPath(int unit);
int RewindUnit(int unit);
int FlushUnit(int unit);

int WriteRecord(int unit, std::string_view text);
// Reads the next formatted record without its LF (and without a CR before it); kEndOfFile at the end.
int ReadRecord(int unit, std::string& text);

int WriteUnformatted(int unit, const void* data, std::size_t size);
// Reads the next unformatted record; kEndOfFile at the end, EIO for a damaged record.
int ReadUnformatted(int unit, std::vector<unsigned char>& data);

}  // namespace platform
