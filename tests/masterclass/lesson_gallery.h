/*
 * Returns one fixed Polish lesson as a string, with line feeds between the lines and none at the
 * end. Ordinary headings, bullets, table rows and steps stand next to lines that are easily read
 * as another kind. It takes no input and keeps no state, so each caller gets the same text.
 */
#pragma once

// A lesson text that uses every line kind of the lesson markup, for looking at the renderer and
// for measuring it.

#include <QString>

namespace masterclass_testing {

// The odd lines are deliberate: "3 straty" reads as an emoji line with the marker "3", "-5%" as a
// bullet, and "0.01 lot" as item 0 with the text "01 lot". The last line ends in an unpaired "**",
// which stays as text.
inline QString lessonGallery() {
    return QStringLiteral("# Zarządzanie ryzykiem\n"
                          "Każda pozycja zaczyna się od pytania: **ile mogę stracić?** Reszta to szczegóły.\n"
                          "\n"
                          "## Wielkość pozycji\n"
                          "### Zasada jednego procenta\n"
                          "> Ryzykuj najwyżej **1%** kapitału na jedną transakcję.\n"
                          "**Pamiętaj:**\n"
                          "🎯 Cel: przetrwać serię strat\n"
                          "3 straty z rzędu to nic nadzwyczajnego\n"
                          "- stop loss ustawiasz **przed** wejściem\n"
                          "• wielkość liczysz z odległości do stopu\n"
                          "-5% to już sygnał ostrzegawczy\n"
                          "---\n"
                          "| Kapitał | Ryzyko 1% | Ryzyko 2% |\n"
                          "|---|---|---|\n"
                          "| 10 000 zł | 100 zł | 200 zł |\n"
                          "| 50 000 zł | 500 zł | **1 000 zł** |\n"
                          "\n"
                          "1. Wyznacz poziom stopu\n"
                          "2. Policz odległość w pipsach\n"
                          "12. Podziel ryzyko przez wartość pipsa\n"
                          "0.01 lot to mikrolot\n"
                          "```\n"
                          "    cena < stop && wejście > 0\n"
                          "```\n"
                          "⚠️ Dźwignia działa w obie strony, a a **b** c **d zostaje jak jest.");
}

} // namespace masterclass_testing
