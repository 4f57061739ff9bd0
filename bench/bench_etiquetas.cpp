// Shelf labels on a shop of 20,000 articles with barcodes: a 45-label PDF on
// the 3×8 sheet and on the 100×45 cards, a 20-page roll preview, the label
// data of 45 articles, marking 1,000 printed labels and the price-changed
// list. Each figure is also given as a ratio to a floor measured in the same
// run (reading one article by id, 45 times).
#include "ApoioBench.h"

#include "db/DatabaseManager.h"
#include "etiquetas/DadosEtiqueta.h"
#include "etiquetas/ModeloEtiqueta.h"
#include "etiquetas/PintorEtiqueta.h"
#include "fiscal/AppFiscal.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

// Builds a throwaway SQLite shop in a temporary directory, then times the label work step by step
// and prints milliseconds and multiples of piso to stdout. The steps depend on each other: the
// label data read first feeds both PDFs and the preview, and the labels are marked as printed
// before prices are raised and the changed list is read. This handler drops Qt messages so that
// they don't mix with the figures. A failed setup or PDF ends the run with exit code 1.
static void silencio(QtMsgType, const QMessageLogContext &, const QString &) {}

// Nanoseconds over 1e6 keep the fraction of a millisecond that elapsed() would drop, which the
// floor needs.
static double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

int main(int argc, char *argv[])
{
    // Must come before QGuiApplication, which picks its platform plugin when constructed;
    // offscreen lets the drawing run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(silencio);
    QTemporaryDir dir;
    DatabaseManager db;
    if (!db.ligarSqlite(dir.path() + QStringLiteral("/loja.sqlite")))
        return 1;
    AppFiscal::carregar(&db);
    const int n = 20000;
    // The && chain stops at the first failed statement. The deletes free the ids 1 to n. Article
    // 7, for example, costs 1.5 + 0.7 = 2.2, holds 750 ml and gets the 13-digit barcode
    // 5600000000007; article 9 has no content quantity because 9 is a multiple of 3.
    const bool ok = execBench(db, QStringLiteral("BEGIN")) && execBench(db, QStringLiteral("DELETE FROM artigos"))
        && execBench(db, QStringLiteral("DELETE FROM artigo_barcodes"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO artigos (id, codigo, designacao, preco1, uid, conteudo_qtd, conteudo_un) "
               "SELECT i, 'C' || i, 'Artigo de mercearia número ' || i, 1.5 + (i % 50) / 10.0, 'uid-' || i, "
               "CASE WHEN i % 3 = 0 THEN NULL ELSE 750 END, 'ml' FROM n").arg(n))
        && execBench(db, QStringLiteral(
               "INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade) "
               "SELECT uid, printf('560%010d', id), 1 FROM artigos"))
        && execBench(db, QStringLiteral("COMMIT")) && execBench(db, QStringLiteral("ANALYZE"));
    if (!ok)
        return 1;

    QVariantList lista;
    // The step of 443 spreads the ids over the table: 1, 444 and so on up to 1 + 44 × 443 = 19493,
    // still within the 20,000.
    for (int i = 0; i < 45; ++i)
        lista.append(QVariantMap{{QStringLiteral("id"), 1 + i * 443}, {QStringLiteral("copias"), 1}});

    // Floor: 45 single-row reads by primary key.
    QElapsedTimer t;
    t.start();
    // Each round prepares the statement once and runs it 45 times, so the floor includes a 45th of
    // a prepare per read.
    for (int r = 0; r < 20; ++r) {
        QSqlQuery q(db.ligacao());
        q.prepare(QStringLiteral("SELECT designacao FROM artigos WHERE id = ?"));
        for (const QVariant &v : lista) {
            q.addBindValue(v.toMap().value(QStringLiteral("id")));
            q.exec();
            q.next();
        }
    }
    const double piso = ms(t) / 20;
    std::printf("piso (45 leituras por id): %.3f ms\n", piso);

    // A meta of 0 means no goal is printed. A goal is only shown next to the figure; missing it
    // doesn't change the exit code.
    const auto figura = [piso](const char *nome, double v, double meta) {
        if (meta > 0)
            std::printf("%-44s %9.1f ms  (%.0f× o piso; meta ≤ %.0f ms)\n", nome, v, v / piso, meta);
        else
            std::printf("%-44s %9.1f ms  (%.0f× o piso)\n", nome, v, v / piso);
    };

    t.restart();
    QList<DadosEtiqueta> dados;
    for (int r = 0; r < 20; ++r)
        dados = db.dadosEtiquetas(lista);
    figura("dadosEtiquetas de 45 artigos", ms(t) / 20, 0);

    const OpcoesEtiqueta opcoes = db.opcoesEtiqueta(true, true);
    // Model numbers count from 1 and the list from 0, so model 3 is at(2) and model 1 is at(0).
    for (int modelo : {3, 1}) {
        QString erro;
        t.restart();
        if (!gravarPdfEtiquetas(dir.filePath(QStringLiteral("e.pdf")), dados, modelosEtiquetaEmbutidos().at(modelo - 1),
                                opcoes, 0, &erro))
            return 1;
        figura(modelo == 3 ? "PDF de 45 etiquetas, folha 3x8 compacta" : "PDF de 45 etiquetas, cartões 100x45",
               ms(t), 1000);
    }
    t.restart();
    const QList<QImage> paginas = imagensEtiquetas(dados.mid(0, 20), modelosEtiquetaEmbutidos().at(4), opcoes, 0, 300, 20);
    figura("pré-visualização de 20 páginas de rolo", ms(t), 300);

    QVariantList mil;
    for (int i = 1; i <= 1000; ++i)
        mil.append(QVariantMap{{QStringLiteral("id"), i * 20}});
    t.restart();
    db.etiquetasMarcarImpressasQml(mil);
    figura("marcar 1.000 etiquetas", ms(t), 0);
    // Raises every seventh article. Of the 1,000 marked ids (20, 40 ... 20000), those divisible by
    // 140 are touched: 142 articles both marked and repriced.
    execBench(db, QStringLiteral("UPDATE artigos SET preco1 = preco1 + 0.1 WHERE id % 7 = 0"));
    t.restart();
    const QVariantList alterados = db.etiquetasIdsPrecoAlteradoQml(true);
    figura("preço alterado em 20.000 artigos", ms(t), 0);
    std::printf("(%d artigos na lista de preço alterado, %d páginas desenhadas)\n", int(alterados.size()),
                int(paginas.size()));
    return 0;
}
