// Checks the built-in translation tables against the expected key lists
// (tests/i18n/chaves_*.txt) and the fixed texts (tests/i18n/textos_fixos*.tsv).
#include "i18n/I18n.h"
#include "i18n/I18nTabelas.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// What one line of a key list demands of its key. With neither flag set, the key must stand in all
// three tables and each text must carry exactly these placeholders.
struct Esperada {
    QStringList placeholders;
    bool semNl = false;
    bool doisPontosLivres = false; // help text with "IP:porta"-like words, not placeholders
};

// Line format: key<TAB>placeholders separated by commas<TAB>flags separated by commas
// (flags: sem_nl, dois_pontos, nao_usada). Lines starting with '#' are comments.
QMap<QString, Esperada> lerEsperadas(QStringList *erros)
{
    QMap<QString, Esperada> m;
    const QDir dir(QStringLiteral(TARVELO_FONTE "/tests/i18n"));
    for (const QString &nome : dir.entryList({QStringLiteral("chaves_*.txt")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(nome));
        // A list that cannot be opened adds no keys here; table keys listed nowhere else then come
        // out as "sobram" in conjuntosDeChaves().
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QStringList linhas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (const QString &linha : linhas) {
            if (linha.trimmed().isEmpty() || linha.startsWith(QLatin1Char('#')))
                continue;
            // "x.y<TAB>nome,total<TAB>sem_nl" gives two placeholders and semNl. The second and
            // third columns may be absent, hence the size checks before c[1] and c[2]. The parts
            // between commas are not trimmed, so a flag written with a space beside its comma is
            // not recognised.
            const QStringList c = linha.split(QLatin1Char('\t'));
            Esperada e;
            if (c.size() > 1 && !c[1].trimmed().isEmpty())
                e.placeholders = c[1].trimmed().split(QLatin1Char(','));
            const QStringList flags = c.size() > 2 ? c[2].split(QLatin1Char(',')) : QStringList();
            e.semNl = flags.contains(QStringLiteral("sem_nl"));
            e.doisPontosLivres = flags.contains(QStringLiteral("dois_pontos"));
            const QString chave = c[0].trimmed();
            if (m.contains(chave) && erros)
                erros->append(nome + QStringLiteral(": repetida ") + chave);
            // A repeated key overwrites the earlier entry, but it is already in erros by then, and
            // initTestCase() fails on that.
            m.insert(chave, e);
        }
    }
    return m;
}

// Gives the names in order of appearance, repeats included, so comparing two lists also compares
// order and count. "Nome:" and "12:30" give nothing, as a letter or underscore must follow the
// colon; "IP:porta" gives "porta", which is why doisPontosLivres exists.
QStringList placeholdersDe(const QString &texto)
{
    static const QRegularExpression p(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QStringList nomes;
    auto it = p.globalMatch(texto);
    while (it.hasNext())
        nomes << it.next().captured(1);
    return nomes;
}

// The .tsv files hold one text per line, so a line break inside a text is written there as a
// backslash and an n.
QString desescapar(QString s)
{
    s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return s;
}

} // namespace

class TstTraducoes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void conjuntosDeChaves();
    void linhasRepetidas();
    void formaDasChaves();
    void textos();
    void textosFixos_data();
    void textosFixos();
    void chavesDoCodigoExistem();

private:
    // Filled once by initTestCase(), which Qt Test runs before the other slots; the tests after it
    // only read it.
    QMap<QString, Esperada> m_esperadas;
};

void TstTraducoes::initTestCase()
{
    QStringList erros;
    m_esperadas = lerEsperadas(&erros);
    QVERIFY2(erros.isEmpty(), qPrintable(erros.join('\n')));
    // With an empty map the loop in textos() would have nothing to check and would pass. A failure
    // here makes Qt Test skip the remaining tests.
    QVERIFY(!m_esperadas.isEmpty());
}

// Portuguese and English must hold exactly the listed keys, Dutch the same less those marked
// sem_nl. A sem_nl key that does have a Dutch text is therefore reported as surplus.
void TstTraducoes::conjuntosDeChaves()
{
    QSet<QString> esperadasPt;
    QSet<QString> esperadasNl;
    for (auto it = m_esperadas.cbegin(); it != m_esperadas.cend(); ++it) {
        esperadasPt.insert(it.key());
        if (!it->semNl)
            esperadasNl.insert(it.key());
    }
    // Gives an empty string when both sets are equal. The hash order varies, so the names are
    // sorted to keep messages stable, and each list is cut at 40 names; the number after "faltam"
    // is the full count.
    const auto comparar = [](const QHash<QString, QString> &tabela, const QSet<QString> &esperadas) {
        QStringList faltam, sobram;
        for (const QString &k : esperadas)
            if (!tabela.contains(k))
                faltam << k;
        for (auto it = tabela.cbegin(); it != tabela.cend(); ++it)
            if (!esperadas.contains(it.key()))
                sobram << it.key();
        faltam.sort();
        sobram.sort();
        return (faltam.isEmpty() ? QString() : "faltam: " + faltam.mid(0, 40).join(' ') + QString(" (%1)").arg(faltam.size()))
            + (sobram.isEmpty() ? QString() : " sobram: " + sobram.mid(0, 40).join(' '));
    };
    QString r = comparar(I18n::tabelaPt(), esperadasPt);
    QVERIFY2(r.isEmpty(), qPrintable("pt " + r));
    r = comparar(I18n::tabelaEn(), esperadasPt);
    QVERIFY2(r.isEmpty(), qPrintable("en " + r));
    r = comparar(I18n::tabelaNl(), esperadasNl);
    QVERIFY2(r.isEmpty(), qPrintable("nl " + r));
}

void TstTraducoes::linhasRepetidas()
{
    // Two keys stand twice with the same text; no other key is repeated.
    std::size_t nBlocos = 0;
    // Reads the raw rows because a QHash holds one text per key, so a repeated row could not be
    // seen in tabelaPt() and its like.
    const BlocoTraducoes *blocos = blocosTraducoes(nBlocos);
    QHash<QString, int> vezes;
    QHash<QString, QString> primeiro;
    for (std::size_t b = 0; b < nBlocos; ++b)
        for (std::size_t i = 0; i < blocos[b].n; ++i) {
            const LinhaTraducao &l = blocos[b].linhas[i];
            const QString k = QString::fromUtf8(l.chave);
            // The three languages are joined so that one comparison covers them all. A row without
            // Dutch has a null pointer there and counts as an empty text.
            const QString todos = QString::fromUtf8(l.pt) + '|' + QString::fromUtf8(l.en) + '|'
                + (l.nl ? QString::fromUtf8(l.nl) : QString());
            // operator[] starts an unseen key at 0, so its first row is stored and each later row
            // is compared with that first one.
            if (vezes[k]++ > 0)
                QCOMPARE(todos, primeiro.value(k));
            else
                primeiro.insert(k, todos);
        }
    QStringList repetidas;
    for (auto it = vezes.cbegin(); it != vezes.cend(); ++it)
        if (it.value() > 1)
            repetidas << it.key();
    repetidas.sort();
    QCOMPARE(repetidas, QStringList({"gestao.campo_nome", "gestao.campo_tipo"}));
    I18n::carregarIdioma(nullptr);
    QCOMPARE(I18n::t("gestao.campo_nome"), QStringLiteral("Nome:"));
}

void TstTraducoes::formaDasChaves()
{
    static const QRegularExpression forma(QStringLiteral("^[a-z]+\\.[a-z0-9_]*[A-Za-z0-9_]*$"));
    for (auto it = I18n::tabelaPt().cbegin(); it != I18n::tabelaPt().cend(); ++it) {
        QVERIFY2(forma.match(it.key()).hasMatch(), qPrintable(it.key()));
        // Walking the Portuguese table is enough: conjuntosDeChaves() holds English to the same
        // keys and Dutch to a subset of them.
        QVERIFY2(it.key().count('.') == 1 && it.key().size() <= 44, qPrintable(it.key()));
    }
}

void TstTraducoes::textos()
{
    QStringList erros;
    const QHash<QString, QString> *tabelas[] = {&I18n::tabelaPt(), &I18n::tabelaEn(), &I18n::tabelaNl()};
    const char *nomes[] = {"pt", "en", "nl"};
    for (auto it = m_esperadas.cbegin(); it != m_esperadas.cend(); ++it) {
        const QString &k = it.key();
        int comQuebra = 0, presentes = 0;
        for (int l = 0; l < 3; ++l) {
            // Absence is not an error here, since Dutch may lack a key; conjuntosDeChaves() judges
            // which keys must exist.
            if (!tabelas[l]->contains(k))
                continue;
            ++presentes;
            const QString texto = tabelas[l]->value(k);
            if (texto.isEmpty() || texto == k || texto.contains('\t'))
                erros << QString("%1 %2: vazio, igual à chave ou com tab").arg(nomes[l], k);
            if (texto.contains('\n'))
                ++comQuebra;
            // The order counts too: a translation that swaps two placeholders is reported even
            // though both are present.
            if (!it->doisPontosLivres && placeholdersDe(texto) != it->placeholders)
                erros << QString("%1 %2: marcadores %3, esperados %4")
                             .arg(nomes[l], k, placeholdersDe(texto).join(','), it->placeholders.join(','));
        }
        // Counts languages, not breaks. With breaks in pt and en but not in nl it is 2 of 3, an
        // error; if nl lacks the key it is 2 of 2 and passes.
        if (comQuebra != 0 && comQuebra != presentes)
            erros << k + ": quebra de linha só nalgumas línguas";
    }
    QVERIFY2(erros.isEmpty(), qPrintable(erros.mid(0, 60).join('\n') + QString("\n(%1)").arg(erros.size())));
}

void TstTraducoes::textosFixos_data()
{
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("pt");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("nl");
    const QDir dir(QStringLiteral(TARVELO_FONTE "/tests/i18n"));
    for (const QString &nome : dir.entryList({QStringLiteral("textos_fixos*.tsv")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(nome));
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList linhas = QString::fromUtf8(f.readAll()).split('\n');
        for (const QString &linha : linhas) {
            if (linha.isEmpty() || linha.startsWith('#'))
                continue;
            const QStringList c = linha.split('\t');
            // textos_fixos_pt_*.tsv: key and Portuguese text only.
            const bool soPt = nome.startsWith(QLatin1String("textos_fixos_pt_"));
            // Checked before c[1] to c[3] are read, as a line with a missing tab would otherwise
            // be indexed past its end.
            QVERIFY2(c.size() == (soPt ? 2 : 4), qPrintable(nome + ": " + linha));
            // The null English text is the mark by which textosFixos() knows that the row covers
            // Portuguese alone.
            if (soPt)
                QTest::newRow(qPrintable(nome + ":" + c[0])) << c[0] << desescapar(c[1]) << QString() << QString();
            else
                QTest::newRow(qPrintable(nome + ":" + c[0]))
                    << c[0] << desescapar(c[1]) << desescapar(c[2]) << desescapar(c[3]);
        }
    }
}

void TstTraducoes::textosFixos()
{
    QFETCH(QString, chave);
    QFETCH(QString, pt);
    QFETCH(QString, en);
    QFETCH(QString, nl);
    // value() gives an empty string for a missing key, so a key that is gone fails against any
    // non-empty expected text.
    QCOMPARE(I18n::tabelaPt().value(chave), pt);
    if (en.isNull())
        return;
    QCOMPARE(I18n::tabelaEn().value(chave), en);
    // A lone "-" in the Dutch column means that the key must be absent from that table, not that
    // its text is a dash.
    if (nl == QLatin1String("-"))
        QVERIFY(!I18n::tabelaNl().contains(chave));
    else
        QCOMPARE(I18n::tabelaNl().value(chave), nl);
}

void TstTraducoes::chavesDoCodigoExistem()
{
    // Every key the code looks up has a text in every language, so no screen
    // shows a bare key: a literal key, and each key a prefix the code
    // completes at run time ("gestao.modo_envio_" + modo) can give.
    static const QRegularExpression chamada(QStringLiteral(
        "(?:I18n::t|tQml)\\(\\s*(?:QStringLiteral\\(|QLatin1String\\(|QString\\(|u)?\"([a-z]+\\.[A-Za-z0-9_]+)\""));
    const QHash<QString, QString> *tabelas[] = {&I18n::tabelaPt(), &I18n::tabelaEn(), &I18n::tabelaNl()};
    const char *linguas[] = {"pt", "en", "nl"};
    QStringList faltam;
    QDirIterator it(QStringLiteral(TARVELO_FONTE "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QString fonte = QString::fromUtf8(f.readAll());
        const QString nome = QFileInfo(f.fileName()).fileName();
        // The search runs over plain source text: a call inside a comment counts too, while a key
        // passed in a variable is not seen. The pattern's \s* also spans line breaks, so a key on
        // the line after the bracket is found.
        auto m = chamada.globalMatch(fonte);
        while (m.hasNext()) {
            const QString chave = m.next().captured(1);
            // A literal ending in "_" is taken as a prefix. "gestao.modo_envio_" stands for each
            // Portuguese key that begins so, and each of those needs an English and a Dutch text.
            if (chave.endsWith(QLatin1Char('_'))) {
                bool algum = false;
                for (auto k = I18n::tabelaPt().cbegin(); k != I18n::tabelaPt().cend(); ++k) {
                    if (!k.key().startsWith(chave))
                        continue;
                    algum = true;
                    // Starts at 1 because the key was just taken from the Portuguese table, number
                    // 0.
                    for (int l = 1; l < 3; ++l)
                        if (!tabelas[l]->contains(k.key()))
                            faltam << QStringLiteral("%1: %2 (de %3) sem %4").arg(nome, k.key(), chave, linguas[l]);
                }
                // Without this, a mistyped prefix would match no key, and the loop above would
                // report nothing.
                if (!algum)
                    faltam << QStringLiteral("%1: nenhuma chave começa por %2").arg(nome, chave);
                continue;
            }
            // Dutch is required here even for a key marked sem_nl, so such a key cannot be looked
            // up literally in src.
            for (int l = 0; l < 3; ++l)
                if (!tabelas[l]->contains(chave))
                    faltam << QStringLiteral("%1: %2 sem %3").arg(nome, chave, linguas[l]);
        }
    }
    QVERIFY2(faltam.isEmpty(), qPrintable(faltam.join('\n')));
}

// The tests touch tables and files alone, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TstTraducoes)
#include "tst_traducoes.moc"
