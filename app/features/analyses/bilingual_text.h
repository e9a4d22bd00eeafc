#pragma once

#include <QString>

// One text of a screen's own table of Polish and English texts.
struct BilingualText {
    const char *pl;
    const char *en;

    QString of(bool polish) const { return QString::fromUtf8(polish ? pl : en); }
};
