#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include "widgets/zoom_geometry.h"

class QLabel;
class QFrame;

// A trader's how-to text: Markdown with pictures. A picture whose address begins with "assets/" is
// one of the application's own files, shown with a zoom badge and opened full screen on a tap; any
// other address is never fetched and shows as a "network image" box with the address. Links open
// nothing.
namespace trader_hubs {

enum class PictureKind { Asset, Network };
PictureKind pictureKind(const QString &address);
// The file of an "assets/..." address in the application's asset folder; empty for any other
// address and for one that would leave the folder.
QString assetFile(const QString &address);

// The text cut at its picture references, in order: Markdown runs and pictures.
struct HowToBlock {
    bool isPicture = false;
    QString text; // the Markdown, or the picture's address
};
QList<HowToBlock> splitHowTo(const QString &markdown);

class HowToMarkdownView final : public QWidget {
    Q_OBJECT
public:
    // `polish` chooses the texts of the picture boxes and the viewer.
    HowToMarkdownView(const QString &markdown, bool polish, QWidget *parent = nullptr);
};

// The how-to card: the text over a dark gradient with the risk warning under it; `body` replaces
// the text (a placeholder) when given.
QWidget *howToCard(const QString &markdown, bool polish, QWidget *parent, QWidget *body = nullptr);
QString riskWarning(bool polish);

// One picture of the how-to text. Object names: "howto_asset_picture" (with "howto_zoom_badge"),
// "howto_picture_error" for an asset that cannot be loaded and "howto_network_picture".
class HowToPicture final : public QWidget {
    Q_OBJECT
public:
    HowToPicture(const QString &address, bool polish, QWidget *parent = nullptr);

    QString address() const { return _address; }
    bool isLoaded() const { return !_image.isNull(); }
    bool hasHeightForWidth() const override { return isLoaded(); }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void opened(QWidget *viewer);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _address;
    bool _polish;
    QImage _image;
    QLabel *_badge = nullptr;
};

// The zoom-and-pan view of one picture: it opens fitted, zooms out no further than fitted and in
// up to twice the scale that covers the view. Wheel or +/- zoom, dragging pans.
class ZoomView final : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Loaded, Failed };

    explicit ZoomView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    void setFailed();
    State state() const { return _state; }
    // The share of the picture's bytes read; 0 while its size is unknown.
    qreal loadedFraction() const { return _state == State::Loaded ? 1.0 : 0.0; }

    qreal scale() const { return _zoom.scale; }
    qreal fitScale() const;
    qreal maxScale() const;
    void zoomBy(qreal factor, QPointF anchor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    State _state = State::Loading;
    QImage _image;
    ZoomGeometry _zoom;
    bool _fitted = true; // follows the view's size until the user zooms
    QPointF _lastAt;
};

// The full-screen page of one asset picture: a black bar titled "Instrukcja" / "Instructions" with a
// back arrow over the zoom view; an error icon, "Nie można załadować obrazka" / "Cannot load image"
// and the address when the asset cannot be loaded.
class InstructionViewer final : public QWidget {
    Q_OBJECT
public:
    InstructionViewer(const QString &address, bool polish, QWidget *parent = nullptr);

    // Pushes the viewer over the context's screen (or shows it as a window without a navigator).
    static InstructionViewer *open(QWidget *context, const QString &address, bool polish);

    ZoomView *view() const { return _view; }
    QString title() const;

private:
    void load();

    QString _address;
    bool _polish;
    QLabel *_title;
    ZoomView *_view;
    QWidget *_error;
};

} // namespace trader_hubs
