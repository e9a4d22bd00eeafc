#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// A field of the desk forms: a small caption above a filled box (a one-line text, a text of several
// lines or a dropdown) and, under it, the message of its last check. Checks run when the form asks
// (FormGroup::validate); while a message shows, each edit checks again, and a value that passes hides
// the message while its line keeps its place until the next check.
//
// Object names: the widget's own, "<name>_edit" for the box and "<name>_error" for the message.
class DeskField final : public QWidget {
    Q_OBJECT
public:
    // Gets the field's value: the text as typed, or the chosen option (none while none is chosen).
    using Validator = std::function<std::optional<QString>(const std::optional<QString> &value)>;

    static DeskField *text(const QString &objectName, const QString &caption, const QString &hint = {}, int lines = 1,
                           QWidget *parent = nullptr);
    // `labels` shows each option (the option itself where it has none).
    static DeskField *dropdown(const QString &objectName, const QString &caption, const QStringList &options,
                               const QStringList &labels = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // A dropdown's chosen option; a text field's text.
    std::optional<QString> value() const;
    // A dropdown selects the option when it is one of its options, and nothing otherwise.
    void setValue(const std::optional<QString> &value);
    QStringList options() const { return _options; }

    QLineEdit *lineEdit() const { return _line; }
    QPlainTextEdit *textEdit() const { return _multi; }
    QComboBox *comboBox() const { return _combo; }
    QWidget *box() const;

    void setCaption(const QString &caption);
    void setHint(const QString &hint);
    void setValidator(Validator validator) { _validator = std::move(validator); }
    // Runs the check and shows its message (or hides the old one); answers whether it passed.
    bool validate();
    void setError(const std::optional<QString> &message);
    std::optional<QString> error() const;

Q_SIGNALS:
    // The member typed (text fields) or chose an item (dropdowns).
    void edited();

private:
    DeskField(const QString &objectName, const QString &caption, QWidget *parent);
    void finish(QWidget *box);
    void restyle();
    void keepErrorPlace(bool keep);

    QLabel *_caption;
    QLabel *_error;
    QLineEdit *_line = nullptr;
    QPlainTextEdit *_multi = nullptr;
    QComboBox *_combo = nullptr;
    QStringList _options;
    Validator _validator;
    bool _settingText = false;
};

// The fields of one form, checked together when it is submitted.
class FormGroup final {
public:
    void add(DeskField *field) { _fields.append(field); }
    // Checks every field (all of them, so that each shows its message); answers whether all passed.
    // The first refused field is scrolled into sight in its form and takes the keys.
    bool validate();
    // The fields' messages in the order they were added; empty for a passing field.
    QStringList errors() const;

private:
    QList<QPointer<DeskField>> _fields;
};
