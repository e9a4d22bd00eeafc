#pragma once

#include "features/auth/password_rules.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The pieces the account screens (sign-up, password resets) share: labelled fields with their
// validation line, message boxes, the busy main button, the password checklist and the consent
// line.
namespace account_form {

inline const QColor accent(0x00, 0xCF, 0xFF);
inline const QColor green(0x00, 0xD4, 0x6E);
inline const QColor red(0xFF, 0x3B, 0x30);

// A label above a dark text field and, under it, the field's validation message.
class FormField final : public QWidget {
    Q_OBJECT
public:
    explicit FormField(const QString &objectName, QWidget *parent = nullptr);
    QLineEdit *edit() const { return _edit; }
    void setLabel(const QString &text);
    void setHint(const QString &text) { _edit->setPlaceholderText(text); }
    void setError(const std::optional<QString> &message);
    std::optional<QString> error() const;
    // A masked field with an eye control that shows or hides the text.
    void makePassword();
    bool isMasked() const { return _edit->echoMode() == QLineEdit::Password; }
    void setFocusColour(const QColor &colour);

private:
    void restyle();

    QLabel *_label;
    QLineEdit *_edit;
    QLabel *_error;
    QAction *_eye = nullptr;
    QColor _focusColour = accent;
};

// A rounded box with an icon and a text; hidden while it has no text.
class MessageBox final : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Error, Success };
    MessageBox(Kind kind, const QString &objectName, QWidget *parent = nullptr);
    void setMessage(const std::optional<QString> &text);
    std::optional<QString> message() const;

private:
    QLabel *_text;
};

// The main button of a form: shows a small spinner instead of its label while busy.
class BusyButton final : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(const QString &objectName, QWidget *parent = nullptr);
    void setLabel(const QString &text);
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    void setColour(const QColor &colour);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _label;
    bool _busy = false;
    QProgressBar *_spinner;
};

// The four rules with a tick or an empty circle each; its frame turns green when all hold.
class PasswordChecklist final : public QFrame {
    Q_OBJECT
public:
    explicit PasswordChecklist(QWidget *parent = nullptr);
    void setRules(const PasswordRules &rules);
    void retranslate();
    PasswordRules rules() const { return _rules; }

private:
    PasswordRules _rules;
    QLabel *_heading;
    QLabel *_rows[4];
};

// "By continuing, you accept Privacy Policy and Terms of Use", the two link words opening the
// legal pages of the widget's language.
class ConsentLine final : public QLabel {
    Q_OBJECT
public:
    explicit ConsentLine(QWidget *parent = nullptr);
    void retranslate();
    // The address a link word opens, by its anchor ("privacy" or "terms").
    QString addressOf(const QString &anchor) const;
    void openLink(const QString &anchor);
};

// A dark page with a centred, scrollable column at most `maxWidth` wide; answers the column's layout.
QVBoxLayout *centredColumn(QWidget *page, int maxWidth, QScrollArea **scrollOut = nullptr);
// Drawn glyphs for small controls, which the fonts may lack.
QIcon backArrowIcon(const QColor &colour);
QIcon closeIcon(const QColor &colour);

// A back arrow at the top left of `page` that pops its route; call before centredColumn().
QPushButton *addBackArrow(QWidget *page);
QLabel *titleLabel(const QString &objectName, QWidget *parent, int pixelSize = 26);
QLabel *greyLine(const QString &objectName, QWidget *parent);
// A large round badge with a drawn symbol: "lock", "mail", "key", "login", "reset".
QWidget *iconBadge(const QString &symbol, const QColor &colour, QWidget *parent, int size = 88);

// The application logo (asset "logo-app.png"); a cyan square with a rising trend when the
// image cannot be loaded.
QLabel *appLogo(QWidget *parent, int size);
bool isLogoPlaceholder(const QLabel *logo);

// A new password, its live checklist and its confirmation, added to `column` in that order.
struct NewPasswordFields {
    FormField *password;
    PasswordChecklist *checklist;
    FormField *confirm;
};
NewPasswordFields addNewPasswordFields(QVBoxLayout *column, QWidget *host, const QString &passwordName,
                                       const QString &confirmName);

// The e-mail check of the account forms: "@" and "." somewhere.
bool looksLikeEmail(const QString &text);

// Replaces the whole navigation stack with a fresh root route.
void restartAtRoot(QWidget *context);

} // namespace account_form
