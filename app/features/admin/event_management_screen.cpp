#include "features/admin/event_management_screen.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/iso_date_time.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/back_office.h"
#include "features/market/scheduled_events_service.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/desk_field.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using Theme = OrvantaTheme;

namespace {

const QString kAnon = QStringLiteral("ANON");
const QString kFree = QStringLiteral("FREE");
const QString kPremium = QStringLiteral("PREMIUM");
const QColor &meetingLiveRed = Theme::error;
const QColor &meetingUpcomingCyan = Theme::primary;
const QColor &meetingGrey = Theme::textDisabled;

QString calendarText(bool polish, const char *pl, const char *en) {
    return QString::fromUtf8(polish ? pl : en);
}

struct MeetingChoice {
    const char *label;
    const char *value;
};
// The item texts are the same in both languages.
constexpr MeetingChoice meetingTypes[] = {{"📹 Zoom", "zoom"},
                                          {"🎥 Google Meet", "meet"},
                                          {"🔴 Live Session", "live"},
                                          {"🎓 Webinar", "webinar"},
                                          {"📅 Inne", "other"}};
constexpr MeetingChoice meetingDurations[] = {
    {"30 min", "30"}, {"1 godzina", "60"}, {"1.5 godziny", "90"}, {"2 godziny", "120"}, {"3 godziny", "180"}};
constexpr MeetingChoice meetingLeadTimes[] = {{"5 min", "5"}, {"15 min", "15"}, {"30 min", "30"}, {"1 godzina", "60"}};

template <size_t N>
DeskField *meetingDropdown(const QString &name, const QString &caption, const MeetingChoice (&choices)[N],
                           QWidget *parent) {
    QStringList values, labels;
    for (const MeetingChoice &choice : choices) {
        values << QString::fromLatin1(choice.value);
        labels << QString::fromUtf8(choice.label);
    }
    return DeskField::dropdown(name, caption, values, labels, parent);
}

QString meetingButtonCss(const QColor &fill, const QColor &text) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                          " padding: 10px 18px; font-size: 14px; font-weight: 700; }"
                          "QPushButton:disabled { background: %3; }")
        .arg(Theme::rgba(fill), Theme::rgba(text), Theme::rgba(fill, 0.5));
}

QString meetingOutlinedCss(const QColor &colour) {
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: 10px; padding: 10px 18px; font-size: 14px; font-weight: 600; }")
        .arg(Theme::rgba(colour), Theme::rgba(colour, 0.6));
}

QDate deviceToday() {
    return Clock::now().toLocalTime().date();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rules

EventManagementScreen::Status EventManagementScreen::statusOf(const ScheduledEvent &event, const QDateTime &now) {
    switch (event.stateAt(now)) {
    case MeetingState::Live:
        return Status::Live;
    case MeetingState::Finished:
        return Status::Finished;
    case MeetingState::Upcoming:
        break;
    }
    return Status::Upcoming;
}

QList<ScheduledEvent> EventManagementScreen::sortedForList(QList<ScheduledEvent> events, const QDateTime &now) {
    std::stable_sort(events.begin(), events.end(), [&now](const ScheduledEvent &a, const ScheduledEvent &b) {
        const bool aLive = a.stateAt(now) == MeetingState::Live;
        const bool bLive = b.stateAt(now) == MeetingState::Live;
        if (aLive != bLive)
            return aLive;
        return a.scheduledAt < b.scheduledAt;
    });
    return events;
}

EventManagementScreen::AudienceBadge EventManagementScreen::audienceBadge(const QStringList &audience) {
    const bool anon = audience.contains(kAnon);
    const bool free = audience.contains(kFree);
    const bool premium = audience.contains(kPremium);
    if (anon && free && premium)
        return {QStringLiteral("WSZYSCY"), Theme::neonGreen};
    if (premium && !free && !anon)
        return {kPremium, Theme::gold};
    if (free && !anon)
        return {QStringLiteral("FREE+"), meetingUpcomingCyan};
    return {audience.join(u'+'), meetingGrey};
}

QString EventManagementScreen::startText(const QDateTime &start) {
    return start.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

EventManagementScreen::MeetingForm EventManagementScreen::newMeetingForm(const QDateTime &now) {
    MeetingForm form;
    form.date = now.toLocalTime().addSecs(24 * 3600).date();
    return form;
}

EventManagementScreen::MeetingForm EventManagementScreen::formOf(const ScheduledEvent &event) {
    MeetingForm form;
    form.title = event.title;
    form.description = event.description.value_or(QString());
    form.meetingLink = event.meetingLink.value_or(QString());
    form.eventType = event.eventType;
    form.audience = event.targetAudience;
    const QDateTime local = event.scheduledAt.toLocalTime();
    form.date = local.date();
    form.time = QTime(local.time().hour(), local.time().minute());
    form.durationMinutes = event.durationMinutes;
    form.unlockMinutesBefore = event.unlockMinutesBefore;
    return form;
}

QDateTime EventManagementScreen::startOf(const MeetingForm &form) {
    return QDateTime(form.date, QTime(form.time.hour(), form.time.minute()));
}

QString EventManagementScreen::utcText(const QDateTime &instant) {
    return formatIsoDateTime(instant.toUTC());
}

QJsonObject EventManagementScreen::updateValues(const MeetingForm &form) {
    return {
        {QStringLiteral("title"), form.title.trimmed()},
        {QStringLiteral("description"), form.description.trimmed()},
        {QStringLiteral("meeting_link"), form.meetingLink.trimmed()},
        {QStringLiteral("event_type"), form.eventType},
        {QStringLiteral("target_audience"), QJsonArray::fromStringList(form.audience)},
        {QStringLiteral("scheduled_at"), utcText(startOf(form))},
        {QStringLiteral("duration_minutes"), form.durationMinutes},
        {QStringLiteral("unlock_minutes_before"), form.unlockMinutesBefore},
    };
}

QStringList EventManagementScreen::toggledEveryone(const QStringList &audience) {
    const bool everyone = audience.contains(kAnon) && audience.contains(kFree) && audience.contains(kPremium);
    if (everyone)
        return {kPremium};
    return {kAnon, kFree, kPremium};
}

QStringList EventManagementScreen::toggledChip(const QStringList &audience, const QString &level) {
    QStringList next = audience;
    if (next.contains(level))
        next.removeAll(level);
    else
        next.append(level);
    if (next.isEmpty() && level == kPremium)
        return {kPremium};
    return next;
}

bool EventManagementScreen::isAcceptedLink(const QString &link) {
    // The back end's rule: https, a host name (no user part), an optional port, then a path,
    // query or fragment without spaces.
    static const QRegularExpression https(
        QStringLiteral(R"(^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?([/?#]\S*)?$)"));
    const QString text = link.trimmed();
    return text.isEmpty() || https.match(text).hasMatch();
}

EventManagementScreen::FormErrors EventManagementScreen::validate(const MeetingForm &form, bool polish,
                                                                  const QDateTime &now,
                                                                  const std::optional<QDateTime> &storedStart) {
    FormErrors errors;
    // Members would never be offered a meeting whose time is gone; an edit may keep its own start.
    const QDateTime start = startOf(form);
    if (start <= now && !(storedStart && storedStart->toLocalTime() == start))
        errors.start = calendarText(polish, "Ten termin już minął - wybierz późniejszą godzinę",
                                    "This time has already passed - pick a later one");
    if (form.title.trimmed().isEmpty())
        errors.title = calendarText(polish, "Wymagane", "Required");
    if (!isAcceptedLink(form.meetingLink))
        errors.link = calendarText(polish, "Podaj prawidłowy URL", "Enter a valid URL");
    if (form.audience.isEmpty())
        errors.audience = calendarText(polish, "Wybierz odbiorców", "Select recipients");
    return errors;
}

// ---------------------------------------------------------------------------------------------
// The editor sheet: the form of one meeting, written on save through the meetings service.

class EventManagementScreen::CreateEventSheet final : public QWidget {
public:
    CreateEventSheet(QWidget *context, std::optional<ScheduledEvent> event)
        : _event(std::move(event)), _polish(back_office::isPolish(context)) {
        setObjectName(QStringLiteral("meetingSheet"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QWidget#meetingSheet { background: %1; border: 1px solid %2;"
                                     " border-top-left-radius: 20px; border-top-right-radius: 20px; }")
                          .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
        _form = _event ? formOf(*_event) : newMeetingForm(Clock::now());
        build();
        refresh();
    }

    std::function<void()> onSaved;

private:
    QString t(const char *pl, const char *en) const { return calendarText(_polish, pl, en); }

    void build() {
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(24, 10, 24, 20);
        outer->setSpacing(12);
        auto *handle = new QFrame(this);
        handle->setFixedSize(44, 5);
        handle->setStyleSheet(
            QStringLiteral("QFrame { background: %1; border-radius: 2px; }").arg(Theme::hex(Theme::disabledFill)));
        outer->addWidget(handle, 0, Qt::AlignHCenter);

        auto *header = new QHBoxLayout;
        header->addWidget(
            plainLabel(_event ? t("Edytuj Spotkanie", "Edit Meeting") : t("Nowe Spotkanie", "New Meeting"),
                       labelCss(Theme::deskTextBright, 20, 700), this, QStringLiteral("meetingSheetTitle")),
            1);
        QToolButton *close = admin_parts::iconButton(QStringLiteral("meetingSheetClose"), QStringLiteral("close"),
                                                     Theme::deskTextGrey, t("Zamknij", "Close"), this, 22);
        connect(close, &QToolButton::clicked, this, [this] { closeBottomSheet(this); });
        header->addWidget(close);
        outer->addLayout(header);

        auto *scroll = new QScrollArea(this);
        back_office::clearScroll(scroll);
        QWidget *body = back_office::clearHolder(QStringLiteral("meetingSheetBody"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 6, 0);
        column->setSpacing(14);

        _title = DeskField::text(QStringLiteral("meetingTitle"), t("Tytuł spotkania *", "Meeting title *"),
                                 QStringLiteral("np. Team Zoom Session"), 1, body);
        _title->setText(_form.title);
        column->addWidget(_title);
        _description =
            DeskField::text(QStringLiteral("meetingDescription"), t("Opis (opcjonalny)", "Description (optional)"),
                            QStringLiteral("Krótki opis spotkania"), 2, body);
        _description->setText(_form.description);
        // Its box has a fixed height; the field should not take the room left under the form.
        _description->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        column->addWidget(_description);
        _link = DeskField::text(QStringLiteral("meetingLink"), t("Link do spotkania", "Meeting link"),
                                QStringLiteral("https://zoom.us/j/1234567890"), 1, body);
        _link->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        _link->setText(_form.meetingLink);
        column->addWidget(_link);

        auto *typeAndAudience = new QHBoxLayout;
        typeAndAudience->setSpacing(16);
        _type = meetingDropdown(QStringLiteral("meetingType"), t("Typ", "Type"), meetingTypes, body);
        // A type written elsewhere shows no choice and is kept unless one is picked.
        _type->setValue(_form.eventType);
        connect(_type, &DeskField::edited, this, [this] {
            if (const auto picked = _type->value())
                _form.eventType = *picked;
        });
        typeAndAudience->addWidget(_type, 1, Qt::AlignTop);
        typeAndAudience->addWidget(buildAudience(body), 1);
        column->addLayout(typeAndAudience);

        column->addWidget(
            plainLabel(t("Data i godzina", "Date and time"), labelCss(Theme::deskTextGrey, 12, 600), body));
        auto *when = new QHBoxLayout;
        when->setSpacing(12);
        _dateBox = pickerBox(QStringLiteral("meetingDate"), QStringLiteral("calendar_today"), body);
        connect(_dateBox, &QPushButton::clicked, this, [this] { runDetached(pickDate()); });
        _timeBox = pickerBox(QStringLiteral("meetingTime"), QStringLiteral("access_time"), body);
        connect(_timeBox, &QPushButton::clicked, this, [this] { runDetached(pickTime()); });
        when->addWidget(_dateBox, 1);
        when->addWidget(_timeBox, 1);
        column->addLayout(when);
        _startError = plainLabel({}, Theme::css(QStringLiteral("color: @deskLoss; font-size: 12px;")), body,
                                 QStringLiteral("meetingStart_error"));
        _startError->setWordWrap(true);
        _startError->hide();
        column->addWidget(_startError);

        auto *lengths = new QHBoxLayout;
        lengths->setSpacing(16);
        _duration =
            meetingDropdown(QStringLiteral("meetingDuration"), t("Czas trwania", "Duration"), meetingDurations, body);
        _duration->setValue(QString::number(_form.durationMinutes));
        connect(_duration, &DeskField::edited, this,
                [this] { _form.durationMinutes = _duration->value().value_or(QStringLiteral("60")).toInt(); });
        _lead = meetingDropdown(QStringLiteral("meetingLead"), t("Link aktywny przed", "Link active before"),
                                meetingLeadTimes, body);
        _lead->setValue(QString::number(_form.unlockMinutesBefore));
        connect(_lead, &DeskField::edited, this,
                [this] { _form.unlockMinutesBefore = _lead->value().value_or(QStringLiteral("15")).toInt(); });
        lengths->addWidget(_duration, 1);
        lengths->addWidget(_lead, 1);
        column->addLayout(lengths);
        column->addStretch();
        scroll->setWidget(body);
        outer->addWidget(scroll, 1);

        _save = admin_parts::styledButton({}, QStringLiteral("meetingSave"),
                                          meetingButtonCss(meetingUpcomingCyan, Theme::onPrimary), this);
        _save->setMinimumHeight(46);
        auto *ringRow = new QHBoxLayout(_save);
        ringRow->setContentsMargins(0, 0, 0, 0);
        _ring = new ProgressRing(20, _save);
        _ring->setColour(Theme::onPrimary);
        ringRow->addWidget(_ring, 0, Qt::AlignCenter);
        connect(_save, &QPushButton::clicked, this, [this] { runDetached(_saveForm()); });
        outer->addWidget(_save);
    }

    QWidget *buildAudience(QWidget *parent) {
        auto *box = new QWidget(parent);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(plainLabel(t("Dla kogo", "For whom"), labelCss(Theme::deskTextGrey, 12, 600), box));
        auto *frame = new QFrame(box);
        frame->setObjectName(QStringLiteral("meetingAudienceBox"));
        frame->setStyleSheet(QStringLiteral("QFrame#meetingAudienceBox { background: %1; border: 1px solid %2;"
                                            " border-radius: 8px; }")
                                 .arg(Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
        auto *inner = new QVBoxLayout(frame);
        inner->setContentsMargins(10, 8, 10, 10);
        inner->setSpacing(8);
        auto *toggleRow = new QHBoxLayout;
        auto *toggleTexts = new QVBoxLayout;
        toggleTexts->setSpacing(0);
        toggleTexts->addWidget(plainLabel(t("Wszyscy", "Everyone"), labelCss(Theme::deskTextBright, 14, 700), frame));
        toggleTexts->addWidget(
            plainLabel(QStringLiteral("ANON + FREE + PREMIUM"), labelCss(Theme::deskTextGrey, 11), frame));
        toggleRow->addLayout(toggleTexts, 1);
        _everyone = new QCheckBox(frame);
        _everyone->setObjectName(QStringLiteral("meetingEveryone"));
        _everyone->setCursor(Qt::PointingHandCursor);
        _everyone->setStyleSheet(
            QStringLiteral("QCheckBox::indicator { width: 36px; height: 18px; border-radius: 9px; background: %1; }"
                           "QCheckBox::indicator:checked { background: %2; }")
                .arg(Theme::hex(Theme::disabledFill), Theme::hex(Theme::neonGreen)));
        // The switch shows the list; a click asks for the other state and the rule decides.
        connect(_everyone, &QCheckBox::clicked, this, [this] {
            _form.audience = toggledEveryone(_form.audience);
            refresh();
        });
        toggleRow->addWidget(_everyone);
        inner->addLayout(toggleRow);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        const std::pair<QString, QColor> levels[] = {
            {kAnon, meetingGrey}, {kFree, meetingUpcomingCyan}, {kPremium, Theme::gold}};
        for (const auto &[level, colour] : levels) {
            auto *chip = new QPushButton(level, frame);
            chip->setObjectName(QStringLiteral("meetingChip_") + level);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setProperty("accent", colour);
            connect(chip, &QPushButton::clicked, this, [this, level] {
                _form.audience = toggledChip(_form.audience, level);
                refresh();
            });
            _chips.append(chip);
            chips->addWidget(chip);
        }
        chips->addStretch();
        inner->addLayout(chips);
        column->addWidget(frame);
        _audienceError = plainLabel({}, Theme::css(QStringLiteral("color: @deskLoss; font-size: 12px;")), box,
                                    QStringLiteral("meetingAudience_error"));
        _audienceError->setWordWrap(true);
        _audienceError->hide();
        column->addWidget(_audienceError);
        return box;
    }

    QPushButton *pickerBox(const QString &name, const QString &icon, QWidget *parent) {
        auto *box = new QPushButton(parent);
        box->setObjectName(name);
        box->setCursor(Qt::PointingHandCursor);
        box->setIcon(Icons::icon(icon, Theme::deskAccent));
        box->setIconSize({18, 18});
        box->setMinimumHeight(40);
        box->setStyleSheet(Theme::css(QStringLiteral(
            "QPushButton { background: @deskRaised; color: @deskTextBright; border: 1px solid @deskBorder;"
            " border-radius: 8px; padding: 8px 12px; font-size: 14px; text-align: left; }"
            "QPushButton:hover { border-color: @deskAccent; }")));
        return box;
    }

    void refresh() {
        _dateBox->setText(_form.date.toString(QStringLiteral("dd.MM.yyyy")));
        _timeBox->setText(QStringLiteral("%1:%2")
                              .arg(_form.time.hour(), 2, 10, QLatin1Char('0'))
                              .arg(_form.time.minute(), 2, 10, QLatin1Char('0')));
        _everyone->setChecked(_form.audience.contains(kAnon) && _form.audience.contains(kFree) &&
                              _form.audience.contains(kPremium));
        for (QPushButton *chip : std::as_const(_chips)) {
            const bool on = _form.audience.contains(chip->text());
            const QColor colour = chip->property("accent").value<QColor>();
            chip->setProperty("selected", on);
            chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                               " border-radius: 12px; padding: 4px 10px; font-size: 12px;"
                                               " font-weight: 700; }")
                                    .arg(on ? Theme::rgba(colour, 0.22) : QStringLiteral("transparent"),
                                         on ? Theme::rgba(colour) : Theme::hex(Theme::deskTextGrey),
                                         on ? Theme::rgba(colour) : Theme::hex(Theme::deskBorder)));
        }
        _save->setEnabled(!_saving);
        _save->setText(_saving  ? QString()
                       : _event ? t("Zapisz zmiany", "Save changes")
                                : t("Utwórz spotkanie", "Create meeting"));
        _ring->setVisible(_saving);
    }

    MeetingForm currentForm() const {
        MeetingForm form = _form;
        form.title = _title->text();
        form.description = _description->text();
        form.meetingLink = _link->text();
        return form;
    }

    QCoro::Task<> pickDate() {
        QPointer<CreateEventSheet> self(this);
        QWidget *box = admin_parts::dialogFrame(QStringLiteral("meetingDatePicker"), this);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(18, 16, 18, 14);
        auto *calendar = new QCalendarWidget(box);
        calendar->setObjectName(QStringLiteral("meetingCalendar"));
        const QDate today = deviceToday();
        calendar->setDateRange(today, today.addDays(365));
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setLocale(locale());
        calendar->setSelectedDate(_form.date);
        calendar->setStyleSheet(Theme::css(
            QStringLiteral("QCalendarWidget QWidget { background: @deskRaised; color: @deskText; }"
                           "QCalendarWidget QAbstractItemView:enabled { background: @deskSurface; color: @deskText;"
                           " selection-background-color: @deskAccent; selection-color: @onPrimary; }"
                           "QCalendarWidget QAbstractItemView:disabled { color: @deskTextGrey/0.4; }")));
        column->addWidget(calendar);
        pickerButtons(column, box, [calendar] { return QVariant(calendar->selectedDate()); });
        const QVariant picked = co_await showBarrierDialog(this, box, BarrierDialogOptions{0.54, 420, 0.9, true});
        if (!self || !picked.isValid())
            co_return;
        _form.date = picked.toDate();
        refresh();
    }

    QCoro::Task<> pickTime() {
        QPointer<CreateEventSheet> self(this);
        QWidget *box = admin_parts::dialogFrame(QStringLiteral("meetingTimePicker"), this);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(18, 16, 18, 14);
        auto *edit = new QTimeEdit(_form.time, box);
        edit->setObjectName(QStringLiteral("meetingClock"));
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        edit->setMinimumHeight(44);
        edit->setStyleSheet(Theme::css(
            QStringLiteral("QTimeEdit { background: @deskRaised; color: @deskTextBright; border: 1px solid @deskBorder;"
                           " border-radius: 8px; padding: 6px 10px; font-size: 22px; }")));
        column->addWidget(edit);
        pickerButtons(column, box, [edit] { return QVariant(edit->time()); });
        const QVariant picked = co_await showBarrierDialog(this, box, BarrierDialogOptions{0.54, 280, 0.9, true});
        if (!self || !picked.isValid())
            co_return;
        const QTime time = picked.toTime();
        _form.time = QTime(time.hour(), time.minute());
        refresh();
    }

    void pickerButtons(QVBoxLayout *column, QWidget *box, std::function<QVariant()> value) {
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        auto *cancel = admin_parts::styledButton(t("Anuluj", "Cancel"), QStringLiteral("meetingPickerCancel"),
                                                 meetingOutlinedCss(Theme::deskText), box);
        connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box); });
        auto *ok = admin_parts::styledButton(QStringLiteral("OK"), QStringLiteral("meetingPickerOk"),
                                             meetingButtonCss(meetingUpcomingCyan, Theme::onPrimary), box);
        connect(ok, &QPushButton::clicked, box, [box, value] { closeBarrierDialog(box, value()); });
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        column->addLayout(buttons);
    }

    QCoro::Task<> _saveForm() {
        if (_saving)
            co_return;
        const MeetingForm form = currentForm();
        const FormErrors errors =
            validate(form, _polish, Clock::now(),
                     _event ? std::optional<QDateTime>(_event->scheduledAt) : std::optional<QDateTime>());
        _title->setError(errors.title);
        _link->setError(errors.link);
        _audienceError->setText(errors.audience.value_or(QString()));
        _audienceError->setVisible(errors.audience.has_value());
        _startError->setText(errors.start.value_or(QString()));
        _startError->setVisible(errors.start.has_value());
        if (errors.any())
            co_return;
        QPointer<CreateEventSheet> self(this);
        _saving = true;
        refresh();
        bool saved = false;
        if (_event) {
            saved = co_await ScheduledEventsService::updateEvent(_event->id, updateValues(form));
        } else {
            const auto stored = co_await ScheduledEventsService::createEvent(
                form.title.trimmed(), form.description.trimmed(), form.eventType, form.meetingLink.trimmed(),
                startOf(form), form.durationMinutes, form.unlockMinutesBefore, form.audience);
            saved = stored.has_value();
        }
        if (!self)
            co_return;
        _saving = false;
        refresh();
        if (!saved) {
            // The service logged why; the form stays as typed for another try.
            back_office::showFailure(this, t("Błąd: ", "Error: ") + QStringLiteral("Exception: ") +
                                               t("Nie udało się zapisać spotkania", "Could not save the meeting"));
            co_return;
        }
        if (onSaved)
            onSaved();
    }

    std::optional<ScheduledEvent> _event;
    bool _polish;
    MeetingForm _form;
    bool _saving = false;

    DeskField *_title = nullptr;
    DeskField *_description = nullptr;
    DeskField *_link = nullptr;
    DeskField *_type = nullptr;
    DeskField *_duration = nullptr;
    DeskField *_lead = nullptr;
    QCheckBox *_everyone = nullptr;
    QList<QPushButton *> _chips;
    QLabel *_audienceError = nullptr;
    QLabel *_startError = nullptr;
    QPushButton *_dateBox = nullptr;
    QPushButton *_timeBox = nullptr;
    QPushButton *_save = nullptr;
    ProgressRing *_ring = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The screen

EventManagementScreen::EventManagementScreen(QWidget *parent) : QWidget(parent) {
    back_office::shellScreen(this, QStringLiteral("event_management_screen"));
    const bool polish = back_office::isPolish(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton *refreshButton =
        admin_parts::iconButton(QStringLiteral("meetingRefresh"), QStringLiteral("refresh"), Theme::primary,
                                calendarText(polish, "Odśwież", "Refresh"), nullptr, 22);
    connect(refreshButton, &QToolButton::clicked, this, [this] { reload(); });
    layout->addWidget(
        new PremiumScreenHeader(QStringLiteral("📅 ") + calendarText(polish, "Kalendarz Spotkań", "Meeting Calendar"),
                                this, {}, nullptr, {refreshButton}));

    auto *bodyHost = new QWidget;
    _body = new QStackedLayout(bodyHost);
    auto *loading = new QWidget(bodyHost);
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *ring = new ProgressRing(36, loading);
    ring->setObjectName(QStringLiteral("meetingLoading"));
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    _body->addWidget(loading);
    _empty = _buildEmptyState(bodyHost);
    _body->addWidget(_empty);
    // A failed read is not an empty calendar: it says why and offers another try.
    const admin_parts::ErrorView error =
        admin_parts::errorView(QStringLiteral("meetingError"),
                               calendarText(polish, "Nie udało się wczytać spotkań", "Could not load the meetings"),
                               calendarText(polish, "Spróbuj ponownie", "Try again"), bodyHost);
    _errorText = error.text;
    connect(error.retry, &QPushButton::clicked, this, [this] { reload(); });

    auto *scroll = new QScrollArea(bodyHost);
    scroll->setObjectName(QStringLiteral("meetingList"));
    back_office::clearScroll(scroll);
    QWidget *holder = back_office::clearHolder(QStringLiteral("meetingListHolder"));
    auto *content = new QWidget;
    _listColumn = new QVBoxLayout(content);
    // Room under the last card for the floating button.
    _listColumn->setContentsMargins(16, 16, 16, 96);
    _listColumn->setSpacing(0);
    back_office::fillScroll(scroll, holder, content, 900);
    _body->addWidget(scroll);
    _body->addWidget(error.widget);
    layout->addWidget(bodyHost, 1);

    _fab =
        admin_parts::styledButton(calendarText(polish, "Nowe Spotkanie", "New Meeting"), QStringLiteral("meetingNew"),
                                  meetingButtonCss(meetingUpcomingCyan, Theme::onPrimary) +
                                      QStringLiteral("QPushButton { border-radius: 16px; padding: 14px 22px; }"),
                                  this);
    _fab->setIcon(Icons::icon(QStringLiteral("add"), Theme::onPrimary));
    _fab->setIconSize({22, 22});
    connect(_fab, &QPushButton::clicked, this, [this] { _showCreateEventDialog(); });
    _fab->raise();

    render();
    reload();
}

EventManagementScreen::~EventManagementScreen() = default;

void EventManagementScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _fab->adjustSize();
    _fab->move(width() - _fab->width() - 24, height() - _fab->height() - 24);
    _fab->raise();
}

QWidget *EventManagementScreen::_buildEmptyState(QWidget *parent) {
    const bool polish = back_office::isPolish(this);
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("meetingEmpty"));
    auto *column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(Icons::label(QStringLiteral("event"), 80, Theme::deskTextGrey, page), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    QLabel *title = plainLabel(calendarText(polish, "Brak zaplanowanych spotkań", "No scheduled meetings"),
                               labelCss(Theme::deskTextBright, 18, 700), page, QStringLiteral("meetingEmptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *hint = plainLabel(
        calendarText(polish, "Kliknij przycisk poniżej, aby dodać nowe", "Click the button below to add new"),
        labelCss(Theme::deskTextGrey, 14), page);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addStretch();
    return page;
}

// --- Loading and the list ------------------------------------------------------------------------

void EventManagementScreen::reload() {
    runDetached(_loadEvents());
}

QCoro::Task<> EventManagementScreen::_loadEvents() {
    QPointer<EventManagementScreen> self(this);
    const int generation = ++_loadGeneration;
    _isLoading = true;
    render();
    std::optional<QList<ScheduledEvent>> events;
    std::exception_ptr failure;
    try {
        events = co_await ScheduledEventsService::getAllEvents();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != _loadGeneration)
        co_return;
    _events = events.value_or(QList<ScheduledEvent>());
    _loadError = events ? std::nullopt : std::optional<QString>(back_office::failureText(failure));
    _isLoading = false;
    render();
}

void EventManagementScreen::render() {
    if (_isLoading) {
        _body->setCurrentIndex(0);
        return;
    }
    if (_loadError) {
        _errorText->setText(*_loadError);
        _body->setCurrentIndex(3);
        return;
    }
    if (_events.isEmpty()) {
        _body->setCurrentIndex(1);
        return;
    }
    QVBoxLayout *column = admin_parts::freshContent(_listContent, QStringLiteral("meetingListContent"), 12);
    const QDateTime now = Clock::now();
    for (const ScheduledEvent &event : sortedForList(_events, now))
        column->addWidget(_buildEventCard(event, now, _listContent));
    column->addStretch();
    _listColumn->addWidget(_listContent);
    _body->setCurrentIndex(2);
}

QWidget *EventManagementScreen::_buildEventCard(const ScheduledEvent &event, const QDateTime &now, QWidget *parent) {
    const bool polish = back_office::isPolish(this);
    const Status status = statusOf(event, now);
    const QColor accent = status == Status::Live       ? meetingLiveRed
                          : status == Status::Finished ? meetingGrey
                                                       : meetingUpcomingCyan;
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("meetingCard"));
    card->setProperty("eventId", event.id);
    card->setProperty("title", event.title);
    card->setProperty("status", status == Status::Live       ? QStringLiteral("live")
                                : status == Status::Finished ? QStringLiteral("finished")
                                                             : QStringLiteral("upcoming"));
    card->setStyleSheet(QStringLiteral("QFrame#meetingCard { background: %1; border: %2px solid %3;"
                                       " border-radius: 14px; }")
                            .arg(Theme::hex(Theme::deskRaised))
                            .arg(status == Status::Live ? 2 : 1)
                            .arg(Theme::rgba(accent, 0.4)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    QLabel *icon = plainLabel(event.eventTypeIcon(), {}, card);
    icon->setFixedSize(44, 44);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; font-size: 22px; }")
                            .arg(Theme::rgba(accent, 0.15)));
    head->addWidget(icon);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel *title =
        plainLabel(event.title, labelCss(Theme::textPrimary, 16, 700), card, QStringLiteral("meetingTitle"));
    title->setWordWrap(true);
    names->addWidget(title);
    names->addWidget(plainLabel(event.eventTypeName(), labelCss(accent, 13, 600), card, QStringLiteral("meetingType")));
    head->addLayout(names, 1);
    auto *chip = new QFrame(card);
    chip->setObjectName(QStringLiteral("meetingStatusChip"));
    auto *chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(10, 4, 10, 4);
    chipRow->setSpacing(6);
    QString chipText;
    if (status == Status::Live) {
        chip->setStyleSheet(QStringLiteral("QFrame#meetingStatusChip { background: %1; border-radius: 10px; }")
                                .arg(Theme::hex(accent)));
        auto *dot = new QFrame(chip);
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("QFrame { background: white; border-radius: 4px; }"));
        chipRow->addWidget(dot);
        chipText = QStringLiteral("LIVE");
    } else {
        chip->setStyleSheet(QStringLiteral("QFrame#meetingStatusChip { background: %1; border-radius: 10px; }")
                                .arg(Theme::rgba(accent, 0.15)));
        chipText = status == Status::Finished ? calendarText(polish, "Zakończone", "Finished")
                                              : event.timeUntilStartFormatted();
    }
    chipRow->addWidget(plainLabel(chipText, labelCss(status == Status::Live ? Qt::white : accent, 12, 700), chip,
                                  QStringLiteral("meetingStatusText")));
    // Rows of the table carry no minutes until the start, so an upcoming chip may have nothing to say.
    chip->setVisible(!chipText.isEmpty());
    head->addWidget(chip, 0, Qt::AlignTop);
    column->addLayout(head);

    auto *when = new QHBoxLayout;
    when->setSpacing(6);
    when->addWidget(Icons::label(QStringLiteral("schedule"), 16, Theme::deskTextGrey, card));
    when->addWidget(
        plainLabel(startText(event.scheduledAt), labelCss(Theme::deskText, 13), card, QStringLiteral("meetingStart")));
    when->addSpacing(16);
    when->addWidget(Icons::label(QStringLiteral("timer"), 16, Theme::deskTextGrey, card));
    when->addWidget(plainLabel(QString::number(event.durationMinutes) + QStringLiteral(" min"),
                               labelCss(Theme::deskText, 13), card, QStringLiteral("meetingDuration")));
    when->addStretch();
    column->addLayout(when);

    auto *foot = new QHBoxLayout;
    foot->setSpacing(6);
    foot->addWidget(Icons::label(QStringLiteral("people"), 16, Theme::deskTextGrey, card));
    const AudienceBadge badge = audienceBadge(event.targetAudience);
    foot->addWidget(plainLabel(badge.label, labelCss(badge.colour, 13, 700), card, QStringLiteral("meetingAudience")));
    foot->addStretch();
    if (status != Status::Finished) {
        const bool live = status == Status::Live;
        QToolButton *toggle = admin_parts::iconButton(
            QStringLiteral("meetingLiveSwitch"), live ? QStringLiteral("stop_circle") : QStringLiteral("play_circle"),
            live ? meetingLiveRed : Theme::secondary,
            live ? calendarText(polish, "Zakończyć LIVE?", "End LIVE?")
                 : calendarText(polish, "Rozpocząć LIVE?", "Start LIVE?"),
            card, 22);
        connect(toggle, &QToolButton::clicked, this, [this, event] { runDetached(_toggleLive(event)); });
        foot->addWidget(toggle);
    }
    QToolButton *edit = admin_parts::iconButton(QStringLiteral("meetingEdit"), QStringLiteral("edit"),
                                                Theme::deskAccent, calendarText(polish, "Edytuj", "Edit"), card, 22);
    connect(edit, &QToolButton::clicked, this, [this, event] { _showCreateEventDialog(event); });
    foot->addWidget(edit);
    QToolButton *remove = admin_parts::iconButton(QStringLiteral("meetingDelete"), QStringLiteral("delete_outline"),
                                                  meetingLiveRed, calendarText(polish, "Usuń", "Delete"), card, 22);
    connect(remove, &QToolButton::clicked, this, [this, event] { runDetached(_deleteEvent(event)); });
    foot->addWidget(remove);
    column->addLayout(foot);
    return card;
}

// --- Actions -------------------------------------------------------------------------------------

void EventManagementScreen::_showCreateEventDialog(std::optional<ScheduledEvent> event) {
    runDetached(openSheet(std::move(event)));
}

QCoro::Task<> EventManagementScreen::openSheet(std::optional<ScheduledEvent> event) {
    auto *sheet = new CreateEventSheet(this, std::move(event));
    QPointer<CreateEventSheet> guarded(sheet);
    QPointer<EventManagementScreen> self(this);
    sheet->onSaved = [self, guarded] {
        if (guarded)
            closeBottomSheet(guarded, true);
        if (self)
            self->reload();
    };
    BottomSheetOptions options;
    options.heightFraction = 0.85;
    options.accessibleName = QStringLiteral("meetingSheetBarrier");
    co_await showModalBottomSheet(this, sheet, options);
}

QCoro::Task<bool> EventManagementScreen::confirm(QString name, QString title, QString text, QString confirmLabel,
                                                 QColor colour) {
    const bool polish = back_office::isPolish(this);
    QWidget *box = admin_parts::dialogFrame(name, this);
    QVBoxLayout *column = admin_parts::dialogColumn(box, 12);
    column->addWidget(plainLabel(title, labelCss(Theme::deskTextBright, 18, 700), box));
    QLabel *line = plainLabel(text, labelCss(Theme::deskText, 14), box);
    line->setWordWrap(true);
    column->addWidget(line);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel =
        admin_parts::styledButton(calendarText(polish, "Anuluj", "Cancel"), QStringLiteral("meetingConfirmCancel"),
                                  meetingOutlinedCss(Theme::deskText), box);
    connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, false); });
    auto *ok = admin_parts::styledButton(confirmLabel, QStringLiteral("meetingConfirmOk"),
                                         meetingButtonCss(colour, Qt::white), box);
    connect(ok, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    BarrierDialogOptions options;
    options.maxWidth = 460;
    const QVariant answer = co_await showBarrierDialog(this, box, options);
    co_return answer.toBool();
}

QCoro::Task<> EventManagementScreen::_toggleLive(ScheduledEvent event) {
    QPointer<EventManagementScreen> self(this);
    const bool polish = back_office::isPolish(this);
    const bool target = !event.isLiveNow;
    // Named first: GCC mishandles temporaries of a conditional inside a co_await expression.
    const QString title = target ? calendarText(polish, "Rozpocząć LIVE?", "Start LIVE?")
                                 : calendarText(polish, "Zakończyć LIVE?", "End LIVE?");
    const QString text = target
                             ? calendarText(polish, "Użytkownicy zobaczą że spotkanie jest LIVE i będą mogli dołączyć.",
                                            "Users will see that the meeting is LIVE and can join.")
                             : calendarText(polish, "Spotkanie zostanie oznaczone jako zakończone.",
                                            "The meeting will be marked as finished.");
    const QString label = target ? calendarText(polish, "Rozpocznij", "Start") : calendarText(polish, "Zakończ", "End");
    const QColor colour = target ? Theme::secondary : meetingLiveRed;
    const bool yes = co_await confirm(QStringLiteral("meetingLiveDialog"), title, text, label, colour);
    if (!self || !yes)
        co_return;
    const bool ok = co_await ScheduledEventsService::setEventLive(event.id, target);
    if (!self)
        co_return;
    if (!ok) {
        back_office::showFailure(this,
                                 calendarText(polish, "Nie udało się zapisać zmian", "Could not save the changes"));
        co_return;
    }
    reload();
    SnackBarOptions options;
    options.background = target ? back_office::successGreen : meetingGrey;
    SnackBar::show(this,
                   QStringLiteral("🔴 ") + (target ? calendarText(polish, "LIVE rozpoczęty!", "LIVE started!")
                                                  : calendarText(polish, "LIVE zakończony", "LIVE ended")),
                   options);
}

QCoro::Task<> EventManagementScreen::_deleteEvent(ScheduledEvent event) {
    QPointer<EventManagementScreen> self(this);
    const bool polish = back_office::isPolish(this);
    const QString quoted = u'"' + event.title + u'"';
    const QString title = calendarText(polish, "Usunąć spotkanie?", "Delete meeting?");
    const QString text = polish ? QStringLiteral("Spotkanie ") + quoted + QStringLiteral(" zostanie trwale usunięte.")
                                : QStringLiteral("Meeting ") + quoted + QStringLiteral(" will be permanently deleted.");
    const QString label = calendarText(polish, "Usuń", "Delete");
    const bool yes = co_await confirm(QStringLiteral("meetingDeleteDialog"), title, text, label, meetingLiveRed);
    if (!self || !yes)
        co_return;
    const bool ok = co_await ScheduledEventsService::deleteEvent(event.id);
    if (!self)
        co_return;
    if (!ok) {
        back_office::showFailure(this,
                                 calendarText(polish, "Nie udało się zapisać zmian", "Could not save the changes"));
        co_return;
    }
    reload();
}
