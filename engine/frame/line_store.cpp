/*
 * Owns one heap block of characters and sets the shared input text up over it, so both work on the
 * same memory. InitLineStore has to succeed before GetStoredLine can return text. The line count
 * and load status are kept here but set by callers, and ReleaseLineStore puts all fields back to
 * their defaults.
 */
#include "engine/frame/line_store.hpp"

#include <cstring>
#include <new>

#include "engine/frame/text_grid.hpp"
#include "engine/frame/window_port.hpp"

namespace tirmex {
namespace {

struct LineStore {
  char* buffer = nullptr;
  int capacity = 0;
  int width = 0;
  int lineCount = 0;
  int loadStatus = kLoadStatusLoaded;
};
LineStore gStore;

}  // namespace

bool InitLineStore(int lines, int width) {
  gStore.capacity = lines;
  gStore.width = width;
  delete[] gStore.buffer;
  gStore.buffer = new (std::nothrow) char[static_cast<std::size_t>(lines) * static_cast<std::size_t>(width)];
  if (gStore.buffer == nullptr) {
    gStore.capacity = 0;
    return false;
  }
  InitInputText(gStore.buffer, lines, width, 8);
  return true;
}

int GetStoredLineCount() { return gStore.lineCount; }
void SetStoredLineCount(int count) { gStore.lineCount = count; }

void GetStoredLine(int i, FixedText<80>& line) {
  line.Blank();
  if (gStore.buffer == nullptr || i < 0 || i >= gStore.lineCount || i >= gStore.capacity) return;
  // The line array gives the row that holds line i: with width 80, an entry of 5 means the text
  // starts at offset 400.
  int row = GetInputLineArray()[i];
  if (row < 0 || row >= gStore.capacity) return;
  // A narrower store leaves the rest of the line blank, a wider one is cut at 80.
  int n = gStore.width < 80 ? gStore.width : 80;
  std::memcpy(line.Data(), gStore.buffer + static_cast<std::size_t>(row) * gStore.width, n);
}

char* GetLineStoreBuffer() { return gStore.buffer; }
int GetLineStoreCapacity() { return gStore.capacity; }
int GetLineStoreWidth() { return gStore.width; }
int GetLoadStatus() { return gStore.loadStatus; }
void SetLoadStatus(int status) { gStore.loadStatus = status; }

void ReleaseLineStore() {
  Windows().FreePlotBuffers();
  FreeInputText();
  delete[] gStore.buffer;
  gStore = LineStore{};
}

}  // namespace tirmex
