#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class NetworkImage;
class QLabel;

// A chart link of an analysis shown as its image: resolved once when it starts (again, fresh, by
// its retry button), loaded through the disk cache into a 300 px box, opened full screen on a tap.
// A link that gives no image, or an image that does not load, shows a box with a retry button.
class AnalysisSectionImage final : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisSectionImage(const QString &link, QWidget *parent = nullptr);

    bool isLoading() const { return _loading; }
    std::optional<QString> resolvedUrl() const { return _resolved; }
    NetworkImage *image() const { return _image; }
    bool showsNoAddressBox() const;

private:
    void resolve(bool force);

    const QString _link;
    std::optional<QString> _resolved;
    bool _loading = false;
    NetworkImage *_image;
    QWidget *_noAddress;
};
