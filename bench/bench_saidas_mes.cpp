// The outputs of one fixed month of a shop, written to files, so that two
// builds can be shown to give the same bytes. On a new shop file it registers,
// with the program's clock fixed and one signing key, a month of FS, FR and FT
// sales (cash, card, split, with and without customers, every VAT category,
// discounts, weighed quantities), table consultations, credit notes, waste
// records, receipts that settle credit invoices and a cash session opened,
// moved and closed each day; then it writes every fiscal table's rows, each
// document's receipt (ESC/POS and HTML) and its second copy, the close slips,
// each day's audit-request report, the month's sales report and its SAF-T
// (PT) file. Not a timing: it prints no
// figure, and ctest does not run it.
//
//   bench_saidas_mes [--nova-chave] CHAVE.pem PASTA_LOJA PASTA_SAIDAS
//
// PASTA_LOJA and PASTA_SAIDAS must be new or empty; --nova-chave first writes
// a new RSA-1024 key to CHAVE.pem (owner-only), which both runs then share
// (PKCS#1 v1.5 signatures are deterministic for one key). Compare two builds:
//
//   A/build/bench/bench_saidas_mes --nova-chave /tmp/k.pem /tmp/la /tmp/sa
//   B/build/bench/bench_saidas_mes /tmp/k.pem /tmp/lb /tmp/sb
//   diff -r /tmp/sa /tmp/sb && echo iguais
//
// What the program cannot fix is normalised in the table rows, and only
// there: uids (random UUIDs) become "uid#<n>" in order of first appearance,
// and the columns that SQLite fills from the machine's own clock
// (CURRENT_TIMESTAMP, 'now') read "<relogio>". The cash session's opening and
// closing times and a movement's date and time are written by SQLite's clock,
// not the program's: after each of those steps the program sets them to its
// own clock through SQL, so that the session's figures and slips follow the
// fixed month.
#include "ApoioBench.h"

#include "app/Relogio.h"
#include "caixa/EstadoCaixa.h"
#include "caixa/ResumoFechoCaixa.h"
#include "clientes/ReciboCliente.h"
#include "comanda/ItemComanda.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "db/ErroSql.h"
#include "export/SaftResultado.h"
#include "fiscal/Adquirente.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "guias/Guia.h"
#include "pagamento/DadosRecibo.h"
#include "pagamento/PaginaRecibo.h"
#include "pagamento/Parcela.h"
#include "pagamento/TalaoRecibo.h"
#include "sala/ContaLida.h"
#include "ui/caixa/CaixaReciboDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

namespace {

// The month of the documents, and the operators and customers they name.
constexpr int kAno = 2025, kMes = 3;
constexpr int kOperador = 1, kOperadora = 2;
const char *const kNomeOperador[] = {"", "Gerente", "Ana Lúcia Gonçalves"};

QDateTime g_agora;
QDateTime relogioFixo()
{
    return g_agora;
}

void acertar(int dia, int hora, int minuto, int segundo = 0)
{
    g_agora = QDateTime(QDate(kAno, kMes, dia), QTime(hora, minuto, segundo));
}

QString agoraSql()
{
    return g_agora.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A fixed sequence of choices: the same month on every run and build.
class Sorte {
public:
    int ate(int n)
    {
        m_estado = m_estado * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((m_estado >> 33) % quint64(n));
    }

private:
    quint64 m_estado = 20250301;
};

// A tax number that the program accepts: 5, seven digits of n, the check digit.
QString nifCliente(int n)
{
    const QString base = QStringLiteral("5%1").arg(n, 7, 10, QLatin1Char('0'));
    for (int d = 0; d < 10; ++d)
        if (nifValido(base + QString::number(d)))
            return base + QString::number(d);
    return base;
}

struct ClienteMes {
    QString nif, nome, morada, cp, localidade;
};

const QList<ClienteMes> &clientesMes()
{
    static const QList<ClienteMes> c{
        {nifCliente(101), QStringLiteral("Restaurante O Pátio, Lda"), QStringLiteral("Rua da Alegria, 12"),
         QStringLiteral("4000-042"), QStringLiteral("Porto")},
        {nifCliente(202), QStringLiteral("João Gonçalves & Filhos"), QStringLiteral("Av. da Liberdade, 200 3.º Esq."),
         QStringLiteral("1250-147"), QStringLiteral("Lisboa")},
        {nifCliente(303), QStringLiteral("Associação Cultural Zé-Povinho"), QStringLiteral("Largo do Pelourinho, 1"),
         QStringLiteral("7000-501"), QStringLiteral("Évora")},
        {nifCliente(404), QStringLiteral("Maria Inês Albuquerque"), QStringLiteral("Travessa do Forno, 3"),
         QStringLiteral("3000-123"), QStringLiteral("Coimbra")},
    };
    return c;
}

// One article of the month's catalogue, as its lines carry it.
struct ArtigoMes {
    int id = 0;
    QString codigo, designacao, unidade, isencao;
    double preco = 0, iva = 0, custo = 0;
};

// Where the outputs go, in files named by their order.
class Saidas {
public:
    explicit Saidas(const QString &raiz) : m_raiz(raiz) {}

    bool gravar(const QString &caminho, const QByteArray &bytes)
    {
        const QString completo = m_raiz + QLatin1Char('/') + caminho;
        QDir().mkpath(QFileInfo(completo).path());
        QFile f(completo);
        const bool ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
        if (!ok)
            std::fprintf(stderr, "não foi possível gravar %s\n", qPrintable(completo));
        m_ok = m_ok && ok;
        return ok;
    }
    bool gravar(const QString &caminho, const QString &texto) { return gravar(caminho, texto.toUtf8()); }
    // The next order number, as the start of a file name.
    QString seguinte() { return QStringLiteral("%1").arg(++m_n, 4, 10, QLatin1Char('0')); }
    bool ok() const { return m_ok; }

private:
    QString m_raiz;
    int m_n = 0;
    bool m_ok = true;
};

QString nomeFicheiro(const QString &texto)
{
    QString r = texto;
    r.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return r;
}

// A value as stored, exactly: its storage type and its text (a double with
// 17 significant digits, a blob in hexadecimal, a text with its breaks shown).
QString valorExato(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("b:1") : QStringLiteral("b:0");
    case QMetaType::Double:
        return QStringLiteral("r:") + QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QStringLiteral("i:") + QString::number(v.toLongLong());
    case QMetaType::QByteArray:
        return QStringLiteral("x:") + QString::fromLatin1(v.toByteArray().toHex());
    default: {
        QString t = v.toString();
        t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        t.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\t'), QStringLiteral("\\t"));
        return QStringLiteral("t:") + t;
    }
    }
}

// A list or map from the data layer as text, keys sorted, doubles exact.
QString textoVariante(const QVariant &v, int nivel = 0)
{
    const QString margem(nivel * 2, QLatin1Char(' '));
    if (v.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap m = v.toMap();
        QString r;
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            const bool composto = it.value().metaType().id() == QMetaType::QVariantMap
                || it.value().metaType().id() == QMetaType::QVariantList;
            r += margem + it.key() + (composto ? QStringLiteral(":\n") + textoVariante(it.value(), nivel + 1)
                                               : QStringLiteral(" = ") + valorExato(it.value()) + QLatin1Char('\n'));
        }
        return r;
    }
    if (v.metaType().id() == QMetaType::QVariantList) {
        QString r;
        int i = 0;
        for (const QVariant &e : v.toList())
            r += margem + QStringLiteral("[%1]\n").arg(i++) + textoVariante(e, nivel + 1);
        return r;
    }
    return margem + valorExato(v) + QLatin1Char('\n');
}

// The fiscal tables' rows in id order. Random uids and the machine's clock
// are normalised, nothing else.
class Tabelas {
public:
    explicit Tabelas(DatabaseManager &db) : m_db(db) {}

    QString despejar(const QString &tabela)
    {
        QSqlQuery q(m_db.ligacao());
        if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(tabela)))
            return QStringLiteral("erro: ") + textoErroSql(q) + QLatin1Char('\n');
        QString r;
        while (q.next()) {
            const QSqlRecord rec = q.record();
            QStringList campos;
            for (int i = 0; i < rec.count(); ++i)
                campos << rec.fieldName(i) + QLatin1Char('=') + normalizado(rec.fieldName(i), q.value(i));
            r += campos.join(QLatin1String(" | ")) + QLatin1Char('\n');
        }
        return r;
    }

private:
    QString normalizado(const QString &coluna, const QVariant &v)
    {
        static const QRegularExpression uuid(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        // Filled by SQLite from the machine's clock.
        static const QSet<QString> relogioMaquina{QStringLiteral("criado_em"), QStringLiteral("alterado_em"),
                                                  QStringLiteral("aplicada_em"), QStringLiteral("impresso_em")};
        if (relogioMaquina.contains(coluna) && !v.isNull())
            return QStringLiteral("<relogio>");
        if (v.metaType().id() == QMetaType::QString && uuid.match(v.toString()).hasMatch()) {
            QString &nome = m_uids[v.toString()];
            if (nome.isEmpty())
                nome = QStringLiteral("uid#%1").arg(m_uids.size());
            return nome;
        }
        return valorExato(v);
    }

    DatabaseManager &m_db;
    QHash<QString, QString> m_uids;
};

bool exec(DatabaseManager &db, const QString &sql, const QVariantList &valores = {})
{
    QSqlQuery q(db.ligacao());
    bool ok = q.prepare(sql);
    for (const QVariant &v : valores)
        q.addBindValue(v);
    ok = ok && q.exec();
    if (!ok)
        std::fprintf(stderr, "falhou: %s — %s\n", qPrintable(sql.left(100)), qPrintable(textoErroSql(q)));
    return ok;
}

// The month itself: the shop, each day's work and what it printed.
class Mes {
public:
    Mes(DatabaseManager &db, Saidas &s) : m_db(db), m_saidas(s) {}

    bool preparar();
    bool dia(int d);
    bool fim();
    const QString &erro() const { return m_erro; }

private:
    bool prepararArtigos();
    bool prepararClientes();
    QList<ItemComanda> linhas(int n);
    QList<Parcela> pagamentos(double total);
    bool venda(int conta, const QList<ItemComanda> &itens, QList<Parcela> pags, const QList<int> &cms, int tipo,
               const QString &mesa);
    bool vendaDaMesa(int mesa);
    bool consultaSemVenda(int mesa);
    bool notaCredito(qint64 docId, const QString &motivo);
    bool quebra();
    bool recibo(int cliente);
    bool movimento(const QString &tipo, double valor, const QString &motivo);
    bool abrirCaixa(int d);
    bool fecharCaixa(int d, int contagem);
    bool talao(const QString &mesa, int operador, const QList<ItemComanda> &itens, const ResultadoVenda &v,
               const QString &pasta);
    bool segundasVias();
    bool relatorios();
    bool saft();
    bool falhou(const QString &o, const QString &erro)
    {
        m_erro = o + QStringLiteral(": ") + erro;
        return false;
    }

    DatabaseManager &m_db;
    Saidas &m_saidas;
    Sorte m_sorte;
    QList<ArtigoMes> m_artigos;
    QList<qint64> m_frDoDia;  // FR of the day, for a credit note
    QList<qint64> m_ftAbatidas; // FT partly settled, for a credit note
    int m_operador = kOperador;
    QString m_erro;
};

bool Mes::preparar()
{
    acertar(1, 8, 0);
    const QList<QPair<QString, QString>> loja{
        {QStringLiteral("loja_nif"), QStringLiteral("509999999")},
        {QStringLiteral("loja_nome"), QStringLiteral("Café Tarvelo")},
        {QStringLiteral("loja_nome_fiscal"), QStringLiteral("Tarvelo & Filhos, Lda")},
        {QStringLiteral("loja_morada"), QStringLiteral("Rua Direita, 1")},
        {QStringLiteral("loja_localidade"), QStringLiteral("Lisboa")},
        {QStringLiteral("loja_cp"), QStringLiteral("1000-001")},
    };
    for (const auto &c : loja)
        if (!m_db.configSet(c.first, c.second))
            return falhou(c.first, m_db.ultimoErro());
    AppFiscal::carregar(&m_db);
    const QString serie = m_db.serieAtual(m_db.postoAtual());
    const QList<QPair<int, QString>> tipos{{1, QStringLiteral("FS")}, {2, QStringLiteral("FR")},
                                           {3, QStringLiteral("FT")}, {4, QStringLiteral("NC")},
                                           {10, QStringLiteral("CM")}, {11, QStringLiteral("RG")}};
    for (const auto &t : tipos)
        if (!exec(m_db,
                  QStringLiteral("INSERT OR REPLACE INTO series_at (tipo_doc, doc_type, doc_serie, posto, "
                                 "cod_validacao, ano, ativa) VALUES (?, ?, ?, ?, ?, ?, 1)"),
                  {t.first, t.second, serie, m_db.postoAtual(), QStringLiteral("MES%1CODE").arg(t.second), kAno}))
            return falhou(QStringLiteral("séries"), QString());
    return exec(m_db, QStringLiteral("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES (?, ?, '', 1, 1)"),
                {kOperadora, QString::fromUtf8(kNomeOperador[kOperadora])})
           && prepararArtigos() && prepararClientes();
}

// Five articles of each VAT category of the fiscal module; every third sold
// by weight; the exempt ones with their reason; every other one with stock.
bool Mes::prepararArtigos()
{
    int id = 0;
    for (const CategoriaIva &c : AppFiscal::categoriasIva()) {
        for (int k = 1; k <= 5; ++k) {
            ArtigoMes a;
            a.id = ++id;
            a.codigo = QStringLiteral("M%1").arg(id, 3, 10, QLatin1Char('0'));
            a.designacao = QStringLiteral("%1 n.º %2 — «%3»").arg(c.descricao).arg(k).arg(c.codigo);
            a.iva = c.taxa;
            a.unidade = id % 3 == 0 ? QStringLiteral("kg") : QStringLiteral("un");
            a.preco = (35 + 137 * id % 2400) / 100.0;
            a.custo = arredondarCentimos(a.preco * 0.4);
            a.isencao = c.taxa == 0.0 ? QStringLiteral("M07") : QString();
            if (!exec(m_db,
                      QStringLiteral("INSERT INTO artigos (id, codigo, designacao, preco1, iva, iva_codigo, unidades, "
                                     "custo_medio, ultimo_custo, uid, iva_isencao, baixa_stock, stock) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 500)"),
                      {a.id, a.codigo, a.designacao, a.preco, a.iva, c.codigo, a.unidade, a.custo, a.custo,
                       QStringLiteral("artigo-mes-%1").arg(id), a.isencao.isEmpty() ? QVariant() : QVariant(a.isencao),
                       id % 2}))
                return falhou(QStringLiteral("artigos"), QString());
            m_artigos << a;
        }
    }
    return !m_artigos.isEmpty() || falhou(QStringLiteral("artigos"), QStringLiteral("sem categorias de IVA"));
}

bool Mes::prepararClientes()
{
    for (const ClienteMes &c : clientesMes())
        if (!exec(m_db,
                  QStringLiteral("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {c.nif, c.nome, c.morada, c.cp, c.localidade}))
            return falhou(QStringLiteral("clientes"), QString());
    return true;
}

// n lines: whole and weighed quantities, some with a discount in percent or
// in money, an article sometimes twice.
QList<ItemComanda> Mes::linhas(int n)
{
    QList<ItemComanda> r;
    for (int i = 0; i < n; ++i) {
        const ArtigoMes &a = m_artigos.at(m_sorte.ate(int(m_artigos.size())));
        ItemComanda it;
        it.artigo_id = a.id;
        it.codigo = a.codigo;
        it.designacao = a.designacao;
        it.preco_unit = a.preco;
        it.iva = a.iva;
        it.iva_isencao = a.isencao;
        it.quantidade = a.unidade == QLatin1String("kg") ? (125 + m_sorte.ate(2400)) / 1000.0 : 1 + m_sorte.ate(3);
        const int desconto = m_sorte.ate(10);
        if (desconto == 0)
            it.desconto_pct = 10.0;
        else if (desconto == 1)
            it.desconto_pct = 12.5;
        else if (desconto == 2)
            it.desconto_val = arredondarCentimos(it.preco_unit * it.quantidade * 0.07);
        if (m_sorte.ate(6) == 0)
            it.comentarios << QStringLiteral("sem gelo");
        r << it;
    }
    return r;
}

QList<Parcela> Mes::pagamentos(double total)
{
    switch (m_sorte.ate(5)) {
    case 0: {
        const double parte = arredondarCentimos(total / 3.0);
        return {Parcela(QStringLiteral("mb"), parte, parte),
                Parcela(QStringLiteral("cash"), arredondarCentimos(total - parte), 50.0)};
    }
    case 1:
        return {Parcela(QStringLiteral("mb"), total, total)};
    case 2:
        return {Parcela(QStringLiteral("mbway"), total, total)};
    default: {
        const double entregue = total < 20 ? 20.0 : total < 50 ? 50.0 : 100.0;
        return {Parcela(QStringLiteral("cash"), total, entregue < total ? total : entregue)};
    }
    }
}

// tipo: 0 FS without a customer (FR above the simplified invoice's limit), 1
// FS with one (FR above the limit), 2 FR with one, 3 FT on credit.
bool Mes::venda(int conta, const QList<ItemComanda> &itens, QList<Parcela> pags, const QList<int> &cms, int tipo,
                const QString &mesa)
{
    const ClienteMes &c = clientesMes().at(m_sorte.ate(int(clientesMes().size())));
    ContaLida contaLida;
    contaLida.id = conta;
    Adquirente comNif;
    comNif.nif = c.nif;
    comNif.nome = c.nome;
    Adquirente completo = comNif;
    completo.morada = c.morada;
    completo.cod_postal = c.cp;
    completo.localidade = c.localidade;
    ResultadoVenda v;
    if (tipo == 0)
        v = m_db.registarVendaReal(contaLida, itens, pags, m_operador, cms, {}, {});
    else if (tipo == 1 && FiscalManager::totaisDocumento(itens).total <= 100.0)
        v = m_db.registarVendaReal(contaLida, itens, pags, m_operador, cms, comNif, QStringLiteral("FS"));
    else if (tipo <= 2)
        v = m_db.registarVendaReal(contaLida, itens, pags, m_operador, cms, completo, QStringLiteral("FR"));
    else
        v = m_db.registarVendaReal(contaLida, itens, {}, m_operador, cms, completo, QStringLiteral("FT"));
    if (!v.ok)
        return falhou(QStringLiteral("venda ") + agoraSql(), v.erro);
    if (v.doc_type == QLatin1String("FR"))
        m_frDoDia << v.doc_id;
    return talao(mesa, m_operador, itens, v, QStringLiteral("taloes"));
}

// A table's bill: its account opened and filled, a consultation, then the sale
// that takes the consultation in and closes the account.
bool Mes::vendaDaMesa(int mesa)
{
    const QString nome = QStringLiteral("Salão %1").arg(mesa);
    const QList<ItemComanda> itens = linhas(2 + m_sorte.ate(4));
    const double total = FiscalManager::totaisDocumento(itens).total;
    const int conta = m_db.abrirConta(mesa, m_operador, QString());
    if (conta < 1 || !m_db.atualizarConta(conta, itens, total))
        return falhou(QStringLiteral("conta da mesa"), m_db.ultimoErro());
    const ResultadoVenda cm = m_db.registarConsulta(itens, mesa, nome, m_operador, conta);
    if (!cm.ok)
        return falhou(QStringLiteral("consulta"), cm.erro);
    if (!talao(nome, m_operador, itens, cm, QStringLiteral("taloes")))
        return false;
    g_agora = g_agora.addSecs(600);
    return venda(conta, itens, pagamentos(total), {int(cm.doc_id)}, m_sorte.ate(3), nome);
}

// A consultation printed and never paid (the table left it standing).
bool Mes::consultaSemVenda(int mesa)
{
    const QString nome = QStringLiteral("Salão %1").arg(mesa);
    const QList<ItemComanda> itens = linhas(1 + m_sorte.ate(3));
    const ResultadoVenda cm = m_db.registarConsulta(itens, mesa, nome, m_operador, 0);
    if (!cm.ok)
        return falhou(QStringLiteral("consulta"), cm.erro);
    return talao(nome, m_operador, itens, cm, QStringLiteral("taloes"));
}

// The receipt of a document as the receipt printer and the print dialog get it.
bool Mes::talao(const QString &mesa, int operador, const QList<ItemComanda> &itens, const ResultadoVenda &v,
                const QString &pasta)
{
    const DadosRecibo d = prepararDadosRecibo(&m_db, mesa, QString::fromUtf8(kNomeOperador[operador]), itens, v);
    const QString base = QStringLiteral("%1/%2_%3_%4_%5")
                             .arg(pasta, m_saidas.seguinte(), v.doc_type, nomeFicheiro(v.doc_serie))
                             .arg(v.numero);
    return m_saidas.gravar(base + QStringLiteral(".escpos"), talaoReciboEscPos(d))
           && m_saidas.gravar(base + QStringLiteral(".html"), paginaReciboHtml(d))
           && m_saidas.gravar(base + QStringLiteral(".dados.txt"), textoVariante(v.paraMapa()));
}

// A credit note, printed as the management screen prints it: its first print.
bool Mes::notaCredito(qint64 docId, const QString &motivo)
{
    const ResultadoNotaCredito nc = m_db.emitirNotaCredito(int(docId), motivo, QStringLiteral("Pedido do cliente"),
                                                           m_operador);
    if (!nc.ok)
        return falhou(QStringLiteral("nota de crédito"), nc.erro);
    QList<ItemComanda> itens;
    QString nome, erro;
    const ResultadoVenda v = m_db.prepararReimpressao(int(nc.nc_id), itens, nome, erro, true);
    if (!v.ok)
        return falhou(QStringLiteral("talão da nota"), erro);
    return talao(nome, m_operador, itens, v, QStringLiteral("taloes"));
}

bool Mes::quebra()
{
    const QList<ItemComanda> itens = linhas(1 + m_sorte.ate(3));
    const QString motivo = motivosQuebra().at(m_sorte.ate(int(motivosQuebra().size())));
    const ResultadoQuebra q = m_db.registarQuebra(itens, motivo, QStringLiteral("Caiu ao chão"), m_operador, {},
                                                  QString());
    if (!q.ok)
        return falhou(QStringLiteral("quebra"), q.erro);
    return m_saidas.gravar(QStringLiteral("taloes/%1_QB_%2.txt").arg(m_saidas.seguinte()).arg(q.numero),
                           m_db.textoTalaoQuebra(q, QString::fromUtf8(kNomeOperador[m_operador]), QString()));
}

// A receipt over a customer's open invoices, oldest first: the first whole,
// the next in part.
bool Mes::recibo(int cliente)
{
    const QString nif = clientesMes().at(cliente).nif;
    bool ok = false;
    const QList<FaturaPendente> abertas = m_db.faturasPendentes(nif, &ok);
    if (!ok)
        return falhou(QStringLiteral("faturas pendentes"), m_db.ultimoErro());
    QList<AlocacaoRecibo> alocacoes;
    for (int i = 0; i < abertas.size() && i < 2; ++i) {
        const double valor = i == 0 ? abertas.at(i).pendente : arredondarCentimos(abertas.at(i).pendente * 0.4);
        if (valor >= 0.01) {
            alocacoes.append(AlocacaoRecibo(abertas.at(i).doc_id, valor));
            if (i == 1)
                m_ftAbatidas << abertas.at(i).doc_id;
        }
    }
    if (alocacoes.isEmpty())
        return true;
    const bool numerario = m_sorte.ate(2) == 0;
    const ResultadoRecibo r = m_db.registarRecibo(nif, alocacoes, numerario ? QStringLiteral("cash") : QStringLiteral("mb"),
                                                  numerario ? 500.0 : 0.0, m_operador);
    if (!r.ok)
        return falhou(QStringLiteral("recibo"), r.erro);
    const QString base = QStringLiteral("taloes/%1_RG_%2_%3").arg(m_saidas.seguinte(), nomeFicheiro(r.doc_serie)).arg(r.numero);
    return m_saidas.gravar(base + QStringLiteral(".txt"),
                           m_db.textoTalaoRecibo(r, QString::fromUtf8(kNomeOperador[m_operador])))
           && m_saidas.gravar(base + QStringLiteral(".qr.txt"), m_db.textoQrRecibo(r));
}

bool Mes::movimento(const QString &tipo, double valor, const QString &motivo)
{
    QString erro;
    if (!m_db.caixaMovimento(m_operador, tipo, valor, motivo, erro, 1))
        return falhou(QStringLiteral("movimento"), erro);
    return exec(m_db, QStringLiteral("UPDATE caixa SET d = ?, h = ? WHERE id = (SELECT MAX(id) FROM caixa)"),
                {g_agora.date().toString(Qt::ISODate), g_agora.time().toString(QStringLiteral("HH:mm:ss"))});
}

bool Mes::abrirCaixa(int d)
{
    QString erro;
    if (!m_db.caixaAbrir(m_operador, 100.0 + d, erro, 1))
        return falhou(QStringLiteral("abrir caixa"), erro);
    return exec(m_db, QStringLiteral("UPDATE caixa_sessao SET data_abertura = ? WHERE estado = 'aberta'"), {agoraSql()});
}

// contagem: 0 closed without counting, 1 counted right, 2 counted short.
bool Mes::fecharCaixa(int d, int contagem)
{
    const EstadoCaixa e = m_db.caixaEstado(1);
    double esperado = 0, diferenca = 0;
    QString erro;
    const double contado = contagem == 2 ? e.saldo - 1.35 : e.saldo;
    if (!m_db.caixaFechar(m_operador, contado, contagem > 0, esperado, diferenca, erro, 1))
        return falhou(QStringLiteral("fechar caixa"), erro);
    if (!exec(m_db, QStringLiteral("UPDATE caixa_sessao SET data_fecho = ? WHERE id = ?"), {agoraSql(), e.sessao_id}))
        return false;
    QString abertura, fecho;
    bool lido = false;
    m_db.caixaPeriodoSessao(e.sessao_id, abertura, fecho, &lido);
    ResumoFechoCaixa resumo = m_db.resumoFechoCaixa(e.sessao_id, 1, &lido);
    if (!lido)
        return falhou(QStringLiteral("resumo do fecho"), m_db.ultimoErro());
    m_db.aplicarOpcoesTalaoFecho(resumo);
    const QString nome = QString::fromUtf8(kNomeOperador[m_operador]);
    CaixaReciboDialog talao(e.sessao_id, QString::fromUtf8(kNomeOperador[kOperador]), abertura, nome, fecho, resumo,
                            esperado, contagem > 0, contado, diferenca);
    const QString base = QStringLiteral("fechos/%1_dia_%2").arg(m_saidas.seguinte()).arg(d, 2, 10, QLatin1Char('0'));
    return m_saidas.gravar(base + QStringLiteral(".html"), talao.html())
           && m_saidas.gravar(base + QStringLiteral(".txt"), talao.textoTalao());
}

// One day: the drawer opened at 08:30, ten to fourteen documents from 09:00
// to 20:00, a withdrawal after the fourth, credit notes, a waste record and receipts on some
// days, the day's audit-request report and the close at 23:00.
bool Mes::dia(int d)
{
    m_frDoDia.clear();
    m_operador = d % 4 == 0 ? kOperadora : kOperador;
    acertar(d, 8, 30);
    if (!abrirCaixa(d))
        return false;
    const int n = 10 + m_sorte.ate(5);
    for (int i = 0; i < n; ++i) {
        acertar(d, 9, 0);
        g_agora = g_agora.addSecs(i * 39600 / n + m_sorte.ate(600));
        const int tipo = m_sorte.ate(10);
        bool ok = true;
        if (tipo < 3)
            ok = vendaDaMesa(1 + m_sorte.ate(6));
        else if (tipo == 3 && i % 5 == 0)
            ok = consultaSemVenda(1 + m_sorte.ate(6));
        else {
            const QList<ItemComanda> itens = linhas(1 + m_sorte.ate(5));
            const int doc = tipo < 6 ? 0 : tipo - 6; // FS, FS with a customer, FR, FT
            ok = venda(0, itens, pagamentos(FiscalManager::totaisDocumento(itens).total), {}, doc, QString());
        }
        if (!ok)
            return false;
        if (i == 3) {
            g_agora = g_agora.addSecs(300);
            if (!movimento(QStringLiteral("Sangria"), 20.0, QString()))
                return false;
        }
    }
    acertar(d, 21, 10);
    if (d % 3 == 0 && !m_frDoDia.isEmpty() && !notaCredito(m_frDoDia.first(), QStringLiteral("devolucao")))
        return false;
    if (d % 5 == 0 && !m_ftAbatidas.isEmpty() && !notaCredito(m_ftAbatidas.takeFirst(), QStringLiteral("erro_preco")))
        return false;
    acertar(d, 21, 40);
    if (d % 4 == 1 && !quebra())
        return false;
    acertar(d, 22, 5);
    if (d % 2 == 0 && !recibo(d / 2 % int(clientesMes().size())))
        return false;
    acertar(d, 22, 30);
    if (d % 7 == 3 && !movimento(QStringLiteral("Saída"), 12.5, QStringLiteral("Compra de gelo")))
        return false;
    acertar(d, 22, 50);
    if (!m_saidas.gravar(QStringLiteral("auditoria/%1_dia_%2.txt").arg(m_saidas.seguinte()).arg(d, 2, 10, QLatin1Char('0')),
                         textoVariante(m_db.auditoriaAtQml(m_operador))))
        return false;
    acertar(d, 23, 0);
    return fecharCaixa(d, d % 6 == 5 ? 0 : d % 6 == 2 ? 2 : 1);
}

// Every document's second copy, as the management screen prints it.
bool Mes::segundasVias()
{
    QSqlQuery q(m_db.ligacao());
    if (!q.exec(QStringLiteral("SELECT id FROM docs ORDER BY id")))
        return falhou(QStringLiteral("documentos"), textoErroSql(q));
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    for (int id : ids) {
        QList<ItemComanda> itens;
        QString nome, erro, operador;
        const ResultadoVenda v = m_db.prepararReimpressao(id, itens, nome, erro, false, &operador);
        if (!v.ok)
            return falhou(QStringLiteral("segunda via %1").arg(id), erro);
        const DadosRecibo d = prepararDadosRecibo(&m_db, nome, operador, itens, v);
        const QString base = QStringLiteral("segundas_vias/%1_%2_%3_%4")
                                 .arg(m_saidas.seguinte(), v.doc_type, nomeFicheiro(v.doc_serie))
                                 .arg(v.numero);
        if (!m_saidas.gravar(base + QStringLiteral(".escpos"), talaoReciboEscPos(d))
            || !m_saidas.gravar(base + QStringLiteral(".html"), paginaReciboHtml(d)))
            return false;
    }
    return true;
}

bool Mes::relatorios()
{
    const QString de = QDate(kAno, kMes, 1).toString(Qt::ISODate);
    const QString ate = QDate(kAno, kMes, 1).addMonths(1).addDays(-1).toString(Qt::ISODate);
    bool ok = false;
    const QVariantList diario = m_db.relatorioVendasDiario(de, ate, 1, &ok);
    if (!ok)
        return falhou(QStringLiteral("relatório diário"), m_db.ultimoErro());
    return m_saidas.gravar(QStringLiteral("relatorio/vendas_mes.txt"), textoVariante(m_db.relatorioVendasQml(de, ate, 1)))
           && m_saidas.gravar(QStringLiteral("relatorio/vendas_por_dia.txt"), textoVariante(diario));
}

// The month's file with the company on the mainland, and again in each
// autonomous region, whose tax codes the file names by the region's rates.
bool Mes::saft()
{
    const QDate de(kAno, kMes, 1);
    const QDate ate = de.addMonths(1).addDays(-1);
    const QList<QPair<QString, QString>> regioes{{QStringLiteral("continente"), QStringLiteral("1000-001")},
                                                  {QStringLiteral("madeira"), QStringLiteral("9000-001")},
                                                  {QStringLiteral("acores"), QStringLiteral("9500-001")}};
    for (const auto &r : regioes) {
        if (!m_db.configSet(QStringLiteral("loja_cp"), r.second))
            return falhou(QStringLiteral("código postal"), m_db.ultimoErro());
        AppFiscal::carregar(&m_db);
        const SaftResultado s = m_db.saftGerar(de, ate);
        if (!s.ok)
            return falhou(QStringLiteral("SAF-T"), s.erro);
        if (!m_saidas.gravar(QStringLiteral("saft/%1.xml").arg(r.first), s.xml)
            || !m_saidas.gravar(QStringLiteral("saft/%1.resumo.txt").arg(r.first),
                                s.nomeFicheiro + QLatin1Char('\n') + s.avisos.join(QLatin1Char('\n')) + QLatin1Char('\n')
                                    + textoVariante(s.resumo)))
            return false;
    }
    return m_db.configSet(QStringLiteral("loja_cp"), regioes.first().second);
}

bool Mes::fim()
{
    acertar(QDate(kAno, kMes, 1).daysInMonth(), 23, 30);
    if (!segundasVias() || !relatorios() || !saft())
        return false;
    Tabelas t(m_db);
    static const char *const tabelas[] = {
        "series_at", "docs", "doc_linhas", "doc_pagamentos", "doc_consultas", "consultas", "consulta_linhas",
        "quebras", "quebra_linhas", "recibos", "recibo_linhas", "clientes", "caixa_sessao", "caixa",
        "contas_abertas", "artigos", "stock_movimentos", "log_auditoria"};
    for (const char *nome : tabelas)
        if (!m_saidas.gravar(QStringLiteral("tabelas/%1.txt").arg(QLatin1String(nome)), t.despejar(QLatin1String(nome))))
            return false;
    return true;
}

bool pastaVazia(const QString &caminho)
{
    const QDir d(caminho);
    return !d.exists() || d.isEmpty();
}

int uso()
{
    std::fprintf(stderr, "uso: bench_saidas_mes [--nova-chave] CHAVE.pem PASTA_LOJA PASTA_SAIDAS\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool novaChave = args.removeAll(QStringLiteral("--nova-chave")) > 0;
    if (args.size() != 3)
        return uso();
    const QString chave = QFileInfo(args.at(0)).absoluteFilePath();
    const QString loja = QFileInfo(args.at(1)).absoluteFilePath();
    const QString saidas = QFileInfo(args.at(2)).absoluteFilePath();
    if (!pastaVazia(loja) || !pastaVazia(saidas)) {
        std::fprintf(stderr, "as pastas da loja e das saídas têm de ser novas ou vazias\n");
        return 2;
    }
    if (novaChave) {
        if (QFileInfo::exists(chave)) {
            std::fprintf(stderr, "%s já existe\n", qPrintable(chave));
            return 2;
        }
        EVP_PKEY *k = chaveBench(chave);
        if (!k)
            return 1;
        EVP_PKEY_free(k);
    }
    qputenv(FiscalManager::VAR_CHAVE_ASSINATURA, chave.toLocal8Bit());
    silenciarBench();
    Relogio::definir(&relogioFixo);
    acertar(1, 8, 0);
    if (!QDir().mkpath(loja) || !QDir().mkpath(saidas))
        return 1;

    DatabaseManager db;
    if (!db.ligarSqlite(loja + QStringLiteral("/loja.sqlite"))) {
        std::fprintf(stderr, "loja: %s\n", qPrintable(db.ultimoErro()));
        return 1;
    }
    Saidas s(saidas);
    Mes mes(db, s);
    bool ok = mes.preparar();
    for (int d = 1; ok && d <= QDate(kAno, kMes, 1).daysInMonth(); ++d)
        ok = mes.dia(d);
    ok = ok && mes.fim() && s.ok();
    if (!ok) {
        std::fprintf(stderr, "falhou: %s\n", qPrintable(mes.erro()));
        return 1;
    }
    std::printf("saídas do mês em %s\n", qPrintable(saidas));
    return 0;
}
