#pragma once

#include <QByteArray>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <vector>

class QIODevice;

// An element's name with its length, known at compile time for literals.
struct NomeEl {
    template <std::size_t N>
    constexpr NomeEl(const char (&s)[N]) : p(s), n(qsizetype(N - 1))
    {
    }
    explicit NomeEl(const char *s) : p(s), n(qstrlen(s)) {}
    const char *p;
    qsizetype n;
};

// Writes the document sections straight as Windows-1252 bytes, laid out as
// QXmlStreamWriter does with auto-formatting (two spaces an indent level)
// below elements already open. Texts lose the characters XML cannot carry and
// are escaped and encoded in one walk; numbers are formatted as ASCII.
class EscritorSaft {
public:
    EscritorSaft(QIODevice *destino, int profundidade) : m_destino(destino), m_base(profundidade)
    {
        m_buf.resize(kBloco + 4096);
    }

    void abrir(const char *nome);
    void fechar();
    // An element holding a text.
    void texto(NomeEl nome, QStringView t)
    {
        abrirFolha(nome.p, nome.n);
        codificar(t);
        fecharFolha(nome.p, nome.n);
    }
    // An element holding ASCII that needs no escaping.
    void ascii(NomeEl nome, const char *t, qsizetype n)
    {
        abrirFolha(nome.p, nome.n);
        ascii(t, n);
        fecharFolha(nome.p, nome.n);
    }
    void ascii(NomeEl nome, const char *t) { ascii(nome, t, qstrlen(t)); }
    // The product code of a uid: without hyphens, in lower case, at most 60
    // characters (as codigoProduto), made as it is written.
    void codigoUid(NomeEl nome, QStringView uid);
    // An element holding bytes in Base64 (as QByteArray::toBase64).
    void base64(NomeEl nome, const QByteArray &b);
    void inteiro(NomeEl nome, qint64 v)
    {
        char b[24];
        ascii(nome, b, formatarInteiro(b, v));
    }
    // As saftDinheiro.
    void dinheiro(NomeEl nome, double v);
    // As saftDecimal.
    void decimal(NomeEl nome, double v);

    // Writes the buffer out once it is full (or always when forcar); false
    // once a write has failed.
    bool despejar(bool forcar);

private:
    static constexpr qsizetype kBloco = 256 * 1024;

    // abrir, then the content, then fechar of an element holding only text,
    // in two writes.
    void abrirFolha(const char *nome, qsizetype n)
    {
        const bool indentado = !m_escrito;
        const qsizetype nivel = m_base + m_pilha.size();
        char *p = reservar(2 + 2 * nivel + n + 2);
        if (m_emInicio)
            *p++ = '>';
        if (indentado) {
            *p++ = '\n';
            std::memset(p, ' ', size_t(2 * nivel));
            p += 2 * nivel;
        }
        *p++ = '<';
        std::memcpy(p, nome, size_t(n));
        p += n;
        *p++ = '>';
        m_pos = p - m_buf.data();
        m_emInicio = false;
    }
    void fecharFolha(const char *nome, qsizetype n)
    {
        char *p = reservar(n + 3);
        *p++ = '<';
        *p++ = '/';
        std::memcpy(p, nome, size_t(n));
        p[n] = '>';
        m_pos += n + 3;
        m_escrito = false;
        m_ultimoFoiInicio = false;
    }
    char *reservar(qsizetype n)
    {
        if (m_pos + n > qsizetype(m_buf.size()))
            m_buf.resize(std::max(m_buf.size() * 2, size_t(m_pos + n)));
        return m_buf.data() + m_pos;
    }
    void ascii(const char *t, qsizetype n)
    {
        std::memcpy(reservar(n), t, n);
        m_pos += n;
    }
    bool terminarInicio(bool conteudo);
    void indentar(qsizetype nivel);
    // saftXmlSeguro, escaping and codificarWindows1252 in one walk.
    void codificar(QStringView t);
    static int formatarInteiro(char *b, qint64 v);
    // Fixed-point text of a value already rounded to casas decimals, trailing
    // zeros cut down to minimo decimals; -1 when out of the exact range.
    static int formatarFixo(char *b, double v, int casas, int minimo);

    QIODevice *m_destino;
    std::vector<char> m_buf;
    qsizetype m_pos = 0;
    qsizetype m_base;
    QVarLengthArray<const char *, 16> m_pilha;
    bool m_emInicio = false;
    bool m_ultimoFoiInicio = false;
    bool m_escrito = false;
    bool m_ok = true;
};
