/*
 * Collects the distinct product codes of the sales lines and turns them into registered products.
 * For each code ver() keeps the texts of the earliest line; registar() then reads the catalogue
 * once, matches its rows to those texts by uid and by code, and registers the products in file
 * order. A key's number in m_porCodigo serves as its place in m_lista, so the two have to grow
 * together.
 */
#include "export/CitacoesProduto.h"

#include "export/ConsultaSaft.h"
#include "export/EstadoSaft.h"
#include "export/ProdutosSaft.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <unordered_map>

void CitacoesProduto::ver(const ConsultaSaft &q, int colUid, int colCodigo, int colDesignacao, const PosicaoLinha &pos)
{
    const char *u = nullptr, *c = nullptr;
    int nu = 0, nc = 0;
    char p[64];
    int np = 0;
    std::string_view chave;
    QByteArray outra;
    if (q.utf8(colUid, u, nu) && q.utf8(colCodigo, c, nc) && codigoProdutoAscii(u, nu, c, nc, p, np)) {
        chave = std::string_view(p, size_t(np));
    } else {
        // Numbers, blobs and rows of the shop connection come here, as do codes the ASCII routine
        // declines. Both ways must give the same bytes, or one product would get two entries;
        // outra owns them while chave points into it.
        outra = codigoProduto(q.texto(colUid).trimmed(), q.texto(colCodigo).trimmed()).toUtf8();
        chave = std::string_view(outra.constData(), size_t(outra.size()));
    }
    bool novo = false;
    const quint32 k = m_porCodigo.procurarOuJuntar(chave, novo);
    if (novo) {
        m_lista.emplace_back();
        m_lista.back().guardar(pos, q, colUid, colCodigo, colDesignacao);
        return;
    }
    Citacao &ct = m_lista[size_t(k)];
    if (pos < ct.pos)
        ct.guardar(pos, q, colUid, colCodigo, colDesignacao);
}

bool CitacoesProduto::registar(const FonteSaft &f, EstadoSaft &e, QString &erro)
{
    m_porCodigo.limpar();
    std::vector<Artigos> dos(m_lista.size());
    std::deque<Textos> artigos;
    if (!lerArtigosCitados(f, dos, artigos, erro))
        return false;
    registarPorOrdem(e, dos, artigos);
    limpar();
    return true;
}

void CitacoesProduto::limpar()
{
    m_porCodigo.limpar();
    std::deque<Citacao>().swap(m_lista);
}

bool CitacoesProduto::lerArtigosCitados(const FonteSaft &f, std::vector<Artigos> &dos, std::deque<Textos> &artigos,
                                        QString &erro)
{
    // Keys as UTF-8 of the trimmed strings; ASCII is trimmed in place.
    std::deque<std::string> outras;
    // Gives the trimmed key as a view, into m_lista for ASCII and into outras for the rest. Both
    // are deques whose elements stay put while the maps are in use, which the views depend on.
    const auto chave = [&outras](std::string_view b) -> std::string_view {
        if (std::all_of(b.begin(), b.end(), [](char c) { return uchar(c) < 0x80; })) {
            while (!b.empty() && espacoAscii(b.front()))
                b.remove_prefix(1);
            while (!b.empty() && espacoAscii(b.back()))
                b.remove_suffix(1);
            return b;
        }
        outras.push_back(QString::fromUtf8(b.data(), qsizetype(b.size())).trimmed().toStdString());
        return outras.back();
    };
    // Multimaps, since several citations can carry the same uid or code and one catalogue row must
    // reach them all.
    std::unordered_multimap<std::string_view, int> porUid, porCodigo;
    porUid.reserve(m_lista.size());
    porCodigo.reserve(m_lista.size());
    for (size_t i = 0; i < m_lista.size(); ++i) {
        const std::string_view u = chave(m_lista[i].parte(0)), c = chave(m_lista[i].parte(1));
        if (!u.empty())
            porUid.emplace(u, int(i));
        if (!c.empty())
            porCodigo.emplace(c, int(i));
    }
    ConsultaSaft q;
    if (!q.preparar(f, "SELECT COALESCE(a.uid,''), a.codigo, a.designacao, f.nome, COALESCE(a.saft_tipo,'') "
                       "FROM artigos a LEFT JOIN familias f ON f.id = a.familia ORDER BY a.rowid")
        || !q.executar()) {
        erro = q.erro();
        return false;
    }
    std::string uid, codigo;
    // A view of ASCII text points into the current row and holds only until the next proxima().
    // Other values live in s, hence separate buffers for uid and code.
    const auto ler = [&q](int i, std::string &s) -> std::string_view {
        const char *d = nullptr;
        int n = 0;
        if (q.utf8(i, d, n) && std::all_of(d, d + n, [](char c) { return uchar(c) < 0x80; }))
            return std::string_view(d, size_t(n));
        s = q.texto(i).toStdString();
        return s;
    };
    while (q.proxima()) {
        const std::string_view u = ler(0, uid), c = ler(1, codigo);
        bool usado = false;
        const int n = int(artigos.size());
        if (!u.empty()) {
            const auto r = porUid.equal_range(u);
            for (auto it = r.first; it != r.second; ++it) {
                // Each later row with the uid overwrites this, so the last stands; the code below
                // is set only while it is -1, so the first stands. If rows 3 and 7 share both,
                // porUid means row 7 and porCodigo row 3.
                dos[size_t(it->second)].porUid = n;
                usado = true;
            }
        }
        if (!c.empty()) {
            const auto r = porCodigo.equal_range(c);
            for (auto it = r.first; it != r.second; ++it)
                if (dos[size_t(it->second)].porCodigo < 0) {
                    dos[size_t(it->second)].porCodigo = n;
                    usado = true;
                }
        }
        if (usado) {
            artigos.emplace_back();
            artigos.back().guardar(q, {1, 2, 3, 4});
        }
    }
    // proxima() also returns false on an error; without this check a half-read catalogue would
    // pass as complete.
    if (q.falhou()) {
        erro = q.erro();
        return false;
    }
    return true;
}

void CitacoesProduto::registarPorOrdem(EstadoSaft &e, const std::vector<Artigos> &dos,
                                       const std::deque<Textos> &artigos)
{
    std::vector<int> ordem(m_lista.size());
    for (size_t i = 0; i < ordem.size(); ++i)
        ordem[i] = int(i);
    std::sort(ordem.begin(), ordem.end(), [this](int a, int b) { return m_lista[size_t(a)].pos < m_lista[size_t(b)].pos; });
    e.produtos.reserve(m_lista.size());
    QHash<QString, QString> familias; // one copy of each name
    for (const int i : ordem) {
        Citacao &c = m_lista[size_t(i)];
        const QString u = c.texto(0).trimmed();
        const Artigos &a = dos[size_t(i)];
        // A uid match wins over a code match; with neither, n is -1 and the product is registered
        // without an article.
        const int n = !u.isEmpty() && a.porUid >= 0 ? a.porUid : a.porCodigo;
        RegistoArtigo artigo;
        if (n >= 0) {
            const Textos &t = artigos[size_t(n)];
            QString familia = t.texto(2);
            const auto fam = familias.constFind(familia);
            if (fam != familias.constEnd())
                familia = fam.value();
            else
                familias.insert(familia, familia);
            artigo = RegistoArtigo();
            artigo.codigo = t.texto(0);
            artigo.designacao = t.texto(1);
            artigo.familia = familia;
            artigo.saft_tipo = t.texto(3);
        }
        saftRegistarProduto(e, u, c.texto(1).trimmed(), c.texto(2), n >= 0 ? &artigo : nullptr);
        // Releases these texts once registered; the order is already fixed in ordem, so pos can go
        // too.
        c = Citacao();
    }
}

// Packs the columns end to end and notes in fim where each one stops: "ab", "X1" and "Pao" become
// "abX1Pao" with fim 2, 4, 7, so parte(1) is the 2 bytes from offset 2. The arrays hold at most
// four columns.
void CitacoesProduto::Textos::guardar(const ConsultaSaft &q, std::initializer_list<int> colunas)
{
    // Read first, so that the string takes its exact size once.
    std::array<std::string_view, 4> partes;
    std::array<std::string, 4> convertidas;
    size_t k = 0, total = 0;
    for (const int i : colunas) {
        const char *d = nullptr;
        int n = 0;
        if (q.utf8(i, d, n)) {
            partes[k] = std::string_view(d, size_t(n));
        } else {
            convertidas[k] = q.texto(i).toStdString();
            partes[k] = convertidas[k];
        }
        total += partes[k++].size();
    }
    // Storage that fits without much waste is kept: for 10 bytes, any capacity from 10 to 52.
    // Otherwise the swap drops it, as clear() alone would not give it back.
    if (dados.capacity() < total || dados.capacity() > 2 * total + 32)
        std::string().swap(dados);
    dados.clear();
    dados.reserve(total);
    for (size_t j = 0; j < k; ++j) {
        dados.append(partes[j]);
        fim[j] = int(dados.size());
    }
}
