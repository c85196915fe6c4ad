#pragma once
#include "Catalog.h"
#include "Screen.h"

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Session;

// The personal lists under one segmented picker: history, favourites,
// likes and purchases. Each choice gets a list of its own, started afresh.
class PersonalContent : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QString selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QVariantList choices READ choices CONSTANT)
    Q_PROPERTY(Catalog *list READ list NOTIFY selectedChanged)
public:
    PersonalContent(Session *session, const QString &selected, QObject *parent = nullptr);
    ~PersonalContent() override;

    QString selected() const { return m_selected; }
    void setSelected(const QString &path);
    QVariantList choices() const;
    Catalog *list() const { return m_list; }

signals:
    void selectedChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void makeList();

    QPointer<Session> m_session;
    QString m_selected;
    Catalog *m_list = nullptr;
};
