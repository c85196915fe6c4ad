#pragma once
#include <QString>

class QCoreApplication;

namespace Language {
// The interface is Chinese whatever the system's locale: makes zh_CN the
// default locale (dates, sizes, numbers) and installs Qt's own Chinese
// translations (network errors, dialog labels) plus the few texts of Qt's
// own file dialogs those lack. Call once the application exists and before
// anything formats or builds a window; later calls do nothing.
void install(QCoreApplication &application);
}
