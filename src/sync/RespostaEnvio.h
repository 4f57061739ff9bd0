#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The back office's reply to an upload, read without the database or the
// translation tables (it runs on a worker thread).
struct RespostaEnvio {
    bool ok = false;          // "ok" is true
    bool temErro = false;     // "erro" is a JSON string
    QString erro;             // that string
    int rejeitados = 0;       // elements of "rejeitados"."docs" and ."consultas"
    QJsonObject confirmado;   // when ok and nothing rejected: the package cut to what was applied
    QStringList falhas;       // `tabela "rótulo"` per element of "falhas", tables in key order
};

// The package as sent, compact, with "loja_id" added.
QByteArray textoPacoteEnvio(QJsonObject pacote, int lojaId);
// The rows of the package per table.
int linhasDoPacote(const QJsonObject &pacote);
// Reads the reply body (not a JSON object: "ok" false) and cuts the package:
// articles, sections, printers, scales, families, users and transport
// documents keep only the rows "aplicados" names (by uid, or id without uid)
// when "aplicados" is not empty; purchases and warehouse documents keep the
// leading run whose uids it names, stock counts and suppliers every row whose
// uid it names; every other table stays whole.
RespostaEnvio lerRespostaEnvio(const QJsonObject &pacote, const QByteArray &corpo);
