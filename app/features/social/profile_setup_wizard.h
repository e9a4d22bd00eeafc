#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class FormField;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace supabase {
class SupabaseClient;
}

// The full-window set-up of a community nickname before a member may post: step 0 saves the
// nickname, step 1 (the avatar, coming soon) ends it. Pushed as a page whose result is true once
// Finish or Skip has been answered; closed any other way it has no result.
class ProfileSetupWizard final : public QWidget {
    Q_OBJECT
public:
    // Over the application's back-end client.
    explicit ProfileSetupWizard(QWidget *parent = nullptr);
    explicit ProfileSetupWizard(supabase::SupabaseClient &client, QWidget *parent = nullptr);

    int step() const { return _step; }
    bool isSaving() const { return _saving; }
    FormField *nicknameField() const { return _nickname; }
    QPushButton *nextButton() const { return _next; }
    QPushButton *skipButton() const { return _skip; }
    QPushButton *finishButton() const { return _finish; }
    QPushButton *avatarButton() const { return _avatar; }
    QString stepTitle() const;
    QString stepCounter() const;

    // The field's check: the message to show, or none for a valid nickname.
    static std::optional<QString> validateNickname(const QString &text);

private:
    void build();
    QWidget *buildNicknameStep();
    QWidget *buildAvatarStep();
    void setStep(int step);
    void setSaving(bool saving);
    void refresh();
    void close(bool done);
    void showSnack(const QString &text, bool red);

    QCoro::Task<> loadCurrentProfile();
    QCoro::Task<> saveNickname();
    QCoro::Task<> saveAvatar();
    QCoro::Task<> skipAvatar();
    QCoro::Task<> finish(bool showsSaving);

    QPointer<supabase::SupabaseClient> _client;
    int _step = 0;
    bool _saving = false;
    QLabel *_title = nullptr;
    QLabel *_counter = nullptr;
    QWidget *_secondSegment = nullptr;
    QStackedWidget *_steps = nullptr;
    QLabel *_info = nullptr;
    FormField *_nickname = nullptr;
    QPushButton *_avatar = nullptr;
    QStackedWidget *_buttons = nullptr;
    QPushButton *_next = nullptr;
    QPushButton *_skip = nullptr;
    QPushButton *_finish = nullptr;
};
