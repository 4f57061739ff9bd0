/*
 * Builds the rows that production tests dispatch against, and gives them a settable fixed clock.
 * Printers are added before the sections that name them, and sections before their articles; each
 * row helper returns what exec reports.
 */
#pragma once

#include "TestSupport.h"

#include <QDateTime>
#include <QString>

// Production fixtures: sections, printers and articles of a small kitchen.
namespace ApoioProducao {

// Empties sections and printers so that only the rows of a test route.
inline bool limparSeccoes(BdTeste &t)
{
    return t.exec(QStringLiteral("DELETE FROM seccoes")) && t.exec(QStringLiteral("DELETE FROM impressoras"));
}

inline bool impressora(BdTeste &t, int id, const QString &nome, const QString &tipo, const QString &destino,
                       int ativo = 1)
{
    return t.exec(QStringLiteral("INSERT INTO impressoras (id, nome, tipo, destino, ativo) VALUES (%1, '%2', '%3', "
                                 "'%4', %5)")
                      .arg(id)
                      .arg(nome, tipo, destino)
                      .arg(ativo));
}

// An impressoraId of 0 or less is stored as NULL: a section without a printer.
inline bool seccao(BdTeste &t, int id, const QString &nome, int impressoraId, const QString &modo = "impressora",
                   int ativo = 1)
{
    return t.exec(QStringLiteral("INSERT INTO seccoes (id, nome, impressora_id, ativo, modo_envio) VALUES (%1, '%2', "
                                 "%3, %4, '%5')")
                      .arg(id)
                      .arg(nome, impressoraId > 0 ? QString::number(impressoraId) : QStringLiteral("NULL"))
                      .arg(ativo)
                      .arg(modo));
}

inline bool artigo(BdTeste &t, int id, const QString &designacao, int seccaoId, const QString &extra = QString())
{
    // arg fills every place of the lowest marker, so %2 gives both id and code: 9001 becomes
    // 'C9001'. extra must hold three values, for desactivo, apagado and flg_venda, or be empty.
    return t.exec(QStringLiteral("INSERT INTO artigos (id, codigo, designacao, seccao_id%1) VALUES (%2, 'C%2', '%3', "
                                 "%4%5)")
                      .arg(extra.isEmpty() ? QString() : QStringLiteral(", desactivo, apagado, flg_venda"))
                      .arg(id)
                      .arg(designacao, seccaoId > 0 ? QString::number(seccaoId) : QStringLiteral("NULL"),
                           extra.isEmpty() ? QString() : QStringLiteral(", ") + extra));
}

// Returned by reference so that a test can move the time.
inline QDateTime &horaFixa()
{
    static QDateTime h(QDate(2026, 3, 14), QTime(20, 15, 0));
    return h;
}

inline QDateTime relogioFixo()
{
    return horaFixa();
}

} // namespace ApoioProducao
