/*
 * Sets the default locale and stacks translators on the application, which owns them. Qt asks the
 * last one installed first, so the small built-in table goes in after the catalogues and passes on
 * whatever it lacks.
 */
#include "Language.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
// Qt's Quick file dialog labels its fields itself; its Chinese catalogue
// (6.4) has no entry for them.
class DialogTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No catalogue is loaded into this object, so the inherited answer would be true, and
    // installTranslator() reports failure for an empty translator.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        static const QHash<QByteArray, QHash<QByteArray, QString>> texts{
            {"FileDialog", {{"File name", QStringLiteral("文件名")}, {"Filter", QStringLiteral("类型")}}},
        };
        // An unknown context or source yields a null string, which makes Qt go on to the next
        // translator.
        return texts.value(context).value(source);
    }
};
}

void Language::install(QCoreApplication &application)
{
    static bool installed = false;
    // The flag is set before the work, so a repeated call cannot stack a second set.
    if (std::exchange(installed, true))
        return;
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    QLocale::setDefault(chinese);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" brings qtbase and qtmultimedia with it; the Quick texts are apart.
    for (const char *catalogue : {"qt", "qtdeclarative"}) {
        auto *translator = new QTranslator(&application);
        if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(translator);
        else {
            qWarning("Qt's Chinese texts (%s) are missing: install qt6-translations-l10n", catalogue);
            delete translator;
        }
    }
    QCoreApplication::installTranslator(new DialogTexts(&application));
}
