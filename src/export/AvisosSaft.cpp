/*
 * Collects warnings into the caller's list, dropping exact repeats and folding warnings of the
 * same kind and detail into one counted line. A group's first warning takes its place in the list
 * at once; later ones only update the group, and concluir() then rewrites that place. The places
 * are plain indexes, so nothing may be removed from the list, or inserted ahead of them, before
 * concluir() has run.
 */
#include "export/AvisosSaft.h"

void AvisosSaft::avisar(const QString &t)
{
    if (m_vistos.contains(t))
        return;
    m_vistos.insert(t);
    m_lista.append(t);
}

void AvisosSaft::documento(TipoAviso tipo, const QString &detalhe, const QString &exemplo, const QString &texto)
{
    // The null character ends the kind's digits, so kind and detail cannot run together into
    // another pair's key.
    const QString chave = QString::number(int(tipo)) + QChar(0) + detalhe;
    auto it = m_grupos.find(chave);
    if (it == m_grupos.end()) {
        // A text already in the list opens no group, so counting starts with the first new text of
        // that kind and detail.
        if (m_vistos.contains(texto))
            return;
        m_vistos.insert(texto);
        m_lista.append(texto);
        m_grupos.insert(chave, Grupo{tipo, detalhe, int(m_lista.size() - 1), 1, {exemplo}, exemplo});
        return;
    }
    // Only the previous example is compared: A, A, B counts 2, but A, B, A counts 3. Calls about
    // one document should therefore come in a row.
    if (it->ultimo == exemplo)
        return;
    it->ultimo = exemplo;
    ++it->total;
    if (it->exemplos.size() < kExemplos)
        it->exemplos.append(exemplo);
}

void AvisosSaft::concluir()
{
    for (const Grupo &g : std::as_const(m_grupos)) {
        // A group of one keeps its original, more specific text.
        if (g.total < 2)
            continue;
        QString lista = g.exemplos.join(QStringLiteral(", "));
        // With 7 documents the line gives the count 7, the first five examples and then the
        // ellipsis.
        if (g.total > g.exemplos.size())
            lista += QStringLiteral(", …");
        m_lista[g.posicao] = textoGrupo(g.tipo, g.total, g.detalhe, lista);
    }
}

QString AvisosSaft::textoGrupo(TipoAviso tipo, qint64 n, const QString &detalhe, const QString &lista)
{
    const QString total = QString::number(n);
    switch (tipo) {
    case AvisoSemLinhas:
        return QStringLiteral("%1 documentos sem linhas — ignorados (%2).").arg(total, lista);
    case AvisoDescricaoCurta:
        return QStringLiteral("%1 documentos com descrições de linha com menos de 2 caracteres — completadas com o "
                              "código do artigo (%2).")
            .arg(total, lista);
    case AvisoIsencaoInvalida:
        return QStringLiteral("%1 documentos com o código de isenção \"%2\" inválido (%3).").arg(total, detalhe, lista);
    case AvisoMotivoCurto:
        return QStringLiteral("%1 documentos com o motivo de isenção \"%2\" demasiado curto — substituído (%3).")
            .arg(total, detalhe, lista);
    case AvisoBaseDifere:
        return QStringLiteral("%1 documentos com a base tributável das linhas diferente do total gravado (%2).")
            .arg(total, lista);
    case AvisoNcSemReferencia:
        return QStringLiteral("%1 notas de crédito sem referência ao documento de origem (%2).").arg(total, lista);
    case AvisoCmSemLinhas:
        return QStringLiteral("%1 consultas de mesa sem linhas — ignoradas (%2).").arg(total, lista);
    case AvisoReciboSemLinhas:
        return QStringLiteral("%1 recibos sem linhas — ignorados (%2).").arg(total, lista);
    case AvisoIsentoSemMotivo:
        break;
    }
    return QStringLiteral("Há linhas a 0% de IVA sem motivo de isenção em %1 artigos (ex.: %2) — exportadas como "
                          "M99. Corrija o motivo no artigo.")
        .arg(total, lista);
}
