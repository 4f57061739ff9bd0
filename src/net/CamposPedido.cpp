/*
 * Checks the JSON params of a request against a table of declared fields, by operation, and
 * describes the first field of the wrong type. campoRecusado finds the operation's fields;
 * verificarCampos and verificar then call each other down through objects and lists, while a
 * Caminho records where they are for the message. Only types and number ranges are judged: an
 * absent field passes, an undeclared one is not looked at, and an operation not in the table is
 * accepted. The tables are constexpr and point at one another, so each must be defined before the
 * one that uses it.
 */
#include "net/CamposPedido.h"

#include "i18n/I18n.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Each value has its test in doTipo and its message key in chaveTipo; a new one needs both.
enum class Tipo {
    Texto,
    Inteiro,   // whole, within a 32-bit int
    Contador,  // whole, from 0 to the largest 32-bit int
    Inteiro64, // whole, within the exact range of a JSON number (a 64-bit id)
    Numero,    // any number (JSON has no NaN: one that was travels as null)
    Booleano,
    Objeto,    // with its declared fields
    Lista,     // of elements of one type (objects with their declared fields)
};

// One declared field. The pointers lead to string literals and to the constexpr arrays below, so
// nothing here is owned or freed.
struct Campo {
    const char *nome;
    Tipo tipo;
    // The translation key of its name for people, when it has one.
    const char *nomePessoas = nullptr;
    // Objeto, or Lista of objects: the fields of each.
    const Campo *campos = nullptr;
    // With 0, an object is checked for being an object and its contents are left alone.
    int nCampos = 0;
    // Lista: the type of its elements.
    Tipo elemento = Tipo::Objeto;
};

constexpr Campo texto(const char *n)
{
    return {n, Tipo::Texto};
}
constexpr Campo inteiro(const char *n, const char *pessoas = nullptr)
{
    return {n, Tipo::Inteiro, pessoas};
}
constexpr Campo numero(const char *n, const char *pessoas = nullptr)
{
    return {n, Tipo::Numero, pessoas};
}
constexpr Campo booleano(const char *n)
{
    return {n, Tipo::Booleano};
}
// Taking the array by reference lets the compiler supply the count, so it cannot drift from the
// fields listed.
template <std::size_t N>
constexpr Campo objeto(const char *n, const Campo (&c)[N])
{
    return {n, Tipo::Objeto, nullptr, c, int(N)};
}
// A list of objects, each checked against the fields in c.
template <std::size_t N>
constexpr Campo lista(const char *n, const Campo (&c)[N])
{
    return {n, Tipo::Lista, nullptr, c, int(N), Tipo::Objeto};
}
// A list of plain values, such as lista("comentarios", Tipo::Texto); its elements have no fields
// to descend into.
constexpr Campo lista(const char *n, Tipo elemento)
{
    return {n, Tipo::Lista, nullptr, nullptr, 0, elemento};
}

// Shared by many operations: a change to its type or name reaches each table that lists it.
constexpr Campo kOperador = inteiro("operador_id", "campo.operador");
constexpr Campo kMesa = inteiro("mesa_id", "campo.mesa");
// Has no name for people, so a refusal shows just the path.
constexpr Campo kPosto = inteiro("posto");
// The version of the open account a terminal read; absent from one of an
// earlier version.
constexpr Campo kVersaoConta = {"conta_versao", Tipo::Contador};

// The forms of the records inside a request.
constexpr Campo kLinha[] = {inteiro("artigo_id"),
                            texto("codigo"),
                            texto("designacao"),
                            numero("preco_unit", "campo.preco_unit"),
                            numero("iva", "campo.taxa_iva"),
                            numero("quantidade", "campo.quantidade"),
                            numero("desconto_pct", "campo.desconto_pct"),
                            numero("desconto_val", "campo.desconto_val"),
                            texto("iva_isencao"),
                            texto("iva_isencao_mencao"),
                            lista("comentarios", Tipo::Texto)};
// Used for updating an account and for registering a sale, a consultation and a write-off; a field
// added to kLinha is checked in all four.
constexpr Campo kLinhas = lista("itens", kLinha);
constexpr Campo kPagamento[] = {texto("metodo"), numero("valor", "campo.valor_pagamento"),
                                numero("recebido", "campo.recebido")};
// doc_id may go past 32 bits here: 3000000000 passes.
constexpr Campo kAlocacao[] = {{"doc_id", Tipo::Inteiro64}, numero("valor", "campo.valor_recibo")};
constexpr Campo kCliente[] = {inteiro("id"),         texto("contribuinte"),    texto("nome"),      texto("morada"),
                              texto("cod_postal"),   texto("localidade"),      texto("telefone"),  texto("email"),
                              numero("limite_credito"), booleano("ativo"),      booleano("sincronizado"),
                              numero("saldo")};
constexpr Campo kDadosFiscais[] = {texto("nome"), texto("nif"), texto("morada"), texto("cp"), texto("localidade")};
constexpr Campo kEnviado[] = {inteiro("artigo_id"), numero("qtd", "campo.quantidade")};
constexpr Campo kAnulacao[] = {inteiro("artigo_id"), texto("codigo"), texto("designacao"), texto("seccao"),
                               numero("qtd", "campo.quantidade"), texto("uid"), texto("criado_em")};
constexpr Campo kLinhaProducao[] = {texto("designacao"), numero("qtd", "campo.quantidade"), texto("comentarios")};
// The deepest form: lines within orders within kProducaoEnviar, so a refusal can read
// "pedidos[0].linhas[2].qtd".
constexpr Campo kPedidoProducao[] = {texto("uid"),      texto("seccao_nome"), kMesa,           texto("mesa_nome"),
                                     texto("origem"),   texto("operador"),    kPosto,          booleano("anulacao"),
                                     lista("linhas", kLinhaProducao)};

// Per operation, what its params hold.
constexpr Campo kSoAtivos[] = {booleano("so_ativos")};
constexpr Campo kMarca[] = {texto("marca")};
constexpr Campo kNome[] = {texto("nome")};
constexpr Campo kSoMesa[] = {kMesa};
constexpr Campo kAbrirConta[] = {kMesa, kOperador, texto("label")};
constexpr Campo kAtualizarConta[] = {inteiro("conta_id"), kLinhas, numero("total"), {"versao", Tipo::Contador}};
constexpr Campo kSoConta[] = {inteiro("conta_id")};
constexpr Campo kContaFiscalGravar[] = {inteiro("conta_id"), objeto("dados", kDadosFiscais)};
constexpr Campo kSoPosto[] = {kPosto};
// valores must be an object, but its keys are not declared, so what it holds is not checked here.
constexpr Campo kPostoConfigGravar[] = {kPosto, {"valores", Tipo::Objeto}};
constexpr Campo kCaixaAbrir[] = {kOperador, numero("fundo", "campo.fundo_caixa"), kPosto};
constexpr Campo kCaixaFechar[] = {kOperador, numero("saldo_contado", "campo.saldo_contado"),
                                  booleano("com_contagem"), kPosto};
constexpr Campo kCaixaMovimento[] = {kOperador, texto("tipo"), numero("valor", "campo.valor_caixa"), texto("motivo"),
                                     kPosto};
constexpr Campo kSoSessao[] = {inteiro("sessao_id")};
constexpr Campo kResumoFecho[] = {inteiro("sessao_id"), kPosto};
// The PIN is text, which keeps leading zeros: "0042" passes and the number 42 is refused.
constexpr Campo kAutenticar[] = {texto("pin")};
constexpr Campo kAutenticarOperador[] = {kOperador, texto("pin")};
constexpr Campo kBiometria[] = {kOperador, kPosto};
constexpr Campo kAlterarPin[] = {kOperador, texto("pin_atual"), texto("pin_novo")};
constexpr Campo kSoOperador[] = {kOperador};
constexpr Campo kPodePermissao[] = {kOperador, texto("chave")};
// consulta_ids is a list of plain integers, so a bad second one is reported as "consulta_ids[1]".
constexpr Campo kRegistarVenda[] = {inteiro("conta_id"),    kLinhas,          lista("pagamentos", kPagamento),
                                    kOperador,              lista("consulta_ids", Tipo::Inteiro),
                                    texto("nome_cf"),       texto("contribuinte"), texto("morada"),
                                    texto("cod_postal"),    texto("localidade"), texto("doc_type_forcado"),
                                    kVersaoConta};
constexpr Campo kRegistarConsulta[] = {kLinhas, kMesa, texto("mesa_nome"), kOperador, inteiro("conta_aberta_id")};
constexpr Campo kRegistarQuebra[] = {kLinhas,   texto("motivo"),    texto("obs"), kOperador,
                                     inteiro("conta_id"), texto("mesa_nome"), kVersaoConta};
constexpr Campo kNotaCredito[] = {inteiro("doc_id"), texto("motivo"), texto("detalhe"), kOperador};
constexpr Campo kRecibo[] = {lista("alocacoes", kAlocacao), texto("contribuinte"), texto("metodo"),
                             numero("recebido", "campo.recebido"), kOperador};
constexpr Campo kSoDocumento[] = {inteiro("doc_id")};
constexpr Campo kReimpressao[] = {inteiro("doc_id"), booleano("primeira")};
// Checked as text only; whether it is a date is not tested here.
constexpr Campo kData[] = {texto("data")};
constexpr Campo kRelatorio[] = {texto("de"), texto("ate"), kPosto};
constexpr Campo kFiltro[] = {texto("filtro")};
// Shared by cliente_obter, cliente_saldo and faturas_pendentes.
constexpr Campo kContribuinte[] = {texto("contribuinte")};
constexpr Campo kClienteGravar[] = {objeto("cliente", kCliente)};
// Its "itens" has its own, shorter form (kEnviado), not the sale lines of kLinhas.
constexpr Campo kEnviadaGravar[] = {kMesa, lista("itens", kEnviado)};
constexpr Campo kRegistarAnulacao[] = {kMesa, texto("mesa_nome"), kOperador, lista("itens", kAnulacao)};
constexpr Campo kProducaoEnviar[] = {lista("pedidos", kPedidoProducao)};
constexpr Campo kSoSeccao[] = {inteiro("seccao_id")};
constexpr Campo kProducaoEstado[] = {inteiro("id"), texto("estado")};
constexpr Campo kSoArtigo[] = {inteiro("artigo_id")};

// Ties an operation's name to the fields its params may hold.
struct Operacao {
    const char *op;
    const Campo *campos;
    int n;
};

template <std::size_t N>
constexpr Operacao operacao(const char *op, const Campo (&c)[N])
{
    return {op, c, int(N)};
}

// Operations that take no params are not listed.
constexpr Operacao kOperacoes[] = {
    operacao("artigos", kSoAtivos),
    operacao("artigos_alterados", kMarca),
    operacao("imagem", kNome),
    operacao("contas_abertas", kSoMesa),
    operacao("abrir_conta", kAbrirConta),
    operacao("atualizar_conta", kAtualizarConta),
    operacao("fechar_conta", kSoConta),
    operacao("conta_fiscal_obter", kSoConta),
    operacao("conta_fiscal_gravar", kContaFiscalGravar),
    operacao("posto_config_obter", kSoPosto),
    operacao("posto_config_gravar", kPostoConfigGravar),
    operacao("caixa_sessao_aberta_id", kSoPosto),
    operacao("caixa_abrir", kCaixaAbrir),
    operacao("caixa_fechar", kCaixaFechar),
    operacao("caixa_movimento", kCaixaMovimento),
    operacao("caixa_estado", kSoPosto),
    operacao("caixa_periodo_sessao", kSoSessao),
    operacao("resumo_fecho_caixa", kResumoFecho),
    operacao("autenticar", kAutenticar),
    operacao("autenticar_operador", kAutenticarOperador),
    operacao("autenticar_biometria", kBiometria),
    operacao("alterar_pin", kAlterarPin),
    operacao("pin_alterar_pendente", kSoOperador),
    operacao("nome_operador", kSoOperador),
    operacao("zonas_operador", kSoOperador),
    operacao("pode_permissao", kPodePermissao),
    operacao("registar_venda", kRegistarVenda),
    operacao("registar_consulta", kRegistarConsulta),
    operacao("registar_quebra", kRegistarQuebra),
    operacao("emitir_nota_credito", kNotaCredito),
    operacao("registar_recibo", kRecibo),
    operacao("verificar_nota_credito", kSoDocumento),
    operacao("preparar_reimpressao", kReimpressao),
    operacao("gestao_documentos", kData),
    operacao("gestao_linhas_doc", kSoDocumento),
    operacao("relatorio_vendas", kRelatorio),
    operacao("relatorio_vendas_diario", kRelatorio),
    operacao("clientes_listar", kFiltro),
    operacao("cliente_obter", kContribuinte),
    operacao("cliente_saldo", kContribuinte),
    operacao("faturas_pendentes", kContribuinte),
    operacao("cliente_gravar", kClienteGravar),
    operacao("comanda_enviada_obter", kSoMesa),
    operacao("comanda_enviada_gravar", kEnviadaGravar),
    operacao("comanda_enviada_limpar", kSoMesa),
    operacao("registar_anulacao", kRegistarAnulacao),
    operacao("producao_enviar", kProducaoEnviar),
    operacao("producao_abertos", kSoSeccao),
    operacao("producao_estado", kProducaoEstado),
    operacao("producao_recuperar", kSoSeccao),
    operacao("artigo_grupos_opcoes", kSoArtigo),
};

// Qt gives a JSON number as a double, so being whole is tested by value: 3 and 3.0 pass, 3.5 does
// not, nor does the text "3". Both limits are included.
bool inteiroEntre(const QJsonValue &v, double minimo, double maximo)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::floor(d) && d >= minimo && d <= maximo;
}

// Looks at the value itself only; the fields of an object and the elements of a list are left to
// verificar. Null fits none of the types, so a field sent as null is refused, unlike one left out.
bool doTipo(const QJsonValue &v, Tipo tipo)
{
    constexpr double kMinInt = std::numeric_limits<int>::min();
    constexpr double kMaxInt = std::numeric_limits<int>::max();
    // 2^53: past it a JSON number no longer holds every whole number.
    constexpr double kMaxExato = 9007199254740992.0;
    switch (tipo) {
    case Tipo::Texto:
        return v.isString();
    case Tipo::Inteiro:
        // Limits are compared as doubles, which hold each 32-bit int exactly: 2147483647 passes
        // and 2147483648 is refused instead of overflowing in a later conversion.
        return inteiroEntre(v, kMinInt, kMaxInt);
    case Tipo::Contador:
        return inteiroEntre(v, 0, kMaxInt);
    case Tipo::Inteiro64:
        return inteiroEntre(v, -kMaxExato, kMaxExato);
    case Tipo::Numero:
        return v.isDouble() && std::isfinite(v.toDouble());
    case Tipo::Booleano:
        return v.isBool();
    case Tipo::Objeto:
        return v.isObject();
    case Tipo::Lista:
        return v.isArray();
    }
    // Reached only by a value outside the enum; it is refused.
    return false;
}

// Gives a translation key, not a text; recusa translates it. The two integer types share a
// wording, while Contador has its own because it also rules out negatives.
QString chaveTipo(Tipo tipo)
{
    switch (tipo) {
    case Tipo::Texto:
        return QStringLiteral("rede.tipo_texto");
    case Tipo::Inteiro:
    case Tipo::Inteiro64:
        return QStringLiteral("rede.tipo_inteiro");
    case Tipo::Contador:
        return QStringLiteral("rede.tipo_contador");
    case Tipo::Numero:
        return QStringLiteral("rede.tipo_numero");
    case Tipo::Booleano:
        return QStringLiteral("rede.tipo_booleano");
    case Tipo::Objeto:
        return QStringLiteral("rede.tipo_objeto");
    case Tipo::Lista:
        return QStringLiteral("rede.tipo_lista");
    }
    return QString();
}

// Builds the message in the language current at that moment. When the field has a name for people,
// that name is a key too and is translated before it goes into the sentence; the path is given in
// both cases.
QString recusa(const QString &caminho, Tipo tipo, const char *nomePessoas)
{
    const QString tipoTexto = I18n::t(chaveTipo(tipo));
    if (!nomePessoas)
        return I18n::t(QStringLiteral("rede.campo_tipo"),
                       {{QStringLiteral("campo"), caminho}, {QStringLiteral("tipo"), tipoTexto}});
    return I18n::t(QStringLiteral("rede.campo_tipo_nome"), {{QStringLiteral("nome"), I18n::t(QLatin1String(nomePessoas))},
                                                            {QStringLiteral("campo"), caminho},
                                                            {QStringLiteral("tipo"), tipoTexto}});
}

// Where a field is: the names and list positions down to it, written out
// only for a refusal.
class Caminho {
public:
    // Keeps the pointer without copying the text. That works because the names come from the
    // constexpr tables, not from the request.
    void entrar(const char *nome) { m_partes.push_back({nome, -1}); }
    void entrar(qsizetype indice) { m_partes.push_back({nullptr, indice}); }
    // Must follow each entrar, on refusals too, or later paths would carry a stale part. On an
    // empty path pop_back is undefined.
    void sair() { m_partes.pop_back(); }
    // The parts "itens", 2, "quantidade" give "itens[2].quantidade": a dot goes before a name
    // unless it comes first, and positions count from 0.
    QString texto() const
    {
        QString r;
        for (const auto &[nome, indice] : m_partes) {
            if (nome) {
                if (!r.isEmpty())
                    r += QLatin1Char('.');
                r += QLatin1String(nome);
            } else {
                r += QLatin1Char('[') + QString::number(indice) + QLatin1Char(']');
            }
        }
        return r;
    }

private:
    // One pair per level: a field has its name and -1, a list position has a null name and its
    // index.
    std::vector<std::pair<const char *, qsizetype>> m_partes;
};

// Declared ahead because verificar and verificarCampos call each other. The depth is set by the
// declared tables, not by how deeply the request is nested.
QString verificarCampos(const QJsonObject &o, const Campo *campos, int n, Caminho &caminho);

// v, at caminho, against c: empty when it has its type (or is absent).
QString verificar(const QJsonValue &v, const Campo &c, Caminho &caminho)
{
    if (v.isUndefined())
        return QString();
    // The type is tested before descending, so toObject() and toArray() below see a value of their
    // own kind.
    if (!doTipo(v, c.tipo))
        return recusa(caminho.texto(), c.tipo, c.nomePessoas);
    if (c.tipo == Tipo::Objeto)
        return verificarCampos(v.toObject(), c.campos, c.nCampos, caminho);
    if (c.tipo != Tipo::Lista)
        return QString();
    const QJsonArray a = v.toArray();
    // Describes one element as if it were a field: the list's element type becomes its type, while
    // the name for people and the inner fields carry over. Elements then go through the same
    // verificar, and a bad one is reported under the list's name for people.
    const Campo e{c.nome, c.elemento, c.nomePessoas, c.campos, c.nCampos};
    for (qsizetype i = 0; i < a.size(); ++i) {
        caminho.entrar(i);
        // An element is never absent: one that is not there is null.
        const QJsonValue ev = a.at(i);
        const QString r = verificar(ev.isUndefined() ? QJsonValue(QJsonValue::Null) : ev, e, caminho);
        // r already holds the finished path, so the position can be dropped before the early
        // return.
        caminho.sair();
        if (!r.isEmpty())
            return r;
    }
    return QString();
}

// Walks the declared fields, not the object's keys, so extra keys are ignored. The first refusal
// in table order is returned, and later fields are not examined.
QString verificarCampos(const QJsonObject &o, const Campo *campos, int n, Caminho &caminho)
{
    for (int i = 0; i < n; ++i) {
        caminho.entrar(campos[i].nome);
        // value() gives Undefined for a missing key and Null for an explicit null; verificar
        // depends on that difference to let absent fields through.
        const QString r = verificar(o.value(QLatin1String(campos[i].nome)), campos[i], caminho);
        caminho.sair();
        if (!r.isEmpty())
            return r;
    }
    return QString();
}

} // namespace

// Empty means nothing to object to. That also covers an operation not in kOperacoes, so an empty
// answer does not prove that op exists.
QString campoRecusado(const QString &op, const QJsonObject &params)
{
    // Index by name, built once on the first call. It points into kOperacoes, which lasts as long
    // as the program. If a name were listed twice, the later row would win.
    static const QHash<QString, const Operacao *> porNome = [] {
        QHash<QString, const Operacao *> h;
        for (const Operacao &o : kOperacoes)
            h.insert(QLatin1String(o.op), &o);
        return h;
    }();
    // value() returns a null pointer for a name not in the index.
    const Operacao *o = porNome.value(op);
    if (!o)
        return QString();
    // Starts at the params themselves, so paths in messages begin with the field's name.
    Caminho caminho;
    return verificarCampos(params, o->campos, o->n, caminho);
}
