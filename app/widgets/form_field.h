#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;

// The one text field of the forms: a label above, the filled field (with an optional leading icon)
// and, under it, the field's validation message. An e-mail field asks for the e-mail keyboard; a
// password field is masked, with an eye control at its end that shows or hides the text (an open
// eye while masked, a struck-out one while shown).
//
// Object names: the widget's own, "<name>_edit" for the field, "<name>_error" for the message line
// and "<name>_eye" for the eye control.
class FormField final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Text, Email, Password };

    explicit FormField(const QString &objectName, Kind kind = Kind::Text, QWidget *parent = nullptr);

    QLineEdit *edit() const { return _edit; }
    QString text() const;
    void setLabel(const QString &text);
    void setHint(const QString &text);
    void setLeadingIcon(const QString &iconName);

    // The message line; no value hides it. A message also outlines the field in red. An edit of the
    // field hides a shown message and keeps its line's place until the next call.
    void setError(const std::optional<QString> &message);
    std::optional<QString> error() const;

    bool isMasked() const;
    void setMasked(bool masked);
    QAction *eyeAction() const { return _eye; }
    // The outline while the field has the focus (the accent unless set).
    void setFocusColour(const QColor &colour);

private:
    void restyle();
    void refreshEye();
    void keepErrorPlace(bool keep);

    QLabel *_label;
    QLineEdit *_edit;
    QLabel *_error;
    QAction *_eye = nullptr;
    QColor _focusColour;
};
