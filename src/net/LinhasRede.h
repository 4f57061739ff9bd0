#pragma once

#include "db/JsonLeitura.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Receive buffer of one station-network connection: bytes go in as they
// arrive, whole lines (cut at each line feed) come out.
class BufferLinhas {
public:
    // A line or a buffer above this closes the connection (a picture travels
    // as one Base64 line).
    static constexpr qsizetype kLimiteBytes = qsizetype(32) * 1024 * 1024;

    // Appends a chunk; false when the bytes not yet cut exceed the limit.
    [[nodiscard]] bool acrescentar(const QByteArray &bytes);
    // Takes the bytes before the next line feed (the line feed is dropped);
    // false when no whole line is buffered.
    bool proximaLinha(QByteArray &linha);
    qsizetype pendentes() const { return m_dados.size() - m_inicio; }
    void limpar();

private:
    QByteArray m_dados;
    qsizetype m_inicio = 0;
};

// A line parsed as one JSON object; false for a blank line, invalid JSON or
// another top-level value.
bool objetoDeLinha(const QByteArray &linha, QJsonObject &obj);
// Compact JSON followed by one line feed.
QByteArray linhaDeObjeto(const QJsonObject &obj);
