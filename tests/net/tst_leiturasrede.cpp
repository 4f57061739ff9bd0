// Every read a terminal forwards gives, field by field, what the serving
// station's own method gives for the same shop: a real LocalServer on
// 127.0.0.1, a real terminal over TLS-PSK, one fixture in which every field
// of every record read holds a value of its own. The table of reads is held
// against the serving station's operations and the record fields against
// their declarations, so a new operation or field that is not compared fails.
#include "../producao/ApoioProducao.h"
#include "FiscalTeste.h"
#include "RedeTeste.h"

#include "app/Relogio.h"
#include "caixa/EstadoCaixa.h"
#include "caixa/FechoSessao.h"
#include "caixa/ResumoFechoCaixa.h"
#include "catalogo/GrupoOpcoesArtigo.h"
#include "clientes/Cliente.h"
#include "clientes/ReciboCliente.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoVenda.h"
#include "gestao/DocumentoGestao.h"
#include "gestao/EstatisticasGestao.h"
#include "gestao/LinhaDocGestao.h"
#include "net/RemoteDatabaseClient.h"
#include "operadores/OperadorLogin.h"
#include "pagamento/Parcela.h"
#include "producao/LinhaAnulacao.h"
#include "producao/RotaProducao.h"
#include "sala/Artigo.h"
#include "sala/ContaAberta.h"
#include "sala/Mesa.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// ---- a read as a list of leaves ----

// One value of what a read gave: where it sits ("itens[0].iva"), its text,
// and whether it is the value the record starts with (what a field left out
// on the way reads as).
struct Folha {
    QString caminho;
    // Text values are stored in quotes and null without them, so the text "1" differs from the
    // number 1, and an empty text differs from null.
    QString texto;
    bool omissao = false;
};
using Retrato = QList<Folha>;

// The fields of a record, named once; Campos<T>::visitar(v, o, f) calls
// f(name, v.field, o.field) for each, o being a record as it starts.
template <class T>
struct Campos;

// The general Campos is declared but not defined, so asking it for nome() fails quietly and this
// version is chosen. A type counts as a record once REGISTO has specialised Campos for it, which
// must come before the first use of ERegisto with that type.
template <class T, class = void>
struct ERegisto : std::false_type {};
template <class T>
struct ERegisto<T, std::void_t<decltype(Campos<T>::nome())>> : std::true_type {};

// Every retratar overload ends here or calls another that does, so the list holds the leaves in
// the order in which the value is walked.
void folha(Retrato &r, const QString &c, const QString &texto, bool omissao)
{
    r.append(Folha{c, texto, omissao});
}

// In this family v is the value read and o the value the field starts with; when the two are equal
// the leaf is marked omissao. The overload is picked by the field's type, so a field of a new type
// needs an overload of its own or a REGISTO.
void retratar(Retrato &r, const QString &c, bool v, bool o)
{
    folha(r, c, v ? QStringLiteral("true") : QStringLiteral("false"), v == o);
}
void retratar(Retrato &r, const QString &c, int v, int o)
{
    folha(r, c, QString::number(v), v == o);
}
void retratar(Retrato &r, const QString &c, qint64 v, qint64 o)
{
    folha(r, c, QString::number(v), v == o);
}
void retratar(Retrato &r, const QString &c, double v, double o)
{
    // Seventeen significant digits tell any two different doubles apart, so equal texts mean equal
    // values. A saldo of 0.1 + 0.2 prints as 0.30000000000000004 and would not pass for 0.3.
    folha(r, c, QString::number(v, 'g', 17), v == o);
}
void retratar(Retrato &r, const QString &c, const QString &v, const QString &o)
{
    folha(r, c, QLatin1Char('"') + v + QLatin1Char('"'), v == o);
}
void retratar(Retrato &r, const QString &c, const QByteArray &v, const QByteArray &o)
{
    // Base64 makes any bytes printable, so a picture can be compared and shown as one leaf.
    folha(r, c, QString::fromLatin1(v.toBase64()), v == o);
}

// A variant tree (maps, lists, JSON): every key and element; a leaf is at its
// start when it is null, false, zero or empty.
void retratar(Retrato &r, const QString &c, const QVariant &v, const QVariant &)
{
    // The start value is ignored for variants, because a tree without declared fields has no
    // starting record to compare with.
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap m = v.toMap();
        // An empty map still leaves a leaf. Without it, a key holding an empty map on one side and
        // no key at all on the other would look the same.
        if (m.isEmpty())
            folha(r, c, QStringLiteral("{}"), true);
        for (auto i = m.cbegin(); i != m.cend(); ++i)
            retratar(r, c + QLatin1Char('.') + i.key(), i.value(), QVariant());
        return;
    }
    // A QStringList converts to a QVariantList, so both take one path and their elements come back
    // in as single variants.
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList l = v.toList();
        if (l.isEmpty())
            folha(r, c, QStringLiteral("[]"), true);
        for (int i = 0; i < l.size(); ++i)
            retratar(r, QStringLiteral("%1[%2]").arg(c).arg(i), l.at(i), QVariant());
        return;
    }
    // JSON values are turned into plain variants and sent in again: objects arrive as maps and
    // arrays as lists, so the second pass lands in the cases above.
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
        retratar(r, c, v.toJsonValue().toVariant(), QVariant());
        return;
    case QMetaType::Bool:
        retratar(r, c, v.toBool(), false);
        return;
    // The serving station may hold an int where the terminal got a double from JSON. Both go
    // through double here, so 3 and 3.0 both print as 3 and are not reported as different.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        // JSON carries every number as a double.
        retratar(r, c, v.toDouble(), 0.0);
        return;
    default:
        // Null and empty text give different leaf texts, yet both count as a starting value. Types
        // without a case of their own are compared by their toString() form.
        folha(r, c, v.isNull() ? QStringLiteral("null") : QLatin1Char('"') + v.toString() + QLatin1Char('"'),
              v.isNull() || v.toString().isEmpty());
    }
}
void retratar(Retrato &r, const QString &c, const QJsonObject &v, const QJsonObject &)
{
    // Going through a map sorts the keys and lets nested objects share the variant overload.
    retratar(r, c, QVariant(v.toVariantMap()), QVariant());
}
void retratar(Retrato &r, const QString &c, const QStringList &v, const QStringList &)
{
    retratar(r, c, QVariant(v), QVariant());
}

// Records hold lists, lists hold records, and maps may hold either, so these templates call one
// another. They are declared together first so that each body can see the overloads that it needs.
template <class T>
std::enable_if_t<ERegisto<T>::value> retratar(Retrato &r, const QString &c, const T &v, const T &o);
template <class T>
void retratar(Retrato &r, const QString &c, const QList<T> &v, const QList<T> &);
template <class K, class T>
void retratar(Retrato &r, const QString &c, const QMap<K, T> &v, const QMap<K, T> &);

template <class T>
std::enable_if_t<ERegisto<T>::value> retratar(Retrato &r, const QString &c, const T &v, const T &o)
{
    // Campos passes the name, the value and the starting value of each field, and the overload for
    // that type is called with the longer path. Under "mesas[0]" the field nome becomes
    // "mesas[0].nome"; with an empty path the name stands alone, without a dot.
    Campos<T>::visitar(v, o, [&](const char *nome, const auto &a, const auto &b) {
        retratar(r, c.isEmpty() ? QLatin1String(nome) : c + QLatin1Char('.') + QLatin1String(nome), a, b);
    });
}

template <class T>
void retratar(Retrato &r, const QString &c, const QList<T> &v, const QList<T> &)
{
    // The empty list gets a leaf of its own, so an empty list against a filled one shows as a
    // difference, and semValorProprio can tell that no element was seen.
    if (v.isEmpty())
        folha(r, c, QStringLiteral("[]"), true);
    // Elements are compared with a fresh T(), not with an element of another list, so omissao says
    // whether each field kept the value its type starts with.
    for (int i = 0; i < v.size(); ++i)
        retratar(r, QStringLiteral("%1[%2]").arg(c).arg(i), v.at(i), T());
}

template <class K, class T>
void retratar(Retrato &r, const QString &c, const QMap<K, T> &v, const QMap<K, T> &)
{
    if (v.isEmpty())
        folha(r, c, QStringLiteral("{}"), true);
    // The key takes the place of the position: a quantity of 2.5 sent for article 102 sits at
    // "enviado[102]". QMap walks its keys in order, so both sides list them alike.
    for (auto i = v.cbegin(); i != v.cend(); ++i)
        retratar(r, QStringLiteral("%1[%2]").arg(c).arg(i.key()), i.value(), T());
}

// What a read gave, under the name of its value.
template <class T>
Retrato retrato(const QString &nome, const T &v)
{
    Retrato r;
    // T() gives a record as it is declared to start, and zero, false or empty for plain types.
    retratar(r, nome, v, T());
    return r;
}

// Several values of one read ("ok" beside the list, out-arguments).
class Leituras {
public:
    // Returns itself so that calls can be chained. The names given in one chain must differ,
    // because diferencas() keys the leaves by path and a second value under the same path would
    // replace the first.
    template <class T>
    Leituras &operator()(const QString &nome, const T &v)
    {
        retratar(m_r, nome, v, T());
        return *this;
    }
    // Lets a chain be returned directly from a function or lambda whose result is a Retrato.
    operator Retrato() const { return m_r; }

private:
    Retrato m_r;
};

// ---- the records and their fields ----

#define REGISTO(Tipo, cabecalho, ...)                                              \
    template <>                                                                    \
    struct Campos<Tipo> {                                                          \
        static const char *nome() { return #Tipo; }                                \
        static const char *ficheiro() { return cabecalho; }                        \
        template <class F>                                                         \
        static void visitar(const Tipo &v, const Tipo &o, F &&f)                   \
        {                                                                          \
            __VA_ARGS__                                                            \
        }                                                                          \
    };
// Relies on the names f, v and o of visitar(), so it works only inside REGISTO. It ends in a
// semicolon of its own, which is why the fields below are listed without separators.
#define C(campo) f(#campo, v.campo, o.campo);

// The fields must stand in the order in which the struct declares them, because
// camposDeCadaRegisto() compares the two lists in order. The header path is relative to the src
// folder, where lerFonte() looks for it. A record added here has to be added to tiposRegisto() as
// well, or its fields are not held against its header.
REGISTO(Mesa, "sala/Mesa.h",
        C(id) C(nome) C(lugares) C(zona_id) C(zona_nome) C(n_contas) C(total_aberto) C(multi_conta)
            C(ultimo_operador) C(ultima_atividade) C(zona_cobra_sdr) C(zona_takeaway))
REGISTO(Artigo, "sala/Artigo.h",
        C(id) C(codigo) C(designacao) C(preco) C(iva) C(familia_id) C(familia_nome) C(cor_hex) C(img) C(ativo)
            C(flg_venda) C(unidade) C(iva_codigo) C(taxa_sdr) C(sdr_unidades) C(iva_takeaway_codigo))
REGISTO(ArtigosAlterados, "sala/Artigo.h", C(lido) C(tudo) C(marca) C(ids) C(familias) C(artigos))
REGISTO(ItemComanda, "comanda/ItemComanda.h",
        C(artigo_id) C(codigo) C(designacao) C(preco_unit) C(iva) C(quantidade) C(comentarios) C(desconto_pct)
            C(desconto_val) C(iva_isencao) C(iva_isencao_mencao))
REGISTO(ContaAberta, "sala/ContaAberta.h", C(id) C(mesa_id) C(label) C(total) C(itens) C(versao))
REGISTO(EstadoCaixa, "caixa/EstadoCaixa.h",
        C(aberta) C(sessao_id) C(data_abertura) C(operador) C(saldo_inicial) C(saldo))
REGISTO(OperadorLogin, "operadores/OperadorLogin.h", C(id) C(nome))
REGISTO(Cliente, "clientes/Cliente.h",
        C(id) C(contribuinte) C(nome) C(morada) C(cod_postal) C(localidade) C(telefone) C(email) C(limite_credito)
            C(ativo) C(sincronizado) C(saldo))
REGISTO(FaturaPendente, "clientes/ReciboCliente.h", C(doc_id) C(ref) C(d_doc) C(d_venc) C(total) C(pendente))
REGISTO(EstatisticaMetodo, "gestao/EstatisticaMetodo.h", C(metodo) C(n) C(total))
REGISTO(EstatisticasGestao, "gestao/EstatisticasGestao.h",
        C(vendas_hoje) C(vendas_ontem) C(vendas_mes) C(docs_hoje) C(mesas_abertas) C(artigos_ativos) C(por_metodo))
REGISTO(ParteDocGestao, "gestao/DocumentoGestao.h", C(metodo) C(valor))
REGISTO(DocumentoGestao, "gestao/DocumentoGestao.h",
        C(id) C(doc_type) C(doc_serie) C(numero) C(d_doc) C(h_doc) C(des_form_pag) C(nome_cf) C(contribuinte)
            C(operador) C(tot_valor) C(tot_iva) C(tot_liquido) C(anulado) C(nc_ref) C(nome_cliente) C(pagamentos))
REGISTO(LinhaDocGestao, "gestao/LinhaDocGestao.h", C(designacao) C(quantidade) C(preco_unit) C(iva) C(valor))
REGISTO(FechoCaixaMetodo, "caixa/ResumoFechoCaixa.h", C(metodo) C(n) C(total))
REGISTO(FechoCaixaIva, "caixa/ResumoFechoCaixa.h", C(taxa) C(base) C(valor))
REGISTO(FechoCaixaArtigo, "caixa/ResumoFechoCaixa.h", C(codigo) C(designacao) C(qtd) C(total))
REGISTO(FechoCaixaLinhaAnulada, "caixa/ResumoFechoCaixa.h", C(codigo) C(designacao) C(quantidade) C(valor))
REGISTO(FechoCaixaAnulacao, "caixa/ResumoFechoCaixa.h",
        C(id) C(docType) C(docSerie) C(hDoc) C(operador) C(numero) C(totValor) C(linhas))
REGISTO(FechoCaixaPedidoAnulado, "caixa/ResumoFechoCaixa.h",
        C(mesaNome) C(designacao) C(codigo) C(criadoEm) C(operador) C(qtd))
REGISTO(ResumoFechoCaixa, "caixa/ResumoFechoCaixa.h",
        C(nDocs) C(totLiquido) C(totIva) C(totValor) C(porMetodo) C(resumoIva) C(vendasArtigos) C(anulacoes)
            C(pedidosAnulados) C(mostrarArtigos) C(mostrarAnulacoes))
REGISTO(OpcaoGrupo, "catalogo/GrupoOpcoesArtigo.h", C(id) C(nome) C(preco_extra) C(padrao))
REGISTO(GrupoOpcoesArtigo, "catalogo/GrupoOpcoesArtigo.h",
        C(id) C(nome) C(selecao_min) C(selecao_max) C(itens) C(n_artigos))
REGISTO(RotaProducao, "producao/RotaProducao.h",
        C(seccao) C(impressora) C(tipo) C(destino) C(codigo) C(designacao) C(modo))
REGISTO(Parcela, "pagamento/Parcela.h", C(metodo) C(valor) C(recebido))
REGISTO(ResultadoVenda, "fiscal/ResultadoVenda.h",
        C(ok) C(erro) C(doc_id) C(doc_type) C(doc_serie) C(numero) C(atcud) C(key_chrs) C(nr_cert) C(total) C(troco)
            C(sem_troco) C(conta_alterada) C(emit_nif) C(adq_nif) C(adq_nome) C(adq_morada) C(adq_cp) C(adq_localidade) C(refs_cm)
                C(segunda_via) C(n_via) C(d_doc) C(h_doc) C(d_venc) C(pagamentos) C(ref_origem) C(motivo_nc)
                    C(gt_global))

#undef C
#undef REGISTO

// The names Campos<T> visits, in order.
template <class T>
QStringList camposComparados()
{
    QStringList r;
    // Visits two starting records only to collect the names; the values are ignored.
    Campos<T>::visitar(T(), T(), [&](const char *nome, const auto &, const auto &) { r << QLatin1String(nome); });
    return r;
}

// A record type: its name, the header that declares it, the fields compared.
struct TipoRegisto {
    QString nome;
    QString ficheiro;
    QStringList comparados;
};
template <class T>
TipoRegisto tipo()
{
    return {QLatin1String(Campos<T>::nome()), QLatin1String(Campos<T>::ficheiro()), camposComparados<T>()};
}
QList<TipoRegisto> tiposRegisto()
{
    return {tipo<Mesa>(), tipo<Artigo>(), tipo<ArtigosAlterados>(), tipo<ItemComanda>(), tipo<ContaAberta>(),
            tipo<EstadoCaixa>(), tipo<OperadorLogin>(), tipo<Cliente>(), tipo<FaturaPendente>(),
            tipo<EstatisticaMetodo>(), tipo<EstatisticasGestao>(), tipo<ParteDocGestao>(), tipo<DocumentoGestao>(),
            tipo<LinhaDocGestao>(), tipo<FechoCaixaMetodo>(), tipo<FechoCaixaIva>(), tipo<FechoCaixaArtigo>(),
            tipo<FechoCaixaLinhaAnulada>(), tipo<FechoCaixaAnulacao>(), tipo<FechoCaixaPedidoAnulado>(),
            tipo<ResumoFechoCaixa>(), tipo<OpcaoGrupo>(), tipo<GrupoOpcoesArtigo>(), tipo<RotaProducao>(),
            tipo<Parcela>(), tipo<ResultadoVenda>()};
}

// Gives an empty text when the file cannot be opened. No struct is then found in it, and
// camposDeCadaRegisto() reports the record together with the file name. TARVELO_FONTE must be a
// string literal, since it is joined to "/src/" at compile time.
QString lerFonte(const QString &relativo)
{
    QFile f(QStringLiteral(TARVELO_FONTE "/src/") + relativo);
    return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(f.readAll()) : QString();
}

// The data members of `struct nome { ... };` in a header, in order: every
// declaration at the struct's own level that is not a function, a type or a
// static member. Empty when the struct is not found.
QStringList camposDeclarados(const QString &fonte, const QString &nome)
{
    // The dot has to match line ends as well, so that a block comment over several lines is
    // removed whole. Comments go first because a semicolon or brace inside one would upset the
    // scan below.
    static const QRegularExpression comentarios(QStringLiteral("//[^\n]*|/\\*.*?\\*/"),
                                                QRegularExpression::DotMatchesEverythingOption);
    QString s = fonte;
    s.remove(comentarios);
    // The brace must follow the name directly, so a forward declaration does not match, and
    // neither does a struct with a base class.
    const QRegularExpression inicio(QStringLiteral("\\bstruct\\s+%1\\s*\\{").arg(nome));
    const QRegularExpressionMatch m = inicio.match(s);
    if (!m.hasMatch())
        return {};
    // The last identifier of a declaration is its name: "QList<int> ids" gives ids. A declaration
    // therefore yields one name.
    static const QRegularExpression identificador(QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\s*$"));
    QStringList campos;
    QString declaracao;
    // The match ends just past the opening brace, so the scan starts one level deep and stops when
    // that brace is closed.
    int nivel = 1;
    bool emTexto = false;
    for (qsizetype i = m.capturedEnd(); i < s.size() && nivel > 0; ++i) {
        const QChar ch = s.at(i);
        if (emTexto) {
            // Skips the character after a backslash, so an escaped quote does not end the text.
            if (ch == QLatin1Char('\\'))
                ++i;
            else if (ch == QLatin1Char('"'))
                emTexto = false;
            continue;
        }
        // Text in quotes is left out of the declaration, and braces or semicolons inside it do not
        // count.
        if (ch == QLatin1Char('"')) {
            emTexto = true;
        } else if (ch == QLatin1Char('{')) {
            // Characters below the first level are not collected. "int n{0};" is gathered as "int
            // n" and still ends at its semicolon, while the members of a nested type are passed
            // over.
            ++nivel;
        } else if (ch == QLatin1Char('}')) {
            --nivel;
            // A function body ends its declaration; a member's braced value does not.
            if (nivel == 1 && declaracao.contains(QLatin1Char('(')))
                declaracao.clear();
        } else if (nivel == 1 && ch == QLatin1Char(';')) {
            // Cut at the equals sign before looking for a parenthesis: in "int n = f();" the
            // parenthesis belongs to the default value, and the declaration is still a data
            // member.
            const QString antes = declaracao.section(QLatin1Char('='), 0, 0).simplified();
            declaracao.clear();
            if (antes.isEmpty() || antes.contains(QLatin1Char('(')) || antes.startsWith(QLatin1String("static "))
                || antes.startsWith(QLatin1String("using ")) || antes.startsWith(QLatin1String("friend "))
                || antes.startsWith(QLatin1String("struct ")) || antes.startsWith(QLatin1String("enum ")))
                continue;
            const QRegularExpressionMatch n = identificador.match(antes);
            if (n.hasMatch())
                campos << n.captured(1);
        } else if (nivel == 1) {
            declaracao += ch;
        }
    }
    return campos;
}

// The operations the serving station answers, from its dispatcher.
QStringList operacoesDoServidor()
{
    // Finds each comparison of op with a QLatin1String, whether by == or by !=, in the sources
    // named LocalServer*.cpp. An operation counts only when it is compared in this form and its
    // name is made of lower-case letters and underscores.
    static const QRegularExpression caso(QStringLiteral("op\\s*[=!]=\\s*QLatin1String\\(\"([a-z_]+)\"\\)"));
    // A set, because the same operation may be compared in more than one place.
    QSet<QString> ops;
    QDirIterator it(QStringLiteral(TARVELO_FONTE "/src/net"), {QStringLiteral("LocalServer*.cpp")}, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        auto m = caso.globalMatch(QString::fromUtf8(f.readAll()));
        while (m.hasNext())
            ops.insert(m.next().captured(1));
    }
    QStringList r(ops.cbegin(), ops.cend());
    // A QSet has no fixed order, so the names are sorted to keep the failure messages the same
    // from run to run.
    r.sort();
    return r;
}

// Operations that change the shop or only probe the link: not reads.
const QMap<QString, QString> &operacoesQueNaoSaoLeituras()
{
    // The key decides and the text is the reason for whoever reads the table. An operation listed
    // here is not compared by igualNoTerminalENoServidor(), so a new one belongs here only when it
    // gives no shop data to compare.
    static const QMap<QString, QString> m{
        {QStringLiteral("ping"), QStringLiteral("probes the link")},
        {QStringLiteral("capacidades"), QStringLiteral("declares what this version does, not shop data")},
        {QStringLiteral("abrir_conta"), QStringLiteral("writes an account")},
        {QStringLiteral("atualizar_conta"), QStringLiteral("writes an account")},
        {QStringLiteral("fechar_conta"), QStringLiteral("writes an account")},
        {QStringLiteral("conta_fiscal_gravar"), QStringLiteral("writes an account")},
        {QStringLiteral("posto_config_gravar"), QStringLiteral("writes station settings")},
        {QStringLiteral("caixa_abrir"), QStringLiteral("writes the cash session")},
        {QStringLiteral("caixa_fechar"), QStringLiteral("writes the cash session")},
        {QStringLiteral("caixa_movimento"), QStringLiteral("writes the cash session")},
        {QStringLiteral("alterar_pin"), QStringLiteral("writes a PIN")},
        {QStringLiteral("retomar_sessao"), QStringLiteral("takes a login over to a new connection")},
        {QStringLiteral("registar_venda"), QStringLiteral("issues a document")},
        {QStringLiteral("registar_consulta"), QStringLiteral("issues a document")},
        {QStringLiteral("registar_quebra"), QStringLiteral("issues a document")},
        {QStringLiteral("emitir_nota_credito"), QStringLiteral("issues a document")},
        {QStringLiteral("registar_recibo"), QStringLiteral("issues a document")},
        {QStringLiteral("cliente_gravar"), QStringLiteral("writes a customer")},
        {QStringLiteral("comanda_enviada_gravar"), QStringLiteral("writes production")},
        {QStringLiteral("comanda_enviada_limpar"), QStringLiteral("writes production")},
        {QStringLiteral("registar_anulacao"), QStringLiteral("writes production")},
        {QStringLiteral("producao_enviar"), QStringLiteral("writes production")},
        {QStringLiteral("producao_estado"), QStringLiteral("writes production")},
        {QStringLiteral("producao_recuperar"), QStringLiteral("writes production")},
    };
    return m;
}

// Removes the positions from a leaf's place: the field it is, in any element.
QString padrao(const QString &caminho)
{
    static const QRegularExpression posicao(QStringLiteral("\\[[^\\]]*\\]"));
    QString r = caminho;
    // "contas[0].itens[3].iva" becomes "contas[].itens[].iva", and "linhas[1][0].codigo" becomes
    // "linhas[][].codigo". Map keys are removed in the same way.
    return r.replace(posicao, QStringLiteral("[]"));
}

// The leaves that differ between the terminal's read and the serving station's.
QStringList diferencas(const Retrato &terminal, const Retrato &servidor)
{
    // Leaves are matched by path and not by position in the list, so one element too many is
    // reported by itself and does not shift the leaves that follow it.
    QMap<QString, QString> t, s;
    for (const Folha &f : terminal)
        t.insert(f.caminho, f.texto);
    for (const Folha &f : servidor)
        s.insert(f.caminho, f.texto);
    QStringList r;
    // Both directions are walked: this loop finds leaves that the terminal lacks or holds with
    // another text, the next one those that the terminal alone has.
    for (auto i = s.cbegin(); i != s.cend(); ++i)
        if (!t.contains(i.key()))
            r << QStringLiteral("%1: só no servidor (%2)").arg(i.key(), i.value());
        else if (t.value(i.key()) != i.value())
            r << QStringLiteral("%1: terminal %2, servidor %3").arg(i.key(), t.value(i.key()), i.value());
    for (auto i = t.cbegin(); i != t.cend(); ++i)
        if (!s.contains(i.key()))
            r << QStringLiteral("%1: só no terminal (%2)").arg(i.key(), i.value());
    return r;
}

// The fields that keep their starting value in every record the serving
// station gave: a field dropped on the way would pass unseen there. An empty
// list counts as given when the same list holds elements elsewhere.
QStringList semValorProprio(const Retrato &servidor, const QStringList &aceites)
{
    QMap<QString, bool> comValor;
    // A field counts as given as soon as one record holds something other than its starting value.
    // The index operator creates the entry as false, so a field that is at its start everywhere
    // stays in the map and can be reported.
    for (const Folha &f : servidor)
        comValor[padrao(f.caminho)] |= !f.omissao;
    QStringList r;
    for (auto i = comValor.cbegin(); i != comValor.cend(); ++i) {
        if (i.value() || aceites.contains(i.key()))
            continue;
        // An empty list leaves "contas[].itens" without a value, but a filled one in another
        // account leaves "contas[].itens[].codigo" with one, and that is enough. The added dot or
        // bracket keeps a field such as nome_cf from vouching for nome.
        bool dentro = false;
        for (auto j = comValor.cbegin(); j != comValor.cend() && !dentro; ++j)
            dentro = j.value()
                && (j.key().startsWith(i.key() + QLatin1Char('.')) || j.key().startsWith(i.key() + QLatin1Char('[')));
        if (!dentro)
            r << i.key();
    }
    return r;
}

} // namespace

// ---- the shop both stations read ----

namespace {

using namespace ApoioProducao;

// What the fixture made that reads name.
struct Loja {
    int conta = 0;      // the open account of table 4
    int sessao = 0;     // the open cash session
    int fechada = 0;    // yesterday's closed cash session
    int fs = 0;         // a simplified invoice paid in cash, with change
    int fr = 0;         // an invoice-receipt with a buyer and two consultations
    int ft = 0;         // a credit invoice, partly settled by a receipt
    int nc = 0;         // the credit note of fs
    int anulada = 0;    // a cancelled sale with a van's global transport document
    int pedido = 0;     // an open production order of the kitchen
    qint64 marca = -1;  // the catalogue mark before the last article change
};
// Filled while montarLoja() runs and read by the lambdas of leituras(). They look at it when they
// are called and not when the table is built, so the table may be built at any time, but a read
// may run only after the shop exists.
Loja g_loja;

constexpr int kOperador = 20;
// Used on both sides: pessoas() stores settings for this station number on the serving station,
// and initTestCase() gives the terminal the same number.
constexpr int kPostoTerminal = 3;
const QString kPin = QStringLiteral("246813");
const QString kNif = QStringLiteral("500100200");
// The inactive customer. The list leaves this one out, so the single read of cliente_obter is what
// gives the ativo field a value of its own.
const QString kNifInativo = QStringLiteral("500300402");

// A fixed time for both stations. The fixture's own dates hang on it: the sessions and documents
// of 11 and 12 May, the kitchen order at 10:25 and the May report. Moving this date means moving
// those as well.
QDateTime relogio()
{
    return QDateTime(QDate(2026, 5, 12), QTime(10, 30, 0));
}

ItemComanda linhaConta(int artigo, const QString &codigo, const QString &nome, double preco, double iva, double qtd)
{
    // itemTeste() takes the quantity before the tax rate, the reverse of this function's own
    // order.
    ItemComanda l = itemTeste(artigo, codigo, preco, qtd, iva);
    l.designacao = nome;
    return l;
}

// Sections and printers: the same on both stations, since a terminal's route
// takes its printer from its own configuration of the section.
bool seccoes(BdTeste &b)
{
    // The old sections are removed first, since the reads rely on fixed numbers:
    // producaoAbertosQml(2) asks for the kitchen.
    return limparSeccoes(b) && impressora(b, 1, "Balcão", "rede", "10.0.0.1:9100")
        && impressora(b, 2, "Forno", "fisica", "EPSON TM-T20") && seccao(b, 1, "Bar", 1, "ambos")
        && seccao(b, 2, "Cozinha", 2, "monitor");
}

// Leaves the enclosing function with the text of the failed condition, so it can be used only
// where a QString is returned. Each building step returns an empty text when it has gone through.
#define PASSO(condicao)                                  \
    do {                                                 \
        if (!(condicao))                                 \
            return QStringLiteral("falhou: " #condicao); \
    } while (false)

QString catalogo(BdTeste &b)
{
    // The tables and zones already there are removed so that the ids given below are free and
    // mesas() lists only this fixture.
    PASSO(b.exec("DELETE FROM mesas") && b.exec("DELETE FROM zonas"));
    PASSO(b.exec("INSERT INTO zonas (id, nome, ordem, cobra_sdr, takeaway) VALUES (1, 'Esplanada', 1, 1, 1)"));
    PASSO(b.exec("INSERT INTO mesas (id, nome, lugares, zona_id, multi_conta) VALUES (4, 'Mesa 4', 6, 1, 1)"));
    // The second family has the first as its parent.
    PASSO(b.exec("INSERT INTO familias (id, nome, cor_hex, img, familia_pai, uid) VALUES "
                 "(1, 'Bebidas', '#1E90FF', 'bebidas.png', NULL, 'u-f1'), (2, 'Águas', '#00CED1', 'aguas.png', 1, 'u-f2')"));
    // Values are chosen to differ from those a record starts with, such as the unit "gf" and six
    // deposit units. Article 103 is inactive, which gives ativo a value of its own in the list
    // that is not limited to active articles.
    PASSO(b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, iva, familia, img, unidades, iva_codigo, "
                 "taxa_sdr, sdr_unidades, iva_takeaway_codigo, seccao_id, desactivo, uid) VALUES "
                 "(101, 'AG1', 'Água das Pedras', 1.35, 6, 2, 'agua.png', 'gf', 'reduzida', 1, 6, 'intermedia', 1, 0, 'u-a1'), "
                 "(102, 'BF2', 'Bife à casa', 12.5, 23, 1, '', 'dose', 'normal', 0, 1, NULL, 2, 0, 'u-a2'), "
                 "(103, 'VH3', 'Vinho da casa', 3.2, 23, 1, '', 'copo', 'normal', 0, 1, NULL, 1, 1, 'u-a3')"));
    PASSO(b.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max) VALUES (1, 'Ponto da carne', 1, 2)"));
    PASSO(b.exec("INSERT INTO opcoes_grupo_itens (id, grupo_id, nome, preco_extra, padrao, ordem) VALUES "
                 "(1, 1, 'Mal passado', 0.5, 1, 1), (2, 1, 'Bem passado', 0, 0, 2)"));
    // Ties the option group to article 102, the one that the read artigo_grupos_opcoes asks for.
    PASSO(b.exec("INSERT INTO artigo_grupos_opcoes (id, artigo_id, grupo_id, ordem) VALUES (1, 102, 1, 1)"));
    PASSO(seccoes(b));
    // The picture a terminal downloads.
    PASSO(QDir().mkpath(b.pasta() + QStringLiteral("/images")));
    // The bytes only have to be the same on both sides, so they need not form a whole picture. The
    // length is given explicitly and must agree with what write() reports: 8 bytes of signature
    // and 6 of text make 14.
    QFile png(b.pasta() + QStringLiteral("/images/agua.png"));
    PASSO(png.open(QIODevice::WriteOnly) && png.write(QByteArray("\x89PNG\r\n\x1a\n-agua-", 14)) == 14);
    return QString();
}

QString pessoas(BdTeste &b)
{
    DatabaseManager &db = b.db();
    // The operator has to change the PIN and is limited to zones 1 and 7, so pin_alterar_pendente
    // and zonas_operador both have something other than an empty answer to carry.
    PASSO(b.exec(QStringLiteral("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, zonas_acesso, "
                                "pin_alterar) VALUES (%1, 'Zé Remoto', '%2', 1, 1, '1,7', 1)")
                     .arg(kOperador)
                     .arg(kPin)));
    PASSO(db.configSet("seguranca_reforcada", "1"));
    PASSO(db.postoConfigGravar(kPostoTerminal, {{"modo_venda", "retalho"}, {"leitor_biometrico", "1"}}, false));
    Cliente c;
    c.contribuinte = kNif;
    c.nome = "Ana Lda";
    c.morada = "Rua 1";
    c.cod_postal = "1000-001";
    c.localidade = "Lisboa";
    c.telefone = "210000000";
    c.email = "ana@exemplo.pt";
    c.limite_credito = 500;
    QString erro;
    PASSO(db.clienteGravar(c, erro));
    // Set by SQL so that the field differs from its start. The statement has no condition and
    // therefore runs before the second customer is saved.
    PASSO(b.exec("UPDATE clientes SET sincronizado = 1"));
    // A copy, so the inactive customer shares the address, contacts and credit limit and differs
    // in number and name.
    Cliente inativo = c;
    inativo.contribuinte = kNifInativo;
    inativo.nome = "Bruno Antigo";
    PASSO(db.clienteGravar(inativo, erro));
    PASSO(b.exec(QStringLiteral("UPDATE clientes SET ativo = 0 WHERE contribuinte = '%1'").arg(kNifInativo)));
    // Every shop-profile value a terminal copies.
    for (const char *chave : {"loja_nome", "loja_nome_fiscal", "loja_slogan", "loja_telefone", "loja_email",
                              "loja_site", "loja_morada", "loja_localidade", "loja_cp", "loja_pais"})
        PASSO(db.configSet(chave, QString::fromLatin1(chave + 5) + QStringLiteral(" da loja")));
    PASSO(db.configSet("login_modo", "operador"));
    return QString();
}

QString contas(BdTeste &b)
{
    DatabaseManager &db = b.db();
    g_loja.conta = db.abrirConta(4, kOperador, "Janela");
    PASSO(g_loja.conta > 0);
    // The price is the article's 12.50 plus the 0.50 of the option named in the comments.
    ItemComanda bife = linhaConta(102, "BF2", "Bife à casa", 13.0, taxaIva("normal"), 2);
    bife.comentarios = {"sem sal", "Ponto da carne: Mal passado"};
    bife.desconto_pct = 10;
    ItemComanda agua = linhaConta(101, "AG1", "Água das Pedras", 1.35, 0, 3);
    agua.desconto_val = 0.3;
    agua.iva_isencao = "M07";
    agua.iva_isencao_mencao = "Isento artigo 9.º";
    // The total is passed in and has to fit the lines: 2 x 13.00 less 10 % is 23.40, 3 x 1.35 less
    // 0.30 is 3.75, together 27.15.
    PASSO(db.atualizarConta(g_loja.conta, {bife, agua}, 27.15));
    PASSO(db.contaGravarDadosFiscais(g_loja.conta, {{"nome", "Ana Lda"}, {"nif", kNif}, {"morada", "Rua 1"},
                                                    {"cp", "1000-001"}, {"localidade", "Lisboa"}}));
    // An account without a table, marked by -1. The read of contas_abertas joins it to the account
    // of table 4.
    const int balcao = db.abrirConta(-1, kOperador, "Suspensa");
    PASSO(balcao > 0 && db.atualizarConta(balcao, {agua}, 3.75));
    return QString();
}

QString documentos(BdTeste &b)
{
    DatabaseManager &db = b.db();
    // Receipts get a series here as well, because the shop settles part of a credit invoice with
    // one below.
    PASSO(registarSeriesTeste(b, tiposDocumentoTeste() + QList<QPair<int, QString>>{{11, QStringLiteral("RG")}}));
    PASSO(empresaTeste(b));
    QString erro;
    double esperado = 0, diferenca = 0;
    PASSO(db.caixaAbrir(kOperador, 40, erro, 1));
    // The number has to be read while the session is still open, since caixaSessaoAtual() is asked
    // again after the next opening and then gives the second one.
    g_loja.fechada = db.caixaSessaoAtual(1);
    // Counting 38.50 after opening with 40 and no movement leaves a difference, so the closing
    // record of this session is not all zeros.
    PASSO(g_loja.fechada > 0 && db.caixaFechar(kOperador, 38.5, true, esperado, diferenca, erro, 1));
    PASSO(db.caixaAbrir(kOperador, 50, erro, 1));
    g_loja.sessao = db.caixaSessaoAtual(1);
    PASSO(g_loja.sessao > 0);
    // The sessions are stamped by the database's clock, the documents by the test's.
    PASSO(b.exec(QStringLiteral("UPDATE caixa_sessao SET data_abertura = '2026-05-11 08:00:00', "
                                "data_fecho = '2026-05-11 20:00:00' WHERE id = %1")
                     .arg(g_loja.fechada)));
    PASSO(b.exec(QStringLiteral("UPDATE caixa_sessao SET data_abertura = '2026-05-12 08:00:00' WHERE id = %1")
                     .arg(g_loja.sessao)));
    PASSO(db.caixaMovimento(kOperador, "saida", 5, "Troco do fornecedor", erro, 1));
    // Two lines of 25.00 and 5.40, together 30.40. Most documents below are made from this pair or
    // from one half of it.
    const QList<ItemComanda> linhas{linhaConta(102, "BF2", "Bife à casa", 12.5, taxaIva("normal"), 2),
                                    linhaConta(101, "AG1", "Água das Pedras", 1.35, taxaIva("reduzida"), 4)};
    // Handing over 40 for 30.40 gives a change of 9.60, so the field for the change has a value to
    // compare.
    const ResultadoVenda fs = db.registarVendaReal({}, linhas, {Parcela{"cash", 30.4, 40}}, kOperador, {}, {},
                                                   QString());
    PASSO(fs.ok);
    g_loja.fs = int(fs.doc_id);
    // Each consultation covers one line. Their document ids go into the invoice-receipt below,
    // which is how its references to consultations come to be filled.
    const ResultadoVenda cm1 = db.registarConsulta(linhas.mid(0, 1), 4, "Mesa 4", kOperador, 0);
    const ResultadoVenda cm2 = db.registarConsulta(linhas.mid(1), 4, "Mesa 4", kOperador, 0);
    PASSO(cm1.ok && cm2.ok);
    // The invoice-receipt's lines: a discount of each kind, comments, an exemption.
    QList<ItemComanda> linhasFr = linhas;
    linhasFr[0].desconto_pct = 10;
    linhasFr[0].comentarios = {"sem sal", "Ponto da carne: Mal passado"};
    linhasFr[1].desconto_val = 0.4;
    ItemComanda isenta = linhaConta(101, "AG1", "Água das Pedras", 1.5, 0, 1);
    isenta.iva_isencao = "M07";
    isenta.iva_isencao_mencao = "Isento artigo 9.º do CIVA";
    linhasFr << isenta;
    double totalFr = 0;
    for (const ItemComanda &l : linhasFr)
        totalFr += l.totalLiquido();
    // Rounded because a sum of doubles can carry a tiny remainder. With 22.50, 5.00 and 1.50 the
    // total is 29.00: the card pays 20 and cash the remaining 9, for which 15 is handed over.
    totalFr = arredondarCentimos(totalFr);
    const ResultadoVenda fr = db.registarVendaReal({}, linhasFr,
                                                   {Parcela{"mb", 20, 20}, Parcela{"cash", totalFr - 20, 15}},
                                                   kOperador, {int(cm1.doc_id), int(cm2.doc_id)},
                                                   Adquirente{kNif, "Ana Lda", "Rua 1", "1000-001", "Lisboa"}, "FR");
    PASSO(fr.ok);
    g_loja.fr = int(fr.doc_id);
    // No payment is given, so the whole 30.40 stays open. The receipt below settles 10 of it, and
    // the pending amount then differs from the total.
    const ResultadoVenda ft = db.registarVendaReal({}, linhas, {}, kOperador, {},
                                                   Adquirente{kNif, "Ana Lda", "Rua 1", "1000-001", "Lisboa"}, "FT");
    PASSO(ft.ok);
    g_loja.ft = int(ft.doc_id);
    // Credits the first sale, so verificar_nota_credito has one document that is refused and, in
    // the invoice-receipt, one that is not.
    const ResultadoNotaCredito nc = db.emitirNotaCredito(g_loja.fs, "erro_preco", "Preço errado", kOperador);
    PASSO(nc.ok);
    g_loja.nc = int(nc.nc_id);
    const ResultadoRecibo rg = db.registarRecibo(kNif, {AlocacaoRecibo{g_loja.ft, 10.0}}, "cash", 10, kOperador);
    PASSO(rg.ok);
    // A document of yesterday, and a cancelled one with a van's global transport document.
    const ResultadoVenda ontem = db.registarVendaReal({}, linhas.mid(1), {Parcela{"cash", 5.4, 5.4}}, kOperador, {}, {},
                                                      QString());
    const ResultadoVenda anulada = db.registarVendaReal({}, linhas.mid(0, 1), {Parcela{"mbway", 25, 25}}, kOperador, {},
                                                        {}, QString());
    PASSO(ontem.ok && anulada.ok);
    g_loja.anulada = int(anulada.doc_id);
    // The sale is registered under the test's clock and moved to the day before afterwards, which
    // gives the figure for yesterday something to count.
    PASSO(b.exec(QStringLiteral("UPDATE docs SET d_doc = '2026-05-11' WHERE id = %1").arg(ontem.doc_id)));
    PASSO(b.exec(QStringLiteral("UPDATE docs SET nr_cert = 2451 WHERE id = %1").arg(g_loja.fr)));
    // Set by SQL, since this shop makes no such document through the methods used here. Clearing
    // recebido also adds a sale without a tendered amount to the ones compared.
    PASSO(b.exec(QStringLiteral("UPDATE docs SET anulado = 1, gt_global_ref = 'GT V1/7', recebido = NULL WHERE id = %1")
                     .arg(anulada.doc_id)));
    return QString();
}

QString producao(BdTeste &b)
{
    DatabaseManager &db = b.db();
    // The half portion makes a quantity lost to whole numbers visible.
    PASSO(db.comandaEnviadaGravar(4, {{101, 3.0}, {102, 2.5}}));
    LinhaAnulacao l;
    l.artigo_id = 102;
    l.codigo = "BF2";
    l.designacao = "Bife à casa";
    l.seccao = "Cozinha";
    l.qtd = 1;
    QString erro;
    PASSO(db.registarAnulacao(4, "Mesa 4", {l}, kOperador, erro));
    const QJsonArray linhas{QJsonObject{{"designacao", "Bife à casa"}, {"qtd", 2}, {"comentarios", "sem sal"}}};
    const QJsonObject pedido{{"uid", "3b6f2d8e-5a41-4c07-9e2d-7f1a0c9b4e63"}, {"seccao_nome", "Cozinha"}, {"mesa_id", 4},
                             {"mesa_nome", "Mesa 4"}, {"origem", "mesa"},       {"operador", "Zé Remoto"},
                             {"posto", kPostoTerminal}, {"anulacao", true},     {"linhas", linhas}};
    PASSO(db.producaoGuardarPedidos(QJsonArray{pedido}, erro));
    // The order was saved just above, so the highest id is its own.
    g_loja.pedido = b.valor("SELECT MAX(id) FROM producao_pedidos").toInt();
    int seccao = 0;
    // Moves the order out of the state in which it was saved, so that the state is also a value
    // set by the fixture.
    PASSO(db.producaoEstado(g_loja.pedido, "preparacao", seccao, erro));
    // Stamped by the database's clock: five minutes before the test's, and the cancellation before it.
    PASSO(b.exec("UPDATE producao_pedidos SET criado_em = '2026-05-12 10:25:00'"));
    PASSO(b.exec("UPDATE pedido_anulacoes SET criado_em = '2026-05-12 10:20:00'"));
    return QString();
}

// The serving station's shop; the catalogue mark taken before its last change.
QString montarLoja(BdTeste &b)
{
    AppFiscal::carregar(&b.db());
    // The order counts: accounts need the tables, articles and operator of the first two steps,
    // and documents need the customer and the articles too. The first step that fails ends the
    // building, and its text reaches initTestCase().
    for (QString (*passo)(BdTeste &) : {catalogo, pessoas, contas, documentos, producao}) {
        const QString erro = passo(b);
        if (!erro.isEmpty())
            return erro;
    }
    // Asking from -1 is a request without an earlier mark. The mark in the answer is kept, and one
    // article and one family are changed after it, so a read from that mark has something to
    // report. The documents already made keep the old price of 1.35.
    g_loja.marca = b.db().artigosVendaAlterados(-1).marca;
    PASSO(b.exec("UPDATE artigos SET preco1 = 1.45 WHERE id = 101") && b.exec("UPDATE familias SET nome = 'Vinhos' WHERE id = 1"));
    return QString();
}

#undef PASSO

} // namespace

// ---- the reads ----

namespace {

// One forwarded read: the serving station's operation, what the terminal's
// DatabaseManager gives for it, what the serving station's own gives (the
// same call unless said), and the fields this shop cannot give a value of
// their own, each with its reason.
struct Leitura {
    QString op;
    std::function<Retrato(DatabaseManager &)> terminal;
    std::function<Retrato(DatabaseManager &)> servidor;
    // Written in the form that padrao() gives, with empty brackets: "clientes[].ativo" and not
    // "clientes[0].ativo". A field listed here is still compared between the two stations; it is
    // only excused from needing a value other than its start.
    QStringList semValor;
};

// Second copies of the documents of the shop and of document 0 (refused).
Retrato segundasVias(DatabaseManager &d, bool descontar)
{
    QList<ResultadoVenda> vias;
    QList<QList<ItemComanda>> linhas;
    QStringList mesas, erros, operadores;
    for (const int doc : {g_loja.fr, g_loja.nc, g_loja.fs, g_loja.ft, g_loja.anulada, 0}) {
        // The terminal's read has already counted a copy of each document on the serving station.
        // Taking one off lets the second run arrive at the same copy number: the count goes from 0
        // to 1, back to 0 and to 1 again. Document 0 has no row to correct.
        if (descontar && doc > 0) {
            QSqlQuery q(d.ligacao());
            // The failure becomes a leaf that the terminal's list does not hold, so the comparison
            // fails and shows the database's text.
            if (!q.exec(QStringLiteral("UPDATE docs SET n_reimp = n_reimp - 1 WHERE id = %1").arg(doc)))
                return Leituras()("falhou", q.lastError().text());
        }
        QList<ItemComanda> itens;
        QString mesa, erro, operador;
        // The result, the lines, the table, the error and the operator are kept in parallel lists,
        // so a given position speaks of the same document in all five.
        vias << d.prepararReimpressao(doc, itens, mesa, erro, false, &operador);
        linhas << itens;
        mesas << mesa;
        erros << erro;
        operadores << operador;
    }
    return Leituras()("vias", vias)("linhas", linhas)("mesas", mesas)("erros", erros)("operadores", operadores);
}

// How the closed and the open session stand, and a session that does not exist (refused).
Retrato fechoDasSessoes(const std::function<Resultado<FechoSessao>(int)> &ler)
{
    QList<bool> ok;
    QList<QJsonObject> fechos;
    // The last number stands for a session that the fixture does not create.
    for (const int sessao : {g_loja.fechada, g_loja.sessao, 999999}) {
        const Resultado<FechoSessao> f = ler(sessao);
        ok << f.ok();
        // A refused session adds to ok but not to fechos, so with both real sessions read the
        // lists hold three entries and two. The refusal itself is thereby part of what is
        // compared.
        if (f)
            fechos << fechoSessaoParaJson(*f);
    }
    return Leituras()("ok", ok)("fechos", fechos);
}

Leitura ler(const QString &op, std::function<Retrato(DatabaseManager &)> f, QStringList semValor = {})
{
    // One function serves both sides. Reads that need different calls on the terminal and on the
    // serving station build their Leitura directly.
    return Leitura{op, f, f, std::move(semValor)};
}

// Builds the table anew on each call and reads nothing by itself: the lambdas run only in
// igualNoTerminalENoServidor(). The other two uses need just the operation names.
QList<Leitura> leituras()
{
    // Taken from the test's clock and not from the computer's, so that it is the day of the
    // fixture's documents. The lambda that needs it holds a copy, since it outlives this function.
    const QString dia = relogio().date().toString(Qt::ISODate);
    return {
        // Sales floor.
        ler("mesas", [](DatabaseManager &d) { return retrato("mesas", d.mesas()); }),
        ler("artigos",
            [](DatabaseManager &d) { return Leituras()("ativos", d.artigos(true))("todos", d.artigos(false)); },
            // Lists for sale hold only articles for sale, the first only active ones.
            {"ativos[].flg_venda", "todos[].flg_venda", "ativos[].ativo"}),
        ler("artigos_alterados",
            [](DatabaseManager &d) {
                // Two answers in one list, the first without an earlier mark and the second from
                // the mark kept by montarLoja(), so that both forms of the answer are compared.
                return retrato("lidas", QList<ArtigosAlterados>{d.artigosVendaAlterados(-1),
                                                               d.artigosVendaAlterados(g_loja.marca)});
            },
            // Only active articles for sale; lido is false only when a read fails.
            {"lidas[].lido", "lidas[].artigos[].flg_venda", "lidas[].artigos[].ativo"}),
        ler("familias", [](DatabaseManager &d) { return retrato("familias", d.familias()); }),
        Leitura{"imagem",
                [](DatabaseManager &d) {
                    // The terminal asks over the connection, while the other side opens the file
                    // in its own data folder. Comparing the bytes shows that the picture arrived
                    // whole.
                    QByteArray dados;
                    const bool ok = d.servidorRemoto()->imagem("agua.png", dados);
                    return Leituras()("ok", ok)("dados", dados);
                },
                [](DatabaseManager &d) {
                    QFile f(d.pastaDadosBd() + QStringLiteral("/images/agua.png"));
                    const bool ok = f.open(QIODevice::ReadOnly);
                    return Leituras()("ok", ok)("dados", f.readAll());
                },
                {}},
        ler("contas_abertas",
            [](DatabaseManager &d) {
                // One flag per call, joined at the end, so a failure of either read shows as a
                // difference in ok.
                bool ok = false, okBalcao = false;
                const QList<ContaAberta> contas = d.contasAbertas(4, &ok) + d.contasAbertas(-1, &okBalcao);
                return Leituras()("contas", contas)("ok", ok && okBalcao);
            },
            // An open account keeps no exemption: a line takes it when the document is issued.
            {"contas[].itens[].iva_isencao", "contas[].itens[].iva_isencao_mencao"}),
        ler("conta_fiscal_obter", [](DatabaseManager &d) { return retrato("dados", d.contaDadosFiscaisQml(g_loja.conta)); }),
        Leitura{"posto_config_obter",
                [](DatabaseManager &d) {
                    // The network call reports ok and an error while the serving station's own
                    // method gives only the values. The other side therefore states ok as true,
                    // and a refused request shows up as a difference.
                    bool ok = false;
                    QString erro;
                    const QJsonObject o = d.servidorRemoto()->postoConfigObter(kPostoTerminal, ok, erro);
                    return Leituras()("ok", ok)("valores", o);
                },
                [](DatabaseManager &d) { return Leituras()("ok", true)("valores", d.postoConfigObter(kPostoTerminal)); },
                {}},
        ler("artigo_grupos_opcoes",
            [](DatabaseManager &d) { return retrato("grupos", d.artigoGruposOpcoes(102)); },
            // Counted for the management list only.
            {"grupos[].n_artigos"}),

        // Cash, login, operators and shop profile.
        ler("caixa_sessao_aberta_id", [](DatabaseManager &d) { return retrato("sessao", d.caixaSessaoAtual(1)); }),
        ler("caixa_estado", [](DatabaseManager &d) { return retrato("estado", d.caixaEstado(1)); }),
        ler("caixa_periodo_sessao",
            [](DatabaseManager &d) {
                // Both sessions are asked for because the open one has no closing time; the closed
                // one gives fecho a value to compare.
                QList<bool> ok;
                QStringList abertura, fecho;
                for (const int sessao : {g_loja.fechada, g_loja.sessao}) {
                    QString a, f;
                    ok << d.caixaPeriodoSessao(sessao, a, f);
                    abertura << a;
                    fecho << f;
                }
                return Leituras()("ok", ok)("abertura", abertura)("fecho", fecho);
            }),
        Leitura{"caixa_fecho_sessao",
                [](DatabaseManager &d) { return fechoDasSessoes([&](int id) { return d.servidorRemoto()->caixaFechoSessao(id); }); },
                [](DatabaseManager &d) { return fechoDasSessoes([&](int id) { return lerFechoSessao(d.ligacao(), id); }); },
                {}},
        ler("autenticar",
            [](DatabaseManager &d) {
                int id = 0;
                QString nome;
                const bool ok = d.autenticar(kPin, id, nome);
                return Leituras()("ok", ok)("id", id)("nome", nome);
            }),
        ler("autenticar_operador",
            [](DatabaseManager &d) {
                int id = 0;
                QString nome;
                const bool ok = d.autenticarOperador(kOperador, kPin, id, nome);
                return Leituras()("ok", ok)("id", id)("nome", nome);
            }),
        Leitura{"autenticar_biometria",
                [](DatabaseManager &d) {
                    int id = 0;
                    QString nome;
                    const bool ok = d.autenticarBiometria(kOperador, id, nome);
                    return Leituras()("ok", ok)("id", id)("nome", nome);
                },
                [](DatabaseManager &d) {
                    int id = 0;
                    QString nome;
                    const bool ok = d.autenticarBiometria(kOperador, id, nome);
                    return Leituras()("ok", ok)("id", id)("nome", nome);
                },
                {}},
        ler("operadores_login", [](DatabaseManager &d) { return retrato("operadores", d.operadoresLogin()); }),
        ler("pin_alterar_pendente", [](DatabaseManager &d) { return retrato("pendente", d.pinAlterarPendente(kOperador)); }),
        Leitura{"config_loja",
                [](DatabaseManager &d) {
                    (void)d.puxarConfigServidor();
                    // The pull stores the profile in the terminal's own settings, and those are
                    // read back here. A key without a row gives "(sem linha)", so a value that was
                    // not copied differs from one copied as empty.
                    QVariantMap m;
                    for (const QString &k : chavesPerfilLoja())
                        m.insert(k, d.configStr(k, QStringLiteral("(sem linha)")));
                    return retrato("perfil", QVariant(m));
                },
                [](DatabaseManager &d) {
                    QVariantMap m;
                    for (const QString &k : chavesPerfilLoja())
                        m.insert(k, d.configStr(k, QStringLiteral("(sem linha)")));
                    // Replaces whatever the settings row gave: the terminal is expected to hold
                    // the module in use on the serving station and not the text stored there.
                    m.insert(QStringLiteral("fiscal_modulo"), AppFiscal::modulo());
                    return retrato("perfil", QVariant(m));
                },
                {}},
        ler("nome_operador", [](DatabaseManager &d) { return retrato("nome", d.nomeOperadorQml(kOperador)); }),
        ler("pode_permissao",
            [](DatabaseManager &d) { return retrato("permitido", d.operadorPodePermissao(kOperador, "gestao")); }),
        ler("zonas_operador",
            [](DatabaseManager &d) {
                bool ok = false;
                const QList<int> z = d.zonasOperador(kOperador, &ok);
                return Leituras()("ok", ok)("zonas", z);
            }),

        // Documents, customers, receipts and reports.
        ler("verificar_nota_credito",
            [](DatabaseManager &d) {
                // The first sale already has a credit note and gives a refusal; the
                // invoice-receipt has none.
                return Leituras()("creditado", d.verificarNotaCreditoQml(g_loja.fs))(
                    "livre", d.verificarNotaCreditoQml(g_loja.fr));
            },
            // The document that may still be credited gives no refusal.
            {"livre"}),
        // A counted second copy of each kind of document and a refused one; the
        // serving station takes back the count of the terminal's copy first.
        Leitura{"preparar_reimpressao", [](DatabaseManager &d) { return segundasVias(d, false); },
                [](DatabaseManager &d) { return segundasVias(d, true); },
                // A copy's parts carry no tendered amount (its change comes from the
                // document), stored lines keep no comments, and a copy never
                // closes a table's account.
                {"vias[].pagamentos[].recebido", "linhas[][].comentarios", "vias[].conta_alterada"}},
        ler("clientes_listar", [](DatabaseManager &d) { return retrato("clientes", d.clientesListar(QString())); },
            // The list holds active customers only.
            {"clientes[].ativo"}),
        ler("cliente_obter",
            [](DatabaseManager &d) {
                // The second customer is inactive, so ativo differs from its start in one of the
                // two records.
                QList<Cliente> lidos;
                QList<bool> ok;
                for (const QString &nif : {kNif, kNifInativo}) {
                    Cliente c;
                    ok << d.clienteObter(nif, c);
                    lidos << c;
                }
                return Leituras()("ok", ok)("clientes", lidos);
            },
            // One customer's record: its open amount comes from the list.
            {"clientes[].saldo"}),
        ler("cliente_saldo", [](DatabaseManager &d) { return retrato("saldo", d.clienteSaldoQml(kNif)); }),
        ler("faturas_pendentes", [](DatabaseManager &d) { return retrato("faturas", d.faturasPendentes(kNif)); }),
        ler("gestao_estatisticas",
            [](DatabaseManager &d) {
                bool ok = false;
                const EstatisticasGestao e = d.gestaoEstatisticas(&ok);
                return Leituras()("ok", ok)("estatisticas", e);
            }),
        ler("gestao_documentos",
            [dia](DatabaseManager &d) {
                bool ok = false;
                const QList<DocumentoGestao> l = d.gestaoDocumentos(dia, &ok);
                return Leituras()("ok", ok)("documentos", l);
            }),
        ler("gestao_linhas_doc",
            [](DatabaseManager &d) {
                // The invoice-receipt is used because its lines carry both kinds of discount and
                // an exempt line at a rate of 0.
                bool ok = false;
                const QList<LinhaDocGestao> l = d.gestaoLinhasDoc(g_loja.fr, &ok);
                return Leituras()("ok", ok)("linhas", l);
            }),
        ler("relatorio_vendas",
            [](DatabaseManager &d) { return retrato("relatorio", QVariant(d.relatorioVendasQml("2026-05-01", "2026-05-31", 1))); }),
        ler("relatorio_vendas_diario",
            [](DatabaseManager &d) {
                bool ok = false;
                const QVariantList l = d.relatorioVendasDiario("2026-05-01", "2026-05-31", 1, &ok);
                return Leituras()("ok", ok)("dias", QVariant(l));
            }),
        ler("resumo_fecho_caixa",
            [](DatabaseManager &d) { return retrato("resumo", d.resumoFechoCaixa(g_loja.sessao, 1)); },
            // The closing slip's options, on in this shop (the dialog applies each station's own).
            {"resumo.mostrarArtigos", "resumo.mostrarAnulacoes"}),

        // Kitchen production.
        ler("artigos_seccao", [](DatabaseManager &d) { return retrato("rotas", d.mapaProducao()); }),
        ler("comanda_enviada_obter",
            [](DatabaseManager &d) {
                bool ok = false;
                // The answer is keyed by article, so the leaves are "enviado[101]" and
                // "enviado[102]", with the quantities that producao() stored for table 4.
                const QMap<int, double> m = d.comandaEnviadaObter(4, &ok);
                return Leituras()("ok", ok)("enviado", m);
            }),
        ler("producao_seccoes", [](DatabaseManager &d) { return retrato("seccoes", QVariant(d.producaoSeccoesQml())); }),
        ler("producao_abertos",
            [](DatabaseManager &d) { return retrato("abertos", QVariant(d.producaoAbertosQml(2))); }),
    };
}

} // namespace

// Needed to use Leitura as a column of a test table, and it has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Leitura)

class TstLeiturasRede : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cadaOperacaoNaTabela();
    void camposDeCadaRegisto_data();
    void camposDeCadaRegisto();
    // The rows run in the order of leituras() on one shared shop, so what a read changes, such as
    // the count of second copies, stays for the rows after it.
    void igualNoTerminalENoServidor_data();
    void igualNoTerminalENoServidor();

private:
    // Created before the stations and released after them.
    std::unique_ptr<ChaveTeste> m_chave;
    // One pair serves the whole run, because building the shop for each row would repeat all the
    // steps of montarLoja().
    std::unique_ptr<ParRede> m_par;
};

// Qt Test runs this once before the other tests and skips them if a check here fails, so none of
// them meets a shop that is only half built.
void TstLeiturasRede::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
    // Set before the stations start and before any document is registered, so that what the
    // fixture writes is stamped with the fixed time.
    Relogio::definir(&relogio);
    m_par = std::make_unique<ParRede>();
    QVERIFY(m_par->valido());
    const QString erro = m_par->servidor.correr([](BdTeste &b) { return montarLoja(b); });
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
    // The terminal keeps its own sections and printers. Without them its production routes would
    // lack the printer that the serving station's routes name.
    QVERIFY(seccoes(m_par->terminal));
    // Gives the terminal the station number under which pessoas() stored the settings.
    QVERIFY(m_par->terminal.db().configSet("sync_posto", QString::number(kPostoTerminal)));
}

void TstLeiturasRede::cleanupTestCase()
{
    // Undoes initTestCase() in reverse: the stations go first, while the clock and the key they
    // may still use are in place.
    m_par.reset();
    Relogio::definir(nullptr);
    m_chave.reset();
}

// Every operation the serving station answers is a read of the table or a
// change named here, and the table names no operation that is gone.
void TstLeiturasRede::cadaOperacaoNaTabela()
{
    const QStringList ops = operacoesDoServidor();
    // A scan that found nothing, for instance because the dispatcher compares its names in another
    // form, stops here and shows what it did find, instead of calling the whole table out of date.
    QVERIFY2(ops.size() > 20, qPrintable(ops.join(' ')));
    QSet<QString> lidas;
    for (const Leitura &l : leituras())
        lidas << l.op;
    const QMap<QString, QString> &outras = operacoesQueNaoSaoLeituras();
    QStringList faltam, aMais;
    // This direction catches an operation that was added to the serving station without a read or
    // a reason.
    for (const QString &op : ops)
        if (!lidas.contains(op) && !outras.contains(op))
            faltam << op;
    // This direction catches a name left behind in either table after its operation was removed or
    // renamed.
    for (const QString &op : lidas + QSet<QString>(outras.keyBegin(), outras.keyEnd()))
        if (!ops.contains(op))
            aMais << op;
    QVERIFY2(faltam.isEmpty(), qPrintable("operações sem leitura nem motivo na tabela: " + faltam.join(' ')));
    QVERIFY2(aMais.isEmpty(), qPrintable("operações que o servidor já não atende: " + aMais.join(' ')));
}

void TstLeiturasRede::camposDeCadaRegisto_data()
{
    QTest::addColumn<QString>("ficheiro");
    QTest::addColumn<QStringList>("comparados");
    for (const TipoRegisto &t : tiposRegisto())
        QTest::newRow(qPrintable(t.nome)) << t.ficheiro << t.comparados;
}

// The fields compared are the fields the record declares, in order.
void TstLeiturasRede::camposDeCadaRegisto()
{
    QFETCH(QString, ficheiro);
    QFETCH(QStringList, comparados);
    // The row's tag is the struct's name and is searched for in the header, so the tags set in the
    // _data method cannot be worded freely.
    const QString nome = QString::fromLatin1(QTest::currentDataTag());
    const QStringList declarados = camposDeclarados(lerFonte(ficheiro), nome);
    // Without this check a renamed struct or moved header would only show as a puzzling difference
    // between two lists.
    QVERIFY2(!declarados.isEmpty(), qPrintable(QStringLiteral("struct %1 não encontrada em %2").arg(nome, ficheiro)));
    // Fields that are not compared are gathered first, so the message can name them.
    QStringList porComparar;
    for (const QString &c : declarados)
        if (!comparados.contains(c))
            porComparar << c;
    QVERIFY2(porComparar.isEmpty(),
             qPrintable(QStringLiteral("%1 declara campos que a comparação não lê (Campos<%1>): %2")
                            .arg(nome, porComparar.join(' '))));
    // Catches what the check above lets through: another order, or a name compared that the header
    // does not declare as a data member.
    QCOMPARE(comparados.join(' '), declarados.join(' '));
}

void TstLeiturasRede::igualNoTerminalENoServidor_data()
{
    QTest::addColumn<Leitura>("leitura");
    for (const Leitura &l : leituras())
        QTest::newRow(qPrintable(l.op)) << l;
}

void TstLeiturasRede::igualNoTerminalENoServidor()
{
    QFETCH(Leitura, leitura);
    RemoteDatabaseClient *cliente = m_par->terminal.db().clienteRede();
    QVERIFY(cliente);
    // The terminal must read first. The serving station's side of preparar_reimpressao takes back
    // the copy that the terminal's read has counted, and the other way round the copy numbers
    // would not agree.
    const Retrato terminal = leitura.terminal(m_par->terminal.db());
    // Checked before comparing, so a lost connection is reported with its own text and not as a
    // long list of missing values.
    QVERIFY2(cliente->ligado(), qPrintable(cliente->ultimoErro()));
    const Retrato servidor = m_par->servidor.correr([&](BdTeste &b) { return leitura.servidor(b.db()); });
    const QStringList d = diferencas(terminal, servidor);
    // The first 30 differences are shown, enough to see a pattern when a whole list is off.
    QVERIFY2(d.isEmpty(), qPrintable(leitura.op + QStringLiteral(":\n") + d.mid(0, 30).join('\n')));
    // Two equal answers prove nothing for a field that sits at its starting value on both sides,
    // since one lost on the way would read the same. The serving station's answer alone is
    // examined, as the terminal's has just been found equal.
    const QStringList vazios = semValorProprio(servidor, leitura.semValor);
    QVERIFY2(vazios.isEmpty(), qPrintable(leitura.op + QStringLiteral(": sem valor próprio na loja de teste, um campo "
                                                                   "perdido no caminho não se veria: ")
                                          + vazios.join(' ')));
}

// The class with Q_OBJECT is defined in this source and not in a header, so the moc output has to
// be included after it.
QTEST_MAIN(TstLeiturasRede)
#include "tst_leiturasrede.moc"
