#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;
class QVariantAnimation;

// "/guard": checks again whether the signed-in account is deleted. Only a positive answer of the
// back end keeps the member here, with a notice and a way to register anew; every failure of the
// check goes on to "/main".
class AccountGuardScreen final : public QWidget {
    Q_OBJECT
public:
    static inline int checkTimeoutMs = 10000; // tests shorten it

    explicit AccountGuardScreen(QWidget *parent = nullptr);
    ~AccountGuardScreen() override;

    QCoro::Task<> checkAccount();
    QCoro::Task<> leaveForRegistration();

    // Shows the deleted-account notice for this account record.
    void showDeletedNotice(const QJsonObject &record);

    bool isLoading() const { return _loading; }
    bool isShowingNotice() const;
    QString deletedLine() const;

    // "Usunięte " + the local time, or the fallback line when the time does not parse.
    static QString deletedLineFor(const QJsonValue &deletedAt);

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildLoadingView();
    void buildNoticeView();
    void retranslate();
    void goToMain();

    bool _loading = true;
    bool _checking = false;
    bool _replaced = false;
    std::optional<QJsonObject> _me;
    QVariantAnimation *_glowAnimation;
    QStackedLayout *_views;
    QWidget *_loadingView = nullptr;
    QWidget *_noticeView = nullptr;
    QLabel *_loadingText = nullptr;
    QLabel *_title = nullptr;
    QLabel *_deletedLine = nullptr;
    QLabel *_contactText = nullptr;
    QWidget *_iconTile = nullptr;
    class QPushButton *_signUp = nullptr;
};
