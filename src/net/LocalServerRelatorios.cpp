#include "net/LocalServer.h"

#include "caixa/RelatorioVendas.h"
#include "db/DatabaseManager.h"
#include "net/LeiturasServidor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpSocket>
#include <QTimer>

namespace {

struct PedidoRelatorio {
    bool diario = false;
    int posto = 1; // the station whose documents count (postoDocumentosCaixa)
    QString de, ate;
};

// The answer to a report request read through bd: the shop connection here,
// or a worker's own; the same bytes either way.
LeiturasServidor::Resultado lerRelatorio(const QSqlDatabase &bd, const PedidoRelatorio &p)
{
    if (!p.diario)
        return {true, QJsonObject::fromVariantMap(relatorioVendasPeriodo(bd, p.posto, p.de, p.ate)), QString()};
    bool lido = false;
    QString erro;
    const QVariantList dias = relatorioVendasPorDia(bd, p.posto, p.de, p.ate, lido, erro);
    // An unreadable period is a failure, never an empty list.
    if (!lido)
        return {false, QJsonValue(), erro};
    return {true, QJsonArray::fromVariantList(dias), QString()};
}

// op a report of a period: p filled from params; false for any other op.
bool pedidoRelatorio(DatabaseManager &db, const QString &op, const QJsonObject &params, PedidoRelatorio &p)
{
    p.diario = op == QLatin1String("relatorio_vendas_diario");
    if (!p.diario && op != QLatin1String("relatorio_vendas"))
        return false;
    // Without "posto", station 1's.
    p.posto = db.postoDocumentosCaixa(jsonInteiro(params, QStringLiteral("posto"), 1));
    p.de = jsonTexto(params, QStringLiteral("de"));
    p.ate = jsonTexto(params, QStringLiteral("ate"));
    return true;
}

} // namespace

QJsonValue LocalServer::tratarRelatorios(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                                         bool &handled)
{
    PedidoRelatorio p;
    handled = pedidoRelatorio(*m_db, op, params, p);
    if (!handled)
        return QJsonValue();
    const LeiturasServidor::Resultado r = lerRelatorio(m_db->ligacao(), p);
    ok = r.ok;
    erro = r.erro;
    return r.dados;
}

bool LocalServer::adiarRelatorio(QTcpSocket *s, int id, const QString &op, const QJsonObject &params)
{
    PedidoRelatorio p;
    // During a history restore tratarPedido refuses it.
    if (m_db->escritaReservada() || !pedidoRelatorio(*m_db, op, params, p))
        return false;
    const auto it = m_ligacoes.find(s);
    if (it == m_ligacoes.end())
        return false;
    const quint64 numero = m_leituras->iniciar(
        m_db->ligacao(), [p](const QSqlDatabase &bd) { return lerRelatorio(bd, p); },
        [this, s, id](quint64 n, const LeiturasServidor::Resultado &r) { responderAdiado(s, n, id, r.ok, r.dados, r.erro); });
    if (numero == 0)
        return false;
    it->adiada = numero;
    avisarEmCurso(s, numero, id);
    return true;
}

void LocalServer::avisarEmCurso(QTcpSocket *s, quint64 numero, int id)
{
    // While it is worked out the terminal hears that it is: its wait counts
    // from the last byte, so a slow report is not taken for a silent station.
    auto *vigia = new QTimer(this);
    vigia->setInterval(kEmCursoMs);
    const QByteArray linha =
        QJsonDocument(QJsonObject{{QStringLiteral("tipo"), QStringLiteral("em_curso")}, {QStringLiteral("id"), id}})
            .toJson(QJsonDocument::Compact)
        + '\n';
    connect(vigia, &QTimer::timeout, this, [this, s, numero, vigia, linha] {
        // Answered, or the connection gone (its address may be another's now).
        const auto it = m_ligacoes.find(s);
        if (it == m_ligacoes.end() || it->adiada != numero) {
            vigia->deleteLater();
            return;
        }
        s->write(linha);
    });
    vigia->start();
}

void LocalServer::responderAdiado(QTcpSocket *s, quint64 numero, int id, bool ok, const QJsonValue &dados,
                                  const QString &erro)
{
    // The connection may have gone, and its socket's address been reused.
    const auto it = m_ligacoes.find(s);
    if (it == m_ligacoes.end() || it->adiada != numero)
        return;
    it->adiada = 0;
    enviarResposta(s, id, ok, dados, erro);
    // The lines that came meanwhile take their turn.
    if (!verificarSaida(s))
        porNaFila(s);
    servir();
}

void LocalServer::pararLeituras()
{
    m_leituras->pararTodas();
    QList<QTcpSocket *> esperavam;
    for (auto it = m_ligacoes.cbegin(); it != m_ligacoes.cend(); ++it) {
        if (it->adiada)
            esperavam << it.key();
    }
    // Never left waiting for an answer that will not come.
    for (QTcpSocket *s : esperavam)
        fecharLigacao(s);
}
