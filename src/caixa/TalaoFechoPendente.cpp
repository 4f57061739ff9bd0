/*
 * Keeps one pending close slip as compact JSON text in a single setting: guardar writes it,
 * lerGuardado reads it back and esquecer blanks it. As the key is fixed, a second guardar replaces
 * the slip kept before. The JSON keys must stay the same in the writer and the reader.
 */
#include "caixa/TalaoFechoPendente.h"

#include "db/DatabaseManager.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kChave = QStringLiteral("caixa_talao_fecho_pendente");
} // namespace

TalaoFechoPendente TalaoFechoPendente::lerGuardado(DatabaseManager &db)
{
    const QJsonObject o = QJsonDocument::fromJson(db.configStr(kChave).toUtf8()).object();
    TalaoFechoPendente t;
    t.sessaoId = o.value(QStringLiteral("sessao_id")).toInt();
    // Blank or unparsable text gives an empty object and so id 0. Returning a fresh object instead
    // of t also covers a negative id: the caller sees 0, the mark for none kept.
    if (t.sessaoId <= 0)
        return TalaoFechoPendente();
    t.abertaPor = o.value(QStringLiteral("aberta_por")).toString();
    t.fechadaPor = o.value(QStringLiteral("fechada_por")).toString();
    t.saldoEsperado = o.value(QStringLiteral("saldo_esperado")).toDouble();
    t.comContagem = o.value(QStringLiteral("com_contagem")).toBool();
    t.saldoContado = o.value(QStringLiteral("saldo_contado")).toDouble();
    t.diferenca = o.value(QStringLiteral("diferenca")).toDouble();
    t.porConfirmar = o.value(QStringLiteral("por_confirmar")).toBool();
    return t;
}

bool TalaoFechoPendente::guardar(DatabaseManager &db) const
{
    const QJsonObject o{{QStringLiteral("sessao_id"), sessaoId},
                        {QStringLiteral("aberta_por"), abertaPor},
                        {QStringLiteral("fechada_por"), fechadaPor},
                        {QStringLiteral("saldo_esperado"), saldoEsperado},
                        {QStringLiteral("com_contagem"), comContagem},
                        {QStringLiteral("saldo_contado"), saldoContado},
                        {QStringLiteral("diferenca"), diferenca},
                        {QStringLiteral("por_confirmar"), porConfirmar}};
    return db.configSet(kChave, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

bool TalaoFechoPendente::esquecer(DatabaseManager &db)
{
    // The setting is left with empty text, which lerGuardado reads as none kept.
    return db.configSet(kChave, QString());
}
