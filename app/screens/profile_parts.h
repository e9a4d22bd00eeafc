#pragma once

#include "features/social/country_entry.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class NetworkImage;
class QPainter;
class ProgressRing;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The pieces of the profile screen that draw themselves.
namespace profile_parts {

// The 88-px round avatar: the image at its address, and the initials on the cyan gradient where
// there is none or while it loads or fails; a camera badge at the lower right, and a dark cover
// with a turning ring while an upload runs (when it takes no clicks).
class AvatarView final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int diameter = 88;

    explicit AvatarView(QWidget *parent = nullptr);

    void setInitials(const QString &initials);
    QString initials() const { return _initials; }
    // An empty address shows the initials only.
    void setImageUrl(const QUrl &url);
    QUrl imageUrl() const;
    void setUploading(bool uploading);
    bool isUploading() const { return _uploading; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _initials;
    bool _uploading = false;
    NetworkImage *_image;
    QWidget *_cover;
    ProgressRing *_ring;
};

// One row of the quick actions: the icon in a tinted square, the title over the subtitle, and a
// chevron. A click runs the action.
class ActionTile final : public QAbstractButton {
    Q_OBJECT
public:
    ActionTile(const QString &objectName, const QString &icon, const QColor &colour, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle);
    QString title() const;
    QString subtitle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString _icon;
    QColor _colour;
    QLabel *_title;
    QLabel *_subtitle;
    bool _hovered = false;
};

// Paints the dark, top-rounded ground of a bottom sheet over `rect`.
void paintSheetGround(QPainter &painter, const QRect &rect);

// The country picker's sheet: a handle, a search field (focused at once) and the matching
// countries, the selected one highlighted. A tap on a row reports its code.
class CountryPickerSheet final : public QWidget {
    Q_OBJECT
public:
    CountryPickerSheet(QString languageCode, std::optional<QString> selectedCode,
                       std::function<void(const QString &code)> onSelected, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return _search; }
    // The codes of the rows shown, in order.
    QStringList shownCodes() const;
    QAbstractButton *rowFor(const QString &code) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fill();

    QString _languageCode;
    std::optional<QString> _selectedCode;
    std::function<void(const QString &)> _onSelected;
    QString _query;
    QLineEdit *_search;
    QWidget *_list;
    QVBoxLayout *_rows;
};

// A static grey shape of the loading placeholder: a bar of the given width, a block across the
// width, or a chip.
class ShimmerShape final : public QWidget {
public:
    enum class Kind { Line, Block, Chip };
    ShimmerShape(Kind kind, int width, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind _kind;
};

} // namespace profile_parts
