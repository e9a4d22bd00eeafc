#pragma once

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

// Pieces shared by the intro slides, the tour's cards and its completion dialog.
namespace onboarding_widgets {

// Centred, wrapped text painted with a left-to-right gradient of two colours.
class GradientTitle final : public QWidget {
public:
    GradientTitle(const QString &text, int pixelSize, QColor from, QColor to, QWidget *parent = nullptr);
    QString text() const { return _text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    QFont _font;
    QColor _from;
    QColor _to;
};

// A round picture: an icon in a disc filled with a gradient (or an image), with a soft glow.
class GlyphDisc final : public QWidget {
public:
    struct Look {
        QColor from;
        QColor to;
        QColor glow;
        double glowOpacity = 0.35;
        QColor glyphColour = Qt::white;
        QColor border = Qt::transparent;
        int glyphSize = 56;
        bool rounded = false; // a rounded square instead of a circle (images)
    };
    GlyphDisc(const QString &icon, int diameter, Look look, QWidget *parent = nullptr);
    GlyphDisc(const QPixmap &image, int side, Look look, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    QPixmap _image;
    int _diameter;
    Look _look;
};

// A wrapped, centred paragraph of our own text with a line height (the tables' texts, never outside text).
QLabel *paragraph(const QString &text, int pixelSize, const QColor &colour, double lineHeight,
                  QWidget *parent = nullptr);

} // namespace onboarding_widgets
