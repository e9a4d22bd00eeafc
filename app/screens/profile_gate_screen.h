#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;

// What a guest meets on reaching something that needs an account: what members get, and the ways
// to log in or to sign up (both opened over the gate). It has no state: the same page for
// everybody, in a centred column at most 520 pixels wide, the actions fixed at the bottom.
class ProfileGateScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 520;
    // Tells the login and sign-up screens where the member started.
    static inline const QString source = QStringLiteral("profile_gate");

    explicit ProfileGateScreen(QWidget *parent = nullptr);

    QPushButton *loginButton() const { return _login; }
    QAbstractButton *signUpLine() const { return _signUp; }
    QAbstractButton *backButton() const { return _back; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *_buildTopBar();
    QWidget *_buildHeroSection(QWidget *parent);
    QWidget *_buildSectionHeader(QWidget *parent);
    QWidget *_buildFeatureItem(const QString &icon, const QString &name, QWidget *parent);
    QWidget *_buildBottomActions();
    QWidget *centred(QWidget *content);
    // A label whose text is English or Polish by the language in use.
    QLabel *bilingual(QLabel *label, const QString &english, const QString &polish);
    void retranslate();

    struct Bilingual {
        QPointer<QLabel> label;
        QString english;
        QString polish;
    };
    QList<Bilingual> _texts;

    QAbstractButton *_back = nullptr;
    QPushButton *_login = nullptr;
    QAbstractButton *_signUp = nullptr;
    QWidget *_scrollContent = nullptr;
    QWidget *_bottom = nullptr;
};
