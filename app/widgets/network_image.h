#pragma once

#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QPushButton;
class QLabel;
class QVariantAnimation;

// An image loaded from the network through the application's disk cache (QNetworkDiskCache, so a
// picture seen once shows again without a download, also after a restart). While it loads, a dark
// box with a spinner; when it cannot be loaded, a box with an optional icon and text and a retry
// button; once loaded, the picture fades in, scaled to the widget's width (the height follows),
// fitted inside a fixed box or cropped to fill the widget. A click on the loaded picture emits
// clicked(). Only absolute http(s) addresses are fetched (file:, data: and relative paths fail at
// once); a body past maxBytes, a transfer that stalls and a body that is no picture fail too, and
// so does a picture of more than maxPixels, told by its header before anything is decoded (its
// failure box offers no retry).
//
// Owners that must do more than load again on a retry (resolve a link first, say) connect
// retryRequested() and call setUrl() themselves; without a connection the retry loads again.
class NetworkImage final : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Loaded, Failed };
    enum class Fit {
        Width,   // as wide as the widget, as high as the picture's aspect asks
        Contain, // inside a box of boxHeight, aligned left
        Cover,   // cropped to fill the widget, the middle of the picture kept
    };
    struct FailureBox {
        int height = 100;
        QString icon;       // a Material icon name, none when empty
        QString text;       // none when empty
        QString buttonText; // the retry button's label, with a refresh icon
        QColor buttonColour;
        QColor iconColour; // grey when invalid
        int iconSize = 36;
        bool showsRetry = true;
    };

    static constexpr qint64 maxBytes = 10 * 1024 * 1024;
    // 6000 x 4000: past it a few kilobytes could claim gigabytes once decoded.
    static constexpr qint64 maxPixels = 24'000'000;
    static constexpr std::chrono::milliseconds defaultStallTimeout{20000};

    explicit NetworkImage(QWidget *parent = nullptr);
    explicit NetworkImage(Fit fit, QWidget *parent = nullptr);
    ~NetworkImage() override;

    void setFit(Fit fit);
    // The height of the loading box (and of the picture's box for Fit::Contain).
    void setBoxHeight(int height);
    void setSpinnerColour(const QColor &colour);
    void setFailureBox(const FailureBox &box);
    // Without boxes nothing is drawn while loading or after a failure: a cover leaves its place empty.
    void setShowsBoxes(bool shows);

    // An absolute http or https address with a host: the only kind ever fetched.
    static bool isLoadable(const QUrl &url);

    // Loads the address (again from the cache when it is there); an empty address shows nothing,
    // one that is not http(s) fails without a request.
    void setUrl(const QUrl &url);
    // Shows the loading box without loading anything: the owner is still finding the address.
    void showLoading();
    void reload();

    State state() const { return _state; }
    // Failed because the picture has more than maxPixels.
    bool isTooLarge() const { return _state == State::Failed && _tooLarge; }
    // The picture in `bytes` when its header tells a size of at most `pixelLimit` pixels; none for
    // a larger one (with `tooLarge` set) and for bytes that are no picture.
    static std::optional<QImage> decodeBounded(const QByteArray &bytes, qint64 pixelLimit, bool *tooLarge = nullptr);
    QUrl url() const { return _url; }
    QImage image() const { return _image; }
    QPushButton *retryButton() const { return _retry; }
    // Where the picture is drawn inside the widget (empty before it has loaded).
    QRect pictureRect() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The manager every network image shares, with the disk cache in the user's cache folder.
    static QNetworkAccessManager *network();
    // Forgets every picture kept: the disk cache (also what earlier runs left there) and the
    // decoded pixmaps in memory. Answers whether the disk cache is empty afterwards.
    static bool clearCache();
    // For tests: another cache folder (applies to the next manager made) and no shared manager.
    static void setCacheFolderForTesting(const QString &folder);
    // A transfer that receives nothing for this long is abandoned (shorter in tests).
    static void setStallTimeoutForTesting(std::chrono::milliseconds timeout);

Q_SIGNALS:
    void stateChanged(NetworkImage::State state);
    void clicked();
    void retryRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setState(State state);
    // Fetches the address; `load` stands for this request: once it is gone, so is the request.
    QCoro::Task<> fetch(QUrl url, QObject *load);
    // Shows the fetched body, none when the fetch failed.
    void finished(const std::optional<QByteArray> &bytes);
    void abandonLoad();
    void placeFailureBox();

    Fit _fit = Fit::Width;
    bool _tooLarge = false;
    int _boxHeight = 200;
    QColor _spinnerColour;
    FailureBox _failureBox;
    bool _showsBoxes = true;
    State _state = State::Empty;
    QUrl _url;
    QImage _image;
    QPointer<QObject> _load; // of the request under way
    qreal _opacity = 1;
    qreal _spin = 0;
    QVariantAnimation *_fade;
    QVariantAnimation *_spinner;
    QWidget *_failure;
    QLabel *_failureIcon;
    QLabel *_failureText;
    QPushButton *_retry;
};
