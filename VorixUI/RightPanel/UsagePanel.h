#pragma once

#include "Core/RightPanel/RightPanelRefusedPart.h"
#include "Core/RightPanel/UsageSnapshot.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class ModuleChipButton;
class RefusedPartNotice;
class VorixLabel;
class VorixLazyColumn;
class QUrl;
class QVBoxLayout;
class VorixSwitch;

// The right panel's usage module: links to the billing pages, then either "Not yet" or the cards
// of credits, usage by day, model and purpose, the spending cap with its controls, subscription,
// plans, credit packs and recent transactions, each only when the snapshot has something for it.
// While the last read of the credits failed, a line says so and why, above the figures an earlier
// read gave, or in place of any figure when none ever loaded: never a balance of 0 in its stead.
// The panel keeps no state: every control calls its action (or opens a page) and the new choice
// shows once a snapshot carries it. Only web and mail addresses are ever opened.
class UsagePanel : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(double)> onSetAlertThreshold;
        std::function<void(bool)> onSetHardStop;
        std::function<void()> onUnlock;
        // Hands an address to the system and says whether anything opened it; the desktop's
        // opener when empty.
        std::function<bool(const QUrl&)> openURL;
    };

    UsagePanel(const UsageSnapshot& snapshot, Actions actions, QWidget* parent = nullptr);

    void setSnapshot(const UsageSnapshot& snapshot);
    // The parts whose read failed in the last refresh (RightPanelSnapshot::refusedForSize).
    void setRefusals(const QList<RightPanelRefusedPart>& refused);
    RefusedPartNotice* refusalNotice() const { return m_refusal; }
    const UsageSnapshot& snapshot() const { return m_snapshot; }
    void setActions(Actions actions);
    // The writes on their way (RightPanelWrite keys): the spending cap's threshold chips, hard
    // stop switch and unlock button each take no press while the write they start is on its way.
    void setWritesOnTheirWay(const QSet<QString>& writing);

    ModuleChipButton* buyCreditsButton() const { return m_buyCredits; }
    ModuleChipButton* managePlanButton() const { return m_managePlan; }
    // What became of the last checkout the user asked for, or of a billing page that could not
    // be opened.
    VorixLabel* purchaseStatus() const { return m_purchaseStatus; }
    // The body below the header (the notice or the cards); its cards are built anew for every
    // new snapshot but for the plans and the packs, whose rows are kept by id (only those in
    // view are built).
    QWidget* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void updateHeader();
    void showBusy();
    // Opens the address; false when nothing could open it.
    bool open(const std::optional<QUrl>& url) const;
    // Opens a billing page; when no browser takes it, says so under the header with the address.
    void openPage(const std::optional<QUrl>& url);
    void showOpenFailed(const QUrl& url);
    // Opens a checkout and says so under the header: opening, then opened or what to do.
    void buy(const std::optional<QUrl>& url);

    QWidget* creditsCard(QWidget* parent);
    QWidget* usageByDayCard(QWidget* parent);
    QWidget* modelsCard(QWidget* parent);
    QWidget* purposesCard(QWidget* parent);
    QWidget* spendingCapCard(double capUSD, QWidget* parent);
    QWidget* subscriptionCard(QWidget* parent);
    // The card of a list of offers, made once while the snapshot has some, its rows brought up
    // to date with them.
    QWidget* offersCard(const char* titleKey, const char* name, QPointer<QWidget>& card,
        QPointer<VorixLazyColumn>& rows, std::function<QWidget*(qsizetype, QWidget*)> build,
        QStringList& shown, const QStringList& ids, const QStringList& texts);
    QWidget* plansCard();
    QWidget* packsCard();
    QWidget* planRow(qsizetype index, QWidget* parent);
    QWidget* packRow(qsizetype index, QWidget* parent);
    QWidget* transactionsCard(QWidget* parent);

    UsageSnapshot m_snapshot;
    // The credits' last read failed and none ever loaded: no figure to show.
    bool m_neverLoaded = false;
    RefusedPartNotice* m_refusal = nullptr;
    Actions m_actions;
    ModuleChipButton* m_buyCredits = nullptr;
    ModuleChipButton* m_managePlan = nullptr;
    VorixLabel* m_purchaseStatus = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_cards = nullptr;
    // The plans on offer (those available) and the packs, what each row shows, and their cards.
    QList<int> m_availablePlans;
    QStringList m_shownPlans;
    QStringList m_shownPacks;
    QPointer<QWidget> m_plansCard;
    QPointer<QWidget> m_packsCard;
    QPointer<VorixLazyColumn> m_planRows;
    QPointer<VorixLazyColumn> m_packRows;
    QSet<QString> m_writing;
    QList<QPointer<QWidget>> m_thresholdChips;
    QPointer<QWidget> m_hardStop;
    QPointer<QWidget> m_unlock;
};
