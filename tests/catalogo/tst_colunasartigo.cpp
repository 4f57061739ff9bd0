// The table of article columns against the schema, and every form of an
// article against the table: a column the table gives a form reaches it, and
// one it does not give it does not (the sales read's change notes included).
#include "TestSupport.h"

#include "catalogo/ColunasArtigo.h"
#include "db/DatabaseManager.h"
#include "net/JsonRede.h"
#include "sala/Artigo.h"
#include "sync/DbSync.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QtTest>

class TstColunasArtigo : public QObject {
    Q_OBJECT
private slots:
    void comoOEsquema();
    void formasCoerentes();
    void cadaFormaSegueATabela_data();
    void cadaFormaSegueATabela();
};

namespace {

// One article (id 1) in family 1 and section 1, pending upload, packed by
// two: every column the change below moves stands where a change shows.
void montarArtigo(BdTeste &t)
{
    QVERIFY(t.exec("DELETE FROM artigos"));
    QVERIFY(t.exec("DELETE FROM familias"));
    QVERIFY(t.exec("DELETE FROM seccoes"));
    QVERIFY(t.exec("INSERT INTO familias (id, nome, cor_hex, uid) VALUES (1, 'Bebidas', '#112233', 'f-1'), "
                   "(2, 'Outra', '#445566', 'f-2')"));
    QVERIFY(t.exec("INSERT INTO seccoes (id, nome) VALUES (1, 'Bar')"));
    QVERIFY(t.exec("INSERT INTO artigos (id, designacao, familia, seccao_id, sdr_unidades, uid, sync_pendente) "
                   "VALUES (1, 'Base', 1, 1, 2, 'a-1', 1)"));
}

// Another value for the column: text gains a letter; a number 0 or 1 turns
// into the other, any other number grows by 1.
QString sqlMudar(const ColunaArtigo &c)
{
    const QString n = QLatin1String(c.nome);
    if (QByteArray(c.tipo).contains("CHAR"))
        return QStringLiteral("UPDATE artigos SET %1 = COALESCE(%1, '') || 'z'").arg(n);
    return QStringLiteral("UPDATE artigos SET %1 = CASE COALESCE(%1, 0) WHEN 0 THEN 1 WHEN 1 THEN 0 "
                          "ELSE COALESCE(%1, 0) + 1 END")
        .arg(n);
}

QByteArray texto(const QJsonArray &a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QByteArray texto(const QVariantList &l)
{
    return texto(QJsonArray::fromVariantList(l));
}

// What each form gives for the shop's articles.
struct Formas {
    QByteArray vendaRede;   // artigos(false), network form
    QByteArray vendaMapas;  // artigosQml(false)
    QByteArray gestao;      // gestaoArtigosQml()
    QByteArray envio;       // the upload's rows
};

Formas ler(BdTeste &t)
{
    Formas f;
    QJsonArray rede;
    for (const Artigo &a : t.db().artigos(false))
        rede.append(artigoParaJson(a));
    f.vendaRede = texto(rede);
    f.vendaMapas = texto(t.db().artigosQml(false));
    f.gestao = texto(t.db().gestaoArtigosQml());
    bool ok = false;
    f.envio = texto(db_pendentesPorFlag(t.db().ligacao(), QStringLiteral("artigos"), 10, {}, &ok).json());
    if (!ok)
        f.envio = "falhou";
    return f;
}

} // namespace

void TstColunasArtigo::comoOEsquema()
{
    BdTeste t;
    QVERIFY(t.valido());
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('artigos') ORDER BY cid"));
    QStringList esquema, tabela;
    while (q.next())
        esquema << QStringLiteral("%1 %2%3 %4")
                       .arg(q.value(0).toString(), q.value(1).toString(),
                            q.value(2).toBool() ? QStringLiteral(" NOT NULL") : QString(),
                            q.value(3).isNull() ? QStringLiteral("-") : q.value(3).toString());
    for (const ColunaArtigo &c : colunasArtigo())
        tabela << QStringLiteral("%1 %2%3 %4")
                      .arg(QLatin1String(c.nome), QLatin1String(c.tipo),
                           c.naoNulo ? QStringLiteral(" NOT NULL") : QString(),
                           c.omissao ? QLatin1String(c.omissao) : QLatin1String("-"));
    QCOMPARE(tabela, esquema);
}

void TstColunasArtigo::formasCoerentes()
{
    for (const ColunaArtigo &c : colunasArtigo()) {
        const QByteArray n(c.nome);
        // The editor saves what it read: a column it wrote without reading
        // would go back to its default at every save.
        if (c.formas & ColunaArtigo::Gravar)
            QVERIFY2(c.formas & ColunaArtigo::Gestao, n);
        if (c.formas & ColunaArtigo::EnvioSemNulo)
            QVERIFY2((c.formas & ColunaArtigo::Envio) && c.omissao, n);
    }
}

void TstColunasArtigo::cadaFormaSegueATabela_data()
{
    QTest::addColumn<int>("indice");
    const QList<ColunaArtigo> &colunas = colunasArtigo();
    for (int i = 0; i < colunas.size(); ++i)
        QTest::newRow(colunas.at(i).nome) << i;
}

void TstColunasArtigo::cadaFormaSegueATabela()
{
    QFETCH(int, indice);
    const ColunaArtigo &c = colunasArtigo().at(indice);
    const auto tem = [&c](unsigned forma) { return (c.formas & forma) != 0; };
    BdTeste t;
    QVERIFY(t.valido());
    montarArtigo(t);

    const Formas antes = ler(t);
    QVERIFY(antes.vendaRede.contains("\"Base\"") && antes.gestao.contains("\"Base\"")
            && antes.envio.contains("\"Base\""));
    qint64 marca = t.db().artigosVendaAlterados(-1).marca;
    QVERIFY(marca >= 0);

    QVERIFY(t.exec(sqlMudar(c)));
    const ArtigosAlterados notas = t.db().artigosVendaAlterados(marca);
    // The upload reads pending rows only (the change may have been to that flag).
    QVERIFY(t.exec("UPDATE artigos SET sync_pendente = 1"));
    const Formas depois = ler(t);

    QVERIFY(notas.lido && !notas.tudo);
    // Where a form and the table disagree: either the form misses the column,
    // or the table must give the column that form.
    QStringList diferem;
    const auto segue = [&](bool mudou, unsigned forma, const char *qual) {
        if (mudou != tem(forma))
            diferem << QStringLiteral("%1 %2 it, the table %3").arg(QLatin1String(qual),
                                                                  mudou ? QStringLiteral("shows") : QStringLiteral("misses"),
                                                                  tem(forma) ? QStringLiteral("gives it")
                                                                             : QStringLiteral("does not give it"));
    };
    segue(!notas.ids.isEmpty(), ColunaArtigo::Venda, "the change notes of the sales read");
    segue(antes.vendaRede != depois.vendaRede, ColunaArtigo::Venda, "the sales read (network form)");
    segue(antes.vendaMapas != depois.vendaMapas, ColunaArtigo::Venda, "the sales read (map form)");
    segue(antes.gestao != depois.gestao, ColunaArtigo::Gestao, "the management read");
    segue(antes.envio != depois.envio, ColunaArtigo::Envio, "the upload");
    QVERIFY2(diferem.isEmpty(), qPrintable(QLatin1String(c.nome) + QStringLiteral(": ") + diferem.join("; ")));
}

QTEST_GUILESS_MAIN(TstColunasArtigo)
#include "tst_colunasartigo.moc"
