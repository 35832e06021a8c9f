#pragma once
// The command-line retype prompt: when the command line is wrong at session start no window exists
// yet, so a small window of its own, "TIRMEX error", shows the message above a text field in which
// the user types a new line; Return ends it. Each call opens and closes its own display connection;
// the window and the field are made at the first call and only hidden afterwards.
namespace tirmex {

constexpr int kPromptReplySize = 256;  // the field's 255 characters and the NUL
constexpr int kPromptAreaWidth = 800;
constexpr int kPromptAreaHeight = 600;

// Shows the prompt and edits the reply (emptied first) until Return. With no display to show it on,
// the prompt goes to the error stream with the reason, and the program ends with status 1.
void ShowErrorPrompt(const char* prompt, char* reply);
void LayoutErrorPrompt(const char* prompt);
void DrawErrorPrompt(const char* prompt);

// The prompt's window (0 before the first call) and its text field (-1 before it).
unsigned GetErrorPromptWindow();
int GetErrorPromptField();
// A new window session: the window and the field are made again at the next call.
void ResetErrorPrompt();

}  // namespace tirmex
