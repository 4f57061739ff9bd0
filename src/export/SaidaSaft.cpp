/*
 * Gathers the stream writer's text in memory and passes it on as encoded blocks, remembering the
 * first failure.
 */
#include "export/SaidaSaft.h"

#include "export/SaftFormatos.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamWriter>

bool SaidaSaft::despejar(bool forcar)
{
    if (!forcar && texto.size() < 65536)
        return m_ok;
    if (m_primeiro) {
        // Only the first block is searched, so it must contain the whole declaration.
        texto = substituirDeclaracaoWindows1252(texto);
        m_primeiro = false;
    }
    if (m_destino && m_ok) {
        const QByteArray b = codificarWindows1252(texto);
        if (m_destino->write(b) != b.size())
            m_ok = false;
    }
    // Cleared even after a failure, so the buffer cannot keep growing.
    texto.clear();
    return m_ok;
}

namespace {

// Element names are string literals; their QString is made once per thread.
const QString &nomeElemento(const char *nome)
{
    // Keyed by address, not by content.
    thread_local QHash<const char *, QString> nomes;
    auto it = nomes.constFind(nome);
    if (it == nomes.constEnd())
        it = nomes.insert(nome, QString::fromLatin1(nome));
    return it.value();
}

} // namespace

void escreverElemento(QXmlStreamWriter &w, const char *nome, const QString &texto)
{
    w.writeTextElement(nomeElemento(nome), saftXmlSeguro(texto));
}
