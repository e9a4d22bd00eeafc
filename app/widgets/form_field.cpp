#include "widgets/form_field.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using Theme = OrvantaTheme;

FormField::FormField(const QString &objectName, Kind kind, QWidget *parent)
    : QWidget(parent)
    , _label(new QLabel(this))
    , _edit(new QLineEdit(this))
    , _error(new QLabel(this))
    , _focusColour(Theme::primary) {
    setObjectName(objectName);
    _edit->setObjectName(objectName + QStringLiteral("_edit"));
    _error->setObjectName(objectName + QStringLiteral("_error"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    _label->setTextFormat(Qt::PlainText);
    _label->setStyleSheet(Theme::textCss(Theme::Text::Label));
    _label->hide();
    layout->addWidget(_label);
    _edit->setMinimumHeight(48);
    layout->addWidget(_edit);
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setStyleSheet(Theme::textCss(Theme::Text::Error));
    _error->hide();
    layout->addWidget(_error);

    if (kind == Kind::Email)
        _edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    if (kind == Kind::Password) {
        _edit->setEchoMode(QLineEdit::Password);
        _edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
        _eye = _edit->addAction(QIcon(), QLineEdit::TrailingPosition);
        _eye->setObjectName(objectName + QStringLiteral("_eye"));
        connect(_eye, &QAction::triggered, this, [this] { setMasked(!isMasked()); });
        refreshEye();
    }
    // A shown message goes as soon as the member edits the field; its line keeps its place until the
    // next message is set, so that nothing below moves under the pointer.
    connect(_edit, &QLineEdit::textEdited, this, [this] {
        if (_error->isHidden())
            return;
        keepErrorPlace(true);
        _error->hide();
        restyle();
    });
    restyle();
}

void FormField::keepErrorPlace(bool keep) {
    QSizePolicy policy = _error->sizePolicy();
    policy.setRetainSizeWhenHidden(keep);
    _error->setSizePolicy(policy);
}

QString FormField::text() const {
    return _edit->text();
}

void FormField::setLabel(const QString &text) {
    _label->setText(text);
    _label->setVisible(!text.isEmpty());
}

void FormField::setHint(const QString &text) {
    _edit->setPlaceholderText(text);
}

void FormField::setLeadingIcon(const QString &iconName) {
    _edit->addAction(Icons::icon(iconName, Theme::textDisabled), QLineEdit::LeadingPosition);
}

void FormField::setError(const std::optional<QString> &message) {
    keepErrorPlace(false);
    _error->setText(message.value_or(QString()));
    _error->setVisible(message.has_value());
    restyle();
}

std::optional<QString> FormField::error() const {
    if (_error->isHidden())
        return std::nullopt;
    return _error->text();
}

bool FormField::isMasked() const {
    return _edit->echoMode() == QLineEdit::Password;
}

void FormField::setMasked(bool masked) {
    _edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    refreshEye();
}

void FormField::refreshEye() {
    if (!_eye)
        return;
    _eye->setIcon(
        Icons::icon(isMasked() ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), Theme::textDisabled));
}

void FormField::setFocusColour(const QColor &colour) {
    if (_focusColour == colour)
        return;
    _focusColour = colour;
    restyle();
}

void FormField::restyle() {
    const QString border = Theme::hex(_error->isHidden() ? Theme::fieldBorder : Theme::error);
    // The padding leaves the focus outline's extra pixel inside, so that the text does not move.
    _edit->setStyleSheet(Theme::css(QStringLiteral("QLineEdit { background: @surface; color: @textPrimary;"
                                                   " border: 1px solid %1; border-radius: @fieldRadius;"
                                                   " padding: 1px 13px; font-size: 15px; }"
                                                   "QLineEdit:focus { border: 2px solid %2; padding: 0 12px; }"))
                             .arg(border, Theme::hex(_focusColour)));
}
