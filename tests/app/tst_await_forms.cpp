// GCC 12 destroys a lambda made inside a co_await expression twice, and its
// captures with it (a QImage or a QByteArray freed twice corrupts the heap).
// Every co_await in the sources awaits a named value or a call made without a
// lambda in it.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {
// The expression a co_await at `from` awaits: up to the end of its statement
// or of the bracket it sits in.
QString awaitedExpression(const QString &text, qsizetype from)
{
    // Round, square and curly brackets share one counter. In `f(co_await g(a), b)` the brackets of
    // g take it to 1 and back to 0, and the last bracket takes it to -1, so the result is
    // `co_await g(a), b`.
    int depth = 0;
    qsizetype end = from;
    for (; end < text.size(); ++end) {
        const QChar c = text.at(end);
        if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            // A closing bracket that takes the depth below 0 was opened before `from`, so it is
            // not part of the expression.
            if (--depth < 0)
                break;
        } else if (c == u';' && depth == 0) {
            // A semicolon in a lambda body sits deeper than 0 and must not end the scan, or later
            // arguments of the same call would go unseen.
            break;
        }
    }
    // When the text runs out first, `end` is its size and the whole rest is returned.
    return text.mid(from, end - from);
}

// The code of a source text: comments and the insides of string and
// character literals become spaces, so lines keep their numbers.
QString codeOf(const QString &source)
{
    // Characters are overwritten one for one and never removed, so an offset taken in the result
    // holds for the source too.
    QString code = source;
    enum { Code, Line, Block, Text, Char } state = Code;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        const QChar next = i + 1 < code.size() ? code.at(i + 1) : QChar();
        switch (state) {
        case Code:
            if (c == u'/' && next == u'/')
                state = Line;
            else if (c == u'/' && next == u'*')
                state = Block;
            else if (c == u'"')
                state = Text;
            else if (c == u'\'')
                state = Char;
            // The `continue` below skips the blanking at the end of the loop, so the slash that
            // opens a comment is blanked here; its second character goes on the next pass.
            if (state == Line || state == Block)
                code[i] = u' ';
            continue;
        case Line:
            if (c == u'\n')
                state = Code;
            break;
        case Block:
            if (c == u'*' && next == u'/') {
                // The star is blanked at the end of the loop. The slash is blanked here and
                // stepped over, so it can't be taken for the start of another comment.
                code[i + 1] = u' ';
                ++i;
                state = Code;
            }
            break;
        case Text:
        case Char:
            // An escape goes as a pair, so an escaped quote doesn't end the literal. An escaped
            // line break is left for the next pass, which keeps it.
            if (c == u'\\') {
                code[i] = u' ';
                if (i + 1 < code.size() && next != u'\n')
                    code[++i] = u' ';
                continue;
            }
            if (c == (state == Text ? u'"' : u'\'')) {
                state = Code;
                continue;
            }
            break;
        }
        if (c != u'\n')
            code[i] = u' ';
    }
    return code;
}

// Lambdas in the awaited expressions of one source text, with their lines.
QStringList lambdasAwaited(const QString &source)
{
    const QString text = codeOf(source);
    static const QRegularExpression await(QStringLiteral("\\bco_await\\b"));
    // A capture list, then optional parameters, `mutable` and return type, then a brace. `urls[i],
    // {}` doesn't match, because a comma stands between the bracket and the brace.
    static const QRegularExpression lambda(
        QStringLiteral("\\[[^\\[\\]]*\\]\\s*(\\([^()]*\\))?\\s*(mutable\\s*)?(->\\s*[\\w:<>, ]+)?\\{"));
    QStringList found;
    for (const QRegularExpressionMatch &match : await.globalMatch(text)) {
        const QString expression = awaitedExpression(text, match.capturedStart());
        if (expression.contains(lambda))
            found.append(QStringLiteral("line %1: %2")
                             .arg(text.left(match.capturedStart()).count(u'\n') + 1)
                             .arg(expression.simplified().left(100)));
    }
    return found;
}
}

class TestAwaitForms : public QObject {
    Q_OBJECT

private slots:
    void recognisesTheForm_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("lambda") << "x = co_await QtConcurrent::run([image] { return f(image); });" << true;
        QTest::newRow("lambda with arguments") << "co_await runOffMain<T>([a, b](int n) mutable -> T { return {}; });"
                                               << true;
        // The lambda belongs to the first statement; the scan starts at the co_await on the second
        // line and sees just `co_await f`.
        QTest::newRow("named future") << "auto f = QtConcurrent::run([image] { return 1; });\nx = co_await f;" << false;
        QTest::newRow("function and arguments") << "co_return co_await QtConcurrent::run(&load, pick);" << false;
        QTest::newRow("subscript") << "x = co_await fetch(urls[i], {});" << false;
        QTest::newRow("comment and text") << "// co_await run([a] { });\nf(\"co_await g([b] { })\");" << false;
    }

    void recognisesTheForm()
    {
        QFETCH(QString, source);
        QFETCH(bool, flagged);
        QCOMPARE(!lambdasAwaited(source).isEmpty(), flagged);
    }

    void noLambdaIsAwaitedInPlace()
    {
        QStringList found;
        int files = 0;
        QDirIterator it(QStringLiteral(POMELARO_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(QStringLiteral(POMELARO_SOURCE_DIR)).relativeFilePath(path);
            // The start of the relative path is tested, so such names are skipped at the top of
            // the tree but not deeper down.
            if (relative.startsWith(QLatin1String("build")) || relative.startsWith(u'.'))
                continue;
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QString text = QString::fromUtf8(file.readAll());
            ++files;
            for (const QString &place : lambdasAwaited(text))
                found.append(relative + QStringLiteral(", ") + place);
        }
        // A wrong directory would give no files, so no finds, and the next check would pass. At
        // least 101 files must have been read.
        QVERIFY2(files > 100, "the sources were not found");
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestAwaitForms)
#include "tst_await_forms.moc"
