#pragma once
// A text of the windows in both languages, and the one the session's language picks.
#include <string>

#include "gui/display/settings.hpp"
#include "platform/utf8.hpp"

namespace tirmex {

struct Bilingual {
  const char* english;
  const char* french;
};

// The text of the session's language, as written (UTF-8).
inline const char* Pick(const Bilingual& b) { return GetLanguage() == 1 ? b.french : b.english; }

// The same text in Latin-1, as the window fonts draw it.
inline std::string Text(const Bilingual& b) { return platform::Latin1FromUtf8(Pick(b)); }

}  // namespace tirmex
