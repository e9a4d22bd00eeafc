#pragma once

#include "features/auth/auth_result.h"
#include "features/auth/password_rules.h"
#include "ui/orvanta_theme.h"
#include "widgets/form_field.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The pieces the account screens (sign-up, password resets) share: message boxes, the busy main
// button, the new-password block with its checklist, the consent line and the page frame. Their
// fields are the kit's `FormField`.
namespace account_form {

inline const QColor &accent = OrvantaTheme::primary;
inline const QColor &green = OrvantaTheme::secondary;
inline const QColor &red = OrvantaTheme::error;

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
    // Green instead of the accent, for a form whose input is complete.
    void setSuccess(bool success);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Enter presses it like Space (a push button outside a dialog would ignore it).
    void keyPressEvent(QKeyEvent *event) override;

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
    QLabel *_marks[4];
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

// A back arrow at the top left of `page` that pops its route; call before centredColumn().
QPushButton *addBackArrow(QWidget *page);
QLabel *titleLabel(const QString &objectName, QWidget *parent, int pixelSize = 26);
QLabel *greyLine(const QString &objectName, QWidget *parent);
// A large round badge around an icon of the icon font ("mail", "lock_reset", ...).
QWidget *iconBadge(const QString &icon, const QColor &colour, QWidget *parent, int size = 88);

// The application's logo (app_logo) in a label; `isLogoPlaceholder` tells whether the drawn logo
// stands in for the missing asset.
QLabel *appLogo(QWidget *parent, int size);
bool isLogoPlaceholder(const QLabel *logo);

// A new password, its live checklist and its confirmation, one under the other. The rules are
// worked out again on every change of the password; Enter in the password moves on to the
// confirmation, Enter in the confirmation submits.
class NewPasswordFields final : public QWidget {
    Q_OBJECT
public:
    NewPasswordFields(const QString &passwordName, const QString &confirmName, QWidget *parent = nullptr);
    FormField *password() const { return _password; }
    PasswordChecklist *checklist() const { return _checklist; }
    FormField *confirm() const { return _confirm; }
    PasswordRules rules() const { return _rules; }
    // The labels come from the string tables; the hints differ between the screens.
    void retranslate(const QString &passwordHint, const QString &confirmHint);
    // Sets the messages under both fields; answers whether both are fine.
    bool validate(const QString &emptyPasswordMessage);

Q_SIGNALS:
    void rulesChanged(bool allHold);
    void submitted();

private:
    FormField *_password;
    PasswordChecklist *_checklist;
    FormField *_confirm;
    PasswordRules _rules;
};

// A link word in the accent colour for a rich-text label; `href` comes back through linkActivated.
QString linkHtml(const QString &href, const QString &word, bool underline = false);

// The e-mail check of the account forms: "@" and "." somewhere.
bool looksLikeEmail(const QString &text);

// Replaces the whole navigation stack with a fresh root route.
void restartAtRoot(QWidget *context);

// What a failed code request or sign-up tells the member: a mail the auth service would not send for
// its sending rate, or could not send, in the member's language; other refusals in the service's words.
QString codeSendFailureText(const QWidget *context, const AuthResult &result);
QString signUpFailureText(const QWidget *context, const AuthResult &result);

} // namespace account_form
