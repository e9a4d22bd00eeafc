#pragma once

class QColor;
class QScrollArea;

// Fills a scroll area's view with one colour, so that nothing of an earlier paint shows through
// between the scrolled widgets.
void fillViewport(QScrollArea *scroll, const QColor &colour);
