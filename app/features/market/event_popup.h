#pragma once

#include "features/market/scheduled_event.h"

#include <QCoroTask>
#include <QFrame>

#include <functional>

// The pop-up that tells the user about their next live meeting when the main screen opens: type,
// title, description, day and time on the user's clock, and a button that opens the meeting
// link in the browser once it may be used. Built once per showing; it does not count down.
class EventPopup final : public QFrame {
    Q_OBJECT
public:
    EventPopup(ScheduledEvent event, std::function<void()> onClose, QWidget *parent = nullptr);

    // Asks the back end for the caller's next meeting ("anon" or "member") and shows it unless
    // it has ended, after the onboarding and its tour when they are on screen; completes when
    // there is nothing to show or the pop-up has closed.
    static QCoro::Task<> checkAndShow(QWidget *context, QString userStatus);
    static constexpr int onboardingPollMs = 500;
    // Opens the pop-up over the app's root navigator; completes when it closes.
    static QCoro::Task<> show(QWidget *context, ScheduledEvent event);
    using QFrame::show;

    const ScheduledEvent &event() const { return _event; }
    bool isLive() const { return _live; }
    bool linkUsable() const { return _linkUsable; }
    QColor accent() const { return _accent; }

    static inline const QString notYetLinkText = QStringLiteral("Link zostanie dodany wkrótce");

    // A fixed width, so the height comes from the size hint (the wrapped lines carry their own).
    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override { return QFrame::sizeHint().expandedTo(minimumSizeHint()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_buildHeader(const QColor &accent, bool live);
    QWidget *_buildDateTimeBox(const QColor &accent);
    QWidget *_buildJoinButton(const QColor &accent, bool linkUsable, bool live);
    void _openMeetingLink();

    ScheduledEvent _event;
    std::function<void()> _onClose;
    bool _live;
    bool _linkUsable;
    QColor _accent;
};
