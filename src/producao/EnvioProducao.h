#pragma once

#include "producao/LinhaAnulacao.h"
#include "producao/PedidoProducao.h"
#include "producao/RotaProducao.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

class DatabaseManager;

// One order line as the production dispatch sees it.
struct LinhaEnvioProducao {
    int artigo_id = 0;
    QString designacao;
    double qtd = 0.0;
    QString comentarios; // comments and options already joined with ", "
};

// What one dispatch did; the screens and the invokables present it.
struct ResultadoEnvioProducao {
    // New or reduced quantities were found and handed on.
    bool enviado = false;
    // Not empty: the sent quantities could not be read or stored, and nothing
    // was stored, delivered or printed.
    QString erro;
    // Tickets for the screen dialog (route type other than "fisica").
    QList<PedidoProducao> ecraNovos;
    QList<PedidoProducao> ecraAnulacoes;
    // Monitor fallbacks of the new and of the cancelled quantities, then
    // printer failures as "section: error", in ticket order.
    QStringList falhasMonitorNovos;
    QStringList falhasMonitorAnulacoes;
    QStringList falhasImpressao;
    // What did reach its place, in ticket order: the section and destination
    // of each ticket a printer took (its printer's name when the destination
    // is empty), and the section of each ticket a monitor took.
    QList<QPair<QString, QString>> impressos;
    QStringList entreguesMonitor;
};

// The comparison of an order with what a table already sent to production.
struct ComparacaoProducao {
    QMap<QString, PedidoProducao> novos;     // by section name
    QMap<QString, PedidoProducao> anulacoes; // by section name
    QList<LinhaAnulacao> cancelamentos;
    QMap<int, double> novoEnviado;
};

namespace EnvioProducao {

// New quantities go to the earliest lines of each article after crediting
// what was sent; reductions become cancellation lines named after nomes (the
// route's designation when absent). Articles without a route are left out.
ComparacaoProducao comparar(const QList<LinhaEnvioProducao> &linhas, const QMap<int, double> &enviado,
                            const QMap<int, RotaProducao> &rotas, const QHash<int, QString> &nomes = {});

// Every routed line whole, grouped by section name, without comments.
QMap<QString, PedidoProducao> agruparBalcao(const QList<LinhaEnvioProducao> &linhas,
                                            const QMap<int, RotaProducao> &rotas);

// The table dispatch: compare, store sent quantities and cancellations, hand
// the tickets to the monitors and the printers. Screen tickets are returned.
ResultadoEnvioProducao enviarMesa(DatabaseManager &db, int mesa_id, const QString &mesa_nome, int operador_id,
                                  const QString &operador_nome, const QList<LinhaEnvioProducao> &linhas,
                                  const QMap<int, RotaProducao> &rotas, const QHash<int, QString> &nomes = {});

// The counter dispatch: every routed line once, nothing stored.
ResultadoEnvioProducao enviarBalcao(DatabaseManager &db, const QString &mesa_nome, const QString &operador_nome,
                                    const QList<LinhaEnvioProducao> &linhas, const QMap<int, RotaProducao> &rotas);

} // namespace EnvioProducao
