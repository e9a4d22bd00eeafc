#include "features/journal/journal_widgets.h"

#include "l10n/s.h"
#include "supabase/backend_error.h"
#include "supabase/reachability.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/progress_ring.h"
#include "widgets/server_unreachable_notice.h"
#include "widgets/side_column_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using Theme = OrvantaTheme;

namespace journal_ui {

BusyButton::BusyButton(const QString &objectName, const QString &text, const QColor &fill, QWidget *parent)
    : QPushButton(text, parent), _text(text), _ring(new ProgressRing(18, this)) {
    setObjectName(objectName);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    _ring->setColour(fill == Theme::deskAccent ? Theme::deskTextBright : Theme::deskAccent);
    _ring->hide();
    setStyleSheet(Theme::css(QStringLiteral("QPushButton { background: %1; color: @deskTextBright; border: none;"
                                            " border-radius: 8px; padding: 8px 16px; font-size: 14px;"
                                            " font-weight: 600; }"
                                            "QPushButton:hover { background: %2; }"
                                            "QPushButton:disabled { background: %3; }"))
                      .arg(Theme::hex(fill), Theme::hex(fill.lighter(112)), Theme::rgba(fill, 0.55)));
}

void BusyButton::setBusy(bool busy) {
    _busy = busy;
    setEnabled(!busy);
    setText(busy ? QString() : _text);
    _ring->setVisible(busy);
}

void BusyButton::resizeEvent(QResizeEvent *event) {
    QPushButton::resizeEvent(event);
    const QSize hint = _ring->sizeHint();
    _ring->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
}

QWidget *card(const QString &objectName, const QString &title, const QList<QWidget *> &children, const QString &icon,
              int spacing) {
    auto *frame = new QFrame;
    frame->setObjectName(objectName);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(Theme::css(QStringLiteral("QFrame#%1 { background: @deskSurface; border: 1px solid "
                                                   "@deskBorder; border-radius: 10px; }"))
                             .arg(objectName));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(spacing);
    if (!title.isEmpty()) {
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        if (!icon.isEmpty()) {
            auto *glyph = new QLabel;
            glyph->setPixmap(Icons::pixmap(icon, 16, Theme::deskTextGrey));
            head->addWidget(glyph);
        }
        head->addWidget(label(title, Theme::deskTextBright, 14, true), 1);
        layout->addLayout(head);
    }
    for (QWidget *child : children)
        layout->addWidget(child);
    return frame;
}

TapCard::TapCard(const QString &objectName, const QString &sheet, std::function<void()> onTap)
    : _onTap(std::move(onTap)) {
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_Hover);
    setStyleSheet(sheet);
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
}

void TapCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
        QTimer::singleShot(0, this, _onTap);
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

QWidget *rule(bool vertical) {
    auto *line = new QFrame;
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    line->setStyleSheet(Theme::css(QStringLiteral("background: @deskBorder; border: none;")));
    return line;
}

QWidget *twoColumnPage(QWidget *left, QWidget *right, int rightWidth) {
    for (QWidget *column : {left, right})
        column->setStyleSheet(QStringLiteral("QWidget#%1 { background: transparent; }").arg(column->objectName()));
    QScrollArea *side = scrollArea(right);
    side->setFixedWidth(rightWidth);
    side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return new SideColumnPage(scrollArea(left), side, rule(true));
}

QWidget *summaryRow(const QString &objectName, const QString &caption, const QString &value, const QColor &colour,
                    bool tabular) {
    auto *box = new QWidget;
    box->setObjectName(objectName);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(label(caption, Theme::deskTextGrey, 13), 1);
    auto *number = label(value, colour, 13, true);
    number->setObjectName(QStringLiteral("row_value"));
    if (tabular)
        number->setStyleSheet(number->styleSheet() + tabularFigures());
    layout->addWidget(number);
    return box;
}

QWidget *row(const QList<QWidget *> &children, int spacing) {
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *child : children)
        layout->addWidget(child, 1, Qt::AlignTop);
    return box;
}

QLabel *label(const QString &text, const QColor &colour, int pixelSize, bool bold) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3 background: transparent;")
                         .arg(Theme::rgba(colour), QString::number(pixelSize),
                              bold ? QStringLiteral("font-weight: 600;") : QString()));
    return l;
}

QWidget *buildModalFrame(QWidget *modal, const QString &prefix, const QString &title, const QColor &titleColour) {
    modal->setObjectName(prefix + QStringLiteral("_modal"));
    modal->setAttribute(Qt::WA_StyledBackground);
    modal->setStyleSheet(Theme::css(QStringLiteral("QWidget#%1 { background: @shellBackground;"
                                                   " border: 1px solid @deskBorder; border-radius: 12px; }"))
                             .arg(modal->objectName()));
    auto *layout = new QVBoxLayout(modal);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget;
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 12, 8, 12);
    auto *heading = label(title, titleColour, 17, true);
    heading->setObjectName(prefix + QStringLiteral("_title"));
    heading->setAlignment(Qt::AlignCenter);
    auto *cross = new QPushButton;
    cross->setObjectName(prefix + QStringLiteral("_cross"));
    cross->setIcon(Icons::icon(QStringLiteral("close"), Theme::deskTextGrey));
    cross->setFlat(true);
    cross->setCursor(Qt::PointingHandCursor);
    cross->setFixedSize(32, 32);
    QObject::connect(cross, &QPushButton::clicked, modal, [modal] { closeBarrierDialog(modal); });
    headerLayout->addSpacing(32);
    headerLayout->addWidget(heading, 1);
    headerLayout->addWidget(cross);
    layout->addWidget(header);

    auto *body = new QWidget;
    body->setObjectName(prefix + QStringLiteral("_body"));
    body->setStyleSheet(QStringLiteral("QWidget#%1 { background: transparent; }").arg(body->objectName()));
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 4, 16, 16);
    bodyLayout->setSpacing(14);
    layout->addWidget(scrollArea(body), 1);
    return body;
}

QScrollArea *scrollArea(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setWidget(content);
    return scroll;
}

QString tabularFigures() {
    return QStringLiteral(" font-family: 'DejaVu Sans';");
}

std::optional<QString> currentUserId() {
    if (!supabase::SupabaseClient::isInitialized())
        return std::nullopt;
    const auto user = supabase::SupabaseClient::instance().auth().currentUser();
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user->id;
}

void showSuccess(QWidget *context, const QString &text) {
    SnackBarOptions options;
    options.background = Theme::deskGreen;
    options.durationMs = 2000;
    SnackBar::show(context, QStringLiteral("✅ ") + text, options);
}

void showFailure(QWidget *context, const QString &text) {
    SnackBar::showError(context, QStringLiteral("❌ ") + text);
}

QString failureText(const std::exception &error, const QWidget *context) {
    // The services turn a failed request into "nothing came back": whether the server answered at
    // all tells a dead connection from a refusal.
    const auto *backend = dynamic_cast<const supabase::BackendError *>(&error);
    if (backend ? backend->isNetworkError() : !supabase::Reachability::isReachable())
        return ServerUnreachableNotice::message(context);
    const QString message = QString::fromUtf8(error.what());
    if (dynamic_cast<const JournalFailure *>(&error))
        return QStringLiteral("Exception: ") + message;
    return message;
}

} // namespace journal_ui
