#pragma once
// The main editbox's block selection and the editor's one cut buffer. The style decides how a block
// is painted, copied, deleted and pasted: Whole lines once it spans lines, a Rect of columns, or a
// Cursor stream from one position to another.

namespace tirmex {

constexpr int kBlockWhole = 0;
constexpr int kBlockRect = 1;
constexpr int kBlockCursor = 2;

// Block commands.
constexpr int kBlockCopy = 0;
constexpr int kBlockPaste = 1;
constexpr int kBlockClear = 2;
constexpr int kBlockFree = 3;

struct BlockDescriptor {
  int style = 0;
  int cells = 0;
  int lines = 0;
  int width = 0;
  int firstLineWidth = 0;  // Cursor, else 0
  int lastLineWidth = 0;   // Cursor, else 0
  int firstLine = 0;
  int firstColumn = 0;
  int firstLineStart = 0;  // Cursor, else 0
};

void ExtendBlockSelection(int box, int fromColumn, int fromLine, int toColumn, int toLine);
void ClearBlockSelection();
int IsBlockActive();
int IsLineInBlock(int line);
int IsCellInBlock(int line, int column);
int BlockLineStart(int line);
int BlockLineWidth(int line);
int BlockFirstLine();
int BlockLineCount();
int BlockCellCount();
BlockDescriptor* GetBlockDescriptor();
int GetBlockStyle();
int BlockStyleCount();
const char* BlockStyleName(int style);
const char* CurrentBlockStyleName();
void SetBlockStyleByName(const char* name);
void RepaintBlockSelection(int box, int full);
void PaintBlockSpan(int box, int line, int column, int count, int selected);
void BlockCommand(int operation);
void EditClearCommand();
void EditBlockCommand(int operation);
void FreeCutBuffer();
void DeleteBlock();
int CanPasteHere();
void PasteBlock();
// The line commands of the main box: Ctrl+D cuts the cursor line, Ctrl+Y collects lines.
void CutCursorLine();
void YankCursorLine();
// The cut buffer's characters and shape (empty when not filled).
const char* CutBufferText();
const BlockDescriptor& CutBufferShape();
int IsCutBufferFilled();
// Forgets the selection, the cut buffer and the style (a new session).
void ResetBlockSelection();

}  // namespace tirmex
