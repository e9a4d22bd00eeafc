#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class PremiumScreenHeader;

namespace screens::analyses {

enum class AnalysisFilter { daily, weekly, history };

// "AnalysisFilter.daily" and so on.
QString toString(AnalysisFilter filter);

// The short analyses screen of the route "/analizy" (and of a detail route without a usable
// argument): three filter buttons and the empty-state card of the chosen one. It loads nothing.
class TraderAnalysesScreen final : public QWidget {
    Q_OBJECT
public:
    explicit TraderAnalysesScreen(QWidget *parent = nullptr);

    AnalysisFilter filter() const { return _filter; }
    void setFilter(AnalysisFilter filter);
    QPushButton *button(AnalysisFilter filter) const;
    QString heading() const;
    QString emptyLine() const;
    QString title() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    AnalysisFilter _filter = AnalysisFilter::daily;
    PremiumScreenHeader *_header;
    QPushButton *_buttons[3];
    QLabel *_heading;
    QLabel *_subheading;
    QLabel *_emptyTitle;
    QLabel *_emptyText;
};

} // namespace screens::analyses
