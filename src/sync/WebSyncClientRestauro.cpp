/*
 * Restores the shop's history: the reply is downloaded to a temporary file next to the database,
 * indexed on a worker, and handed to the database to be written off the GUI thread.
 * restaurarHistorico first refuses when a restore, a reserved write or a sync is under way. It
 * then holds a write reservation, the file and m_restauroEmCurso through the whole chain, and from
 * there on the exits go through terminar, which releases them before calling fim. The other
 * overload and the QML method wait for that chain and repack its result.
 */
#include "sync/WebSyncClient.h"

#include "app/EmFundo.h"
#include "db/DatabaseManager.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"
#include "sync/EsperarLocal.h"
#include "sync/PacoteRestauro.h"

#include <QDebug>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <limits>

namespace {

// What stays free on a disk whatever the restore takes.
constexpr qint64 kReservaDisco = 64LL * 1024 * 1024;

// Free bytes of the disk of a folder; a disk that cannot be asked bounds nothing.
qint64 livreEm(const QStorageInfo &disco)
{
    // With an unknown database disk this huge value lets std::min in limiteFicheiroRestauro settle
    // on the temporary file's disk.
    return disco.isValid() && disco.bytesAvailable() >= 0 ? disco.bytesAvailable()
                                                          : std::numeric_limits<qint64>::max() / 4;
}

// The reply file as indexed on the worker.
struct IndiceRestauro {
    // Tells a file that could not be indexed from a readable reply that says it failed; the two
    // give different messages.
    bool lido = false;
    FonteRestauroFicheiro fonte;
};

} // namespace

QString modeloDescargaRestauro(const QString &caminhoBd)
{
    // Placed beside the database file. QTemporaryFile replaces XXXXXX with random characters, so a
    // leftover file does not block the next attempt.
    return caminhoBd + QStringLiteral(".reposicao_historico_XXXXXX.parcial");
}

// Largest download in bytes, after the reserve is taken off. On one disk with 1064 MiB free, 1000
// remain and half is allowed, 500 MiB, leaving as much again for the database. On two disks with
// 364 and 1064 MiB free, the smaller of 300 and 1000 / 2 counts, so 300 MiB. A disk with less than
// the reserve free gives 0.
qint64 limiteFicheiroRestauro(qint64 livreTemporario, qint64 livreBaseDados, bool mesmoDisco)
{
    const qint64 temporario = std::max<qint64>(0, livreTemporario - kReservaDisco);
    const qint64 bd = std::max<qint64>(0, livreBaseDados - kReservaDisco) / 2;
    return mesmoDisco ? temporario / 2 : std::min(temporario, bd);
}

void WebSyncClient::restaurarHistorico(std::function<void(const ResultadoRestauro &)> fim, bool esvaziarPrimeiro)
{
    // Holds fim by reference, so it may be called only while restaurarHistorico is still running;
    // the inner lambda takes the copy that outlives it.
    const auto recusar = [this, &fim](const QString &erro) {
        ResultadoRestauro r;
        r.erro = erro;
        adiar([fim, r] { fim(r); });
    };
    const QString motivo = recusa(true);
    if (!motivo.isEmpty())
        return recusar(motivo);
    if (m_restauroEmCurso || m_db->escritaReservada())
        return recusar(I18n::t(QStringLiteral("sync.erro_restauro_em_curso")));
    if (m_sincronizando)
        return recusar(I18n::t(QStringLiteral("sync.erro_sincronizacao_em_curso")));
    // Its cursor jump would mark rows not yet uploaded as sent.
    if (!esvaziarPrimeiro && m_db->syncMovimentosPorEnviar() != 0)
        return recusar(I18n::t(QStringLiteral("sync.erro_restauro_pendentes")));

    // From here until fim: writers refused, the flag set.
    m_restauroEmCurso = true;
    // Shared because the lambdas are copied into std::function, which needs copyable captures,
    // while both members are move-only.
    struct Estado {
        std::unique_ptr<ReservaEscrita> reserva;
        std::unique_ptr<QTemporaryFile> ficheiro;
    };
    auto estado = std::make_shared<Estado>();
    estado->reserva = std::make_unique<ReservaEscrita>(m_db->ligacao());
    estado->ficheiro = std::make_unique<QTemporaryFile>(modeloDescargaRestauro(m_db->caminhoBd()));
    // This plain pointer stays valid in the download callback, because terminar is captured beside
    // it and keeps estado alive.
    QTemporaryFile *ficheiro = estado->ficheiro.get();
    // The file, the reservation and the flag are released before fim, so the callback can itself
    // write to the database or start another restore.
    const auto terminar = [this, estado, fim](const ResultadoRestauro &r) {
        estado->ficheiro.reset(); // removes the file
        estado->reserva.reset();
        m_restauroEmCurso = false;
        if (!r.ok)
            qWarning().noquote() << "Sync: restauro do histórico falhou —" << r.erro;
        fim(r);
    };
    if (!ficheiro->open() || !ficheiro->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        ResultadoRestauro r;
        r.erro = I18n::t(QStringLiteral("sync.erro_ficheiro_temporario"));
        adiar([terminar, r] { terminar(r); });
        return;
    }
    // A negative setting means the limit is worked out from free disk space; zero or more is used
    // as it stands.
    qint64 limite = m_limites.restauroMaxBytes;
    if (limite < 0) {
        const QStorageInfo temporario(QFileInfo(ficheiro->fileName()).absolutePath());
        const QStorageInfo bd(QFileInfo(m_db->caminhoBd()).absolutePath());
        limite = limiteFicheiroRestauro(livreEm(temporario), livreEm(bd),
                                        temporario.isValid() && temporario.rootPath() == bd.rootPath()
                                            && temporario.device() == bd.device());
    }
    const QString caminho = QStringLiteral("/api/sync/restaurar.php?loja_id=%1").arg(m_config.lojaId);
    pedirParaFicheiro(caminho, ficheiro, m_limites.restauroMs, limite,
                      [this, caminho, ficheiro, terminar, esvaziarPrimeiro, limite](const RespostaWeb &w) {
        // flush() hands Qt's buffered bytes to the system; without it the worker, which opens the
        // file by name, could miss the end.
        if (!w.ok || !ficheiro->flush()) {
            ResultadoRestauro r;
            r.erro = w.ok ? I18n::t(QStringLiteral("sync.erro_ficheiro_temporario")) : w.erro;
            // Going over the limit replaces the transfer's message with one giving the limit in
            // whole MiB: 524288000 bytes are shown as 500.
            if (w.excedeu)
                r.erro = I18n::t(QStringLiteral("sync.erro_restauro_sem_espaco"),
                                 {{QStringLiteral("limite"), limite / (1024 * 1024)}});
            terminar(r);
            return;
        }
        // One pass over the file on a worker: where the arrays are, and "ok".
        EmFundo::lancar<std::shared_ptr<IndiceRestauro>>(
            this,
            [nome = ficheiro->fileName()] {
                auto i = std::make_shared<IndiceRestauro>();
                i->fonte = FonteRestauroFicheiro(nome);
                i->lido = i->fonte.indexar();
                return i;
            },
            [this, caminho, terminar, esvaziarPrimeiro](std::shared_ptr<IndiceRestauro> i) {
                ResultadoRestauro r;
                if (!i || !i->lido || !i->fonte.ok().toBool(false)) {
                    const QJsonValue e = i && i->lido ? i->fonte.erroResposta() : QJsonValue();
                    // The reply's own text wins; a file that was indexed but has none counts as an
                    // unexpected reply, and one that could not be indexed as invalid.
                    r.erro = e.isString()            ? e.toString()
                        : i && i->lido               ? I18n::t(QStringLiteral("sync.erro_resposta_inesperada"))
                                                     : respostaInvalida(caminho);
                    terminar(r);
                    return;
                }
                // Taken from the index before writing, so the totals describe what the reply
                // contained and are filled in even if the write then fails.
                r.totalDocs = int(i->fonte.total(QStringLiteral("docs")));
                r.totalConsultas = int(i->fonte.total(QStringLiteral("consultas")));
                // Written off the GUI thread; the file is read there until the end.
                m_db->syncAplicarRestauroEmFundo(std::shared_ptr<FonteRestauro>(i, &i->fonte), esvaziarPrimeiro, this,
                                                 [terminar, r](bool ok, const QString &erro) mutable {
                                                     r.ok = ok;
                                                     r.erro = erro;
                                                     // Called from the write's completion, so the
                                                     // temporary file and the reservation last as long as
                                                     // the write needs them.
                                                     terminar(r);
                                                 });
            });
    });
}

bool WebSyncClient::restaurarHistorico(QString &erro, int *totalDocs, int *totalConsultas, bool esvaziarPrimeiro)
{
    if (totalDocs)
        *totalDocs = 0;
    if (totalConsultas)
        *totalConsultas = 0;
    const ResultadoRestauro r = esperarLocal<ResultadoRestauro>(
        this, [this, esvaziarPrimeiro](std::function<void(const ResultadoRestauro &)> fim) {
            restaurarHistorico(std::move(fim), esvaziarPrimeiro);
        });
    erro = r.erro;
    if (totalDocs)
        *totalDocs = r.totalDocs;
    if (totalConsultas)
        *totalConsultas = r.totalConsultas;
    return r.ok;
}

QVariantMap WebSyncClient::restaurarHistoricoQml()
{
    QString erro;
    int docs = 0;
    int consultas = 0;
    const bool ok = restaurarHistorico(erro, &docs, &consultas);
    return {{QStringLiteral("ok"), ok},
            {QStringLiteral("erro"), erro},
            {QStringLiteral("totalDocs"), docs},
            {QStringLiteral("totalConsultas"), consultas}};
}
