#include "FiscalTeste.h"
#include "MorteInjetada.h"
#include "RedeTeste.h"
#include "TestSupport.h"

#include "app/Progresso.h"
#include "db/DatabaseManager.h"
#include "db/ErroSql.h"
#include "db/EscritaPropria.h"
#include "db/PartilhaLoja.h"
#include "db/TransacaoBd.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"
#include "sync/PacoteRestauro.h"
#include "sync/PlanoCatalogo.h"
#include "sync/PreparacaoCatalogo.h"
#include "ui/progresso/TrabalhoEmFundo.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <memory>

// The shop connection goes first: a sale, a table opened, a line added or a
// drawer movement meets a write of a connection of its own (the catalogue
// apply, a count close, a count import, a history restore) and goes through,
// while the write gives way and runs again, whole; a write held past the busy
// time says what holds the file; nothing is half-written when either is killed.
class TstLojaPrimeiro : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cederERecomecar_data();
    void cederERecomecar();
    void pararAMeioDaInstrucao();
    void lojaDuranteEscrita_data();
    void lojaDuranteEscrita();
    void escritaDepoisDaLoja_data();
    void escritaDepoisDaLoja();
    void vendaDoTerminalDuranteFecho();
    void ocupadaDizPorQuem_data();
    void ocupadaDizPorQuem();
    void mortaEmCadaPasso_data();
    void mortaEmCadaPasso();

private:
    std::unique_ptr<ChaveTeste> m_chave;
};

namespace {

constexpr int kOperador = 1;
// Above what the catalogue apply writes on the shop connection itself.
constexpr int kLinhas = 1500;

enum class Escritor { Catalogo, Fecho, Importacao, Restauro };
enum class Operacao { Venda, Mesa, Linha, Caixa };

} // namespace

Q_DECLARE_METATYPE(Escritor)
Q_DECLARE_METATYPE(Operacao)

namespace {

// What the work of a connection of its own writes, and its account and count.
struct Loja {
    int conta = 0;        // an open account of table 1
    qlonglong contagem = 0;
    QString ficheiro;     // the count file for the import
};

ResultadoVenda vender(DatabaseManager &db, double preco = 2.5)
{
    return db.registarVendaReal({}, {itemTeste(0, "A1", preco)}, {Parcela{"cash", preco, preco}}, kOperador, {}, {},
                                QString());
}

// Series, company, operator and drawer; articles A1..An with 10 in stock;
// an open account on table 1; an open count of every article at 7; its file.
[[nodiscard]] bool prepararLoja(BdTeste &t, Loja &l)
{
    if (!registarSeriesTeste(t, tiposDocumentoTeste()) || !empresaTeste(t) || !operadorTeste(t, kOperador)
        || !abrirCaixaTeste(t, kOperador))
        return false;
    const int armazem = t.db().armazemPrincipalId();
    const QString n = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                          .arg(kLinhas);
    if (!t.exec(n + "INSERT INTO artigos (codigo, designacao, preco1, uid, baixa_stock, stock) "
                    "SELECT 'A' || i, 'Artigo ' || i, 2.5, 'local-' || i, 1, 10 FROM n")
        || !t.exec(QStringLiteral("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) SELECT id, %1, 10 FROM artigos "
                                  "WHERE uid LIKE 'local-%'")
                       .arg(armazem)))
        return false;
    l.conta = t.db().abrirConta(1, kOperador, QString());
    l.contagem = t.db().inventarioNovoQml(armazem, kOperador).value(QStringLiteral("id")).toLongLong();
    if (l.conta <= 0 || l.contagem <= 0
        || !t.exec(QStringLiteral("INSERT INTO inventario_linhas (inventario_id, artigo_id, artigo_uid, codigo, "
                                  "designacao, qtd_contada) SELECT %1, id, uid, codigo, designacao, 7 FROM artigos "
                                  "WHERE uid LIKE 'local-%'")
                       .arg(l.contagem)))
        return false;
    l.ficheiro = t.pasta() + QStringLiteral("/contagem.csv");
    QFile f(l.ficheiro);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (int i = 1; i <= kLinhas; ++i)
        f.write(QStringLiteral("A%1;5\n").arg(i).toUtf8());
    return true;
}

QJsonObject pacoteCatalogo(double preco)
{
    QJsonArray artigos;
    for (int i = 1; i <= kLinhas; ++i)
        artigos.append(QJsonObject{{"id", 100000 + i}, {"uid", QStringLiteral("art-%1").arg(i)},
                                   {"codigo", QStringLiteral("C%1").arg(i)},
                                   {"designacao", QStringLiteral("Central %1").arg(i)}, {"preco1", preco},
                                   {"iva", 23}, {"desactivo", 0}, {"baixa_stock", 0}, {"ficha_rendimento", 1},
                                   {"unidades", "un"}, {"flg_venda", 1}, {"flg_compra", 0}, {"iva_compra", 23},
                                   {"stock_minimo", 0}, {"iva_codigo", "normal"}});
    return {{"ok", true}, {"artigos", artigos}};
}

QJsonObject pacoteRestauro()
{
    QJsonArray docs;
    for (int i = 1; i <= kLinhas; ++i)
        docs.append(QJsonObject{{"id", i}, {"uid", QStringLiteral("rest-%1").arg(i)}, {"tipo_doc", 1}, {"posto", 1},
                                {"numero", i}, {"doc_serie", "R2020"}, {"doc_type", "FS"}, {"d_doc", "2020-03-01"},
                                {"h_doc", "10:00:00"}, {"d_sys", "2020-03-01T10:00:00"}, {"tot_valor", 2.5},
                                {"tot_liquido", 2.03}, {"tot_iva", 0.47}, {"emitido", 1}, {"num_cf", 0},
                                {"anulado", 0}, {"n_reimp", 0}});
    return {{"ok", true}, {"docs", docs}};
}

// A write of its own on a thread of its own (not started): tentativa runs
// through correr() on its connection; *cedencias gets how many times it gave
// way.
std::unique_ptr<QThread> escritaNoutroFio(const QString &caminho, int *cedencias,
                                          const std::function<void(const QSqlDatabase &)> &tentativa)
{
    return std::unique_ptr<QThread>(QThread::create([caminho, cedencias, tentativa] {
        EscritaPropria escrita(caminho, QStringLiteral("teste"));
        if (!escrita.abrir())
            return;
        escrita.correr([&] { tentativa(escrita.bd()); });
        *cedencias = escrita.cedencias();
    }));
}

// Holds the first write of its own that may give way, at its first step
// (its lock taken), until the shop connection waits for it or soltar().
class Paragem {
public:
    Paragem()
    {
        auto e = m_estado;
        EscritaPropria::definirAoCeder([e] {
            e->segura.release();
            QDeadlineTimer prazo(20000);
            while (!EsperaDaLoja::ativa() && !e->solta && !prazo.hasExpired())
                QThread::msleep(1);
        });
    }
    ~Paragem()
    {
        m_estado->solta = true;
        EscritaPropria::definirAoCeder({});
    }
    bool segura() { return m_estado->segura.tryAcquire(); }
    void soltar() { m_estado->solta = true; }

private:
    struct Estado {
        QSemaphore segura;
        std::atomic<bool> solta{false};
    };
    std::shared_ptr<Estado> m_estado = std::make_shared<Estado>();
};

struct Fim {
    bool ok = false;
    QString erro;
};

// Runs the work of its own to its end (the event loop runs meanwhile, as on
// the window's thread); durante runs on this thread as soon as the work is
// held by paragem (when given).
Fim correrEscritor(BdTeste &t, Escritor e, const Loja &l, Paragem *paragem, const std::function<void()> &durante)
{
    QTimer vigia;
    bool feito = false;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (!feito && durante && paragem && paragem->segura()) {
            feito = true;
            durante();
            paragem->soltar();
        }
    });
    vigia.start(1);
    Fim f;
    bool acabou = false;
    QObject contexto;
    const auto fim = [&](bool ok, const QString &erro) {
        f = {ok, erro};
        acabou = true;
    };
    Progresso progresso;
    const auto emFundo = [&](const QString &descricao) {
        return [&t, &progresso, descricao](const std::function<void(const QSqlDatabase &)> &trabalho) {
            TrabalhoEmFundo::escrever(nullptr, QStringLiteral("Trabalho"), descricao, progresso, t.db().ligacao(),
                                      trabalho);
        };
    };
    QVariantMap r;
    switch (e) {
    case Escritor::Catalogo:
        t.db().syncAplicarCatalogoEmFundo(pacoteCatalogo(3.5), PlanoCatalogo(), &contexto, fim);
        break;
    case Escritor::Restauro:
        t.db().syncAplicarRestauroEmFundo(std::make_shared<FonteRestauroJson>(pacoteRestauro()), false, &contexto, fim);
        break;
    case Escritor::Fecho:
        r = t.db().inventarioFechar(l.contagem, kOperador, emFundo(I18n::t("inv.ocupante_fecho")), &progresso);
        fim(r.value("ok").toBool(), r.value("erro").toString());
        break;
    case Escritor::Importacao:
        r = t.db().inventarioImportar(l.contagem, l.ficheiro, false, emFundo(I18n::t("inv.ocupante_importacao")),
                                      &progresso);
        fim(r.value("ok").toBool(), r.value("erro").toString());
        break;
    }
    if (!QTest::qWaitFor([&] { return acabou; }, 120000))
        f.erro = QStringLiteral("não acabou");
    if (durante && !feito)
        f = {false, QStringLiteral("a escrita nunca ficou com o ficheiro")};
    return f;
}

// What the work left, whole or not: the rows it writes.
QString deixou(BdTeste &t, Escritor e, const Loja &l)
{
    switch (e) {
    case Escritor::Catalogo:
        return t.valor("SELECT COUNT(*) || '/' || COALESCE(MIN(preco1), 0) FROM artigos WHERE uid LIKE 'art-%'")
            .toString();
    case Escritor::Restauro:
        return t.valor("SELECT COUNT(*) FROM docs WHERE uid LIKE 'rest-%'").toString();
    case Escritor::Fecho:
        return t.valor(QStringLiteral("SELECT estado || '/' || (SELECT COUNT(*) FROM stock_movimentos WHERE tipo = "
                                      "'inventario' AND doc_id = i.id) || '/' || (SELECT COUNT(*) FROM log_auditoria "
                                      "WHERE tipo = 'inventario' AND entidade_id = i.id) FROM inventarios i WHERE id = %1")
                           .arg(l.contagem))
            .toString();
    case Escritor::Importacao:
        return t.valor(QStringLiteral("SELECT COUNT(*) || '/' || SUM(qtd_contada) FROM inventario_linhas "
                                      "WHERE inventario_id = %1")
                           .arg(l.contagem))
            .toString();
    }
    return QString();
}

QString inteira(Escritor e)
{
    switch (e) {
    case Escritor::Catalogo:
        return QStringLiteral("%1/3.5").arg(kLinhas);
    case Escritor::Restauro:
        return QString::number(kLinhas);
    case Escritor::Fecho:
        return QStringLiteral("fechado/%1/1").arg(kLinhas);
    case Escritor::Importacao:
        return QStringLiteral("%1/%2").arg(kLinhas).arg(kLinhas * 5);
    }
    return QString();
}

// The shop connection's write; its refusal, or empty when it went through
// with its effect stored.
QString operar(BdTeste &t, Operacao o, const Loja &l)
{
    switch (o) {
    case Operacao::Venda: {
        const ResultadoVenda v = vender(t.db());
        if (!v.ok)
            return v.erro;
        return t.valor(QStringLiteral("SELECT COUNT(*) FROM docs WHERE id = %1").arg(v.doc_id)).toInt() == 1
                   ? QString()
                   : QStringLiteral("venda sem documento");
    }
    case Operacao::Mesa: {
        const int conta = t.db().abrirConta(2, kOperador, QString());
        return conta > 0 ? QString() : t.db().ultimoErro();
    }
    case Operacao::Linha: {
        if (!t.db().atualizarConta(l.conta, {itemTeste(0, "A2", 2.5, 2)}, 5.0))
            return t.db().ultimoErro();
        return t.valor(QStringLiteral("SELECT total FROM contas_abertas WHERE id = %1").arg(l.conta)).toDouble() == 5.0
                   ? QString()
                   : QStringLiteral("linha não gravada");
    }
    case Operacao::Caixa: {
        QString erro;
        return t.db().caixaMovimento(kOperador, QStringLiteral("saida"), 5.0, QStringLiteral("troco"), erro) ? QString()
                                                                                                          : erro;
    }
    }
    return QString();
}

// Child mode: the work of its own on the shop at bd, with a sale while it
// holds the file and one after; "fim" at its normal end.
int filhoMorte(const QString &bd, const QString &escritor)
{
    DatabaseManager db;
    if (!db.ligarSqlite(bd))
        return 3;
    std::fputs("pronto\n", stdout);
    std::fflush(stdout);
    bool acabou = false;
    QObject contexto;
    const auto fim = [&](bool, const QString &) { acabou = true; };
    Paragem paragem;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (paragem.segura())
            vender(db);
    });
    vigia.start(1);
    if (escritor == QLatin1String("catalogo")) {
        db.syncAplicarCatalogoEmFundo(pacoteCatalogo(3.5), PlanoCatalogo(), &contexto, fim);
    } else {
        QSqlQuery q(db.ligacao());
        if (!q.exec(QStringLiteral("SELECT MAX(id) FROM inventarios")) || !q.next())
            return 3;
        const qlonglong contagem = q.value(0).toLongLong();
        q.finish();
        Progresso progresso;
        (void)db.inventarioFechar(
            contagem, kOperador,
            [&](const std::function<void(const QSqlDatabase &)> &trabalho) {
                TrabalhoEmFundo::escrever(nullptr, QStringLiteral("Fecho"), QStringLiteral("fecho"), progresso,
                                          db.ligacao(), trabalho);
            },
            &progresso);
        acabou = true;
    }
    QDeadlineTimer prazo(60000);
    while (!acabou && !prazo.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!vender(db).ok)
        return 4;
    std::fputs("fim\n", stdout);
    std::fflush(stdout);
    return acabou ? 0 : 5;
}

// What a killed run left at bd, or why it is not whole: the file reads
// whole, the work is all there (*inteira) or not at all, and every sale is whole.
QString estadoDepoisDaMorte(const QString &bd, const QString &escritor, bool *inteira)
{
    DatabaseManager db(nullptr, QStringLiteral("verificacao"));
    if (!db.ligarSqlite(bd))
        return QStringLiteral("não abriu: ") + db.ultimoErro();
    const auto valor = [&](const QString &sql) {
        QSqlQuery q(db.ligacao());
        return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("?") + q.lastError().text();
    };
    if (valor("PRAGMA integrity_check") != QLatin1String("ok"))
        return QStringLiteral("ficheiro danificado");
    const QString vendas = valor("SELECT COUNT(*) FROM docs d WHERE tipo_doc = 1 AND uid NOT LIKE 'rest-%' AND ("
                                 "(SELECT COUNT(*) FROM doc_linhas WHERE doc_id = d.id) <> 1 OR "
                                 "(SELECT COUNT(*) FROM doc_pagamentos WHERE doc_id = d.id) <> 1)");
    if (vendas != QLatin1String("0"))
        return QStringLiteral("vendas a meio: ") + vendas;
    if (escritor == QLatin1String("catalogo")) {
        const QString n = valor("SELECT COUNT(*) || '/' || COALESCE(MIN(preco1), 0) FROM artigos WHERE uid LIKE 'art-%'");
        *inteira = n == QStringLiteral("%1/3.5").arg(kLinhas);
        return n == QLatin1String("0/0") || *inteira ? QString() : QStringLiteral("catálogo a meio: ") + n;
    }
    const QString f = valor("SELECT estado || '/' || (SELECT COUNT(*) FROM stock_movimentos WHERE tipo = 'inventario') "
                            "|| '/' || (SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'inventario') "
                            "FROM inventarios ORDER BY id DESC LIMIT 1");
    *inteira = f == QStringLiteral("fechado/%1/1").arg(kLinhas);
    return f == QLatin1String("aberto/0/0") || *inteira ? QString() : QStringLiteral("contagem a meio: ") + f;
}

} // namespace

void TstLojaPrimeiro::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
}

void TstLojaPrimeiro::cleanupTestCase()
{
    m_chave.reset();
}

// A write of its own gives way when the shop connection waits, is undone
// (a run that gave way cannot commit) and runs again; after its last turn to
// give way it runs to its end.
void TstLojaPrimeiro::cederERecomecar_data()
{
    QTest::addColumn<int>("esperasDaLoja"); // attempts during which the shop waits
    QTest::addColumn<int>("corridas");
    QTest::addColumn<int>("cedencias");
    QTest::newRow("a loja não espera") << 0 << 1 << 0;
    QTest::newRow("a loja espera uma vez") << 1 << 2 << 1;
    QTest::newRow("a loja espera sempre: corre até ao fim")
        << 100 << EscritaPropria::kCedenciasMaximas + 1 << EscritaPropria::kCedenciasMaximas;
}

void TstLojaPrimeiro::cederERecomecar()
{
    QFETCH(int, esperasDaLoja);
    QFETCH(int, corridas);
    QFETCH(int, cedencias);
    BdTeste t;
    QVERIFY(t.valido());
    const PartilhaLoja partilha(t.db().ligacao());
    QVERIFY(partilha.partilhada());
    int vezes = 0, cedeu = 0;
    bool confirmouCedida = false;
    std::unique_ptr<QThread> fio = escritaNoutroFio(partilha.caminho(), &cedeu, [&](const QSqlDatabase &bd) {
        ++vezes;
        TransacaoBd u(bd);
        QSqlQuery q(bd);
        if (!u.aberta() || !q.exec(QStringLiteral("INSERT INTO familias (nome) VALUES ('Escrita')")))
            return;
        std::unique_ptr<EsperaDaLoja> espera;
        if (vezes <= esperasDaLoja)
            espera = std::make_unique<EsperaDaLoja>();
        // Confirmed even after giving way: it must not stay.
        const bool cede = EscritaPropria::ceder();
        const bool confirmou = u.confirmar();
        confirmouCedida = confirmouCedida || (cede && confirmou);
    });
    fio->start();
    QVERIFY(fio->wait(60000));
    QCOMPARE(vezes, corridas);
    QCOMPARE(cedeu, cedencias);
    QVERIFY(!confirmouCedida);
    QCOMPARE(t.valor("SELECT COUNT(*) FROM familias WHERE nome = 'Escrita'").toInt(), 1);
}

// A statement of the work that is running when the shop starts to wait stops
// there: the shop's write goes through, nothing of that attempt stays (not
// even what it writes after the stop, its transaction gone), and the work
// runs again, whole.
void TstLojaPrimeiro::pararAMeioDaInstrucao()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("CREATE TABLE trabalho (i INTEGER)"));
    const PartilhaLoja partilha(t.db().ligacao());
    QVERIFY(partilha.partilhada());
    std::atomic<bool> comBloqueio{false};
    int vezes = 0, cedeu = 0;
    bool longaParou = false;
    std::unique_ptr<QThread> fio = escritaNoutroFio(partilha.caminho(), &cedeu, [&](const QSqlDatabase &bd) {
        ++vezes;
        TransacaoBd u(bd);
        QSqlQuery q(bd);
        if (!u.aberta() || !q.exec(QStringLiteral("INSERT INTO trabalho VALUES (0)")))
            return;
        if (vezes == 1) {
            comBloqueio = true;
            // Seconds of work in one write statement, with no check between
            // (stopped, it takes its transaction with it).
            longaParou = !q.exec(QStringLiteral(
                "UPDATE trabalho SET i = 0 WHERE (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                "WHERE i < 200000000) SELECT COUNT(*) FROM n) > 0"));
        }
        // Written whatever happened above.
        QSqlQuery w(bd);
        w.exec(QStringLiteral("INSERT INTO trabalho VALUES (1)"));
        (void)u.confirmar();
    });
    fio->start();
    QDeadlineTimer prazo(30000);
    while (!comBloqueio && !prazo.hasExpired())
        QThread::msleep(1);
    QVERIFY(comBloqueio);
    {
        TransacaoBd loja(t.db().ligacao());
        QVERIFY2(loja.aberta(), qPrintable(loja.erro()));
        QVERIFY(t.exec("INSERT INTO familias (nome) VALUES ('Da loja')"));
        QVERIFY(loja.confirmar());
    }
    QVERIFY(fio->wait(60000));
    QVERIFY(longaParou);
    QCOMPARE(vezes, 2);
    QCOMPARE(cedeu, 1);
    QCOMPARE(t.valor("SELECT group_concat(i, ' ') FROM (SELECT i FROM trabalho ORDER BY rowid)").toString(),
             QStringLiteral("0 1"));
    QCOMPARE(t.valor("SELECT COUNT(*) FROM familias WHERE nome = 'Da loja'").toInt(), 1);
}

void TstLojaPrimeiro::lojaDuranteEscrita_data()
{
    QTest::addColumn<Escritor>("escritor");
    QTest::addColumn<Operacao>("operacao");
    QTest::addColumn<QString>("recusa"); // empty: it goes through
    const QList<QPair<const char *, Escritor>> escritores = {{"catálogo", Escritor::Catalogo},
                                                             {"fecho de contagem", Escritor::Fecho},
                                                             {"importação de contagem", Escritor::Importacao},
                                                             {"restauro", Escritor::Restauro}};
    const QList<QPair<const char *, Operacao>> operacoes = {
        {"venda", Operacao::Venda}, {"mesa aberta", Operacao::Mesa}, {"linha", Operacao::Linha}, {"caixa", Operacao::Caixa}};
    for (const auto &[nomeE, e] : escritores)
        for (const auto &[nomeO, o] : operacoes) {
            // A history restore holds the shop's transactions on purpose (its
            // upload cursors jump over what it restored, drawer movements
            // among them).
            const bool reservada =
                e == Escritor::Restauro && (o == Operacao::Venda || o == Operacao::Mesa || o == Operacao::Caixa);
            QTest::newRow(qPrintable(QStringLiteral("%1 durante %2").arg(nomeO, nomeE)))
                << e << o << (reservada ? I18n::t("sync.erro_escrita_em_curso") : QString());
        }
}

// The write of its own holds the file when the shop's write comes.
void TstLojaPrimeiro::lojaDuranteEscrita()
{
    QFETCH(Escritor, escritor);
    QFETCH(Operacao, operacao);
    QFETCH(QString, recusa);
    BdTeste t;
    QVERIFY(t.valido());
    Loja l;
    QVERIFY(prepararLoja(t, l));
    CapturaLog log;
    Paragem paragem;
    QString resultado = QStringLiteral("não correu");
    const Fim f = correrEscritor(t, escritor, l, &paragem, [&] { resultado = operar(t, operacao, l); });
    QVERIFY2(f.ok, qPrintable(f.erro));
    if (recusa.isEmpty())
        QVERIFY2(resultado.isEmpty(), qPrintable(resultado));
    else
        QVERIFY2(resultado.contains(recusa), qPrintable(resultado));
    QCOMPARE(deixou(t, escritor, l), inteira(escritor));
    if (recusa.isEmpty())
        QVERIFY(log.contem(QStringLiteral("deu a vez à loja")));
    for (const QString &m : log.mensagens())
        QVERIFY2(!m.contains(QLatin1String("locked")) && !m.contains(QLatin1String("cannot rollback")), qPrintable(m));
}

void TstLojaPrimeiro::escritaDepoisDaLoja_data()
{
    QTest::addColumn<Escritor>("escritor");
    QTest::newRow("fecho de contagem") << Escritor::Fecho;
    QTest::newRow("importação de contagem") << Escritor::Importacao;
    QTest::newRow("catálogo com o plano de antes da venda") << Escritor::Catalogo;
}

// The shop's write holds the file when the write of its own asks for it:
// that waits, then writes over what the shop wrote.
void TstLojaPrimeiro::escritaDepoisDaLoja()
{
    QFETCH(Escritor, escritor);
    BdTeste t;
    QVERIFY(t.valido());
    Loja l;
    QVERIFY(prepararLoja(t, l));
    if (escritor == Escritor::Catalogo) {
        // The plan is read first; the sale comes before the apply takes the lock.
        QObject contexto;
        PlanoCatalogo plano;
        bool planeado = false;
        PreparacaoCatalogo::iniciar(&t.db(), pacoteCatalogo(3.5), &contexto, [&](const PlanoCatalogo &p) {
            plano = p;
            planeado = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return planeado; }, 60000));
        QVERIFY(plano.valido);
        QVERIFY(vender(t.db()).ok);
        bool acabou = false, ok = false;
        QString erro;
        t.db().syncAplicarCatalogoEmFundo(pacoteCatalogo(3.5), plano, &contexto, [&](bool o, const QString &e) {
            ok = o;
            erro = e;
            acabou = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return acabou; }, 60000));
        QVERIFY2(ok, qPrintable(erro));
        QCOMPARE(deixou(t, escritor, l), inteira(escritor));
        QCOMPARE(t.valor("SELECT COUNT(*) FROM docs").toInt(), 1);
        return;
    }
    // A stock change of article A1 in the shop's open transaction; the work
    // starts meanwhile and cannot take the file until it is confirmed.
    Paragem paragem;
    auto loja = std::make_unique<TransacaoBd>(t.db().ligacao());
    QVERIFY(loja->aberta());
    QVERIFY(t.exec("UPDATE stock_armazem SET stock = 4 WHERE artigo_id = (SELECT id FROM artigos WHERE codigo = 'A1')"));
    bool seguraAntes = false;
    QTimer::singleShot(100, [&] {
        seguraAntes = paragem.segura();
        QVERIFY(loja->confirmar());
        paragem.soltar();
    });
    const Fim f = correrEscritor(t, escritor, l, nullptr, {});
    QVERIFY2(f.ok, qPrintable(f.erro));
    QVERIFY(!seguraAntes);
    QCOMPARE(deixou(t, escritor, l), inteira(escritor));
    if (escritor == Escritor::Fecho)
        QCOMPARE(t.valor("SELECT qtd_teorica || '/' || diferenca FROM inventario_linhas WHERE codigo = 'A1'").toString(),
                 QStringLiteral("4/3"));
}

// A terminal's sale reaches the serving station while the owner closes a
// count there: served in the close's progress loop, on the shop connection.
void TstLojaPrimeiro::vendaDoTerminalDuranteFecho()
{
    BdTeste servidor(QStringLiteral("servidor"));
    QVERIFY(servidor.valido());
    Loja l;
    QVERIFY(prepararLoja(servidor, l));
    QString erro;
    QVERIFY2(servidor.db().iniciarServidor(0, erro), qPrintable(erro));
    const quint16 porta = servidor.db().portaServidor();
    const QString chave = servidor.db().chaveRedeServidor();

    Paragem paragem;
    std::atomic<bool> segura{false};
    ResultadoVenda venda;
    QString erroTerminal;
    std::unique_ptr<QThread> terminal(QThread::create([&] {
        BdTeste t(QStringLiteral("terminal"));
        QString e;
        if (!t.valido() || !t.db().ligarComoTerminal(QStringLiteral("127.0.0.1"), porta, e, 5000, chave)) {
            erroTerminal = QStringLiteral("terminal: ") + e;
            return;
        }
        if (!entrarComoGestor(t.db())) {
            erroTerminal = QStringLiteral("terminal: login refused");
            return;
        }
        QDeadlineTimer prazo(60000);
        while (!segura && !prazo.hasExpired())
            QThread::msleep(1);
        venda = vender(t.db(), 4.0);
    }));
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (!segura && paragem.segura())
            segura = true;
    });
    vigia.start(1);
    terminal->start();
    const Fim f = correrEscritor(servidor, Escritor::Fecho, l, nullptr, {});
    QVERIFY(QTest::qWaitFor([&] { return terminal->isFinished(); }, 60000));
    QVERIFY2(erroTerminal.isEmpty(), qPrintable(erroTerminal));
    QVERIFY(segura);
    QVERIFY2(venda.ok, qPrintable(venda.erro));
    QVERIFY2(f.ok, qPrintable(f.erro));
    QCOMPARE(deixou(servidor, Escritor::Fecho, l), inteira(Escritor::Fecho));
    QCOMPARE(servidor.valor(QStringLiteral("SELECT tot_valor FROM docs WHERE id = %1").arg(venda.doc_id)).toDouble(), 4.0);
}

void TstLojaPrimeiro::ocupadaDizPorQuem_data()
{
    QTest::addColumn<bool>("propria"); // held by a write of its own, else by another program
    QTest::addColumn<Operacao>("operacao");
    QTest::newRow("venda, contagem a fechar") << true << Operacao::Venda;
    QTest::newRow("linha, contagem a fechar") << true << Operacao::Linha;
    QTest::newRow("venda, outro programa") << false << Operacao::Venda;
    QTest::newRow("linha, outro programa") << false << Operacao::Linha;
}

// Past its busy time the shop's write fails with a text in the operator's
// language that says what holds the file, never SQLite's.
void TstLojaPrimeiro::ocupadaDizPorQuem()
{
    QFETCH(bool, propria);
    QFETCH(Operacao, operacao);
    BdTeste t;
    QVERIFY(t.valido());
    Loja l;
    QVERIFY(prepararLoja(t, l));
    db_esperarComoLoja(t.db().ligacao(), 300);
    const QString quem = propria ? I18n::t("inv.ocupante_fecho") : I18n::t("erro.bd_ocupada_outro");
    QString resultado;
    {
        const PartilhaLoja partilha(t.db().ligacao());
        QVERIFY(partilha.partilhada());
        QSemaphore tomado, soltar;
        std::unique_ptr<QThread> fio(QThread::create([&] {
            // Holds the write lock and never gives way.
            const QString nome = QStringLiteral("outro_programa");
            std::unique_ptr<EscritaPropria> escrita;
            QSqlDatabase bd;
            if (propria) {
                escrita = std::make_unique<EscritaPropria>(partilha.caminho(), quem);
                if (escrita->abrir())
                    bd = escrita->bd();
            } else {
                bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
                bd.setDatabaseName(partilha.caminho());
                bd.open();
            }
            QSqlQuery(bd).exec(QStringLiteral("BEGIN IMMEDIATE"));
            tomado.release();
            soltar.acquire();
            QSqlQuery(bd).exec(QStringLiteral("ROLLBACK"));
            bd = QSqlDatabase();
            escrita.reset();
            if (!propria)
                QSqlDatabase::removeDatabase(nome);
        }));
        fio->start();
        QVERIFY(tomado.tryAcquire(1, 30000));
        resultado = operar(t, operacao, l);
        soltar.release();
        QVERIFY(fio->wait(30000));
    }
    QVERIFY2(resultado.contains(I18n::t("erro.bd_ocupada", {{"quem", quem}})), qPrintable(resultado));
    QVERIFY2(!resultado.contains(QLatin1String("locked")), qPrintable(resultado));
    // Free again: it goes through.
    QCOMPARE(operar(t, operacao, l), QString());
}

void TstLojaPrimeiro::mortaEmCadaPasso_data()
{
    QTest::addColumn<QString>("escritor");
    QTest::addColumn<QString>("chamadas");
    for (const char *e : {"catalogo", "fecho"})
        for (const char *c : {"fdatasync", "pwrite64"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(e, c))) << e << c;
}

// Killed at the n-th call of a kind (strace injects the signal), in the
// work of its own or in the sale that meets it: the file reads whole, the
// work is there whole or not at all, and every sale is whole.
void TstLojaPrimeiro::mortaEmCadaPasso()
{
    QFETCH(QString, escritor);
    QFETCH(QString, chamadas);
    const QString strace = caminhoStrace();
    if (strace.isEmpty())
        QSKIP("strace not installed");
    QTemporaryDir modelo;
    const QString bdModelo = modelo.path() + QStringLiteral("/loja.sqlite");
    {
        BdTeste t;
        QVERIFY(t.valido());
        Loja l;
        QVERIFY(prepararLoja(t, l));
        QVERIFY(t.exec(QStringLiteral("VACUUM INTO '%1'").arg(bdModelo)));
    }
    // Every sync (each commit, the work's among them); a spread of the
    // writes (hundreds, most of them inside the work's commit).
    const bool cadaUma = chamadas == QLatin1String("fdatasync");
    int mortas = 0, antes = 0, depois = 0;
    for (int n = 1;; n += cadaUma ? 1 : std::max(1, n / 6)) {
        QVERIFY2(n <= 100000, "the child never ended on its own");
        QTemporaryDir dir;
        const QString bd = dir.path() + QStringLiteral("/loja.sqlite");
        QVERIFY(QFile::copy(bdModelo, bd));
        QFile::setPermissions(bd, QFile::ReadOwner | QFile::WriteOwner);
        const MorteInjetada m = correrComMorte(strace, chamadas, n, {QStringLiteral("--morte"), bd, escritor}, 120000);
        QVERIFY(m.iniciou);
        if (!m.parou)
            QFAIL("the child did not stop");
        if (m.semPtrace)
            QSKIP("ptrace not permitted here");
        QVERIFY2(m.acabou || m.codigo < 3 || m.codigo > 5, m.erros.right(2000).constData());
        bool inteira = false;
        const QString estado = estadoDepoisDaMorte(bd, escritor, &inteira);
        QVERIFY2(estado.isEmpty(), qPrintable(QStringLiteral("%1 n.º %2: %3").arg(chamadas).arg(n).arg(estado)));
        if (m.acabou) {
            QVERIFY2(m.saida.contains("fim") && inteira, m.saida.constData());
            break;
        }
        if (m.saida.contains("pronto")) {
            ++mortas;
            ++(inteira ? depois : antes);
        }
    }
    // Kills fell inside the work, and (at each sync) after its commit too.
    QVERIFY(antes > 0);
    QVERIFY(!cadaUma || depois > 0);
    qInfo("%s, %s: %d kills (%d before the work's commit, %d after)", qPrintable(escritor), qPrintable(chamadas),
          mortas, antes, depois);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--morte") == 0)
        return filhoMorte(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TstLojaPrimeiro t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_lojaprimeiro.moc"
