#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QSet>

class QLabel;
class QVariantAnimation;
struct BilingualText;

// The card that explains how to read the fear-and-greed index: a heading, an introduction and
// seven panels of fixed text (one per band, then two of general advice). Any number of panels
// can be open; a body shows and hides at once while only its chevron turns. Nothing of it
// depends on the reading on screen.
class FGInterpretationSection final : public QFrame {
    Q_OBJECT
public:
    // The cyan of the card's border and glow and of the sentiment screen's separators.
    static inline const QColor accent{0x00, 0xC2, 0xFF};
    static constexpr int panelCount = 7;
    static constexpr int chevronMs = 200;

    explicit FGInterpretationSection(QWidget *parent = nullptr);

    const QSet<int> &openPanels() const { return _open; }
    bool isOpen(int index) const { return _open.contains(index); }
    // Opens or closes one panel, as a tap on its header does.
    void toggle(int index);
    QWidget *header(int index) const { return _headers.value(index); }
    QWidget *body(int index) const { return _bodies.value(index); }
    // How far the panel's chevron has turned: 0 pointing down, 1 half a turn.
    qreal chevronTurn(int index) const;
    QVariantAnimation *controller(int index) const { return _controllers.value(index); }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *text(const BilingualText &text, QLabel *label);
    void retranslate();

    QList<QVariantAnimation *> _controllers;
    QSet<int> _open;
    QList<QWidget *> _headers;
    QList<QWidget *> _bodies;
    // Every label with the text it shows, so a change of language only sets texts.
    QList<QPair<QLabel *, const BilingualText *>> _texts;
};
