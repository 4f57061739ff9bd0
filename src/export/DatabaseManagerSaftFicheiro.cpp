/*
 * Names the SAF-T file and puts it on disk. The export is written into a FicheiroUtilizador, which
 * is confirmed only after the export succeeded, so a failed one does not take the final name.
 * saftGravar() uses the path it is given, while saftExportarQml() chooses the folder and moves to
 * a second one if writing fails.
 */
#include "db/DatabaseManager.h"

#include "app/FicheiroUtilizador.h"
#include "app/Progresso.h"
#include "export/ExportacaoSaft.h"
#include "export/SaftFicheiro.h"
#include "export/SaftFormatos.h"
#include "export/SaftResultado.h"

#include <QDir>
#include <QStandardPaths>

// Without digits in the stored number the name still forms: January 2024 gives
// "SAFT_SEMNIF_20240101_20240131.xml".
QString saftNomeFicheiro(DatabaseManager &db, const QDate &de, const QDate &ate)
{
    const QString nif = saftSoDigitos(db.configStr(QStringLiteral("loja_nif")));
    return QStringLiteral("SAFT_%1_%2_%3.xml")
        .arg(nif.isEmpty() ? QStringLiteral("SEMNIF") : nif, de.toString(QStringLiteral("yyyyMMdd")),
             ate.toString(QStringLiteral("yyyyMMdd")));
}

SaftResultado saftGravar(DatabaseManager &db, const QString &caminho, const QDate &de, const QDate &ate)
{
    ExportacaoSaft exportacao(db, de, ate);
    return saftGravar(exportacao, caminho);
}

SaftResultado saftGravar(ExportacaoSaft &exportacao, const QString &caminho, const Progresso *progresso)
{
    SaftResultado r;
    // Checked before the file is opened, so a refused export creates nothing on disk.
    r.erro = exportacao.recusa();
    if (!r.erro.isEmpty())
        return r;
    FicheiroUtilizador f(caminho);
    if (!f.abrir()) {
        r.erro = f.erro();
        return r;
    }
    r = exportacao.escrever(f.dispositivo());
    // A cancellation noticed after a complete export also leaves the file unconfirmed. The result
    // is reset to ok false with an empty erro, which sets it apart from a failure.
    if (r.ok && progresso && progresso->cancelado()) {
        r = SaftResultado();
    } else if (r.ok && !f.confirmar()) {
        // The reset also drops the summary and warnings, which describe a file that was not kept.
        r = SaftResultado();
        r.erro = f.erro();
    }
    return r;
}

QVariantMap DatabaseManager::saftExportarQml(const QString &de, const QString &ate)
{
    const QDate dDe = QDate::fromString(de, QStringLiteral("yyyy-MM-dd"));
    const QDate dAte = QDate::fromString(ate, QStringLiteral("yyyy-MM-dd"));
    QVariantMap m;
    const auto preencher = [&](const SaftResultado &r) {
        m.insert(QStringLiteral("ok"), r.ok);
        m.insert(QStringLiteral("erro"), r.erro);
        m.insert(QStringLiteral("avisos"), r.avisos);
        m.insert(QStringLiteral("resumo"), r.resumo);
    };
    // A date that does not parse is invalid and is refused here as a bad period.
    const QString recusa = saftRecusa(dDe, dAte);
    if (!recusa.isEmpty()) {
        SaftResultado r;
        r.erro = recusa;
        preencher(r);
        return m;
    }
    const QString nome = saftNomeFicheiro(*this, dDe, dAte);
    QString pasta = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (pasta.isEmpty())
        pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QStringList pastas = {pasta, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)};
    QString erroPrimeiro;
    for (const QString &p : pastas) {
        // Written straight into a temporary file beside the final name.
        FicheiroUtilizador f(QDir(p).filePath(nome));
        QString erro;
        if (f.abrir()) {
            const SaftResultado r = saftGerarPara(f.dispositivo(), dDe, dAte);
            // Only a write error is worth another folder; any other failure would repeat there.
            // The test relies on the opening words of the message made by erroDoFicheiro, so the
            // two texts must change together.
            if (!r.ok && !r.erro.startsWith(QLatin1String("Não foi possível gravar"))) {
                preencher(r);
                return m;
            }
            if (r.ok && f.confirmar()) {
                preencher(r);
                m.insert(QStringLiteral("caminho"), QDir::fromNativeSeparators(f.caminhoFinal()));
                return m;
            }
            // After a successful export the error belongs to the confirmation; otherwise it is the
            // device's, if there is one.
            erro = r.ok ? f.erro() : f.dispositivo() ? f.dispositivo()->errorString() : f.erro();
        } else {
            erro = f.erro();
        }
        if (erroPrimeiro.isEmpty())
            erroPrimeiro = erro;
    }
    // Neither file was written: the counts and warnings without a file.
    preencher(saftGerarPara(nullptr, dDe, dAte));
    // Overwrites the values preencher() has just set, since the export without a device may itself
    // have succeeded.
    m.insert(QStringLiteral("ok"), false);
    m.insert(QStringLiteral("erro"), QStringLiteral("Não foi possível gravar o ficheiro: %1").arg(erroPrimeiro));
    return m;
}
