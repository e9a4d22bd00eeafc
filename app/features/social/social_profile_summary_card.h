#pragma once

#include "features/social/user_profile.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class GlowUnderlay;
class QAbstractButton;
class QVariantAnimation;
class QVBoxLayout;
class S;

// The shown text of a stored trading session or instrument in the table's language; any other
// value (another case too) as it is.
QString sessionDisplayLabel(const S &s, const QString &value);
QString instrumentDisplayLabel(const S &s, const QString &value);

// A member's community profile as an expandable card: the nickname with an edit button, and, for
// a profile with content, the bio, instruments, sessions, country and strategy below it. Without a
// profile an invitation to complete one.
class SocialProfileSummaryCard final : public QFrame {
    Q_OBJECT
public:
    SocialProfileSummaryCard(std::optional<social::UserProfile> profile, std::function<void()> onEdit,
                             QWidget *parent = nullptr);

    // A new profile keeps the expanded flag.
    void setProfile(std::optional<social::UserProfile> profile);

    bool isExpanded() const { return _expanded; }
    // Bio, instruments, sessions or strategy not empty (the country does not count).
    static bool hasContent(const social::UserProfile &profile);
    QAbstractButton *editButton() const { return _edit; }
    QAbstractButton *expandButton() const { return _expand; }
    QWidget *header() const { return _header; }
    QWidget *expandedContent() const { return _content; }

    void toggleExpand();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void buildEmptyState();
    void buildCompactHeader();
    void buildExpandedContent();
    void applyProgress(qreal progress);

    std::optional<social::UserProfile> _profile;
    std::function<void()> _onEdit;
    bool _expanded = false;
    qreal _progress = 0; // 0 collapsed, 1 expanded, eased
    QVariantAnimation *_animation;
    GlowUnderlay *_glow;
    QVBoxLayout *_layout;
    QWidget *_header = nullptr;
    QWidget *_content = nullptr;
    QAbstractButton *_edit = nullptr;
    QAbstractButton *_expand = nullptr;
};
