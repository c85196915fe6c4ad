#pragma once
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>

// The playing-position saves of one watch screen, sent one at a time in the
// order they were made. The chain is free-standing: whoever made a save may be
// gone (the screen saves as it is popped) and the save still goes out.
// Main thread only.
class ProgressSaves {
public:
    ProgressSaves();

    // Queues POST "/progress" with `body`. When its turn comes it is dropped
    // unless `token` is not empty and is still the stored token, so a save
    // made for one account never goes out signed out or as another account.
    void enqueue(QJsonObject body, QString token);

    // True when no save is queued or on its way.
    bool isIdle() const;
    // Ends once every save queued so far has ended.
    QCoro::Task<void> idle() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
