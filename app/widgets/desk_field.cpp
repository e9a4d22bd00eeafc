#include "widgets/desk_field.h"

#include "ui/orvanta_theme.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using Theme = OrvantaTheme;

DeskField::DeskField(const QString &objectName, const QString &caption, QWidget *parent)
    : QWidget(parent), _caption(new QLabel(caption, this)), _error(new QLabel(this)) {
    setObjectName(objectName);
    _caption->setTextFormat(Qt::PlainText);
    _caption->setStyleSheet(Theme::css(QStringLiteral("color: @deskTextGrey; font-size: 12px; font-weight: 600;")));
    _error->setObjectName(objectName + QStringLiteral("_error"));
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setStyleSheet(Theme::css(QStringLiteral("color: @deskLoss; font-size: 12px;")));
    _error->hide();
}

DeskField *DeskField::text(const QString &objectName, const QString &caption, const QString &hint, int lines,
                           QWidget *parent) {
    auto *field = new DeskField(objectName, caption, parent);
    if (lines <= 1) {
        field->_line = new QLineEdit(field);
        field->_line->setPlaceholderText(hint);
        connect(field->_line, &QLineEdit::textEdited, field, &DeskField::edited);
        field->finish(field->_line);
    } else {
        field->_multi = new QPlainTextEdit(field);
        field->_multi->setPlaceholderText(hint);
        field->_multi->setTabChangesFocus(true);
        const QFontMetrics metrics(field->_multi->font());
        field->_multi->setFixedHeight(metrics.lineSpacing() * lines + 22);
        connect(field->_multi, &QPlainTextEdit::textChanged, field, [field] {
            if (!field->_settingText)
                Q_EMIT field->edited();
        });
        field->finish(field->_multi);
    }
    return field;
}

DeskField *DeskField::dropdown(const QString &objectName, const QString &caption, const QStringList &options,
                               const QStringList &labels, QWidget *parent) {
    auto *field = new DeskField(objectName, caption, parent);
    field->_options = options;
    field->_combo = new QComboBox(field);
    for (qsizetype i = 0; i < options.size(); ++i)
        field->_combo->addItem(i < labels.size() ? labels.at(i) : options.at(i), options.at(i));
    field->_combo->setCurrentIndex(-1);
    connect(field->_combo, &QComboBox::activated, field, &DeskField::edited);
    field->finish(field->_combo);
    return field;
}

void DeskField::finish(QWidget *box) {
    box->setObjectName(objectName() + QStringLiteral("_edit"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(_caption);
    layout->addWidget(box);
    layout->addWidget(_error);
    if (_line || _combo)
        box->setMinimumHeight(38);
    // A shown error follows the edits: it goes as soon as the value passes (and changes if it still fails).
    // The line it leaves keeps its place until the form is checked again, so that the fields below do
    // not move up under the pointer.
    connect(this, &DeskField::edited, this, [this] {
        if (_error->isHidden())
            return;
        if (const std::optional<QString> message = _validator ? _validator(value()) : std::nullopt) {
            setError(message);
            return;
        }
        keepErrorPlace(true);
        _error->hide();
        restyle();
    });
    restyle();
}

QWidget *DeskField::box() const {
    if (_line)
        return _line;
    if (_multi)
        return _multi;
    return _combo;
}

QString DeskField::text() const {
    if (_line)
        return _line->text();
    if (_multi)
        return _multi->toPlainText();
    return value().value_or(QString());
}

void DeskField::setText(const QString &text) {
    if (_line)
        _line->setText(text);
    else if (_multi) {
        _settingText = true;
        _multi->setPlainText(text);
        _settingText = false;
    } else {
        setValue(text);
    }
}

std::optional<QString> DeskField::value() const {
    if (!_combo)
        return text();
    if (_combo->currentIndex() < 0)
        return std::nullopt;
    return _combo->currentData().toString();
}

void DeskField::setValue(const std::optional<QString> &value) {
    if (!_combo) {
        setText(value.value_or(QString()));
        return;
    }
    _combo->setCurrentIndex(value ? int(_options.indexOf(*value)) : -1);
}

void DeskField::setCaption(const QString &caption) {
    _caption->setText(caption);
}

void DeskField::setHint(const QString &hint) {
    if (_line)
        _line->setPlaceholderText(hint);
    else if (_multi)
        _multi->setPlaceholderText(hint);
    else
        _combo->setPlaceholderText(hint);
}

bool DeskField::validate() {
    const std::optional<QString> message = _validator ? _validator(value()) : std::nullopt;
    setError(message);
    return !message;
}

void DeskField::keepErrorPlace(bool keep) {
    QSizePolicy policy = _error->sizePolicy();
    policy.setRetainSizeWhenHidden(keep);
    _error->setSizePolicy(policy);
}

void DeskField::setError(const std::optional<QString> &message) {
    keepErrorPlace(false);
    _error->setText(message.value_or(QString()));
    _error->setVisible(message.has_value());
    restyle();
}

std::optional<QString> DeskField::error() const {
    if (_error->isHidden())
        return std::nullopt;
    return _error->text();
}

void DeskField::restyle() {
    const QString border = _error->isHidden() ? QStringLiteral("@deskBorder") : QStringLiteral("@deskLoss");
    const QString sheet =
        QStringLiteral("%1 { background: @deskRaised; color: @deskTextBright; border: 1px solid %2;"
                       " border-radius: 8px; padding: 6px 10px; font-size: 14px; }"
                       "%1:focus { border: 1px solid @deskAccent; }"
                       "QComboBox QAbstractItemView { background: @deskRaised; color: @deskTextBright;"
                       " selection-background-color: @deskSelection; }");
    const char *type = _line ? "QLineEdit" : _multi ? "QPlainTextEdit" : "QComboBox";
    box()->setStyleSheet(Theme::css(sheet.arg(QLatin1String(type), border)));
}

namespace {

// On a low window the first refused field may lie below the fold of its form: it is scrolled into
// sight with its message and takes the keys.
void revealRefused(DeskField *field) {
    QWidget *input = field->lineEdit()   ? static_cast<QWidget *>(field->lineEdit())
                     : field->textEdit() ? static_cast<QWidget *>(field->textEdit())
                                         : static_cast<QWidget *>(field->comboBox());
    if (input && input->isVisible())
        input->setFocus(Qt::OtherFocusReason);
    const QPointer<DeskField> target(field);
    const auto reveal = [target] {
        if (!target)
            return;
        for (QWidget *w = target->parentWidget(); w; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w); scroll && scroll->widget() &&
                                                                 scroll->widget()->isAncestorOf(target))
                scroll->ensureWidgetVisible(target, 0, 8);
    };
    reveal();
    QTimer::singleShot(0, field, reveal); // again once the shown message has its room in the layout
}

} // namespace

bool FormGroup::validate() {
    DeskField *firstRefused = nullptr;
    for (const auto &field : _fields)
        if (field && !field->validate() && !firstRefused)
            firstRefused = field;
    if (firstRefused)
        revealRefused(firstRefused);
    return !firstRefused;
}

QStringList FormGroup::errors() const {
    QStringList messages;
    for (const auto &field : _fields)
        messages.append(field ? field->error().value_or(QString()) : QString());
    return messages;
}
