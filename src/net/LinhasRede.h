#pragma once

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

// Lenient readers: a missing key or another JSON type gives the fallback.
int jsonInteiro(const QJsonObject &o, const QString &chave, int def = 0);
double jsonDuplo(const QJsonObject &o, const QString &chave, double def = 0.0);
bool jsonBooleano(const QJsonObject &o, const QString &chave, bool def = false);
QString jsonTexto(const QJsonObject &o, const QString &chave);
QJsonObject jsonObjeto(const QJsonObject &o, const QString &chave);
// A whole number inside the int range; anything else is def.
int jsonValorInteiro(const QJsonValue &v, int def = 0);
// A number that a writer checks: a missing key gives def; a value that is
// there but is no number (a NaN or an infinity travels as null) gives NaN, so
// that the writer refuses it by name instead of working on the fallback.
double jsonNumeroVerificado(const QJsonObject &o, const QString &chave, double def = 0.0);
