#include "net/LinhasRede.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

bool BufferLinhas::acrescentar(const QByteArray &bytes)
{
    if (m_inicio > 0 && m_inicio >= m_dados.size() / 2) {
        m_dados.remove(0, m_inicio);
        m_inicio = 0;
    }
    m_dados.append(bytes);
    return pendentes() <= kLimiteBytes;
}

bool BufferLinhas::proximaLinha(QByteArray &linha)
{
    const qsizetype fim = m_dados.indexOf('\n', m_inicio);
    if (fim < 0)
        return false;
    linha = m_dados.mid(m_inicio, fim - m_inicio);
    m_inicio = fim + 1;
    if (m_inicio == m_dados.size()) {
        m_dados.clear();
        m_inicio = 0;
    }
    return true;
}

void BufferLinhas::limpar()
{
    m_dados.clear();
    m_inicio = 0;
}

bool objetoDeLinha(const QByteArray &linha, QJsonObject &obj)
{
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

int jsonValorInteiro(const QJsonValue &v, int def)
{
    if (!v.isDouble())
        return def;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return def;
    return static_cast<int>(d);
}

int jsonInteiro(const QJsonObject &o, const QString &chave, int def)
{
    return jsonValorInteiro(o.value(chave), def);
}

double jsonDuplo(const QJsonObject &o, const QString &chave, double def)
{
    const QJsonValue v = o.value(chave);
    return v.isDouble() ? v.toDouble() : def;
}

double jsonNumeroVerificado(const QJsonObject &o, const QString &chave, double def)
{
    const QJsonValue v = o.value(chave);
    if (v.isUndefined())
        return def;
    return v.isDouble() ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

bool jsonBooleano(const QJsonObject &o, const QString &chave, bool def)
{
    const QJsonValue v = o.value(chave);
    return v.isBool() ? v.toBool() : def;
}

QString jsonTexto(const QJsonObject &o, const QString &chave)
{
    const QJsonValue v = o.value(chave);
    return v.isString() ? v.toString() : QString();
}

QJsonObject jsonObjeto(const QJsonObject &o, const QString &chave)
{
    const QJsonValue v = o.value(chave);
    return v.isObject() ? v.toObject() : QJsonObject();
}
