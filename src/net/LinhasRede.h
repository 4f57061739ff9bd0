#pragma once

#include "db/JsonLeitura.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// Receive buffer of one station-network connection: bytes go in as they
// arrive, whole lines (cut at each line feed) come out. Each byte is searched
// once, and the chunks of a line still without its line feed are kept apart
// and joined once when it ends, so a long line costs time in proportion to
// its length and never a copy of everything received so far.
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
    // Whether a whole line is buffered; the bytes searched are not searched again.
    bool temLinha();
    qsizetype pendentes() const { return m_tamanhoAntes + m_atual.size() - m_inicio; }
    void limpar();

private:
    // Earlier bytes of the line being received, none a line feed, in blocks
    // filled in turn.
    QList<QByteArray> m_antes;
    qsizetype m_tamanhoAntes = 0;
    // The latest chunk (or chunks, while lines in it wait to be taken).
    QByteArray m_atual;
    qsizetype m_inicio = 0; // where the next line's bytes in m_atual start
    qsizetype m_busca = 0;  // where the search for its line feed resumes
};

// A line parsed as one JSON object; false for a blank line, invalid JSON or
// another top-level value.
bool objetoDeLinha(const QByteArray &linha, QJsonObject &obj);
// Compact JSON followed by one line feed.
QByteArray linhaDeObjeto(const QJsonObject &obj);
// A request line with its params already in compact JSON, and an answer
// line: the bytes linhaDeObjeto writes for the same object ("dados" left out
// when undefined, or on a refusal when it is not an object).
QByteArray linhaDePedido(qint32 id, const QString &op, const QByteArray &params);
QByteArray linhaDeResposta(int id, bool ok, const QJsonValue &dados, const QString &erro);
