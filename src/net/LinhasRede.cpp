/*
 * Cuts an incoming byte stream into lines and converts between lines and JSON messages. Chunks go
 * in through acrescentar and whole lines come out of proximaLinha, whatever way the stream was
 * split. m_inicio marks the first byte not yet taken and m_busca the first not yet searched, so no
 * byte of a long line is searched twice. The remaining functions read one object from a line or
 * build a line ending in a line feed.
 */
#include "net/LinhasRede.h"

#include "net/JsonEscrita.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {
// Blocks that hold the earlier chunks of a long line: they grow with the
// line up to this size, so a short unfinished line reserves little.
constexpr qsizetype kBlocoAntes = 1024 * 1024;
constexpr qsizetype kPrimeiroBloco = 16 * 1024;
} // namespace

bool BufferLinhas::acrescentar(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return pendentes() <= kLimiteBytes;
    // Everything was taken, so the new chunk simply replaces the old. m_antes is empty here, since
    // taking a line clears it.
    if (m_inicio >= m_atual.size()) {
        m_atual = bytes;
        m_inicio = 0;
        m_busca = 0;
    } else if (m_busca >= m_atual.size()) {
        // The rest has no line feed: copied once into blocks of a fixed
        // size, never searched again.
        const qsizetype n = m_atual.size() - m_inicio;
        if (m_antes.isEmpty() || m_antes.last().capacity() - m_antes.last().size() < n) {
            m_antes.append(QByteArray());
            // With 40 KiB already set aside the next block reserves 40 KiB; the first gets 16 KiB,
            // or the chunk's size if larger.
            m_antes.last().reserve(qMax(n, qBound(kPrimeiroBloco, m_tamanhoAntes, kBlocoAntes)));
        }
        m_antes.last().append(m_atual.constData() + m_inicio, n);
        m_tamanhoAntes += n;
        m_atual = bytes;
        m_inicio = 0;
        m_busca = 0;
    } else {
        // Lines not yet taken stay with what follows them.
        if (m_inicio > 0) {
            m_atual.remove(0, m_inicio);
            m_busca -= m_inicio;
            m_inicio = 0;
        }
        m_atual.append(bytes);
    }
    // The bytes are stored even when this is false; the caller decides what to do about the
    // excess.
    return pendentes() <= kLimiteBytes;
}

bool BufferLinhas::proximaLinha(QByteArray &linha)
{
    // For "ab\ncd" the first call gives "ab" and moves both marks to 3; the second finds no line
    // feed, sets m_busca to 5 and leaves linha alone.
    const qsizetype fim = m_atual.indexOf('\n', m_busca);
    if (fim < 0) {
        m_busca = m_atual.size();
        return false;
    }
    if (m_antes.isEmpty()) {
        linha = m_atual.mid(m_inicio, fim - m_inicio);
    } else {
        linha.clear();
        linha.reserve(m_tamanhoAntes + fim - m_inicio);
        for (const QByteArray &p : std::as_const(m_antes))
            linha.append(p);
        linha.append(m_atual.constData() + m_inicio, fim - m_inicio);
        m_antes.clear();
        m_tamanhoAntes = 0;
    }
    m_inicio = fim + 1;
    m_busca = m_inicio;
    return true;
}

bool BufferLinhas::temLinha()
{
    const qsizetype fim = m_atual.indexOf('\n', m_busca);
    // Stops on the line feed, not after it, so that proximaLinha still finds it.
    m_busca = fim < 0 ? m_atual.size() : fim;
    return fim >= 0;
}

void BufferLinhas::limpar()
{
    m_antes.clear();
    m_tamanhoAntes = 0;
    m_atual.clear();
    m_inicio = 0;
    m_busca = 0;
}

bool objetoDeLinha(const QByteArray &linha, QJsonObject &obj)
{
    // A blank line, bad JSON or a bare array gives false, with obj unchanged.
    if (linha.trimmed().isEmpty())
        return false;
    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson(linha, &erro);
    if (erro.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    obj = doc.object();
    return true;
}

QByteArray linhaDeObjeto(const QJsonObject &obj)
{
    QByteArray b = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    b.append('\n');
    return b;
}

QByteArray linhaDePedido(qint32 id, const QString &op, const QByteArray &params)
{
    using namespace JsonEscrita;
    QByteArray b;
    b.reserve(params.size() + op.size() + 48);
    b += '{';
    chave(b, "id", true);
    inteiro(b, id);
    chave(b, "op");
    texto(b, op);
    chave(b, "params");
    // Inserted as it is: params must be complete JSON with no raw line feed, which would split the
    // message.
    b += params;
    b += ",\"tipo\":\"pedido\"}\n";
    return b;
}

QByteArray linhaDeResposta(int id, bool ok, const QJsonValue &dados, const QString &erro)
{
    using namespace JsonEscrita;
    QByteArray b;
    b.reserve(64);
    b += '{';
    bool primeira = true;
    // A success carries any defined value, even null; a failure carries dados only when it is an
    // object. Failing with id 5 and no object gives
    // {"erro":"...","id":5,"ok":false,"tipo":"resposta"}.
    if (ok ? !dados.isUndefined() : dados.isObject()) {
        chave(b, "dados", true);
        valor(b, dados);
        primeira = false;
    }
    if (!ok) {
        chave(b, "erro", primeira);
        texto(b, erro);
        primeira = false;
    }
    chave(b, "id", primeira);
    inteiro(b, id);
    chave(b, "ok");
    booleano(b, ok);
    b += ",\"tipo\":\"resposta\"}\n";
    return b;
}
