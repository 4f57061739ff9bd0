#pragma once

#include "export/IndiceChaves.h"

#include <QString>

#include <array>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class ConsultaSaft;
class FonteSaft;
struct EstadoSaft;

// Where a line stands in the file: its document's place, then the line's
// order within the document (linha_f, id).
struct PosicaoLinha {
    qint64 doc = 0, ordem = 0, id = 0;
    bool operator<(const PosicaoLinha &o) const
    {
        return doc != o.doc ? doc < o.doc : ordem != o.ordem ? ordem < o.ordem : id < o.id;
    }
};

// The products the lines cite, each with the line that cites it first in
// file order (its uid, code and description register it). Lines may come in
// any order; the product code is made from the stored bytes, without strings,
// whenever they are ASCII text.
class CitacoesProduto {
public:
    // The line of q's current row (its uid, code and description columns) at pos.
    void ver(const ConsultaSaft &q, int colUid, int colCodigo, int colDesignacao, const PosicaoLinha &pos);
    // Registers the products in the order of their first citation, with
    // their articles found in one read of the catalogue: by uid the last row
    // with it, by code the first. Only the cited articles are kept.
    // False (with erro) when the catalogue cannot be read.
    bool registar(const FonteSaft &f, EstadoSaft &e, QString &erro);
    void limpar();

private:
    // Texts of one row as UTF-8 in one string.
    struct Textos {
        std::string dados;
        std::array<int, 4> fim {};
        void guardar(const ConsultaSaft &q, std::initializer_list<int> colunas);
        std::string_view parte(int k) const
        {
            const int de = k == 0 ? 0 : fim[size_t(k - 1)];
            return std::string_view(dados).substr(size_t(de), size_t(fim[size_t(k)] - de));
        }
        QString texto(int k) const
        {
            const std::string_view p = parte(k);
            return QString::fromUtf8(p.data(), qsizetype(p.size()));
        }
    };
    struct Citacao : Textos {
        PosicaoLinha pos;
        void guardar(const PosicaoLinha &p, const ConsultaSaft &q, int colUid, int colCodigo, int colDesignacao)
        {
            pos = p;
            Textos::guardar(q, {colUid, colCodigo, colDesignacao});
        }
    };
    // The catalogue rows each citation names.
    struct Artigos {
        int porUid = -1, porCodigo = -1; // in artigos
    };
    // Reads the catalogue once, keeping the rows the citations name.
    bool lerArtigosCitados(const FonteSaft &f, std::vector<Artigos> &dos, std::deque<Textos> &artigos, QString &erro);
    void registarPorOrdem(EstadoSaft &e, const std::vector<Artigos> &dos, const std::deque<Textos> &artigos);

    IndiceChaves m_porCodigo;
    std::deque<Citacao> m_lista;
};
