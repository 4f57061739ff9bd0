#include "net/LinhasRede.h"

#include <QJsonDocument>
#include <QJsonParseError>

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
