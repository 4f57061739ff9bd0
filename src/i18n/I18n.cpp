/*
 * Holds the program's current language and turns keys into text in it. The built-in rows are
 * spread into one hash per language, each built on first use, and t() picks the hash by the
 * current code and fills in the placeholders. The language comes from the configuration, from an
 * operator or from an explicit choice; all three go through definirLingua, which keeps Qt's own
 * texts in step.
 */
#include "i18n/I18n.h"

#include "db/DatabaseManager.h"
#include "i18n/I18nTabelas.h"
#include "i18n/TraducoesQt.h"

#include <QRegularExpression>

namespace {

// Starts as Portuguese, so t() gives texts even before a language is loaded.
QString g_lingua = QStringLiteral("pt");

// coluna picks the text: 0 is pt, 1 is en, another value is nl.
QHash<QString, QString> construir(int coluna)
{
    QHash<QString, QString> h;
    std::size_t nBlocos = 0;
    const BlocoTraducoes *blocos = blocosTraducoes(nBlocos);
    for (std::size_t b = 0; b < nBlocos; ++b) {
        for (std::size_t i = 0; i < blocos[b].n; ++i) {
            const LinhaTraducao &l = blocos[b].linhas[i];
            const char *texto = coluna == 0 ? l.pt : coluna == 1 ? l.en : l.nl;
            // A key repeated in a later row or block takes the later text. A null text leaves the
            // key out, so t() shows the key itself rather than another language.
            if (texto)
                h.insert(QString::fromUtf8(l.chave), QString::fromUtf8(texto));
        }
    }
    return h;
}

bool codigoValido(const QString &codigo)
{
    return codigo == QLatin1String("pt") || codigo == QLatin1String("en") || codigo == QLatin1String("nl");
}

// The current language, with Qt's own texts in it.
void definirLingua(const QString &codigo)
{
    g_lingua = codigo;
    TraducoesQt::aplicar(codigo);
}

} // namespace

namespace I18n {

const QHash<QString, QString> &tabelaPt()
{
    static const QHash<QString, QString> t = construir(0);
    return t;
}

const QHash<QString, QString> &tabelaEn()
{
    static const QHash<QString, QString> t = construir(1);
    return t;
}

const QHash<QString, QString> &tabelaNl()
{
    static const QHash<QString, QString> t = construir(2);
    return t;
}

QString t(const QString &chave, const QVariantMap &vars)
{
    const QHash<QString, QString> &tabela = g_lingua == QLatin1String("en")   ? tabelaEn()
                                            : g_lingua == QLatin1String("nl") ? tabelaNl()
                                                                              : tabelaPt();
    const auto it = tabela.constFind(chave);
    QString texto = it != tabela.constEnd() ? *it : chave;
    if (vars.isEmpty())
        return texto;

    // A name cannot start with a digit, so the ":30" in "12:30" is left alone.
    static const QRegularExpression padrao(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QList<QRegularExpressionMatch> encontros;
    auto iter = padrao.globalMatch(texto);
    while (iter.hasNext())
        encontros.append(iter.next());
    // Filled from last to first, so the stored positions stay right as lengths change. In ":a de
    // :b" with a = 100 and b = 3, ":b" at position 6 goes first, then ":a" at 0, giving "100 de
    // 3"; the other way round, ":b" would have moved to 7. Inserted values are not searched again.
    for (auto m = encontros.crbegin(); m != encontros.crend(); ++m) {
        const auto v = vars.constFind(m->captured(1));
        // A placeholder without a value stays visible in the text.
        if (v != vars.constEnd())
            texto.replace(m->capturedStart(0), m->capturedLength(0), v->toString());
    }
    return texto;
}

QString linguaAtual()
{
    return g_lingua;
}

QMap<QString, QString> idiomasDisponiveis()
{
    return {{QStringLiteral("en"), QStringLiteral("English")},
            {QStringLiteral("nl"), QStringLiteral("Nederlands")},
            {QStringLiteral("pt"), QStringLiteral("Português")}};
}

void carregarIdioma(DatabaseManager *db)
{
    const QString candidato = db ? db->configStr(QStringLiteral("idioma"), QStringLiteral("pt"))
                                 : QStringLiteral("pt");
    // An unknown code in the configuration falls back to Portuguese.
    definirLingua(codigoValido(candidato) ? candidato : QStringLiteral("pt"));
}

void aplicarIdiomaUtilizador(DatabaseManager *db, int operadorId)
{
    if (!db)
        return;
    QString candidato = db->idiomaOperador(operadorId);
    // An empty answer means no language of the operator's own, so the configured one applies.
    if (candidato.isEmpty())
        candidato = db->configStr(QStringLiteral("idioma"), QStringLiteral("pt"));
    definirLingua(codigoValido(candidato) ? candidato : QStringLiteral("pt"));
}

void definirIdiomaGlobal(DatabaseManager *db, const QString &codigo)
{
    if (!db || !codigoValido(codigo))
        return;
    // A failed save is only logged: the new language still applies to this run.
    if (!db->configSet(QStringLiteral("idioma"), codigo))
        qWarning().noquote() << "I18n: idioma" << codigo << "não gravado:" << db->ultimoErro();
    definirLingua(codigo);
}

} // namespace I18n
