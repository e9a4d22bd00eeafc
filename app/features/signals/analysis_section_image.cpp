#include "features/signals/analysis_section_image.h"

#include "features/signals/trading_view_snapshot_resolver.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/image_zoom_dialog.h"
#include "widgets/network_image.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int boxHeight = 300;

QCoro::Task<> resolveInto(QPointer<AnalysisSectionImage> self, QString link, bool force,
                          std::function<void(AnalysisSectionImage *, std::optional<QString>)> done) {
    const std::optional<QString> address = co_await TradingViewSnapshotResolver::resolveImageUrl(link, force);
    if (self)
        done(self, address);
}

} // namespace

AnalysisSectionImage::AnalysisSectionImage(const QString &link, QWidget *parent)
    : QWidget(parent), _link(link), _image(new NetworkImage(this)), _noAddress(new QWidget(this)) {
    setObjectName(QStringLiteral("analysis_section_image"));
    const S &s = S::of(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _image->setFit(NetworkImage::Fit::Contain);
    _image->setBoxHeight(boxHeight);
    // The two failure texts read the same in both languages.
    _image->setFailureBox({boxHeight, QStringLiteral("error_outline"), QStringLiteral("Błąd obrazu"),
                           s.signalChartTryAgain(), OrvantaTheme::primary});
    connect(_image, &NetworkImage::retryRequested, this, [this] { resolve(true); });
    connect(_image, &NetworkImage::clicked, this, [this] {
        ImageZoomDialog::open(_image->image(), 0.8, this)->setObjectName(QStringLiteral("tv_snapshot"));
    });
    column->addWidget(_image);

    _noAddress->setObjectName(QStringLiteral("analysis_image_missing"));
    _noAddress->setFixedHeight(boxHeight);
    _noAddress->setAttribute(Qt::WA_StyledBackground);
    _noAddress->setStyleSheet(QStringLiteral("#analysis_image_missing { background: rgba(0, 0, 0, 90); border-radius:"
                                             " 12px; border: 1px solid rgba(255, 255, 255, 20); }"));
    auto *box = new QVBoxLayout(_noAddress);
    box->addStretch();
    auto *icon = new QLabel(_noAddress);
    icon->setPixmap(Icons::pixmap(QStringLiteral("hide_image"), 40, OrvantaTheme::textDisabled));
    icon->setAlignment(Qt::AlignCenter);
    box->addWidget(icon);
    auto *text = new QLabel(QStringLiteral("Nie udało się załadować obrazu"), _noAddress);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; background: transparent; border: none;")
                            .arg(OrvantaTheme::hex(OrvantaTheme::textSecondary)));
    box->addWidget(text);
    auto *retry = new QPushButton(Icons::icon(QStringLiteral("refresh"), OrvantaTheme::onPrimary),
                                  s.signalChartTryAgain(), _noAddress);
    retry->setObjectName(QStringLiteral("analysis_image_retry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                       " padding: 8px 16px; font-weight: 600; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::primary), OrvantaTheme::hex(OrvantaTheme::onPrimary)));
    connect(retry, &QPushButton::clicked, this, [this] { resolve(true); });
    box->addWidget(retry, 0, Qt::AlignHCenter);
    box->addStretch();
    _noAddress->hide();
    column->addWidget(_noAddress);
    resolve(false);
}

bool AnalysisSectionImage::showsNoAddressBox() const {
    return !_noAddress->isHidden();
}

void AnalysisSectionImage::resolve(bool force) {
    _loading = true;
    _noAddress->hide();
    _image->show();
    _image->showLoading();
    runDetached(resolveInto(this, _link, force, [](AnalysisSectionImage *self, std::optional<QString> address) {
        self->_resolved = address;
        self->_loading = false;
        if (address && !address->isEmpty()) {
            self->_image->setUrl(QUrl(*address));
        } else {
            self->_image->setUrl({});
            self->_image->hide();
            self->_noAddress->show();
        }
    }));
}
