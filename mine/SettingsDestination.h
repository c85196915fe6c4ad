/*
 * Holds the state of one settings page and exposes it to QML, with m_page fixed at construction
 * and deciding which of the fields are used. QML binds to the properties and calls the invokable
 * methods, while load() and save() do the asynchronous work behind them. Several properties are
 * computed from others and share a notify signal, so a new dependency also needs its signal
 * connected.
 */
#pragma once
#include "Screen.h"
#include "SettingsPage.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// A forward declaration is enough here, since the class holds the session only through a pointer.
class Session;

// One of the nine account settings pages: the avatar, nickname and bio
// editors, the phone and e-mail binding status, recovery, the cache, the
// version check and the help questions.
class SettingsDestination : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QString pageName READ pageName CONSTANT)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)
    Q_PROPERTY(bool confirmClear READ confirmClear WRITE setConfirmClear NOTIFY confirmClearChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    Q_PROPERTY(bool isProfileEditor READ isProfileEditor CONSTANT)
    Q_PROPERTY(bool showsReload READ showsReload NOTIFY canSaveChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY canSaveChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY draftChanged)
    Q_PROPERTY(QVariantList avatars READ avatars NOTIFY draftChanged)
    Q_PROPERTY(bool showsBindingStatus READ showsBindingStatus NOTIFY bindingChanged)
    Q_PROPERTY(QString bindingStatus READ bindingStatus NOTIFY bindingChanged)
    Q_PROPERTY(QString bindingNote READ bindingNote NOTIFY bindingChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY bytesChanged)
    Q_PROPERTY(bool hasPackage READ hasPackage NOTIFY packageChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
public:
    SettingsDestination(Session *session, SettingsPage page, QObject *parent = nullptr);
    ~SettingsDestination() override;

    SettingsPage page() const noexcept { return m_page; }
    QString pageName() const { return SettingsPages::rawValue(m_page); }
    QString draft() const { return m_draft; }
    void setDraft(const QString &draft);
    bool ready() const noexcept { return m_ready; }
    bool busy() const noexcept { return m_busy; }
    QString note() const { return m_note; }
    const QJsonObject &binding() const noexcept { return m_binding; }
    qint64 bytes() const noexcept { return m_bytes; }
    bool confirmClear() const noexcept { return m_confirmClear; }
    void setConfirmClear(bool confirm);
    // Empty until applyRelease() has found an iOS address.
    std::optional<QUrl> packageURL() const { return m_packageURL; }

    // The editors' limit: 24 for the nickname, 160 otherwise.
    int limit() const;
    // Unicode scalars of the text trimmed at both ends.
    static qsizetype scalarCount(const QString &text);
    // Stricter than editable(): the draft must also be valid for this page.
    bool canSave() const;
    bool isProfileEditor() const { return SettingsPages::isProfileEditor(m_page); }
    bool showsReload() const;
    // Looks only at the load state, so fields stay open while the draft is still invalid.
    bool editable() const { return m_ready && !m_busy; }
    QString counterText() const;
    QVariantList avatars() const;
    // False until a non-empty binding reply has been stored, which keeps the unbound text from
    // showing before the status is known.
    bool showsBindingStatus() const { return !m_binding.isEmpty(); }
    QString bindingStatus() const;
    QString bindingNote() const;
    QString sizeText() const;
    bool hasPackage() const { return m_packageURL.has_value(); }
    QString versionText() const;
    bool signedIn() const;

    // Returns at once while busy. Request failures do not reach the awaiting caller; they end up
    // in note().
    QCoro::Task<void> load(CancelToken cancel = {});
    // Does nothing unless canSave() holds; on success the page closes itself.
    QCoro::Task<void> save();
    // The update page's reading of "/site/config"; throws when it has no release.
    void applyRelease(const QJsonObject &reply);

    // The entry points QML uses for load() and save(): they spawn the task and return without
    // waiting for it.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void saveDraft();
    Q_INVOKABLE void selectAvatar(const QString &key);
    Q_INVOKABLE void clearCache();
    Q_INVOKABLE void openPackage();
    Q_INVOKABLE void contactSupport();
    Q_INVOKABLE void openCredentials();
    Q_INVOKABLE void signInWithAccount();
    Q_INVOKABLE void openRecovery();

signals:
    void draftChanged();
    void readyChanged();
    void busyChanged();
    void noteChanged();
    void confirmClearChanged();
    // Also the notify signal of showsReload and editable, which depend on the same flags.
    void canSaveChanged();
    void bindingChanged();
    void bytesChanged();
    void packageChanged();
    // Follows every token change, even when signedIn() keeps its value.
    void signedInChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void setReady(bool ready);
    void setBusy(bool busy);
    void setNote(const QString &note);
    void setBinding(const QJsonObject &binding);
    void setBytes(qint64 bytes);
    // Back to the settings list, when this page is still the top of its stack.
    void dismiss();

    // Not owned; reads as null once the session is destroyed, so each use tests it.
    QPointer<Session> m_session;
    SettingsPage m_page;
    QString m_draft;
    // Set when a load succeeds and cleared when one fails; a cancelled load leaves it alone.
    bool m_ready = false;
    bool m_busy = false;
    // One line shared by errors and results, cleared when a load or a save begins.
    QString m_note;
    // Empty means that no reply has arrived, which bindingNote() relies on.
    QJsonObject m_binding;
    qint64 m_bytes = 0;
    bool m_confirmClear = false;
    std::optional<QUrl> m_packageURL;
    // Runs the load started by onAppear(), keyed by the session token, and is stopped on
    // disappearing and on destruction.
    KeyedTask m_loader;
};
