#pragma once
// The settings file "tirmex.ini" in the working directory: window positions and sizes per screen
// resolution and caption size, and named values, of which the language is used.
#include <string>

namespace tirmex {

constexpr int kSettingsMaxLines = 1000;
constexpr int kSettingsLineWidth = 255;

// The text after "=" of the key's line in the section; false when there is none.
bool ReadSettingsFile(const std::string& section, const std::string& key, std::string& value);
// Replaces or adds the entry lines in the section and rewrites the file; false when it cannot.
bool WriteSettingsFile(const std::string& section, int count, const std::string* lines);
bool LoadSettingsValue(const std::string& name, int& value);
bool SaveSettingsValue(const std::string& name, int value);
void LoadWindowPosSize(int windowId, int& x, int& y, int& width, int& height);
// Only a saved geometry: false, with the outputs untouched, when the file holds none for the window.
bool LoadSavedWindowPosSize(int windowId, int& x, int& y, int& width, int& height);
bool SaveWindowPosSize(int windowId, int x, int y, int width, int height);
int GetResolutionClass(int screenWidth, int screenHeight);
// The screen the windows are placed on (no display: the resolution class is -1).
void SetScreenSize(int width, int height, int largeCaption);
void LoadLanguage();
// Language of every bilingual text: 0 English, 1 French.
int GetLanguage();
int GetLanguageF(const void* unused = nullptr);
void SaveLanguage();
void ComputeScreenSizeClass(int screenWidth, int screenHeight);
int GetScreenSizeClass();
// A fresh process state (tests run sessions one after another).
void ResetSettingsState();
// The settings file's name ("tirmex.ini"), in the working directory.
std::string SettingsFileName();

}  // namespace tirmex
