/*
 * Runs the van-sales day against the database API with QtTest: issuing the global GT, reading the
 * van's stock and closing the day. Each test function, and each data row, starts from a new
 * database that init prepares, while the clock and the test key are set once for the whole run.
 * Tests call the Qml methods with lists of variant maps, then check the returned map and the rows
 * left in the tables. A close needs a global GT in force, so the tests that close or read stock
 * issue one first. Refusals and failures are checked by comparing a snapshot of the database from
 * before the call with one from after it.
 */
#include "ApoioGuias.h"
#include "FiscalTeste.h"
#include "TestSupport.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"

#include <QSqlQuery>
#include <QtTest>

using namespace ApoioGuias;

namespace {

// Expected times in the tests derive from this instant: the transport start of 07:32:00 and the
// 10/03/2026 07:30 printed on the close slip. Changing it means changing those texts too.
const QDateTime kAgora(QDate(2026, 3, 10), QTime(7, 30, 0));

// Relogio::definir receives a function, not a value, so the fixed instant is wrapped in one.
QDateTime relogioFixo()
{
    return kAgora;
}

// One load line in the shape the issuing call reads; the key names must match exactly, since a
// variant map gives no error for a misspelt key.
QVariantMap carga(int artigo, double qtd)
{
    return {{"artigo_id", artigo}, {"quantidade", qtd}};
}

// One leftover line for the close. The destination is passed on as written, so a test can also
// send a spelling the close does not recognise as waste.
QVariantMap sobra(int artigo, double qtd, const QString &destino)
{
    return {{"artigo_id", artigo}, {"quantidade", qtd}, {"destino", destino}};
}

} // namespace

// The van's day: its global transport document, the stock it carries and
// the close that sends the leftovers back or into a waste record.
class TstAutovendaDia : public QObject {
    Q_OBJECT

    std::unique_ptr<BdTeste> m_bd;
    // Owned through a plain pointer: created in initTestCase, deleted in cleanupTestCase and
    // shared by the tests in between.
    ChaveTeste *m_chave = nullptr;

    // A sale of qtd of the article under the document ref (docs and lines only).
    qint64 venda(const QString &ref, const QString &uid, double qtd, const QString &tipo = QStringLiteral("FS"),
                 const QString &origem = QString())
    {
        // The counter keeps running for the whole process, so numero and uid differ between calls.
        // It is independent of the row id, so the uid "doc%1" must not be worked out from the
        // returned id.
        static int seq = 0;
        ++seq;
        QSqlQuery q(m_bd->db().ligacao());
        // The placeholders are bound in this order: number, document type, global GT reference,
        // uid and origin uid. An empty reference or origin is stored as NULL, not as an empty
        // text.
        q.prepare("INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, gt_global_ref, uid, "
                  "doc_origem_uid) VALUES (1, ?, '2026-03-10', '10:00:00', 'V', ?, ?, ?, ?)");
        for (const QVariant &v : QVariantList{seq, tipo, ref.isEmpty() ? QVariant() : QVariant(ref),
                                              QStringLiteral("doc%1").arg(seq),
                                              origem.isEmpty() ? QVariant() : QVariant(origem)})
            q.addBindValue(v);
        // Returns 0 when an insert fails, which QVERIFY reads as false, so callers can check the
        // call directly.
        if (!q.exec())
            return 0;
        const qint64 id = q.lastInsertId().toLongLong();
        if (!m_bd->exec(QStringLiteral("INSERT INTO doc_linhas (doc_id, artigo_uid, quantidade, opr) VALUES "
                                       "(%1, '%2', %3, 1)")
                            .arg(id)
                            .arg(uid)
                            .arg(qtd)))
            return 0;
        return id;
    }

private slots:
    // Runs once before the tests. The clock must be fixed before a document is issued, because
    // start times and slips are compared to the exact minute.
    void initTestCase()
    {
        Relogio::definir(relogioFixo);
        m_chave = new ChaveTeste;
        QVERIFY(m_chave->valida());
    }
    void cleanupTestCase()
    {
        Relogio::definir(nullptr);
        delete m_chave;
    }
    // Runs before each test function and data row, so stock, numbering and configuration never
    // carry over. The plate is stored in lower case on purpose: the tests expect AA-00-BB in the
    // documents, which shows that it is normalised on the way.
    void init()
    {
        m_bd = std::make_unique<BdTeste>();
        QVERIFY(m_bd->valido());
        QVERIFY(prepararLoja(*m_bd));
        QVERIFY(m_bd->db().configSet("autovenda_ativo", "1"));
        QVERIFY(m_bd->db().configSet("autovenda_matricula", "aa-00-bb"));
    }
    // QtTest calls this after a failed test function too, so the next one does not inherit the
    // database.
    void cleanup()
    {
        m_bd.reset();
        AppFiscal::carregar(nullptr);
    }

    // The day's global GT: from the main warehouse into the van, starting two
    // minutes from now, to the van-sales recipient, with the van's plate.
    void guiaGlobal()
    {
        BdTeste &t = *m_bd;
        // The 0 after the list names no load warehouse, and the document then loads from warehouse
        // 1. Article 2 has quantity 0 and is dropped, which leaves two lines from the three sent.
        const QVariantMap r = t.db().autovendaEmitirGuiaGlobalQml({carga(1, 10), carga(2, 0), carga(3, 2)}, 0, 1);
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        QCOMPARE(r.value("erro").toString(), QString());
        QCOMPARE(r.value("atTentada").toBool(), false);
        Guia g;
        QVERIFY(t.db().carregarGuia(r.value("id").toLongLong(), g));
        QCOMPARE(r.value("ref").toString(), referenciaGuia(g));
        QVERIFY(g.doc_global);
        QCOMPARE(g.doc_type, QStringLiteral("GT"));
        // 07:30:00 from the fixed clock plus two minutes.
        QCOMPARE(g.inicio_transporte, QStringLiteral("2026-03-10 07:32:00"));
        QCOMPARE(g.dest_nome, QStringLiteral("Diversos (venda ambulante)"));
        QCOMPARE(g.dest_nif, QString());
        QCOMPARE(g.dest_morada, QString());
        QCOMPARE(g.matricula, QStringLiteral("AA-00-BB"));
        QCOMPARE(g.carga_armazem_id, 1);
        QCOMPARE(g.descarga_armazem_id, 9);
        QCOMPARE(g.descarga_morada, I18n::t("guia.global_descarga"));
        QCOMPARE(g.descarga_localidade, QStringLiteral("Carrinha"));
        QCOMPARE(g.linhas.size(), 2);
        // Arguments are article, then warehouse. The ten units enter van warehouse 9 and leave
        // warehouse 1, which starts at zero and goes to -10: lack of stock does not block the
        // issue.
        QCOMPARE(stockArmazem(t, 1, 9), 10.0);
        QCOMPARE(stockArmazem(t, 1, 1), -10.0);
        QCOMPARE(r.value("textos").toStringList().size(), 3);
        QVERIFY(r.value("textos").toStringList().first().contains("                 GLOBAL\n"));
        // The recipient's tax number is empty on the document, yet the B field of the QR text is
        // filled with 999999990.
        QVERIFY(r.value("qr").toString().startsWith("A:509999999*B:999999990*"));
        QCOMPARE(t.db().autovendaGtGlobalTextoQml(), referenciaGuia(g));
    }

    void guiaGlobalRecusada_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("erro");
        QTest::newRow("autovenda desligada") << "desligada" << I18n::t("gestao.config_interface_av_inativo");
        QTest::newRow("viatura sem armazem") << "sem armazem" << I18n::t("gestao.config_interface_av_armazem_falta");
        QTest::newRow("quantidades a zero") << "zeros" << I18n::t("guia.erro_linhas");
    }
    // Each row breaks one condition and expects its own message with nothing written. In the zeros
    // row the quantities 0 and -1 are both discarded, so the document would have no lines.
    void guiaGlobalRecusada()
    {
        QFETCH(QString, caso);
        QFETCH(QString, erro);
        BdTeste &t = *m_bd;
        if (caso == QLatin1String("desligada"))
            QVERIFY(t.db().configSet("autovenda_ativo", "0"));
        // This plate belongs to no warehouse, so the van has nowhere to receive the load.
        if (caso == QLatin1String("sem armazem"))
            QVERIFY(t.db().configSet("autovenda_matricula", "ZZ-99-ZZ"));
        // Taken after the configuration change above, so the comparison covers only what the
        // refused call might write.
        const QStringList antes = fotografia(t);
        const QVariantMap r = t.db().autovendaEmitirGuiaGlobalQml(
            caso == QLatin1String("zeros") ? QVariantList{carga(1, 0), carga(2, -1)} : QVariantList{carga(1, 1)}, 0, 1);
        QCOMPARE(r.value("ok").toBool(), false);
        QCOMPARE(r.value("erro").toString(), erro);
        QCOMPARE(fotografia(t), antes);
    }

    // Warehouse 9, the van's own, is absent from the list: the van cannot be loaded from itself.
    // Each entry is joined as id, name and an asterisk for the main one.
    void armazensDeCarga()
    {
        const QVariantList r = m_bd->db().autovendaArmazensCargaQml();
        QStringList ids;
        for (const QVariant &v : r)
            ids << v.toMap().value("id").toString() + v.toMap().value("nome").toString()
                       + (v.toMap().value("principal").toBool() ? "*" : "");
        QCOMPARE(ids, (QStringList{"1Loja*", "2Armazem 2", "3Sem morada"}));
    }

    // Loaded 5 and sold 7 leaves 0; an article sold but not loaded shows with
    // nothing loaded; one whose sales were all credited does not show; a
    // loaded uid that no local article has shows its line's description.
    void stockDaCarrinha()
    {
        BdTeste &t = *m_bd;
        QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, unidades, uid) VALUES "
                       "(4, 'LT', 'Leite', 'l', 'uid-lt'), (5, 'BL', 'Bolo', '', 'uid-bl')"));
        const QVariantMap r = t.db().autovendaEmitirGuiaGlobalQml({carga(1, 5), carga(2, 3)}, 1, 1);
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        const QString ref = r.value("ref").toString();
        // Added straight to the table because the line has article id 0 and a uid absent from
        // artigos, which models a load line from elsewhere. Its description is the only name
        // available.
        QVERIFY(t.exec(QStringLiteral("INSERT INTO guia_linhas (guia_id, linha, artigo_id, artigo_uid, descricao, "
                                      "quantidade) VALUES (%1, 3, 0, 'uid-fora', 'Artigo de outra loja', 2)")
                           .arg(r.value("id").toLongLong())));
        // 4 + 3 = 7 sold against 5 loaded; the available quantity is held at 0 instead of showing
        // -2.
        QVERIFY(venda(ref, "uid-cx", 4) && venda(ref, "uid-cx", 3));
        QVERIFY(venda(ref, "uid-lt", 1.5));
        const qint64 bolo = venda(ref, "uid-bl", 2);
        // The credit note has no GT reference of its own, so it can reach the van's figures only
        // through the uid of the sale it credits. 2 sold less 2 credited leaves nothing to show
        // for uid-bl.
        QVERIFY(venda(QString(), "uid-bl", 2, "NC", QStringLiteral("doc%1").arg(bolo - 0)));
        // Sets the origin by looking up the sale's real uid from its row id, since the uid comes
        // from the counter in venda and not from the id.
        QVERIFY(t.exec(QStringLiteral("UPDATE docs SET doc_origem_uid = (SELECT uid FROM docs WHERE id = %1) "
                                      "WHERE doc_type = 'NC'")
                           .arg(bolo)));

        const QVariantMap s = t.db().autovendaStockQml();
        QCOMPARE(s.value("ok").toBool(), true);
        QCOMPARE(s.value("ref").toString(), ref);
        QCOMPARE(s.value("refTexto").toString(), ref);
        QStringList linhas;
        for (const QVariant &v : s.value("linhas").toList()) {
            const QVariantMap l = v.toMap();
            // The dash appears only when the map has no codigo key at all; an empty code would
            // give an empty column. Sold and available share the last placeholder, so each text
            // has eight columns.
            linhas << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                          .arg(l.value("uid").toString(), l.value("artigo_id").toString(),
                               l.value("codigo", "-").toString(), l.value("designacao").toString(),
                               l.value("unidade").toString())
                          .arg(l.value("carregado").toDouble())
                          .arg(QString::number(l.value("vendido").toDouble()) + "|"
                               + QString::number(l.value("disponivel").toDouble()));
        }
        // Rows come in order of description: Artigo, Caixa, Farinha, Leite. Loaded-only and
        // sold-only articles are therefore mixed in one list.
        QCOMPARE(linhas, (QStringList{"uid-fora|0|-|Artigo de outra loja|un|2|0|2",
                                      "uid-cx|1|CX|Caixa de p\u00E3o|un|5|7|0",
                                      "uid-fa|2|FA|Farinha|kg|3|0|3",
                                      "uid-lt|4|LT|Leite|l|0|1.5|0"}));

        // Without a global GT there is nothing to measure against, so the call answers ok false
        // with an empty reference and no lines.
        QVERIFY(t.exec("DELETE FROM guias"));
        const QVariantMap nada = t.db().autovendaStockQml();
        QCOMPARE(nada.value("ok").toBool(), false);
        QCOMPARE(nada.value("ref").toString(), QString());
        QCOMPARE(nada.value("linhas").toList().size(), 0);
    }

    // The close: returns move from the van back to the load warehouse with
    // their notes, a line without stock control is counted only, waste goes
    // into a waste record from the van, quantities are kept to 3 decimals,
    // and the closing row ends the document.
    void fecho()
    {
        BdTeste &t = *m_bd;
        const QVariantMap gt = t.db().autovendaEmitirGuiaGlobalQml({carga(1, 10), carga(2, 4), carga(3, 2)}, 2, 1);
        QVERIFY2(gt.value("ok").toBool(), qPrintable(gt.value("erro").toString()));
        const QString ref = gt.value("ref").toString();
        // The count serves below as an id limit, which works because ids in the new database run
        // from 1 without gaps.
        const int movimentosAntes = t.valor("SELECT COUNT(*) FROM stock_movimentos").toInt();
        // Of the seven lines, four count. 3.0004 is kept as 3, and 0.0004 becomes 0 and is
        // dropped, as are articles 99 and 0. The upper-case DESPERDICIO does not match the waste
        // destination and is handled as a return, which gives three returns and one waste line.
        const QVariantMap r = t.db().autovendaFecharDiaQml(
            {sobra(1, 3.0004, "retorno"), sobra(3, 1, "retorno"), sobra(2, 1.5, "desperdicio"),
             sobra(1, 0.0004, "retorno"), sobra(2, 1, "DESPERDICIO"), sobra(99, 1, "retorno"), sobra(0, 1, "retorno")},
            1, QStringLiteral("Ana"));
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        QCOMPARE(r.value("ref").toString(), ref);
        QCOMPARE(r.value("retornados").toInt(), 3);
        QCOMPARE(r.value("desperdicio").toInt(), 1);
        QCOMPARE(r.value("quebraNumero").toInt(), 1);

        QSqlQuery q(t.db().ligacao());
        QVERIFY(q.exec(QStringLiteral("SELECT artigo_id, armazem_id, qtd, tipo, COALESCE(doc_id, 0), "
                                      "COALESCE(obs, '') FROM stock_movimentos WHERE id > %1 ORDER BY id")
                           .arg(movimentosAntes)));
        QStringList movimentos;
        while (q.next())
            movimentos << QStringLiteral("%1 %2 %3 %4 %5 %6")
                              .arg(q.value(0).toInt())
                              .arg(q.value(1).toInt())
                              .arg(q.value(2).toDouble())
                              .arg(q.value(3).toString())
                              .arg(q.value(4).toInt())
                              .arg(q.value(5).toString());
        const QString base = QStringLiteral("Fecho autovenda %1 \u2014 retorno").arg(ref);
        const qint64 quebra = t.valor("SELECT id FROM quebras").toLongLong();
        // The waste movement comes first and carries the waste record's id. Each return is then a
        // pair, out of van warehouse 9 and into warehouse 2, where the load came from. Article 3
        // has no movement although it counts as returned.
        QCOMPARE(movimentos,
                 (QStringList{QStringLiteral("2 9 -1.5 quebra %1 Desperd\u00EDcio QB 1/1").arg(quebra),
                              QStringLiteral("1 9 -3 transferencia 0 %1 \u2192 Armazem 2").arg(base),
                              QStringLiteral("1 2 3 transferencia 0 %1 \u2190 AA-00-BB").arg(base),
                              QStringLiteral("2 9 -1 transferencia 0 %1 \u2192 Armazem 2").arg(base),
                              QStringLiteral("2 2 1 transferencia 0 %1 \u2190 AA-00-BB").arg(base)}));
        QCOMPARE(t.valor("SELECT obs || '|' || motivo || '|' || armazem_id FROM quebras").toString(),
                 QStringLiteral("Fecho autovenda %1|outro|9").arg(ref));
        // The stored summary lists returns before waste, whatever order they were sent in, with
        // quantities already rounded.
        QCOMPARE(t.valor("SELECT gt_ref || '|' || matricula || '|' || num_operador || '|' || resumo "
                         "FROM autovenda_fechos")
                     .toString(),
                 ref + "|AA-00-BB|1|"
                     + R"([{"artigo_id":1,"destino":"retorno","qtd":3},{"artigo_id":3,"destino":"retorno","qtd":1},)"
                       R"({"artigo_id":2,"destino":"retorno","qtd":1},{"artigo_id":2,"destino":"desperdicio","qtd":1.5}])");
        // Quantities are right-aligned in seven columns, and the second placeholder is the 42-dash
        // rule, used three times.
        QCOMPARE(r.value("texto").toString(),
                 QStringLiteral("FECHO AUTOVENDA\nAA-00-BB\n%1\n10/03/2026 07:30\n%2\n"
                                "RETORNO AO ARMAZEM: Armazem 2\n"
                                "      3 Caixa de p\u00E3o\n"
                                "      1 Servi\u00E7o de entrega\n"
                                "      1 Farinha\n%2\n"
                                "DESPERDICIO (quebra n.1)\n"
                                "    1.5 Farinha\n%2\n"
                                "Operador: Ana")
                     .arg(ref, QString(42, QLatin1Char('-'))));
        QVERIFY(r.value("textoQuebra").toString().contains("DESPERDICIO / QUEBRA"));
        QVERIFY(r.value("textoQuebra").toString().contains("Operador: Ana"));
        // The audit text counts lines, not units: three returned lines here, for 3 + 1 + 1 units.
        QCOMPARE(t.valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'autovenda_fecho'").toString(),
                 QStringLiteral("Fecho autovenda %1 \u2014 3 retorno(s), 1 desperd\u00EDcio(s)").arg(ref));
        // The document is no longer in force.
        QCOMPARE(t.db().autovendaGtGlobalTextoQml(), QString());
        // The closing row has ended the document, so a second close finds none in force and is
        // refused.
        const QVariantMap outra = t.db().autovendaFecharDiaQml({}, 1, "Ana");
        QCOMPARE(outra.value("erro").toString(),
                 I18n::t("autovenda.erro_sem_gt", {{"matricula", "AA-00-BB"}}));
    }

    // A close with nothing left: an empty summary and the header alone.
    void fechoVazio()
    {
        BdTeste &t = *m_bd;
        const QVariantMap gt = t.db().autovendaEmitirGuiaGlobalQml({carga(1, 1)}, 0, 1);
        QVERIFY(gt.value("ok").toBool());
        // 0.0004 rounds to 0 at three decimals, so the close gets no usable line but still
        // succeeds and writes its row.
        const QVariantMap r = t.db().autovendaFecharDiaQml({sobra(1, 0.0004, "retorno")}, 0, QString());
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        QCOMPARE(r.value("retornados").toInt(), 0);
        QCOMPARE(r.value("desperdicio").toInt(), 0);
        QCOMPARE(r.value("quebraNumero").toInt(), 0);
        QCOMPARE(r.value("textoQuebra").toString(), QString());
        // The five lines are title, plate, reference, time and rule. Empty sections are left out,
        // and so is the operator line when the name is empty.
        QCOMPARE(r.value("texto").toString().split('\n').size(), 5);
        // Operator 0 is stored as NULL; COALESCE makes that visible, since joining a NULL would
        // turn the whole text into NULL.
        QCOMPARE(t.valor("SELECT resumo || '|' || COALESCE(num_operador, 'NULL') FROM autovenda_fechos").toString(),
                 QStringLiteral("[]|NULL"));
        QCOMPARE(t.valor("SELECT COUNT(*) FROM quebras").toInt(), 0);
    }

    // Each row is the event part of a trigger. The first stops the closing row; the second stops
    // the return's entry into warehouse 1, after the waste and the exit from the van have been
    // written.
    void fechoFalhaTardia_data()
    {
        QTest::addColumn<QString>("gatilho");
        QTest::newRow("linha de fecho") << "BEFORE INSERT ON autovenda_fechos";
        QTest::newRow("entrada no armazem") << "BEFORE INSERT ON stock_movimentos WHEN NEW.armazem_id = 1";
    }
    // The close is one unit: a late failure leaves no waste record, no
    // movement and no closing row, and the retry closes once.
    void fechoFalhaTardia()
    {
        QFETCH(QString, gatilho);
        BdTeste &t = *m_bd;
        QVERIFY(t.db().autovendaEmitirGuiaGlobalQml({carga(1, 10), carga(2, 4)}, 0, 1).value("ok").toBool());
        // Created only after the issue, which also writes a movement for warehouse 1 and would hit
        // the second trigger. RAISE(ABORT) undoes just the failing statement, so the earlier
        // writes disappear only if the close rolls back its own transaction.
        QVERIFY(t.exec(QStringLiteral("CREATE TRIGGER falhar %1 BEGIN SELECT RAISE(ABORT, 'fecho falhou'); END")
                           .arg(gatilho)));
        const QVariantList sobras{sobra(1, 2, "retorno"), sobra(2, 1, "desperdicio")};
        const QStringList antes = fotografia(t);
        const QVariantMap r = t.db().autovendaFecharDiaQml(sobras, 1, "Ana");
        QCOMPARE(r.value("ok").toBool(), false);
        QVERIFY2(r.value("erro").toString().contains("fecho falhou"), qPrintable(r.value("erro").toString()));
        QCOMPARE(fotografia(t), antes);

        QVERIFY(t.exec("DROP TRIGGER falhar"));
        const QVariantMap depois = t.db().autovendaFecharDiaQml(sobras, 1, "Ana");
        QVERIFY2(depois.value("ok").toBool(), qPrintable(depois.value("erro").toString()));
        // Still number 1: the failed attempt did not use up a waste number.
        QCOMPARE(depois.value("quebraNumero").toInt(), 1);
        QCOMPARE(t.valor("SELECT COUNT(*) FROM quebras").toInt(), 1);
        QCOMPARE(t.valor("SELECT COUNT(*) FROM autovenda_fechos").toInt(), 1);
        // Article 2: 4 loaded less 1 wasted leaves 3. Article 1: 10 less 2 returned leaves 8 in
        // the van, and warehouse 1 goes from -10 to -8. A doubled close would show here as 2 and
        // 6.
        QCOMPARE(stockArmazem(t, 2, 9), 3.0);
        QCOMPARE(stockArmazem(t, 1, 9), 8.0);
        QCOMPARE(stockArmazem(t, 1, 1), -8.0);
    }
};

// Runs with a core application only, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstAutovendaDia)
#include "tst_autovendadia.moc"
