/*
 * Runs a picture download as a small state machine. proximo() walks the list, settles names that
 * need no fetch and leaves the one to fetch in m_atual; recebido() or falhou() then settles that
 * name and clears it. The counters and the failure list feed resultado() and erro(), from which
 * the operator's summary is built.
 */
#include "sala/DescargaImagens.h"

#include "app/Pastas.h"
#include "i18n/I18n.h"
#include "sala/DbSala.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

DescargaImagens::DescargaImagens(const QString &pasta, const QStringList &nomes, bool locaisPendentes)
    : m_pasta(pasta)
    , m_locaisPendentes(locaisPendentes)
{
    criarPastaPrivada(pasta);
    QSet<QString> vistos;
    for (const QString &n : nomes) {
        const QString nome = n.trimmed();
        if (nome.isEmpty() || vistos.contains(nome))
            continue;
        vistos.insert(nome);
        m_nomes << nome;
    }
}

QString DescargaImagens::proximo()
{
    m_atual.clear();
    while (m_proximo < m_nomes.size()) {
        // The position moves on before the checks, so a name is not offered again whatever becomes
        // of it.
        const QString nome = m_nomes.at(m_proximo++);
        if (m_locaisPendentes && nome.startsWith(QLatin1String("local_"))) {
            ++m_pendentes;
            continue;
        }
        const QString caminho = db_caminhoImagemSeguro(m_pasta, nome);
        if (caminho.isEmpty()) {
            m_falhas << nome;
            continue;
        }
        if (QFile::exists(caminho)) {
            QFile f(caminho);
            // The first 256 bytes are all the content check looks at. A file that cannot be opened
            // is treated like one with the wrong content: removed and fetched again.
            if (f.open(QIODevice::ReadOnly) && db_conteudoImagemValido(f.read(256))) {
                ++m_existentes;
                continue;
            }
            // Closed first, because some platforms refuse to remove an open file.
            f.close();
            QFile::remove(caminho);
        }
        m_atual = nome;
        return nome;
    }
    return QString();
}

void DescargaImagens::recebido(const QByteArray &dados)
{
    // With no name waiting, a late or repeated reply is ignored and counted nowhere.
    if (m_atual.isEmpty())
        return;
    if (dados.isEmpty()) {
        falhou(QString());
        return;
    }
    if (!db_conteudoImagemValido(dados)) {
        falhou(I18n::t(QStringLiteral("sync.imagem_conteudo_invalido")));
        return;
    }
    // QSaveFile puts the data under the final name only on commit, so an interrupted write does
    // not leave half a picture that the next run would take as present.
    QSaveFile out(db_caminhoImagemSeguro(m_pasta, m_atual));
    if (!out.open(QIODevice::WriteOnly) || out.write(dados) != dados.size() || !out.commit()) {
        falhou(QString());
        return;
    }
    ++m_total;
    m_atual.clear();
}

void DescargaImagens::falhou(const QString &motivo)
{
    if (m_atual.isEmpty())
        return;
    m_falhas << (motivo.isEmpty() ? m_atual : m_atual + QStringLiteral(" (") + motivo + QLatin1Char(')'));
    m_atual.clear();
}

QVariantMap DescargaImagens::resultado() const
{
    // Once the run is over and each fetch is answered, the other four add up to "referenciadas": 5
    // names may be 2 present, 1 written, 1 failed and 1 pending.
    return {{QStringLiteral("referenciadas"), m_nomes.size()},
            {QStringLiteral("existentes"), m_existentes},
            {QStringLiteral("total"), m_total},
            {QStringLiteral("falhas"), m_falhas.size()},
            {QStringLiteral("pendentes"), m_pendentes}};
}

QString DescargaImagens::erro() const
{
    if (m_falhas.isEmpty())
        return QString();
    return I18n::t(QStringLiteral("sync.erro_imagens_nao_descarregadas"),
                   {{QStringLiteral("n"), m_falhas.size()}, {QStringLiteral("lista"), m_falhas.join(QStringLiteral(", "))}});
}

QString resumoDescargaImagens(const QVariantMap &resultado)
{
    const int referenciadas = resultado.value(QStringLiteral("referenciadas")).toInt();
    if (referenciadas == 0)
        return I18n::t(QStringLiteral("gestao.sync_imagens_nenhuma"));
    QString texto = I18n::t(QStringLiteral("gestao.sync_imagens_resumo"),
                            {{QStringLiteral("n"), resultado.value(QStringLiteral("total")).toInt()},
                             {QStringLiteral("e"), resultado.value(QStringLiteral("existentes")).toInt()},
                             {QStringLiteral("ref"), referenciadas}});
    // A missing key reads as 0, so a result without "pendentes" gets no pending sentence.
    const int pendentes = resultado.value(QStringLiteral("pendentes")).toInt();
    if (pendentes > 0)
        texto += QLatin1Char(' ')
            + I18n::t(QStringLiteral("gestao.sync_imagens_pendentes"), {{QStringLiteral("n"), pendentes}});
    const QString erro = resultado.value(QStringLiteral("erro")).toString();
    if (!erro.isEmpty())
        texto += QLatin1Char('\n') + erro;
    return texto;
}
