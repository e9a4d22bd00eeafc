#pragma once

#include <QColor>
#include <QFrame>

// The accent of a NeoCard.
enum class NeoAccent { none, orange, red, green, yellow };
QColor neoAccentColor(NeoAccent accent); // invalid for none

// A dark card with an accent border and glow; the skeleton form stands in while its content loads.
class NeoCard final : public QFrame {
    Q_OBJECT
public:
    NeoCard(QWidget *child, NeoAccent accent = NeoAccent::none, bool skeleton = false, QWidget *parent = nullptr);

    NeoAccent accent() const { return _accent; }
    bool isSkeleton() const { return _skeleton; }
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NeoAccent _accent;
    bool _skeleton;
};

// A section title above a group of cards.
class NeoSectionHeader final : public QFrame {
    Q_OBJECT
public:
    explicit NeoSectionHeader(const QString &title, QWidget *parent = nullptr);
    QString title() const;
};
