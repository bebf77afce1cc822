#pragma once

#include <string_view>

#include "dialogs/DialogService.h"

namespace tw {

// The pages about the language that "...Brainfuck" opens, in this order.
inline constexpr std::string_view kLanguageReferencePage = "https://esolangs.org/wiki/Brainfuck";
inline constexpr std::string_view kEncyclopaediaPage = "https://en.wikipedia.org/wiki/Brainfuck";

// The About box's two links; their captions are what the desktop is asked to open, so the
// mail link carries its scheme and opens a mail program.
inline constexpr std::string_view kHomePageLink = "https://tapewright.example.org/";
inline constexpr std::string_view kMailLink = "mailto:tapewright@example.org";

// "...Brainfuck": asks for both pages every time, the second also when the first fails; a page
// that nothing could open is reported in a box over `parent`.
void OpenBrainfuckPages(DialogService& dialogs, QWidget* parent);

}  // namespace tw
