#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

// A count file read, decoded and split into lines, without touching the
// database, so that it can run on a worker thread.
struct LeituraContagem {
    bool ok = false;
    // When !ok: the translation key of the refusal and its placeholders,
    // translated by the caller (the reading may run on a worker thread).
    QString chaveErro;
    QVariantMap varsErro;
    QString codificacao;                   // "UTF-8" or "Windows-1252"
    QList<QPair<QString, double>> linhas;  // code and quantity, in file order
};

// Largest count file read (20 MB).
constexpr qint64 kMaxFicheiroContagem = 20 * 1024 * 1024;

// Reads the count file at caminho: a regular file only (a FIFO, device or
// folder is refused without waiting), at most kMaxFicheiroContagem bytes,
// UTF-8 with or without BOM, else Windows-1252; any other bytes are refused.
// A line that cannot be read is passed over when it is the first one (a
// heading) and refuses the file otherwise; so does a quantity outside the
// bounds of a counted quantity.
LeituraContagem lerFicheiroContagem(const QString &caminho);

// Whether a counted quantity may be recorded: finite and at most 100,000 in
// size.
bool quantidadeContagemValida(double qtd);
