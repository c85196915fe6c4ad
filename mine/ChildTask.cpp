#include "ChildTask.h"

ChildCancel::ChildCancel(const CancelToken &parent)
{
    if (parent.isCancelled()) {
        m_source.cancel();
        return;
    }
    if (CancelState *notifier = parent.notifier()) {
        // The child's own state is the context: the link goes with it.
        QObject::connect(notifier, &CancelState::cancelled, m_source.token().notifier(), &CancelState::cancel);
    }
}
