#include "sync/PreparacaoCatalogo.h"

#include "app/EmFundo.h"
#include "db/DatabaseManager.h"

#include <QDebug>
#include <QTimer>

namespace {

// The longest a slice of reading holds the GUI thread.
constexpr int kFatiaMs = 6;
// Preparations before a plan outdated by a write is handed over as it is
// (the apply then compares inside its transaction).
constexpr int kTentativas = 3;

} // namespace

void PreparacaoCatalogo::iniciar(DatabaseManager *db, const QJsonObject &pacote, QObject *contexto,
                                 std::function<void(const PlanoCatalogo &)> fim)
{
    auto *p = new PreparacaoCatalogo(db, pacote, contexto, std::move(fim));
    p->m_proximo.start();
}

PreparacaoCatalogo::PreparacaoCatalogo(DatabaseManager *db, const QJsonObject &pacote, QObject *contexto,
                                       std::function<void(const PlanoCatalogo &)> fim)
    : QObject(contexto)
    , m_db(db)
    , m_pacote(pacote)
    , m_fim(std::move(fim))
{
    // A zero timer, not a posted call: it takes turns with the other timers.
    m_proximo.setSingleShot(true);
    m_proximo.setInterval(0);
    connect(&m_proximo, &QTimer::timeout, this, &PreparacaoCatalogo::passo);
}

void PreparacaoCatalogo::passo()
{
    if (!m_db->syncLerCatalogoLocal(m_pacote, m_leitura, kFatiaMs)) {
        m_proximo.start();
        return;
    }
    EmFundo::lancar<PlanoCatalogo>(
        this, [pacote = m_pacote, leitura = std::move(m_leitura)] {
            return DatabaseManager::syncPlanearCatalogo(pacote, leitura);
        },
        [this](const PlanoCatalogo &plano) { entregar(plano); });
}

void PreparacaoCatalogo::entregar(const PlanoCatalogo &plano)
{
    if (plano.valido && m_db->syncMarcaEscrita() != plano.marca && ++m_tentativas < kTentativas) {
        // Something was written meanwhile: read and compare again.
        qInfo().noquote() << "DB: pull — dados alterados durante a comparação; nova leitura.";
        m_leitura = LeituraCatalogo();
        m_proximo.start();
        return;
    }
    m_fim(plano);
    deleteLater();
}
