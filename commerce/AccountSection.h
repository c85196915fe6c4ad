#pragma once
#include "MembershipShelf.h"
#include "RowModel.h"
#include "Screen.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Session;

// One screen for four account pages, chosen by its name: the membership
// centre and the coin wallet (the purchase modes), my orders and the diamond
// details. It buys a plan through the service's web cashier and checks the
// outcome of the order kept under "pendingOrder".
class AccountSection : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool purchaseMode READ purchaseMode CONSTANT)
    Q_PROPERTY(bool ordersMode READ ordersMode CONSTANT)
    Q_PROPERTY(bool diamondsMode READ diamondsMode CONSTANT)
    Q_PROPERTY(QString kind READ kind NOTIFY kindChanged)
    Q_PROPERTY(int segment READ segment NOTIFY segmentChanged)
    Q_PROPERTY(QString toolbarTitle READ toolbarTitle NOTIFY segmentChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool working READ working NOTIFY stateChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)
    Q_PROPERTY(QString pending READ pending NOTIFY stateChanged)
    Q_PROPERTY(qint64 chosenID READ chosenID NOTIFY stateChanged)
    Q_PROPERTY(bool showsUserLine READ showsUserLine NOTIFY stateChanged)
    Q_PROPERTY(QString userLine READ userLine NOTIFY stateChanged)
    Q_PROPERTY(bool showsBottomBar READ showsBottomBar NOTIFY stateChanged)
    Q_PROPERTY(bool showsBuyButton READ showsBuyButton NOTIFY stateChanged)
    Q_PROPERTY(QString buyButtonLabel READ buyButtonLabel NOTIFY stateChanged)
    Q_PROPERTY(QString supportLabel READ supportLabel NOTIFY stateChanged)
    Q_PROPERTY(QVariantList recordRows READ recordRows NOTIFY contentChanged)
    Q_PROPERTY(QVariantList orderRows READ orderRows NOTIFY contentChanged)
    Q_PROPERTY(bool showMethods READ showMethods WRITE setShowMethods NOTIFY stateChanged)
    Q_PROPERTY(QString methodsTitle READ methodsTitle NOTIFY stateChanged)
    // One row ("name") per method of the dialog; the service decides how many.
    Q_PROPERTY(RowModel *methods READ methods CONSTANT)
    Q_PROPERTY(bool showsBalance READ showsBalance NOTIFY stateChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY stateChanged)
    Q_PROPERTY(bool showsAgent READ showsAgent NOTIFY stateChanged)
    Q_PROPERTY(QString agentTitle READ agentTitle NOTIFY stateChanged)
    Q_PROPERTY(QVariantList agentRows READ agentRows NOTIFY stateChanged)
    Q_PROPERTY(bool showsRebates READ showsRebates NOTIFY stateChanged)
    Q_PROPERTY(QString rebateTitle READ rebateTitle NOTIFY stateChanged)
    Q_PROPERTY(QVariantList rebateRows READ rebateRows NOTIFY stateChanged)
    Q_PROPERTY(bool showsLog READ showsLog NOTIFY stateChanged)
    // The diamond log's rows ("title", "amount", "time"), read on demand.
    Q_PROPERTY(RowModel *log READ log CONSTANT)
    Q_PROPERTY(bool showsCheckButton READ showsCheckButton NOTIFY stateChanged)
    Q_PROPERTY(MembershipShelf *shelf READ shelf CONSTANT)
public:
    static inline const QString membershipName = QStringLiteral("会员中心");
    static inline const QString walletName = QStringLiteral("金币钱包");
    static inline const QString ordersName = QStringLiteral("我的订单");
    static inline const QString diamondsName = QStringLiteral("钻石明细");
    // The user-defaults key of the order awaiting its check. One for the
    // device, whichever account placed the order.
    static inline const QString pendingKey = QStringLiteral("pendingOrder");

    AccountSection(Session *session, const QString &name, QObject *parent = nullptr);
    ~AccountSection() override;

    QString name() const { return m_name; }
    bool purchaseMode() const;
    bool ordersMode() const { return m_name == ordersName; }
    bool diamondsMode() const { return m_name == diamondsName; }
    bool signedIn() const;

    // View state.
    const QJsonObject &data() const { return m_data; }
    const QJsonObject &agent() const { return m_agent; }
    const QJsonObject &pageConfig() const { return m_pageConfig; }
    const QJsonObject &user() const { return m_user; }
    const QJsonObject &selected() const { return m_selected; }
    const QList<QJsonObject> &orders() const { return m_orders; }
    QString message() const { return m_message; }
    bool working() const noexcept { return m_working; }
    bool checking() const noexcept { return m_checking; }
    int segment() const noexcept { return m_segment; }
    std::optional<QString> activeKind() const { return m_activeKind; }
    qint64 chosenID() const noexcept { return m_chosenID; }
    QString pending() const;
    bool showMethods() const noexcept { return m_showMethods; }
    void setShowMethods(bool show);

    // Derived.
    QString kind() const;
    QString loaderKey() const;
    QList<QJsonObject> offers() const;
    QString toolbarTitle() const;
    bool showsUserLine() const;
    QString userLine() const;
    bool showsBottomBar() const;
    // The first plan of the current kind with the chosen id.
    std::optional<QJsonObject> chosenPlan() const;
    bool showsBuyButton() const { return showsBottomBar() && chosenPlan().has_value(); }
    QString buyButtonLabel() const;
    QString supportLabel() const;
    bool showsCheckButton() const { return purchaseMode() && !pending().isEmpty(); }
    QVariantList recordRows() const;
    QVariantList orderRows() const;
    // The payment-method dialog.
    QString methodsTitle() const;
    QList<QJsonObject> availablePaymentMethods() const;
    // The diamond details.
    bool showsBalance() const;
    QString balanceText() const;
    bool showsAgent() const;
    QString agentTitle() const;
    QVariantList agentRows() const;
    bool showsRebates() const;
    QString rebateTitle() const;
    QVariantList rebateRows() const;
    bool showsLog() const;

    MembershipShelf *shelf() const { return m_shelf; }
    RowModel *methods() const noexcept { return m_methods; }
    RowModel *log() const noexcept { return m_log; }

    // One order row's two lines.
    static QStringList orderRowLabel(const QJsonObject &order);
    static QString diamondLogTitle(const QJsonObject &entry);
    static QString diamondLogAmount(const QJsonObject &entry);
    // "rates" as exactly four numbers; none otherwise.
    static std::optional<QList<qint64>> fourRates(const QJsonObject &policy);

    QCoro::Task<void> load(CancelToken cancel = {});
    QCoro::Task<void> placeOrder(QString paymentMethod);
    QCoro::Task<void> checkPayment(QString orderNo);

    Q_INVOKABLE void setKind(const QString &kind);
    Q_INVOKABLE void toggleRecords();
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void signInForRecords();
    Q_INVOKABLE void setChosenID(qint64 id);
    // The bottom bar's button: the chosen plan.
    Q_INVOKABLE void buyChosen();
    void buy(const QJsonObject &plan);
    void showPaymentMethods(const QJsonObject &plan);
    // A method button of the dialog, by its row in methods.
    Q_INVOKABLE void chooseMethod(int index);
    Q_INVOKABLE void checkPendingOrder();
    // An order row of the records or of my orders.
    Q_INVOKABLE void openOrder(const QString &orderNo);

signals:
    void kindChanged();
    void segmentChanged();
    void stateChanged();
    // The replies changed: the long lists are rebuilt only then.
    void contentChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void startLoader();
    void loaderKeyMaybeChanged();
    void appReturned();
    void setMessage(const QString &message);
    void updateShelf();
    void contentWritten();
    void updateMethods();

    QPointer<Session> m_session;
    QString m_name;
    QJsonObject m_data;
    QJsonObject m_agent;
    QString m_message;
    QJsonObject m_selected;
    bool m_showMethods = false;
    bool m_working = false;
    bool m_checking = false;
    int m_segment = 0;
    QList<QJsonObject> m_orders;
    QJsonObject m_user;
    QJsonObject m_pageConfig;
    std::optional<QString> m_activeKind;
    qint64 m_chosenID = 0;
    MembershipShelf *m_shelf;
    QList<QJsonObject> m_methodList; // what m_methods shows
    RowModel *m_methods;
    RowModel *m_log;
    KeyedTask m_loader;
};
