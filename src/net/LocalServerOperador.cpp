#include "net/LocalServer.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "operadores/SituacaoOperador.h"

#include <QHash>
#include <QJsonObject>

namespace {

// What a request needs of the operator logged in on its connection.
enum class Exige {
    Nada,     // reads, the logins themselves, and what a station does before a login
    Entrada,  // a write that names no operator: a login, still active
    Operador, // a write that names its operator ("operador_id"): the login's, still active
};

struct Regra {
    Exige exige = Exige::Nada;
    // The group the screens ask before this write, where its writer does not
    // ask it itself (credit invoices, waste, credit notes and receipts are
    // checked by their writers, for the operator checked here).
    const char *permissao = nullptr;
};

Regra regraDe(const QString &op, const QJsonObject &params)
{
    static const QHash<QString, Regra> regras{
        {QStringLiteral("abrir_conta"), {Exige::Operador}},
        {QStringLiteral("caixa_abrir"), {Exige::Operador}},
        {QStringLiteral("caixa_fechar"), {Exige::Operador}},
        {QStringLiteral("caixa_movimento"), {Exige::Operador}},
        {QStringLiteral("registar_venda"), {Exige::Operador}},
        {QStringLiteral("registar_consulta"), {Exige::Operador, "venda_imprimir_conta"}},
        {QStringLiteral("registar_quebra"), {Exige::Operador}},
        {QStringLiteral("emitir_nota_credito"), {Exige::Operador}},
        {QStringLiteral("registar_recibo"), {Exige::Operador}},
        {QStringLiteral("registar_anulacao"), {Exige::Operador}},
        {QStringLiteral("atualizar_conta"), {Exige::Entrada}},
        {QStringLiteral("fechar_conta"), {Exige::Entrada}},
        {QStringLiteral("conta_fiscal_gravar"), {Exige::Entrada}},
        {QStringLiteral("cliente_gravar"), {Exige::Entrada}},
        // A second copy is counted as one; only the management screen makes it.
        {QStringLiteral("preparar_reimpressao"), {Exige::Entrada, "gestao"}},
        {QStringLiteral("comanda_enviada_gravar"), {Exige::Entrada}},
        {QStringLiteral("comanda_enviada_limpar"), {Exige::Entrada}},
        {QStringLiteral("producao_enviar"), {Exige::Entrada}},
    };
    Regra r = regras.value(op);
    // A sale that is no invoice on credit comes from the payment screen,
    // which the order screen opens only with this group.
    if (op == QLatin1String("registar_venda")
        && jsonTexto(params, QStringLiteral("doc_type_forcado")).trimmed().toUpper() != QLatin1String("FT"))
        r.permissao = "venda_fechar_conta";
    return r;
}

// The refusal's details: the terminal logs in again.
QJsonObject entrarDeNovo()
{
    return QJsonObject{{QStringLiteral("sessao"), QStringLiteral("terminada")}};
}

} // namespace

int LocalServer::operadorDaLigacao() const
{
    const auto l = m_ligacoes.constFind(m_ligacaoAtual);
    return l != m_ligacoes.cend() ? l->operadorId : 0;
}

QJsonObject LocalServer::registarEntrada(int operadorId, QJsonObject dados)
{
    const auto l = m_ligacoes.find(m_ligacaoAtual);
    if (l == m_ligacoes.end() || operadorId <= 0)
        return dados;
    m_sessoes.revogar(l->sessao);
    const SessoesRede::Emitida e = m_sessoes.emitir(operadorId, l->endereco);
    l->operadorId = operadorId;
    l->sessao = e.chave;
    dados.insert(QStringLiteral("sessao"), e.token);
    return dados;
}

QJsonValue LocalServer::retomarSessao(const QJsonObject &params, bool &ok, QString &erro)
{
    const auto l = m_ligacoes.find(m_ligacaoAtual);
    QByteArray chave;
    const int operador =
        l != m_ligacoes.end() ? m_sessoes.retomar(jsonTexto(params, QStringLiteral("sessao")), l->endereco, &chave) : 0;
    if (operador <= 0) {
        ok = false;
        erro = I18n::t(QStringLiteral("rede.erro_sessao_perdida"));
        return entrarDeNovo();
    }
    if (l->sessao != chave)
        m_sessoes.revogar(l->sessao);
    l->operadorId = operador;
    l->sessao = chave;
    return QJsonObject{{QStringLiteral("id"), operador}};
}

void LocalServer::adotarSessao(Ligacao &l, std::optional<int> operadorPedido)
{
    QByteArray chave;
    const int operador = m_sessoes.ultimaDe(l.endereco, operadorPedido, &chave);
    if (operador <= 0)
        return;
    l.operadorId = operador;
    l.sessao = chave;
}

bool LocalServer::autorizarOperador(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                                    QJsonValue &dados)
{
    const Regra regra = regraDe(op, params);
    if (regra.exige == Exige::Nada)
        return true;
    const auto recusar = [&](const QString &texto, bool terminada) {
        ok = false;
        erro = texto;
        dados = terminada ? QJsonValue(entrarDeNovo()) : QJsonValue();
        return false;
    };
    const auto l = m_ligacoes.find(m_ligacaoAtual);
    if (l != m_ligacoes.end() && l->operadorId <= 0)
        adotarSessao(*l, regra.exige == Exige::Operador
                             ? std::optional<int>(jsonInteiro(params, QStringLiteral("operador_id")))
                             : std::nullopt);
    if (l == m_ligacoes.end() || l->operadorId <= 0)
        return recusar(I18n::t(QStringLiteral("rede.erro_sem_entrada")), true);
    if (regra.exige == Exige::Operador && jsonInteiro(params, QStringLiteral("operador_id")) != l->operadorId)
        return recusar(I18n::t(QStringLiteral("rede.erro_outro_operador")), true);
    const Resultado<SituacaoOperador> s = situacaoOperador(*m_db, l->operadorId);
    if (!s)
        return recusar(s.erro(), false);
    if (*s != SituacaoOperador::Ativo) {
        // Set inactive or deleted since the login: it ends here and now.
        const int operador = l->operadorId;
        m_sessoes.revogar(l->sessao);
        l->operadorId = 0;
        l->sessao.clear();
        const QString texto = recusaSituacaoOperador(*s, operador);
        emit m_db->operadorRecusado(operador, texto);
        return recusar(texto, true);
    }
    if (regra.permissao && !m_db->operadorPodePermissao(l->operadorId, QString::fromLatin1(regra.permissao)))
        return recusar(I18n::t(QStringLiteral("perm.negado_msg")), false);
    return true;
}
