#pragma once

#include <QString>

class QIODevice;
class QXmlStreamWriter;

// Text of the stream writer turned into Windows-1252 bytes on the output
// device, a block at a time; the first block's declaration names the encoding.
class SaidaSaft {
public:
    explicit SaidaSaft(QIODevice *destino, bool declaracao = true) : m_destino(destino), m_primeiro(declaracao) {}
    QString texto;
    // Writes the text out once it is long (or always when forcar); false
    // once a write has failed.
    bool despejar(bool forcar);
    void falhou() { m_ok = false; }

private:
    QIODevice *m_destino;
    bool m_primeiro = true;
    bool m_ok = true;
};

// One text element on the stream writer, its text cleaned of what XML cannot
// carry; nome is a string literal.
void escreverElemento(QXmlStreamWriter &w, const char *nome, const QString &texto);
