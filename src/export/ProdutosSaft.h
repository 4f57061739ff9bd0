#pragma once

#include <QString>

class QIODevice;
class SaidaSaft;
struct EstadoSaft;
struct RegistoArtigo;

// The products of the master files: one per product code that a line cites,
// with the data of the catalogue article the first such line names.

inline bool espacoAscii(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The product code of a line, from its own (trimmed) uid and code.
QString codigoProduto(const QString &u, const QString &c);
// codigoProduto on the stored bytes of the uid and the code when both are
// ASCII (the only case where a byte is a character); false otherwise.
bool codigoProdutoAscii(const char *u, int nu, const char *c, int nc, char (&r)[64], int &n);
// Enters the product first cited by a line (trimmed uid and code) with the
// line's article: by uid, else the first with the code.
void saftRegistarProduto(EstadoSaft &e, const QString &u, const QString &c, const QString &designacao,
                         const RegistoArtigo *a);
// The Product elements, straight into destino after the text of s.
void escreverProdutos(SaidaSaft &s, QIODevice *destino, const EstadoSaft &e);
