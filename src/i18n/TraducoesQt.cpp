/*
 * Swaps the installed Qt translation catalogues when the language changes. aplicar compares the
 * language and folder with what is in place, removes the old translators, loads the new ones and
 * remembers the outcome in one static Estado that lives as long as the program.
 */
#include "i18n/TraducoesQt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTranslator>

namespace {

struct Estado {
    QString chave; // language and folder of the catalogues installed
    bool completo = false;
    // The translators are children of the application object; a QPointer turns null if one is
    // destroyed along with it.
    QList<QPointer<QTranslator>> instalados;
    // Keys already warned about, kept across language changes so the log line is not repeated.
    QSet<QString> avisados;
};

Estado &estado()
{
    static Estado e;
    return e;
}

// False once a translator has been destroyed elsewhere, which makes aplicar load them again. True
// for an empty list, as with English.
bool aindaInstalados(const Estado &e)
{
    for (const QPointer<QTranslator> &t : e.instalados)
        if (!t)
            return false;
    return true;
}

void remover(Estado &e)
{
    for (const QPointer<QTranslator> &t : qAsConst(e.instalados)) {
        if (t) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    e.instalados.clear();
}

} // namespace

QStringList TraducoesQt::catalogos(const QString &lingua)
{
    if (lingua == QLatin1String("pt"))
        return {QStringLiteral("qt_pt_PT"), QStringLiteral("qtbase_pt_BR")};
    if (lingua == QLatin1String("nl"))
        return {QStringLiteral("qtbase_nl")};
    return {};
}

bool TraducoesQt::aplicar(const QString &lingua, const QString &pasta)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    Estado &e = estado();
    const QString dir = pasta.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : pasta;
    const QString chave = lingua + QLatin1Char('|') + dir;
    // Repeating the same choice costs no disk access and returns the earlier outcome, false
    // included. A catalogue added to the folder meanwhile is therefore not noticed until the
    // language or folder changes.
    if (chave == e.chave && aindaInstalados(e))
        return e.completo;

    remover(e);
    const QStringList nomes = catalogos(lingua);
    QStringList emFalta;
    QList<QTranslator *> carregados;
    for (const QString &nome : nomes) {
        const QString ficheiro = QDir(dir).filePath(nome + QStringLiteral(".qm"));
        auto *t = new QTranslator(app);
        if (QFileInfo::exists(ficheiro) && t->load(ficheiro)) {
            carregados << t;
        } else {
            delete t;
            emFalta << nome;
        }
    }
    // The last installed is searched first: the list's first goes in last.
    for (auto it = carregados.crbegin(); it != carregados.crend(); ++it) {
        QCoreApplication::installTranslator(*it);
        e.instalados << *it;
    }
    e.chave = chave;
    // A language that needs no catalogues counts as complete.
    e.completo = emFalta.isEmpty();
    if (!emFalta.isEmpty() && !e.avisados.contains(chave)) {
        e.avisados.insert(chave);
        qWarning().noquote() << QStringLiteral("I18n: traduções do Qt em falta em %1: %2; esses textos do Qt ficam em inglês")
                                    .arg(QDir::toNativeSeparators(dir), emFalta.join(QStringLiteral(", ")));
    }
    return e.completo;
}
