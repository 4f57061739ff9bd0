#include "db/DatabaseManager.h"

#include "app/FicheiroUtilizador.h"
#include "app/Relogio.h"
#include "db/ErroSql.h"
#include "export/ConsultaSaft.h"
#include "export/FonteSaft.h"
#include "export/SaftDocumento.h"
#include "export/SaftFicheiro.h"
#include "export/SaftFormatos.h"
#include "export/SaftRecibo.h"
#include "export/SaftResultado.h"
#include "export/TotaisLinhaSaft.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/MotivoIsencao.h"

#include <QBuffer>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QVarLengthArray>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Producer's tax registration number written in every SAF-T header.
static const char *const NIF_PRODUTOR = "999999990";

namespace {

const QString kCf = QStringLiteral("CF");
const QString kNifCf = QStringLiteral("999999990");

struct SaftCliente {
    QString nif, nome, morada, cp, localidade, pais, telefone, email;
};

struct SaftProduto {
    QString codigo, desc, grupo, numero, tipo;
};

struct RegistoArtigo {
    QString codigo, designacao, familia, saft_tipo;
};

struct FichaCliente {
    QString nome, morada, cp, localidade, telefone, email;
};

struct EntradaTaxa {
    QString regiao, codigo;
    double taxa = 0.0;
};

// A period-wide query walked beside the sales documents: its rows come in the
// documents' order, led by the document id.
struct Caminhada {
    ConsultaSaft q;
    bool linha = false;
    bool em(qint64 id) const { return linha && q.inteiro(0) == id; }
    void avancar() { linha = q.proxima(); }
};

// Warnings that name one document each. The first stands as it came; when
// more documents raise the same one, it becomes one line with their count
// and the first few numbers.
enum TipoAviso {
    AvisoSemLinhas, AvisoDescricaoCurta, AvisoIsencaoInvalida, AvisoMotivoCurto, AvisoBaseDifere,
    AvisoNcSemReferencia, AvisoCmSemLinhas, AvisoReciboSemLinhas, AvisoIsentoSemMotivo
};

class AvisosSaft {
public:
    explicit AvisosSaft(QStringList &lista) : m_lista(lista), m_vistos(lista.cbegin(), lista.cend()) {}

    void avisar(const QString &t)
    {
        if (m_vistos.contains(t))
            return;
        m_vistos.insert(t);
        m_lista.append(t);
    }
    // texto: the warning of one document; exemplo: what names it in a group.
    void documento(TipoAviso tipo, const QString &detalhe, const QString &exemplo, const QString &texto)
    {
        const QString chave = QString::number(int(tipo)) + QChar(0) + detalhe;
        auto it = m_grupos.find(chave);
        if (it == m_grupos.end()) {
            if (m_vistos.contains(texto))
                return;
            m_vistos.insert(texto);
            m_lista.append(texto);
            m_grupos.insert(chave, Grupo{tipo, detalhe, int(m_lista.size() - 1), 1, {exemplo}, exemplo});
            return;
        }
        if (it->ultimo == exemplo)
            return;
        it->ultimo = exemplo;
        ++it->total;
        if (it->exemplos.size() < kExemplos)
            it->exemplos.append(exemplo);
    }
    // Puts the grouped texts in place of the first ones.
    void concluir()
    {
        for (const Grupo &g : std::as_const(m_grupos)) {
            if (g.total < 2)
                continue;
            QString lista = g.exemplos.join(QStringLiteral(", "));
            if (g.total > g.exemplos.size())
                lista += QStringLiteral(", …");
            m_lista[g.posicao] = textoGrupo(g.tipo, g.total, g.detalhe, lista);
        }
    }

private:
    static constexpr int kExemplos = 5;
    struct Grupo {
        TipoAviso tipo;
        QString detalhe;
        int posicao = 0;
        qint64 total = 0;
        QStringList exemplos;
        QString ultimo;
    };
    static QString textoGrupo(TipoAviso tipo, qint64 n, const QString &detalhe, const QString &lista)
    {
        const QString total = QString::number(n);
        switch (tipo) {
        case AvisoSemLinhas:
            return QStringLiteral("%1 documentos sem linhas — ignorados (%2).").arg(total, lista);
        case AvisoDescricaoCurta:
            return QStringLiteral("%1 documentos com descrições de linha com menos de 2 caracteres — completadas com o "
                                  "código do artigo (%2).")
                .arg(total, lista);
        case AvisoIsencaoInvalida:
            return QStringLiteral("%1 documentos com o código de isenção \"%2\" inválido (%3).").arg(total, detalhe, lista);
        case AvisoMotivoCurto:
            return QStringLiteral("%1 documentos com o motivo de isenção \"%2\" demasiado curto — substituído (%3).")
                .arg(total, detalhe, lista);
        case AvisoBaseDifere:
            return QStringLiteral("%1 documentos com a base tributável das linhas diferente do total gravado (%2).")
                .arg(total, lista);
        case AvisoNcSemReferencia:
            return QStringLiteral("%1 notas de crédito sem referência ao documento de origem (%2).").arg(total, lista);
        case AvisoCmSemLinhas:
            return QStringLiteral("%1 consultas de mesa sem linhas — ignoradas (%2).").arg(total, lista);
        case AvisoReciboSemLinhas:
            return QStringLiteral("%1 recibos sem linhas — ignorados (%2).").arg(total, lista);
        case AvisoIsentoSemMotivo:
            break;
        }
        return QStringLiteral("Há linhas a 0% de IVA sem motivo de isenção em %1 artigos (ex.: %2) — exportadas como "
                              "M99. Corrija o motivo no artigo.")
            .arg(total, lista);
    }

    QStringList &m_lista;
    QSet<QString> m_vistos; // texts of single warnings, for a quick repeat check
    QHash<QString, Grupo> m_grupos;
};

// Values made from a text column, kept by the column's stored bytes: a
// repeated text (a unit, a customer's NIF) is made once.
class TextosVistos {
public:
    template <class Fazer>
    QString texto(const ConsultaSaft &q, int coluna, Fazer fazer)
    {
        const char *d = nullptr;
        int n = 0;
        if (!q.utf8(coluna, d, n))
            return fazer(q.texto(coluna));
        const auto it = m_vistos.constFind(QByteArray::fromRawData(d, n));
        if (it != m_vistos.constEnd())
            return it.value();
        const QString r = fazer(QString::fromUtf8(d, n));
        if (m_vistos.size() < 4096)
            m_vistos.insert(QByteArray(d, n), r);
        return r;
    }

private:
    QHash<QByteArray, QString> m_vistos;
};

// Registries and prepared statements of one export. The registries are
// complete before the file is written; the documents only read them.
struct EstadoSaft {
    explicit EstadoSaft(QStringList &lista) : avisos(lista) {}
    AvisosSaft avisos;
    QString regiao;
    // uid, NUL, code -> article's exemption code, asked for by 0 % lines only.
    QHash<QString, QString> isencoesArtigo;
    ConsultaSaft qIsencaoUid, qIsencaoCodigo;
    QSet<QString> descricoesSemMotivo;
    std::vector<SaftProduto> produtos; // in the file's order
    QMap<QString, EntradaTaxa> taxas;
    QHash<qint64, QString> taxasVistas; // rate in hundredths -> tax code
    QHash<QString, QPair<QString, QString>> isencoes;
    QHash<QString, FichaCliente> fichaClientes;
    QHash<QString, SaftCliente> clientes;
    QStringList ordemClientes;
    TextosVistos unidades, idsClientes;

    ConsultaSaft qOrigem, qLinhasRecibo;
    Caminhada linhasDoc, linhasCm, consultasDoc, pagamentos;
    QString erroLeitura; // the first per-document lookup that failed

    void verLeitura(const ConsultaSaft &q)
    {
        if (erroLeitura.isEmpty() && q.falhou())
            erroLeitura = q.erro();
    }
};

// A customer's id in the file: its NIF without spaces; empty for the final
// consumer.
QString idCliente(const QString &nif)
{
    const QString t = nif.trimmed();
    const QString d = saftSoDigitos(t);
    if (t.isEmpty() || d == kNifCf || d == QLatin1String("0"))
        return QString();
    QString id;
    id.reserve(t.size());
    for (const QChar c : t)
        if (!c.isSpace())
            id.append(c);
    id.truncate(30);
    return id;
}

QString saftRegistarCliente(EstadoSaft &e, const QString &nif, const QString &nome, const QString &morada,
                            const QString &cp, const QString &localidade)
{
    const QString id = idCliente(nif);
    if (id.isEmpty()) {
        if (!e.clientes.contains(kCf)) {
            SaftCliente c;
            c.nif = kNifCf;
            c.nome = QStringLiteral("Consumidor final");
            c.pais = SAFT_DESCONHECIDO;
            e.clientes.insert(kCf, c);
            e.ordemClientes.append(kCf);
        }
        return kCf;
    }
    if (e.clientes.contains(id))
        return id;
    const auto it = e.fichaClientes.constFind(saftSoDigitos(nif.trimmed()));
    const bool temFicha = it != e.fichaClientes.constEnd();
    const auto escolher = [&](const QString &daFicha, const QString &doDoc) {
        const QString f = temFicha ? daFicha.trimmed() : QString();
        return f.isEmpty() ? doDoc.trimmed() : f;
    };
    SaftCliente c;
    c.nif = id;
    c.nome = escolher(temFicha ? it->nome : QString(), nome);
    c.morada = escolher(temFicha ? it->morada : QString(), morada);
    c.cp = escolher(temFicha ? it->cp : QString(), cp);
    c.localidade = escolher(temFicha ? it->localidade : QString(), localidade);
    static const QRegularExpression noveDigitos(QStringLiteral("^\\d{9}$"));
    c.pais = noveDigitos.match(id).hasMatch() ? QStringLiteral("PT") : SAFT_DESCONHECIDO;
    if (temFicha) {
        c.telefone = it->telefone.trimmed();
        c.email = it->email.trimmed();
    }
    e.clientes.insert(id, c);
    e.ordemClientes.append(id);
    return id;
}

// The exemption code of a line's article (by uid, else the first with the code).
QString isencaoDoArtigo(EstadoSaft &e, const QString &uid, const QString &codigo)
{
    const auto ler = [](ConsultaSaft &q, const QString &chave, QString &r) {
        q.ligar(0, chave);
        if (!q.executar() || !q.proxima())
            return false;
        r = q.texto(0).trimmed().toUpper();
        q.terminar();
        return true;
    };
    QString r;
    if (!uid.isEmpty() && ler(e.qIsencaoUid, uid, r))
        return r;
    if (!codigo.isEmpty() && ler(e.qIsencaoCodigo, codigo, r))
        return r;
    return QString();
}

// The product code of a line, from its own (trimmed) uid and code.
QString codigoProduto(const QString &u, const QString &c)
{
    if (!u.isEmpty() && c == QLatin1String("SDR"))
        return QStringLiteral("SDR");
    if (!u.isEmpty())
        return QString(u).remove(QLatin1Char('-')).toLower().left(60);
    if (!c.isEmpty())
        return c.left(60);
    return QStringLiteral("DIVERSOS");
}

// Enters the product first cited by a line (trimmed uid and code) with the
// line's article: by uid, else the first with the code.
void saftRegistarProduto(EstadoSaft &e, const QString &u, const QString &c, const QString &designacao,
                         const RegistoArtigo *a)
{
    const QString p = codigoProduto(u, c);
    const bool doUid = !u.isEmpty() && c != QLatin1String("SDR");
    QString n = p;
    if (doUid) {
        n = a ? a->codigo.trimmed() : QString();
        if (n.isEmpty())
            n = c;
        if (n.isEmpty())
            n = p;
    }
    SaftProduto prod;
    prod.codigo = p;
    prod.desc = a ? a->designacao.trimmed() : QString();
    if (prod.desc.isEmpty())
        prod.desc = designacao.trimmed();
    if (prod.desc.isEmpty())
        prod.desc = p;
    // The validator wants at least two characters.
    if (saftTexto(prod.desc, 200, true).size() < 2)
        prod.desc = prod.desc + QLatin1Char(' ') + p;
    QString tipo = a ? a->saft_tipo.trimmed().toUpper() : QString();
    if (c == QLatin1String("SDR"))
        tipo = QStringLiteral("I");
    static const QStringList tipos = {QStringLiteral("P"), QStringLiteral("S"), QStringLiteral("O"),
                                      QStringLiteral("E"), QStringLiteral("I")};
    if (!tipos.contains(tipo))
        tipo = QStringLiteral("P");
    prod.tipo = tipo;
    prod.grupo = a ? a->familia.trimmed() : QString();
    prod.numero = n.left(60);
    e.produtos.push_back(std::move(prod));
}

QString codigoTaxa(const QString &regiao, double taxa)
{
    struct Candidato {
        const char *codigo;
        double taxa;
    };
    static const QList<Candidato> ma = {{"NOR", 22.0}, {"INT", 12.0}, {"RED", 5.0}, {"RED", 4.0}};
    static const QList<Candidato> ac = {{"NOR", 16.0}, {"INT", 9.0}, {"RED", 4.0}};
    static const QList<Candidato> pt = {{"NOR", 23.0}, {"INT", 13.0}, {"RED", 6.0}};
    const QList<Candidato> &lista = regiao == QLatin1String("PT-MA") ? ma : regiao == QLatin1String("PT-AC") ? ac : pt;
    double melhor = 1000000000.0;
    const char *codigo = "NOR";
    for (const Candidato &c : lista) {
        const double d = std::fabs(c.taxa - taxa);
        if (d < 0.001)
            return QLatin1String(c.codigo);
        if (d < melhor) {
            melhor = d;
            codigo = c.codigo;
        }
    }
    return QLatin1String(codigo);
}

// The 0 % warning names each description once.
void avisarSemMotivo(EstadoSaft &e, const QString &descricao)
{
    if (e.descricoesSemMotivo.contains(descricao))
        return;
    e.descricoesSemMotivo.insert(descricao);
    e.avisos.documento(AvisoIsentoSemMotivo, QString(), QLatin1Char('"') + descricao + QLatin1Char('"'),
                       QStringLiteral("Há linhas a 0% de IVA sem motivo de isenção (ex.: \"%1\") — exportadas como M99. "
                                      "Corrija o motivo no artigo.")
                           .arg(descricao));
}

inline bool espacoAscii(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// codigoProduto on the stored bytes of the uid and the code when both are
// ASCII (the only case where a byte is a character); false otherwise.
bool codigoProdutoAscii(const char *u, int nu, const char *c, int nc, char (&r)[64], int &n)
{
    for (int i = 0; i < nc; ++i)
        if (uchar(c[i]) >= 0x80)
            return false;
    // Trimming stops at a non-ASCII byte, so the uid is checked after it.
    while (nu > 0 && espacoAscii(*u))
        ++u, --nu;
    while (nu > 0 && espacoAscii(u[nu - 1]))
        --nu;
    while (nc > 0 && espacoAscii(*c))
        ++c, --nc;
    while (nc > 0 && espacoAscii(c[nc - 1]))
        --nc;
    n = 0;
    const bool sdr = nc == 3 && std::memcmp(c, "SDR", 3) == 0;
    int i = 0;
    if (nu > 0 && !sdr) {
        // Checked and copied in one walk.
        for (; i < nu && n < 60; ++i) {
            const char b = u[i];
            if (uchar(b) >= 0x80)
                return false;
            if (b != '-')
                r[n++] = b >= 'A' && b <= 'Z' ? char(b + 32) : b;
        }
    }
    for (; i < nu; ++i)
        if (uchar(u[i]) >= 0x80)
            return false;
    if (nu > 0) {
        if (sdr) {
            std::memcpy(r, "SDR", 3);
            n = 3;
        }
    } else if (nc > 0) {
        n = std::min(nc, 60);
        std::memcpy(r, c, size_t(n));
    } else {
        std::memcpy(r, "DIVERSOS", 8);
        n = 8;
    }
    return true;
}

// Columns of the line queries.
enum ColunaLinha { LDoc, LIva, LQuantidade, LValor, LComIva, LCodigo, LDesignacao, LUid, LUnidade, LDesconto, LIsencao, LMencao };

// Lines of one document from a walked line query; soma gets their net total
// by the documents' rounding rule: the line totals of each rate taken out of
// VAT once and rounded to cents (lines without VAT as they are).
QList<SaftLinha> saftLerLinhas(EstadoSaft &e, Caminhada &c, qint64 id, double &soma, bool consulta,
                               const QString &documento)
{
    QList<SaftLinha> r;
    soma = 0.0;
    QVarLengthArray<QPair<qint64, qint64>, 4> centimosPorTaxa; // rate key, line totals in cents
    double semIva = 0.0;
    ConsultaSaft &q = c.q;
    for (; c.em(id); c.avancar()) {
        SaftLinha l;
        l.taxaIva = saftArredondar(q.real(LIva), 2);
        l.quantidadeLinha = std::fabs(q.real(LQuantidade));
        if (!(l.quantidadeLinha > 0))
            l.quantidadeLinha = 1.0;
        const double valor = q.real(LValor);
        bool comIva = true;
        if (!consulta) {
            comIva = q.nulo(LComIva) || q.inteiro32(LComIva) == 1;
        }
        // The products were registered before writing; the code follows from the line alone,
        // made from the stored bytes when they are ASCII.
        const char *bu = nullptr, *bc = nullptr;
        int nu = 0, nc = 0, np = 0;
        char p[64];
        if (q.utf8(LUid, bu, nu) && q.utf8(LCodigo, bc, nc) && codigoProdutoAscii(bu, nu, bc, nc, p, np)) {
            l.codigoProduto = QString::fromLatin1(p, np);
        } else {
            l.uidProduto = q.texto(LUid).trimmed();
            const QString c = q.texto(LCodigo).trimmed();
            if (l.uidProduto.isEmpty() || c == QLatin1String("SDR")) {
                l.codigoProduto = codigoProduto(l.uidProduto, c);
                l.uidProduto.clear();
            }
        }
        l.descricaoProduto = saftTexto(q.texto(LDesignacao), 200, true);
        // The validator wants at least two characters.
        if (l.descricaoProduto.size() < 2) {
            const QString codigoLinha =
                l.uidProduto.isEmpty() ? l.codigoProduto : codigoProduto(l.uidProduto, QString());
            l.descricaoProduto = saftTexto(l.descricaoProduto + QLatin1Char(' ') + codigoLinha, 200, true);
            e.avisos.documento(AvisoDescricaoCurta, QString(), documento,
                               QStringLiteral("Documento %1: descrição de linha com menos de 2 caracteres — completada "
                                              "com o código do artigo.")
                                   .arg(documento));
        }
        l.unidadeMedida = e.unidades.texto(q, LUnidade, [](const QString &t) {
            const QString u = saftTexto(t, 20, false);
            return u.isEmpty() ? QStringLiteral("UN") : u;
        });
        const double divisor = comIva ? 1.0 + l.taxaIva / 100.0 : 1.0;
        l.valorLinha = std::fabs(valor) / divisor;
        l.precoUnitario = l.valorLinha / l.quantidadeLinha;
        l.regiaoFiscal = e.regiao;
        const double desconto = q.real(LDesconto);
        l.descontoLinha = desconto != 0.0 ? std::fabs(desconto) / divisor : 0.0;
        // Region is fixed per export and the code follows from the rate.
        const qint64 centesimos = qint64(std::llround(l.taxaIva * 100.0));
        auto taxa = e.taxasVistas.constFind(centesimos);
        if (taxa != e.taxasVistas.constEnd()) {
            l.codigoTaxa = taxa.value();
        } else {
            l.codigoTaxa = std::fabs(l.taxaIva) < 0.0001 ? QStringLiteral("ISE") : codigoTaxa(e.regiao, l.taxaIva);
            e.taxasVistas.insert(centesimos, l.codigoTaxa);
            const QString chave = QStringLiteral("%1|%2|%3").arg(l.regiaoFiscal, l.codigoTaxa,
                                                                 QString::number(l.taxaIva, 'f', 2));
            e.taxas.insert(chave, EntradaTaxa{l.regiaoFiscal, l.codigoTaxa, l.taxaIva});
        }
        if (l.codigoTaxa == QLatin1String("ISE")) {
            const QString codigo = q.texto(LCodigo);
            if (codigo == QLatin1String("SDR")) {
                l.codigoIsencao = QStringLiteral("M99");
                l.motivoIsencao = QStringLiteral("Não sujeito - DL n.º 152-D/2017, de 11 de dezembro");
            } else {
                QString c = consulta ? QString() : q.texto(LIsencao).trimmed().toUpper();
                if (c.isEmpty()) {
                    const QString u = q.texto(LUid).trimmed();
                    const QString chave = u + QChar(0) + codigo;
                    auto it = e.isencoesArtigo.constFind(chave);
                    if (it == e.isencoesArtigo.constEnd())
                        it = e.isencoesArtigo.insert(chave, isencaoDoArtigo(e, u, codigo));
                    c = it.value();
                }
                if (c.isEmpty()) {
                    avisarSemMotivo(e, l.descricaoProduto.left(40));
                    c = QStringLiteral("M99");
                }
                static const QRegularExpression formaCodigo(QStringLiteral("^M[0-9]{2}$"));
                if (!formaCodigo.match(c).hasMatch()) {
                    e.avisos.documento(AvisoIsencaoInvalida, c, documento,
                                       QStringLiteral("Documento %1: código de isenção \"%2\" inválido.").arg(documento, c));
                    avisarSemMotivo(e, l.descricaoProduto.left(40));
                    c = QStringLiteral("M99");
                }
                QString motivo;
                const auto it = e.isencoes.constFind(c);
                if (it != e.isencoes.constEnd()) {
                    motivo = it->first.isEmpty() ? it->second : it->first;
                } else if (!consulta) {
                    motivo = q.texto(LMencao);
                }
                if (motivo.isEmpty())
                    motivo = QStringLiteral("Isento");
                // The validator wants at least six characters.
                if (saftTexto(motivo, 60, true).size() < 6) {
                    e.avisos.documento(AvisoMotivoCurto, motivo, documento,
                                       QStringLiteral("Documento %1: motivo de isenção \"%2\" demasiado curto — "
                                                      "substituído.")
                                           .arg(documento, motivo));
                    const auto m = e.isencoes.constFind(c);
                    const QString doMapa = m != e.isencoes.constEnd() ? m->second : QString();
                    motivo = saftTexto(doMapa, 60, false).size() >= 6 ? doMapa : QStringLiteral("Isento");
                }
                l.codigoIsencao = c;
                l.motivoIsencao = motivo.left(60);
            }
        }
        if (comIva) {
            const qint64 chave = qint64(std::llround(l.taxaIva * 100.0));
            const qint64 centimos = std::llround(std::fabs(valor) * 100.0);
            auto t = std::find_if(centimosPorTaxa.begin(), centimosPorTaxa.end(),
                                  [chave](const QPair<qint64, qint64> &p) { return p.first == chave; });
            if (t == centimosPorTaxa.end())
                centimosPorTaxa.append({chave, centimos});
            else
                t->second += centimos;
        } else {
            semIva += saftArredondar(l.valorLinha, 6);
        }
        r.append(std::move(l));
    }
    qint64 base = 0;
    for (const QPair<qint64, qint64> &t : centimosPorTaxa)
        base += FiscalManager::baseCentimos(t.second, double(t.first) / 100.0);
    soma = double(base) / 100.0 + semIva;
    return r;
}

QString assinaturaBase64(const QByteArray &b, int v, QString &controlo)
{
    if (b.isEmpty()) {
        controlo = QStringLiteral("0");
        return QStringLiteral("0");
    }
    controlo = QString::number(v < 1 ? 1 : v);
    return QString::fromLatin1(b.toBase64());
}

int mesDe(const QString &data)
{
    if (data.size() >= 7) {
        const char16_t a = data.at(5).unicode(), b = data.at(6).unicode();
        if (a >= u'0' && a <= u'9' && b >= u'0' && b <= u'9')
            return (a - u'0') * 10 + (b - u'0');
    }
    bool ok = false;
    const int m = data.mid(5, 2).toInt(&ok);
    return ok ? m : 0;
}

QString numeroDoc(const QString &tipo, const QString &serie, qint64 numero)
{
    char b[24];
    const int n = int(std::to_chars(b, b + sizeof b, numero).ptr - b);
    QString r;
    r.reserve(tipo.size() + serie.size() + 2 + n);
    r.append(tipo).append(QLatin1Char(' ')).append(serie).append(QLatin1Char('/')).append(QLatin1String(b, n));
    return r;
}

// Columns of the sales document query.
enum ColunaDoc {
    DocId, DocTipo, DocSerie, DocNumero, DocAnulado, DocTotValor,
    DocTotLiquido, DocChave, DocVersaoChave, DocAtcud, DocData, DocDataSistema,
    DocHora, DocOperador, DocContribuinte, DocNome, DocMorada, DocCp,
    DocLocalidade, DocOrigemUid, DocFormaPag, DocObs, DocMotivoNc, DocGtRef,
    DocGtData, DocUid
};

// Builds one sales document from its row; false when it has no lines.
bool lerDocumentoVenda(EstadoSaft &e, const ConsultaSaft &q, SaftDocumento &d, bool &anulado)
{
    const auto v = [&](ColunaDoc n) { return q.texto(n); };
    const qint64 id = q.inteiro(DocId);
    const QString tipo = v(DocTipo);
    d.numeroDocumento = numeroDoc(tipo, v(DocSerie), q.inteiro(DocNumero));
    // The walked rows of this document are taken even when it is skipped.
    QList<QPair<QString, QString>> refs;
    for (ConsultaSaft &c = e.consultasDoc.q; e.consultasDoc.em(id); e.consultasDoc.avancar()) {
        QString t = c.texto(1);
        if (t.isEmpty())
            t = QStringLiteral("CM");
        refs.append({numeroDoc(t, c.texto(2), c.inteiro(3)), c.texto(4).left(10)});
    }
    QList<QPair<QString, double>> pagamentos;
    const bool comPagamentos = tipo == QLatin1String("FR") || tipo == QLatin1String("FS");
    for (ConsultaSaft &p = e.pagamentos.q; e.pagamentos.em(id); e.pagamentos.avancar()) {
        if (!comPagamentos)
            continue;
        const int m = p.inteiro32(1);
        const QString mec = m == 1 ? QStringLiteral("CD") : m == 2 ? QStringLiteral("NU") : QStringLiteral("OU");
        pagamentos.append({mec, p.real(2)});
    }
    double soma = 0.0;
    d.linhasDoc = saftLerLinhas(e, e.linhasDoc, id, soma, false, d.numeroDocumento);
    if (d.linhasDoc.isEmpty()) {
        e.avisos.documento(AvisoSemLinhas, QString(), d.numeroDocumento,
                           QStringLiteral("Documento %1 sem linhas — ignorado.").arg(d.numeroDocumento));
        return false;
    }
    anulado = q.inteiro32(DocAnulado) == 1;
    d.totalBruto = saftArredondar(std::fabs(q.real(DocTotValor)), 2);
    d.totalLiquido = saftArredondar(soma, 2);
    d.totalImposto = saftArredondar(d.totalBruto - d.totalLiquido, 2);
    const double gravado = saftArredondar(std::fabs(q.real(DocTotLiquido)), 2);
    // Compared in whole cents: a difference of exactly 2 cents is no warning.
    if (std::llabs(std::llround(d.totalLiquido * 100.0) - std::llround(gravado * 100.0)) > 2) {
        const QString linhas = saftDinheiro(std::fabs(d.totalLiquido)), total = saftDinheiro(gravado);
        e.avisos.documento(AvisoBaseDifere, QString(),
                           QStringLiteral("%1: %2 ≠ %3").arg(d.numeroDocumento, linhas, total),
                           QStringLiteral("Documento %1: base tributável das linhas (%2) difere do total gravado (%3).")
                               .arg(d.numeroDocumento, linhas, total));
    }
    d.assinatura = q.bytes(DocChave);
    const int versao = q.inteiro32(DocVersaoChave);
    if (d.assinatura.isEmpty())
        d.hashAssinatura = assinaturaBase64(d.assinatura, versao, d.controloHash);
    else
        d.controloHash = QString::number(versao < 1 ? 1 : versao);
    d.codigoAtcud = v(DocAtcud).trimmed();
    if (d.codigoAtcud.isEmpty())
        d.codigoAtcud = QStringLiteral("0");
    d.situacao = anulado ? QStringLiteral("A") : QStringLiteral("N");
    d.dataDocumento = v(DocData).left(10);
    d.mesPeriodo = mesDe(d.dataDocumento);
    const QString dSys = v(DocDataSistema);
    d.dataSistema = saftDataHora(dSys.isEmpty() ? d.dataDocumento : dSys, v(DocHora));
    d.dataSituacao = d.dataSistema;
    d.operadorOrigem = QString::number(q.inteiro(DocOperador));
    // The customers are registered: a NIF seen before gives its id at once.
    d.clienteId = e.idsClientes.texto(q, DocContribuinte, [&](const QString &nif) {
        return saftRegistarCliente(e, nif, v(DocNome), v(DocMorada), v(DocCp), v(DocLocalidade));
    });
    d.tipoDocumento = tipo;
    d.ladoDebito = tipo == QLatin1String("NC");
    if (tipo == QLatin1String("NC") || tipo == QLatin1String("ND")) {
        const QString origem = v(DocOrigemUid).trimmed();
        if (!origem.isEmpty()) {
            e.qOrigem.ligar(0, origem);
            if (e.qOrigem.executar() && e.qOrigem.proxima())
                d.referenciaOrigem = numeroDoc(e.qOrigem.texto(0), e.qOrigem.texto(1), e.qOrigem.inteiro(2));
            e.verLeitura(e.qOrigem);
        }
        if (d.referenciaOrigem.isEmpty()) {
            static const QRegularExpression ref(QStringLiteral("([A-Z]{2} [^ /]+/\\d+)"));
            const QRegularExpressionMatch m =
                ref.match(v(DocFormaPag) + QLatin1Char(' ') + v(DocObs));
            if (m.hasMatch())
                d.referenciaOrigem = m.captured(1);
        }
        if (d.referenciaOrigem.isEmpty())
            e.avisos.documento(AvisoNcSemReferencia, QString(), d.numeroDocumento,
                               QStringLiteral("Nota de crédito %1 sem referência ao documento de origem.")
                                   .arg(d.numeroDocumento));
        QString motivo = v(DocMotivoNc).trimmed();
        if (motivo.isEmpty())
            motivo = v(DocFormaPag);
        if (motivo.isEmpty())
            motivo = QStringLiteral("Anulação");
        d.motivoNota = saftTexto(motivo, 50, true);
    }
    d.referenciasEncomenda.swap(refs);
    const QString gt = v(DocGtRef).trimmed();
    if (!gt.isEmpty())
        d.referenciasEncomenda.append({gt, v(DocGtData).left(10)});
    d.pagamentosDoc.swap(pagamentos);
    return true;
}

// Columns of the consultation query.
enum ColunaCm { CmId, CmTipo, CmSerie, CmNumero, CmAnulado, CmConsolidada, CmTotValor, CmChave, CmVersaoChave,
                CmAtcud, CmData, CmDataSistema, CmHora, CmOperador };

// Builds one table consultation from its row; false when it has no lines.
bool lerConsulta(EstadoSaft &e, const ConsultaSaft &q, SaftDocumento &d)
{
    d.tipoDocumento = QStringLiteral("CM");
    QString tipo = q.texto(CmTipo);
    if (tipo.isEmpty())
        tipo = QStringLiteral("CM");
    d.numeroDocumento = numeroDoc(tipo, q.texto(CmSerie), q.inteiro(CmNumero));
    double soma = 0.0;
    d.linhasDoc = saftLerLinhas(e, e.linhasCm, q.inteiro(CmId), soma, true, d.numeroDocumento);
    if (d.linhasDoc.isEmpty()) {
        e.avisos.documento(AvisoCmSemLinhas, QString(), d.numeroDocumento,
                           QStringLiteral("Consulta de mesa %1 sem linhas — ignorada.").arg(d.numeroDocumento));
        return false;
    }
    d.situacao = q.inteiro32(CmAnulado) == 1       ? QStringLiteral("A")
                 : q.inteiro32(CmConsolidada) == 1 ? QStringLiteral("F")
                                                   : QStringLiteral("N");
    d.totalBruto = saftArredondar(std::fabs(q.real(CmTotValor)), 2);
    d.totalLiquido = saftArredondar(soma, 2);
    d.totalImposto = saftArredondar(d.totalBruto - d.totalLiquido, 2);
    d.hashAssinatura = assinaturaBase64(q.bytes(CmChave), q.inteiro32(CmVersaoChave), d.controloHash);
    d.codigoAtcud = q.texto(CmAtcud).trimmed();
    if (d.codigoAtcud.isEmpty())
        d.codigoAtcud = QStringLiteral("0");
    d.dataDocumento = q.texto(CmData).left(10);
    d.mesPeriodo = mesDe(d.dataDocumento);
    const QString dSys = q.texto(CmDataSistema);
    d.dataSistema = saftDataHora(dSys.isEmpty() ? d.dataDocumento : dSys, q.texto(CmHora));
    d.dataSituacao = d.dataSistema;
    d.operadorOrigem = QString::number(q.inteiro(CmOperador));
    d.clienteId = saftRegistarCliente(e, QString(), QString(), QString(), QString(), QString());
    return true;
}

// Columns of the receipt query.
enum ColunaRecibo { RecId, RecTipo, RecSerie, RecNumero, RecAnulado, RecValor, RecAtcud, RecData, RecHora,
                    RecOperador, RecFormaPag, RecContribuinte, RecNome };

// Builds one receipt from its row; false when it has no lines.
bool lerRecibo(EstadoSaft &e, const ConsultaSaft &q, SaftRecibo &r)
{
    QString tipo = q.texto(RecTipo);
    if (tipo.isEmpty())
        tipo = QStringLiteral("RG");
    r.numeroRecibo = numeroDoc(tipo, q.texto(RecSerie), q.inteiro(RecNumero));
    const QString dataRecibo = q.texto(RecData);
    e.qLinhasRecibo.ligar(0, q.inteiro(RecId));
    if (e.qLinhasRecibo.executar()) {
        ConsultaSaft &l = e.qLinhasRecibo;
        while (l.proxima()) {
            SaftReciboLinha rl;
            QString ref = l.texto(0).trimmed();
            if (ref.isEmpty() && !l.texto(3).isEmpty())
                ref = numeroDoc(l.texto(3), l.texto(4), l.inteiro(5));
            rl.documentoOrigem = ref.isEmpty() ? SAFT_DESCONHECIDO : ref;
            const QString dFat = l.texto(2);
            rl.dataFatura = (dFat.isEmpty() ? dataRecibo : dFat).left(10);
            rl.valorAlocado = std::fabs(l.real(1));
            r.linhasRecibo.append(rl);
        }
    }
    e.verLeitura(e.qLinhasRecibo);
    if (r.linhasRecibo.isEmpty()) {
        e.avisos.documento(AvisoReciboSemLinhas, QString(), r.numeroRecibo,
                           QStringLiteral("Recibo %1 sem linhas — ignorado.").arg(r.numeroRecibo));
        return false;
    }
    r.situacaoRecibo = q.inteiro32(RecAnulado) == 1 ? QStringLiteral("A") : QStringLiteral("N");
    r.valorRecibo = saftArredondar(std::fabs(q.real(RecValor)), 2);
    r.atcudRecibo = q.texto(RecAtcud).trimmed();
    if (r.atcudRecibo.isEmpty())
        r.atcudRecibo = QStringLiteral("0");
    r.dataTransacao = dataRecibo.left(10);
    r.periodoRecibo = mesDe(r.dataTransacao);
    r.dataSistemaRecibo = saftDataHora(r.dataTransacao, q.texto(RecHora));
    r.operadorRecibo = QString::number(q.inteiro(RecOperador));
    const int f = q.inteiro32(RecFormaPag);
    r.mecanismoPagamento = f == 1 ? QStringLiteral("CD") : f == 2 ? QStringLiteral("NU") : QStringLiteral("OU");
    r.clienteRecibo = saftRegistarCliente(e, q.texto(RecContribuinte), q.texto(RecNome), QString(), QString(),
                                          QString());
    return true;
}

// ---- writing ----

// Element names are string literals; their QString is made once.
const QString &nomeElemento(const char *nome)
{
    static QHash<const char *, QString> nomes;
    auto it = nomes.constFind(nome);
    if (it == nomes.constEnd())
        it = nomes.insert(nome, QString::fromLatin1(nome));
    return it.value();
}

template <class W>
void el(W &w, const char *nome, const QString &texto)
{
    w.writeTextElement(nomeElemento(nome), saftXmlSeguro(texto));
}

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

    void abrir(const char *nome)
    {
        if (!terminarInicio(false))
            indentar(m_base + m_pilha.size());
        m_pilha.append(nome);
        *reservar(1) = '<';
        ++m_pos;
        ascii(nome, qstrlen(nome));
        m_emInicio = m_ultimoFoiInicio = true;
    }
    void fechar()
    {
        if (m_pilha.isEmpty())
            return;
        if (m_emInicio) {
            ascii("/>", 2);
            m_ultimoFoiInicio = m_emInicio = false;
            m_pilha.removeLast();
            return;
        }
        if (!terminarInicio(false) && !m_ultimoFoiInicio)
            indentar(m_base + m_pilha.size() - 1);
        m_ultimoFoiInicio = false;
        const char *nome = m_pilha.last();
        const qsizetype n = qstrlen(nome);
        char *p = reservar(n + 3);
        *p++ = '<';
        *p++ = '/';
        std::memcpy(p, nome, n);
        p[n] = '>';
        m_pos += n + 3;
        m_pilha.removeLast();
    }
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
    void codigoUid(NomeEl nome, QStringView uid)
    {
        char b[60];
        int n = 0;
        for (const QChar c : uid) {
            const char16_t u = c.unicode();
            if (u == u'-')
                continue;
            if (u >= 0x80 || u < 0x20 || u == u'<' || u == u'>' || u == u'&' || u == u'"') {
                texto(nome, QString(uid.toString()).remove(QLatin1Char('-')).toLower().left(60));
                return;
            }
            if (n == 60)
                break;
            b[n++] = char(u >= u'A' && u <= u'Z' ? u + 32 : u);
        }
        ascii(nome, b, n);
    }
    // An element holding bytes in Base64 (as QByteArray::toBase64).
    void base64(NomeEl nome, const QByteArray &b)
    {
        static const char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        abrirFolha(nome.p, nome.n);
        const auto *u = reinterpret_cast<const uchar *>(b.constData());
        const qsizetype n = b.size();
        char *p = reservar((n + 2) / 3 * 4);
        char *const inicio = p;
        qsizetype i = 0;
        for (; i + 2 < n; i += 3) {
            const quint32 v = quint32(u[i]) << 16 | quint32(u[i + 1]) << 8 | u[i + 2];
            *p++ = alfabeto[v >> 18];
            *p++ = alfabeto[(v >> 12) & 63];
            *p++ = alfabeto[(v >> 6) & 63];
            *p++ = alfabeto[v & 63];
        }
        if (i < n) {
            const quint32 v = quint32(u[i]) << 16 | (i + 1 < n ? quint32(u[i + 1]) << 8 : 0);
            *p++ = alfabeto[v >> 18];
            *p++ = alfabeto[(v >> 12) & 63];
            *p++ = i + 1 < n ? alfabeto[(v >> 6) & 63] : '=';
            *p++ = '=';
        }
        m_pos += p - inicio;
        fecharFolha(nome.p, nome.n);
    }
    void inteiro(NomeEl nome, qint64 v)
    {
        char b[24];
        ascii(nome, b, formatarInteiro(b, v));
    }
    // As saftDinheiro.
    void dinheiro(NomeEl nome, double v)
    {
        char b[32];
        const int n = formatarFixo(b, saftArredondar(v, 2), 2, 2);
        if (n < 0)
            texto(nome, saftDinheiro(v));
        else
            ascii(nome, b, n);
    }
    // As saftDecimal.
    void decimal(NomeEl nome, double v)
    {
        char b[32];
        const int n = formatarFixo(b, saftArredondar(std::fabs(v), 6), 6, 2);
        if (n < 0)
            texto(nome, saftDecimal(v));
        else
            ascii(nome, b, n);
    }

    // Writes the buffer out once it is full (or always when forcar).
    bool despejar(bool forcar)
    {
        if (!forcar && m_pos < kBloco)
            return m_ok;
        if (m_destino && m_ok && m_pos > 0 && m_destino->write(m_buf.data(), m_pos) != m_pos)
            m_ok = false;
        m_pos = 0;
        return m_ok;
    }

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
    bool terminarInicio(bool conteudo)
    {
        const bool escrito = m_escrito;
        m_escrito = conteudo;
        if (!m_emInicio)
            return escrito;
        *reservar(1) = '>';
        ++m_pos;
        m_emInicio = false;
        return escrito;
    }
    void indentar(qsizetype nivel)
    {
        char *p = reservar(1 + 2 * nivel);
        *p = '\n';
        std::memset(p + 1, ' ', 2 * nivel);
        m_pos += 1 + 2 * nivel;
    }
    // ASCII characters copied to the output unchanged: printable, not escaped.
    static constexpr auto kSimples = [] {
        std::array<bool, 128> r{};
        for (int c = 0x20; c < 0x7F; ++c)
            r[size_t(c)] = c != '<' && c != '>' && c != '&' && c != '"';
        r[0x7F] = true;
        return r;
    }();
    // saftXmlSeguro, escaping and codificarWindows1252 in one walk.
    void codificar(QStringView t)
    {
        const char16_t *u = t.utf16();
        const qsizetype n = t.size();
        char *p = reservar(6 * n);
        char *const inicio = p;
        for (qsizetype i = 0; i < n; ++i) {
            // Runs of characters written as they are, one byte each.
            while (i < n && u[i] < 0x80 && kSimples[u[i]]) {
                *p++ = char(u[i]);
                ++i;
            }
            if (i == n)
                break;
            const char16_t c = u[i];
            if (c < 0x80) {
                if (c >= 0x20) {
                    switch (c) {
                    case u'<':
                        std::memcpy(p, "&lt;", 4);
                        p += 4;
                        break;
                    case u'>':
                        std::memcpy(p, "&gt;", 4);
                        p += 4;
                        break;
                    case u'&':
                        std::memcpy(p, "&amp;", 5);
                        p += 5;
                        break;
                    case u'"':
                        std::memcpy(p, "&quot;", 6);
                        p += 6;
                        break;
                    default:
                        *p++ = char(c);
                    }
                } else if (c == 0x09 || c == 0x0A || c == 0x0D) {
                    *p++ = char(c);
                }
            } else if (c >= 0xA0 && c <= 0xFF) {
                *p++ = char(c);
            } else if (c == 0xFFFE || c == 0xFFFF || QChar::isLowSurrogate(c)) {
                continue;
            } else if (QChar::isHighSurrogate(c)) {
                if (i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
                    *p++ = byteWindows1252(c);
                    *p++ = byteWindows1252(u[i + 1]);
                    ++i;
                }
            } else {
                *p++ = byteWindows1252(c);
            }
        }
        m_pos += p - inicio;
    }
    static int formatarInteiro(char *b, qint64 v)
    {
        char t[24];
        int n = 0;
        quint64 a = v < 0 ? 0 - quint64(v) : quint64(v);
        do {
            t[n++] = char('0' + a % 10);
            a /= 10;
        } while (a);
        int k = 0;
        if (v < 0)
            b[k++] = '-';
        while (n)
            b[k++] = t[--n];
        return k;
    }
    // Fixed-point text of a value already rounded to casas decimals, trailing
    // zeros cut down to minimo decimals; -1 when out of the exact range.
    static int formatarFixo(char *b, double v, int casas, int minimo)
    {
        static const double escala[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6};
        if (!(std::fabs(v) < 1e8))
            return -1;
        const qint64 k = std::llround(v * escala[casas]);
        const quint64 a = quint64(k < 0 ? -k : k);
        const quint64 div = quint64(escala[casas]);
        int n = 0;
        if (k < 0)
            b[n++] = '-';
        n += formatarInteiro(b + n, qint64(a / div));
        b[n++] = '.';
        quint64 f = a % div;
        char d[8];
        for (int i = casas - 1; i >= 0; --i) {
            d[i] = char('0' + f % 10);
            f /= 10;
        }
        int usar = casas;
        while (usar > minimo && d[usar - 1] == '0')
            --usar;
        std::memcpy(b + n, d, usar);
        return n + usar;
    }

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

void saftEscreverLinha(EscritorSaft &w, int numero, const SaftLinha &l, const SaftDocumento &d, bool nota)
{
    w.abrir("Line");
    w.inteiro("LineNumber", numero);
    for (const auto &ref : d.referenciasEncomenda) {
        w.abrir("OrderReferences");
        w.texto("OriginatingON", saftTexto(ref.first, 60, true));
        if (!ref.second.isEmpty())
            w.texto("OrderDate", ref.second);
        w.fechar();
    }
    if (l.uidProduto.isEmpty())
        w.texto("ProductCode", l.codigoProduto);
    else
        w.codigoUid("ProductCode", l.uidProduto);
    w.texto("ProductDescription", l.descricaoProduto);
    w.decimal("Quantity", l.quantidadeLinha);
    w.texto("UnitOfMeasure", l.unidadeMedida);
    w.decimal("UnitPrice", l.precoUnitario);
    w.texto("TaxPointDate", d.dataDocumento);
    if (nota) {
        w.abrir("References");
        if (!d.referenciaOrigem.isEmpty())
            w.texto("Reference", saftTexto(d.referenciaOrigem, 60, true));
        w.texto("Reason", d.motivoNota);
        w.fechar();
    }
    w.texto("Description", l.descricaoProduto);
    w.decimal(d.ladoDebito ? NomeEl("DebitAmount") : NomeEl("CreditAmount"), l.valorLinha);
    w.abrir("Tax");
    w.ascii("TaxType", "IVA", 3);
    w.texto("TaxCountryRegion", l.regiaoFiscal);
    w.texto("TaxCode", l.codigoTaxa);
    w.dinheiro("TaxPercentage", std::fabs(l.taxaIva));
    w.fechar();
    if (!l.codigoIsencao.isEmpty()) {
        w.texto("TaxExemptionReason", l.motivoIsencao);
        w.texto("TaxExemptionCode", l.codigoIsencao);
    }
    if (l.descontoLinha > 0.004)
        w.dinheiro("SettlementAmount", std::fabs(l.descontoLinha));
    w.fechar();
}

void escreverLinhas(EscritorSaft &w, const SaftDocumento &d)
{
    const bool nota = d.tipoDocumento == QLatin1String("NC") || d.tipoDocumento == QLatin1String("ND");
    for (int i = 0; i < d.linhasDoc.size(); ++i)
        saftEscreverLinha(w, i + 1, d.linhasDoc.at(i), d, nota);
}

void escreverTotais(EscritorSaft &w, const SaftDocumento &d)
{
    w.abrir("DocumentTotals");
    w.dinheiro("TaxPayable", std::fabs(d.totalImposto));
    w.dinheiro("NetTotal", std::fabs(d.totalLiquido));
    w.dinheiro("GrossTotal", std::fabs(d.totalBruto));
    for (const auto &p : d.pagamentosDoc) {
        w.abrir("Payment");
        w.texto("PaymentMechanism", p.first);
        w.dinheiro("PaymentAmount", std::fabs(p.second));
        w.texto("PaymentDate", d.dataDocumento);
        w.fechar();
    }
    w.fechar();
}

void escreverFatura(EscritorSaft &w, const SaftDocumento &d)
{
    w.abrir("Invoice");
    w.texto("InvoiceNo", d.numeroDocumento);
    w.texto("ATCUD", saftTexto(d.codigoAtcud, 100, true));
    w.abrir("DocumentStatus");
    w.texto("InvoiceStatus", d.situacao);
    w.texto("InvoiceStatusDate", d.dataSituacao);
    if (d.situacao == QLatin1String("A"))
        w.ascii("Reason", "Anulado");
    w.texto("SourceID", d.operadorOrigem);
    w.ascii("SourceBilling", "P", 1);
    w.fechar();
    if (d.assinatura.isEmpty())
        w.texto("Hash", d.hashAssinatura);
    else
        w.base64("Hash", d.assinatura);
    w.texto("HashControl", d.controloHash);
    w.inteiro("Period", d.mesPeriodo);
    w.texto("InvoiceDate", d.dataDocumento);
    w.texto("InvoiceType", d.tipoDocumento);
    w.abrir("SpecialRegimes");
    w.ascii("SelfBillingIndicator", "0", 1);
    w.ascii("CashVATSchemeIndicator", "0", 1);
    w.ascii("ThirdPartiesBillingIndicator", "0", 1);
    w.fechar();
    w.texto("SourceID", d.operadorOrigem);
    w.texto("SystemEntryDate", d.dataSistema);
    w.texto("CustomerID", d.clienteId);
    escreverLinhas(w, d);
    escreverTotais(w, d);
    w.fechar();
}

void escreverConsulta(EscritorSaft &w, const SaftDocumento &d)
{
    w.abrir("WorkDocument");
    w.texto("DocumentNumber", d.numeroDocumento);
    w.texto("ATCUD", saftTexto(d.codigoAtcud, 100, true));
    w.abrir("DocumentStatus");
    w.texto("WorkStatus", d.situacao);
    w.texto("WorkStatusDate", d.dataSituacao);
    w.texto("SourceID", d.operadorOrigem);
    w.ascii("SourceBilling", "P", 1);
    w.fechar();
    if (d.assinatura.isEmpty())
        w.texto("Hash", d.hashAssinatura);
    else
        w.base64("Hash", d.assinatura);
    w.texto("HashControl", d.controloHash);
    w.inteiro("Period", d.mesPeriodo);
    w.texto("WorkDate", d.dataDocumento);
    w.ascii("WorkType", "CM", 2);
    w.texto("SourceID", d.operadorOrigem);
    w.texto("SystemEntryDate", d.dataSistema);
    w.texto("CustomerID", d.clienteId);
    escreverLinhas(w, d);
    escreverTotais(w, d);
    w.fechar();
}

void escreverRecibo(EscritorSaft &w, const SaftRecibo &r)
{
    w.abrir("Payment");
    w.texto("PaymentRefNo", r.numeroRecibo);
    w.texto("ATCUD", saftTexto(r.atcudRecibo, 100, true));
    w.inteiro("Period", r.periodoRecibo);
    w.texto("TransactionDate", r.dataTransacao);
    w.ascii("PaymentType", "RG", 2);
    w.abrir("DocumentStatus");
    w.texto("PaymentStatus", r.situacaoRecibo);
    w.texto("PaymentStatusDate", r.dataSistemaRecibo);
    w.texto("SourceID", r.operadorRecibo);
    w.ascii("SourcePayment", "P", 1);
    w.fechar();
    w.abrir("PaymentMethod");
    w.texto("PaymentMechanism", r.mecanismoPagamento);
    w.dinheiro("PaymentAmount", std::fabs(r.valorRecibo));
    w.texto("PaymentDate", r.dataTransacao);
    w.fechar();
    w.texto("SourceID", r.operadorRecibo);
    w.texto("SystemEntryDate", r.dataSistemaRecibo);
    w.texto("CustomerID", r.clienteRecibo);
    for (int i = 0; i < r.linhasRecibo.size(); ++i) {
        const SaftReciboLinha &l = r.linhasRecibo.at(i);
        w.abrir("Line");
        w.inteiro("LineNumber", i + 1);
        w.abrir("SourceDocumentID");
        w.texto("OriginatingON", saftTexto(l.documentoOrigem, 60, true));
        w.texto("InvoiceDate", l.dataFatura);
        w.fechar();
        w.dinheiro("CreditAmount", std::fabs(l.valorAlocado));
        w.fechar();
    }
    w.abrir("DocumentTotals");
    w.ascii("TaxPayable", "0.00", 4);
    w.dinheiro("NetTotal", std::fabs(r.valorRecibo));
    w.dinheiro("GrossTotal", std::fabs(r.valorRecibo));
    w.fechar();
    w.fechar();
}

// Text of the writer turned into Windows-1252 bytes on the output device.
class SaidaSaft {
public:
    explicit SaidaSaft(QIODevice *destino, bool declaracao = true) : m_destino(destino), m_primeiro(declaracao) {}
    QString texto;
    bool despejar(bool forcar)
    {
        if (!forcar && texto.size() < 65536)
            return m_ok;
        if (m_primeiro) {
            texto = substituirDeclaracaoWindows1252(texto);
            m_primeiro = false;
        }
        if (m_destino && m_ok) {
            const QByteArray b = codificarWindows1252(texto);
            if (m_destino->write(b) != b.size())
                m_ok = false;
        }
        texto.clear();
        return m_ok;
    }
    void falhou() { m_ok = false; }

private:
    QIODevice *m_destino;
    bool m_primeiro = true;
    bool m_ok = true;
};

// Both flush the text to the output as they go, so memory stays flat.
void escreverClientes(QXmlStreamWriter &w, SaidaSaft &s, const EstadoSaft &e)
{
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    for (const QString &id : e.ordemClientes) {
        const SaftCliente &c = e.clientes[id];
        w.writeStartElement(QStringLiteral("Customer"));
        el(w, "CustomerID", id);
        el(w, "AccountID", SAFT_DESCONHECIDO);
        el(w, "CustomerTaxID", c.nif);
        el(w, "CompanyName", saftTexto(c.nome, 100, true));
        w.writeStartElement(QStringLiteral("BillingAddress"));
        el(w, "AddressDetail", saftTexto(c.morada, 210, true));
        el(w, "City", saftTexto(c.localidade, 50, true));
        QString cp = c.pais == QLatin1String("PT") ? saftCodigoPostal(c.cp) : saftTexto(c.cp, 20, false);
        el(w, "PostalCode", cp.isEmpty() ? SAFT_DESCONHECIDO : cp);
        el(w, "Country", c.pais);
        w.writeEndElement();
        if (!c.telefone.isEmpty())
            el(w, "Telephone", saftTexto(c.telefone, 20, true));
        if (email.match(c.email).hasMatch())
            el(w, "Email", saftTexto(c.email, 254, true));
        el(w, "SelfBillingIndicator", QStringLiteral("0"));
        w.writeEndElement();
        s.despejar(false);
    }
}

// The products follow the customers (every document cites one, so there is a
// customer whenever there is a product): the stream writer's last element is
// a closed one, as it would be after a product of its own.
void escreverProdutosETaxas(QXmlStreamWriter &w, SaidaSaft &s, QIODevice *destino, const EstadoSaft &e)
{
    if (!e.produtos.empty()) {
        s.despejar(true);
        EscritorSaft x(destino, 2);
        for (const SaftProduto &prod : e.produtos) {
            const QString &p = prod.codigo;
            x.abrir("Product");
            x.texto("ProductType", prod.tipo.isEmpty() ? QStringLiteral("P") : prod.tipo);
            x.texto("ProductCode", p);
            if (!prod.grupo.isEmpty())
                x.texto("ProductGroup", saftTexto(prod.grupo, 50, true));
            x.texto("ProductDescription", saftTexto(prod.desc, 200, true));
            x.texto("ProductNumberCode", prod.numero.isEmpty() ? p : prod.numero);
            x.fechar();
            x.despejar(false);
        }
        if (!x.despejar(true))
            s.falhou();
    }
    if (e.taxas.isEmpty())
        return;
    w.writeStartElement(QStringLiteral("TaxTable"));
    for (const EntradaTaxa &t : e.taxas) {
        w.writeStartElement(QStringLiteral("TaxTableEntry"));
        el(w, "TaxType", QStringLiteral("IVA"));
        el(w, "TaxCountryRegion", t.regiao);
        el(w, "TaxCode", t.codigo);
        const QString desc = t.codigo == QLatin1String("NOR")   ? QStringLiteral("Taxa Normal")
                             : t.codigo == QLatin1String("INT") ? QStringLiteral("Taxa Intermédia")
                             : t.codigo == QLatin1String("RED") ? QStringLiteral("Taxa Reduzida")
                             : t.codigo == QLatin1String("ISE") ? QStringLiteral("Isenta")
                                                                : QStringLiteral("Taxa");
        el(w, "Description", desc);
        el(w, "TaxPercentage", saftDinheiro(std::fabs(t.taxa)));
        w.writeEndElement();
    }
    w.writeEndElement();
}

} // namespace

bool DatabaseManager::modoTerminalQml()
{
    return modoTerminal();
}

QString DatabaseManager::saftRecusa(const QDate &de, const QDate &ate)
{
    if (modoTerminal())
        return QStringLiteral("Este posto é um Terminal — os documentos estão no Servidor. Exporte o SAF-T no "
                              "posto Servidor.");
    if (!m_db.isOpen())
        return QStringLiteral("Base de dados não está aberta.");
    if (!de.isValid() || !ate.isValid() || de > ate)
        return QStringLiteral("Período inválido.");
    if (de.year() != ate.year())
        return QStringLiteral("O período tem de estar dentro do mesmo ano (FiscalYear).");
    return QString();
}

SaftResultado DatabaseManager::saftGerar(const QDate &de, const QDate &ate)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    SaftResultado r = saftGerarPara(&buf, de, ate);
    if (r.ok)
        r.xml = buf.data();
    return r;
}

QString saftNomeFicheiro(DatabaseManager &db, const QDate &de, const QDate &ate)
{
    const QString nif = saftSoDigitos(db.configStr(QStringLiteral("loja_nif")));
    return QStringLiteral("SAFT_%1_%2_%3.xml")
        .arg(nif.isEmpty() ? QStringLiteral("SEMNIF") : nif, de.toString(QStringLiteral("yyyyMMdd")),
             ate.toString(QStringLiteral("yyyyMMdd")));
}

namespace {

// What the file states before its documents: counts, control totals, and the
// customers, products and rates the documents cite, each in the order the
// documents first cite it.
struct ResumoPrevio {
    qint64 faturas = 0, cm = 0, recibos = 0;
    int anulados = 0;
    qint64 debito = 0, credito = 0, creditoCm = 0; // millionths
    double creditoRecibos = 0.0;
};

bool executarPeriodo(const FonteSaft &f, ConsultaSaft &q, const char *sql, const QString &de, const QString &ate)
{
    if (!q.preparar(f, sql))
        return false;
    q.ligar(0, de);
    q.ligar(1, ate);
    return q.executar();
}

// Runs sql with an id range bound to its two placeholders.
bool executarFaixa(const FonteSaft &f, ConsultaSaft &q, const char *sql, qint64 de, qint64 ate)
{
    if (!q.preparar(f, sql))
        return false;
    q.ligar(0, de);
    q.ligar(1, ate);
    return q.executar();
}

// The lowest and highest of the rowids a query gives, and their count,
// counted here (an SQL aggregate costs more per row).
struct Extremos {
    qint64 minimo = 0, maximo = 0, total = 0;
};

bool lerExtremos(ConsultaSaft &q, Extremos &x)
{
    x = Extremos();
    while (q.proxima()) {
        const qint64 v = q.inteiro(0);
        if (x.total++ == 0)
            x.minimo = x.maximo = v;
        else if (v < x.minimo)
            x.minimo = v;
        else if (v > x.maximo)
            x.maximo = v;
    }
    return !q.falhou();
}

// Where a line stands in the file: its document's place, then the line's
// order within the document (linha_f, id).
struct PosicaoLinha {
    qint64 doc = 0, ordem = 0, id = 0;
    bool operator<(const PosicaoLinha &o) const
    {
        return doc != o.doc ? doc < o.doc : ordem != o.ordem ? ordem < o.ordem : id < o.id;
    }
};

// Byte strings numbered in their order of arrival, in one flat table: the
// keys lie side by side in one buffer and each slot holds a key's hash and
// number, so a lookup reads one slot and compares bytes only when the hashes
// agree.
class IndiceChaves {
public:
    // The number of chave; a new key takes the next one (novo true).
    quint32 procurarOuJuntar(std::string_view chave, bool &novo)
    {
        if (2 * (size_t(m_n) + 1) > m_slots.size())
            crescer();
        const quint32 h = hashDe(chave);
        const size_t mascara = m_slots.size() - 1;
        for (size_t i = h & mascara;; i = (i + 1) & mascara) {
            Slot &s = m_slots[i];
            if (s.hash == 0) {
                s = Slot{h, m_n};
                m_inicio.push_back(m_chaves.size());
                m_chaves.append(chave);
                novo = true;
                return m_n++;
            }
            if (s.hash == h && chaveDe(s.numero) == chave) {
                novo = false;
                return s.numero;
            }
        }
    }
    void limpar()
    {
        std::vector<Slot>().swap(m_slots);
        std::string().swap(m_chaves);
        std::vector<size_t>().swap(m_inicio);
        m_n = 0;
    }

private:
    struct Slot {
        quint32 hash = 0; // 0: free
        quint32 numero = 0;
    };
    static quint32 hashDe(std::string_view s)
    {
        const quint32 h = quint32(std::hash<std::string_view>()(s));
        return h ? h : 1;
    }
    std::string_view chaveDe(quint32 k) const
    {
        const size_t de = m_inicio[k], ate = k + 1 < m_n ? m_inicio[k + 1] : m_chaves.size();
        return std::string_view(m_chaves).substr(de, ate - de);
    }
    void crescer()
    {
        std::vector<Slot> novos(std::max<size_t>(1024, 2 * m_slots.size()));
        const size_t mascara = novos.size() - 1;
        for (const Slot &s : m_slots) {
            if (s.hash == 0)
                continue;
            size_t i = s.hash & mascara;
            while (novos[i].hash != 0)
                i = (i + 1) & mascara;
            novos[i] = s;
        }
        m_slots.swap(novos);
    }

    std::vector<Slot> m_slots;
    std::string m_chaves;
    std::vector<size_t> m_inicio;
    quint32 m_n = 0;
};

// The products the lines cite, each with the line that cites it first in
// file order (its uid, code and description register it). Lines may come in
// any order; the product code is made from the stored bytes, without strings,
// whenever they are ASCII text.
class CitacoesProduto {
public:
    void ver(const ConsultaSaft &q, int colUid, int colCodigo, int colDesignacao, const PosicaoLinha &pos)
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
    // Registers the products in the order of their first citation, with
    // their articles found in one read of the catalogue: by uid the last row
    // with it, by code the first. Only the cited articles are kept.
    // False (with erro) when the catalogue cannot be read.
    bool registar(const FonteSaft &f, EstadoSaft &e, QString &erro)
    {
        m_porCodigo.limpar();
        // Keys as UTF-8 of the trimmed strings; ASCII is trimmed in place.
        std::deque<std::string> outras;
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
        struct Artigos {
            int porUid = -1, porCodigo = -1; // in artigos
        };
        std::vector<Artigos> dos(m_lista.size());
        std::deque<Textos> artigos;
        ConsultaSaft q;
        if (!q.preparar(f, "SELECT COALESCE(a.uid,''), a.codigo, a.designacao, f.nome, COALESCE(a.saft_tipo,'') "
                           "FROM artigos a LEFT JOIN familias f ON f.id = a.familia ORDER BY a.rowid")
            || !q.executar()) {
            erro = q.erro();
            return false;
        }
        {
            std::string uid, codigo;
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
        }
        if (q.falhou()) {
            erro = q.erro();
            return false;
        }
        std::unordered_multimap<std::string_view, int>().swap(porUid);
        std::unordered_multimap<std::string_view, int>().swap(porCodigo);
        std::deque<std::string>().swap(outras);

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
                artigo = RegistoArtigo{t.texto(0), t.texto(1), familia, t.texto(3)};
            }
            saftRegistarProduto(e, u, c.texto(1).trimmed(), c.texto(2), n >= 0 ? &artigo : nullptr);
            c = Citacao();
        }
        limpar();
        return true;
    }
    void limpar()
    {
        m_porCodigo.limpar();
        std::deque<Citacao>().swap(m_lista);
    }

private:
    // Texts of one row as UTF-8 in one string.
    struct Textos {
        std::string dados;
        std::array<int, 4> fim {};
        void guardar(const ConsultaSaft &q, std::initializer_list<int> colunas)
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
            if (dados.capacity() < total || dados.capacity() > 2 * total + 32)
                std::string().swap(dados);
            dados.clear();
            dados.reserve(total);
            for (size_t j = 0; j < k; ++j) {
                dados.append(partes[j]);
                fim[j] = int(dados.size());
            }
        }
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
    IndiceChaves m_porCodigo;
    std::deque<Citacao> m_lista;
};

// The customers the documents cite, each with the first document (in file
// order) that cites it. A stored NIF seen before costs one lookup.
class CitacoesCliente {
public:
    void ver(const ConsultaSaft &q, int colNif, qint64 posicao)
    {
        const char *d = nullptr;
        int n = 0;
        int i = -1;
        if (q.utf8(colNif, d, n)) {
            const auto it = m_porNif.constFind(QByteArray::fromRawData(d, n));
            if (it != m_porNif.constEnd())
                i = it.value();
        }
        if (i < 0) {
            const QString id = idCliente(q.texto(colNif));
            auto it = m_porId.constFind(id);
            if (it == m_porId.constEnd()) {
                it = m_porId.insert(id, int(m_lista.size()));
                m_lista.push_back(Citacao{std::numeric_limits<qint64>::max(), {}});
            }
            i = it.value();
            if (q.utf8(colNif, d, n))
                m_porNif.insert(QByteArray(d, n), i);
        }
        Citacao &c = m_lista[size_t(i)];
        if (posicao < c.posicao) {
            c.posicao = posicao;
            c.dados = {q.texto(colNif), q.texto(colNif + 1), q.texto(colNif + 2), q.texto(colNif + 3),
                       q.texto(colNif + 4)};
        }
    }
    void registar(EstadoSaft &e) const
    {
        std::vector<const Citacao *> ordem;
        ordem.reserve(m_lista.size());
        for (const Citacao &c : m_lista)
            ordem.push_back(&c);
        std::sort(ordem.begin(), ordem.end(), [](const Citacao *a, const Citacao *b) { return a->posicao < b->posicao; });
        for (const Citacao *c : ordem)
            saftRegistarCliente(e, c->dados[0], c->dados[1], c->dados[2], c->dados[3], c->dados[4]);
    }

private:
    struct Citacao {
        qint64 posicao;
        std::array<QString, 5> dados; // NIF, name, address, postcode, town
    };
    QHash<QByteArray, int> m_porNif;
    QHash<QString, int> m_porId;
    std::vector<Citacao> m_lista;
};

void juntarTaxa(std::vector<qint64> &taxas, qint64 t)
{
    if (std::find(taxas.begin(), taxas.end(), t) == taxas.end())
        taxas.push_back(t);
}

// The sales figures read in parts: the documents' places in file order from
// their index, then their rows and their lines each in storage order, put
// back into file order only where the file shows it (first citations). No
// line is looked up on its own. Recusada: the walk below must do it.
enum class Leitura { Feita, Recusada, Falhou };

Leitura resumoVendasDireto(const FonteSaft &f, EstadoSaft &e, const QString &de, const QString &ate,
                           ResumoPrevio &p, CitacoesProduto &produtos, std::vector<qint64> &taxas, QString &erro)
{
    ConsultaSaft q;
    const auto falhou = [&] {
        erro = q.erro();
        return Leitura::Falhou;
    };
    // The ids of the period's documents of any type (from the date index
    // alone), bounding those exported.
    Extremos ids;
    if (!executarPeriodo(f, q, "SELECT id FROM docs WHERE d_doc BETWEEN ? AND ?", de, ate))
        return falhou();
    if (!lerExtremos(q, ids))
        return falhou();
    if (ids.total == 0)
        return Leitura::Feita;
    const qint64 primeiro = ids.minimo, ultimo = ids.maximo;
    // One slot per id in the range: worth it while the period's ids are dense.
    if (ultimo - primeiro > 4 * ids.total + 65536)
        return Leitura::Recusada;
    // Each slot: the document's place (from 1) and what the totals need.
    constexpr quint32 kAnulado = 1u << 31, kNota = 1u << 30, kComLinhas = 1u << 29, kLugar = kComLinhas - 1;
    std::vector<quint32> lugar(size_t(ultimo - primeiro + 1), 0);
    if (!executarPeriodo(f, q, "SELECT id, doc_type = 'NC' FROM docs WHERE +d_doc BETWEEN ? AND ? AND doc_type IN "
                               "('FT','FS','FR','NC','ND') ORDER BY doc_type, doc_serie, numero, id", de, ate))
        return falhou();
    quint32 k = 0;
    while (q.proxima()) {
        const qint64 id = q.inteiro(0);
        if (id < primeiro || id > ultimo || k >= kLugar - 1)
            return Leitura::Recusada;
        lugar[size_t(id - primeiro)] = ++k | (q.inteiro(1) != 0 ? kNota : 0);
    }
    if (q.falhou())
        return falhou();
    const qint64 n = k;
    if (n == 0)
        return Leitura::Feita;

    CitacoesCliente clientes;
    int anulados = 0;
    if (!executarFaixa(f, q, "SELECT id, anulado = 1, contribuinte, nome_cf, cliente_morada, cliente_cp, "
                             "cliente_localidade FROM docs WHERE id BETWEEN ? AND ?", primeiro, ultimo))
        return falhou();
    while (q.proxima()) {
        quint32 &l = lugar[size_t(q.inteiro(0) - primeiro)];
        if (!(l & kLugar))
            continue;
        if (q.inteiro(1) != 0) {
            l |= kAnulado;
            ++anulados;
        }
        clientes.ver(q, 2, qint64(l & kLugar));
    }
    if (q.falhou())
        return falhou();

    // The lines of these documents in storage order: their rowids come from
    // the doc_id index alone and are read as runs of rowids, each run with
    // one range scan, so no line is looked up on its own.
    Extremos linhas;
    if (!executarFaixa(f, q, "SELECT rowid FROM doc_linhas WHERE doc_id BETWEEN ? AND ?", primeiro, ultimo))
        return falhou();
    if (!lerExtremos(q, linhas))
        return falhou();
    if (linhas.total == 0)
        return Leitura::Recusada; // documents without lines: the walk names them
    const qint64 deLinha = linhas.minimo, ateLinha = linhas.maximo;
    if (ateLinha - deLinha > 64 * linhas.total + (1 << 20))
        return Leitura::Recusada;
    std::vector<QPair<qint64, qint64>> faixas;
    if (ateLinha - deLinha + 1 == linhas.total) {
        // Every rowid in between is a line of these ids (as a shop writes
        // them): one run, the others' lines skipped as they come.
        faixas.push_back({deLinha, ateLinha});
    } else {
        std::vector<quint64> marcadas(size_t((ateLinha - deLinha) / 64 + 1), 0);
        if (!executarFaixa(f, q, "SELECT doc_id, rowid FROM doc_linhas WHERE doc_id BETWEEN ? AND ?", primeiro,
                           ultimo))
            return falhou();
        while (q.proxima()) {
            if (!(lugar[size_t(q.inteiro(0) - primeiro)] & kLugar))
                continue;
            const qint64 r = q.inteiro(1) - deLinha;
            if (r < 0 || r > ateLinha - deLinha)
                return Leitura::Recusada;
            marcadas[size_t(r / 64)] |= quint64(1) << (r % 64);
        }
        if (q.falhou())
            return falhou();
        // Runs of marked rowids; short gaps are read through and skipped.
        {
            constexpr qint64 kFolga = 64;
            qint64 inicio = -1, fim = -1;
            for (size_t w = 0; w < marcadas.size(); ++w) {
                for (quint64 b = marcadas[w]; b; b &= b - 1) {
                    const qint64 r = qint64(w) * 64 + qint64(__builtin_ctzll(b));
                    if (inicio >= 0 && r - fim <= kFolga) {
                        fim = r;
                        continue;
                    }
                    if (inicio >= 0)
                        faixas.push_back({deLinha + inicio, deLinha + fim});
                    inicio = fim = r;
                }
            }
            if (inicio >= 0)
                faixas.push_back({deLinha + inicio, deLinha + fim});
        }
    }
    // Rate and amount computed here as SQL would (SAFT_MILIONESIMOS).
    if (!q.preparar(f, "SELECT l.doc_id, l.artigo_uid, l.codigo, l.designacao, l.iva, l.valor, l.com_iva, l.linha_f, "
                       "l.id FROM doc_linhas l WHERE l.rowid BETWEEN ? AND ? AND (l.opr = 1 OR l.opr IS NULL)"))
        return falhou();
    qint64 credito = 0, debito = 0;
    for (const auto &t : faixas) {
        q.ligar(0, t.first);
        q.ligar(1, t.second);
        if (!q.executar())
            return falhou();
        while (q.proxima()) {
            const qint64 doc = q.inteiro(0);
            if (doc < primeiro || doc > ultimo)
                continue;
            quint32 &l = lugar[size_t(doc - primeiro)];
            if (!(l & kLugar))
                continue;
            l |= kComLinhas;
            // Lines sort by linha_f as SQLite does: nulls first; other than
            // whole numbers, the walk sorts them.
            qint64 ordem = std::numeric_limits<qint64>::min();
            if (!q.nulo(7)) {
                if (!q.eInteiro(7))
                    return Leitura::Recusada;
                ordem = q.inteiro(7);
            }
            qint64 taxa = 0, milionesimos = 0;
            if (!saftTaxaEMilionesimos(q.numero(4), q.numero(5), q.numero(6), taxa, milionesimos))
                return Leitura::Recusada;
            produtos.ver(q, 1, 2, 3, PosicaoLinha{qint64(l & kLugar), ordem, q.inteiro(8)});
            juntarTaxa(taxas, taxa);
            if (!(l & kAnulado))
                (l & kNota ? debito : credito) += milionesimos;
        }
        if (q.falhou())
            return falhou();
    }
    // A document without lines is left out of the file with a warning, and
    // its customer only counts through its other documents: the walk knows.
    for (const quint32 l : lugar)
        if ((l & kLugar) && !(l & kComLinhas))
            return Leitura::Recusada;
    clientes.registar(e);
    p.faturas = n;
    p.anulados = anulados;
    p.credito = credito;
    p.debito = debito;
    return Leitura::Feita;
}

// The same figures from one walk of the lines joined to their documents in
// file order: for periods whose ids are scattered, or with documents
// without lines.
bool resumoVendasCaminhada(const FonteSaft &f, EstadoSaft &e, const QString &de, const QString &ate,
                           ResumoPrevio &p, CitacoesProduto &produtos, std::vector<qint64> &taxas, QString &erro)
{
    ConsultaSaft q;
    if (!executarPeriodo(f, q,
                         "SELECT d.id, d.contribuinte, d.nome_cf, d.cliente_morada, d.cliente_cp, d.cliente_localidade, "
                         "d.anulado = 1, l.artigo_uid, l.codigo, l.designacao, "
                         SAFT_TAXA_CENTESIMAS ", "
                         "CASE WHEN d.anulado = 1 OR d.doc_type = 'NC' THEN 0 ELSE " SAFT_MILIONESIMOS(
                             "l.com_iva IS NULL OR l.com_iva = 1") " END, "
                         "CASE WHEN d.anulado = 1 OR d.doc_type <> 'NC' THEN 0 ELSE " SAFT_MILIONESIMOS(
                             "l.com_iva IS NULL OR l.com_iva = 1") " END "
                         "FROM docs d JOIN doc_linhas l ON l.doc_id = d.id WHERE +d.d_doc BETWEEN ? AND ? AND "
                         "d.doc_type IN ('FT','FS','FR','NC','ND') AND (l.opr = 1 OR l.opr IS NULL) "
                         "ORDER BY d.doc_type, d.doc_serie, d.numero, d.id, l.linha_f, l.id",
                         de, ate)) {
        erro = q.erro();
        return false;
    }
    qint64 atual = 0, seq = 0;
    bool primeira = true;
    QSet<QString> nifsVistos; // a customer is registered by its first document
    while (q.proxima()) {
        const qint64 id = q.inteiro(0);
        if (primeira || id != atual) {
            primeira = false;
            atual = id;
            ++p.faturas;
            if (q.inteiro(6) != 0)
                ++p.anulados;
            const QString nif = q.texto(1);
            if (!nifsVistos.contains(nif)) {
                nifsVistos.insert(nif);
                saftRegistarCliente(e, nif, q.texto(2), q.texto(3), q.texto(4), q.texto(5));
            }
        }
        produtos.ver(q, 7, 8, 9, PosicaoLinha{0, 0, ++seq});
        juntarTaxa(taxas, q.inteiro(10));
        p.credito += q.inteiro(11);
        p.debito += q.inteiro(12);
    }
    if (q.falhou()) {
        erro = q.erro();
        return false;
    }
    return true;
}

} // namespace

// Everything the file states ahead of its documents: counts, control totals,
// and the customers, products and rates the documents cite, each in the
// order the documents first cite it.
// False (with erro) when the lines cannot be read.
static bool saftResumoPrevio(const FonteSaft &f, EstadoSaft &e, const QString &de, const QString &ate,
                             ResumoPrevio &p, QString &erro)
{
    std::vector<qint64> taxas; // in hundredths
    CitacoesProduto produtos;
    switch (resumoVendasDireto(f, e, de, ate, p, produtos, taxas, erro)) {
    case Leitura::Falhou:
        return false;
    case Leitura::Recusada:
        p = ResumoPrevio();
        produtos.limpar();
        taxas.clear();
        if (!resumoVendasCaminhada(f, e, de, ate, p, produtos, taxas, erro))
            return false;
        break;
    case Leitura::Feita:
        break;
    }

    // Working documents: the final consumer, products, rates, the open ones'
    // total. Their lines follow every sales line.
    ConsultaSaft q;
    if (!executarPeriodo(f, q,
                         "SELECT c.id, l.artigo_uid, l.codigo, l.designacao, "
                         SAFT_TAXA_CENTESIMAS ", "
                         "CASE WHEN c.anulado = 1 OR c.consolidada = 1 THEN 0 ELSE " SAFT_MILIONESIMOS("1") " END "
                         "FROM consultas c JOIN consulta_linhas l ON l.consulta_id = c.id "
                         "WHERE +c.d_doc BETWEEN ? AND ? "
                         "ORDER BY c.doc_type, c.doc_serie, c.numero, c.id, l.linha_f, l.id",
                         de, ate)) {
        erro = q.erro();
        return false;
    }
    {
        qint64 atual = 0, seq = 0;
        while (q.proxima()) {
            const qint64 id = q.inteiro(0);
            if (p.cm == 0 || id != atual) {
                if (p.cm == 0)
                    saftRegistarCliente(e, QString(), QString(), QString(), QString(), QString());
                atual = id;
                ++p.cm;
            }
            produtos.ver(q, 1, 2, 3, PosicaoLinha{std::numeric_limits<qint64>::max(), 0, ++seq});
            juntarTaxa(taxas, q.inteiro(4));
            p.creditoCm += q.inteiro(5);
        }
    }
    if (q.falhou()) {
        erro = q.erro();
        return false;
    }

    if (!produtos.registar(f, e, erro))
        return false;

    // The tax table, from the rates in hundredths.
    std::sort(taxas.begin(), taxas.end());
    for (const qint64 t : std::as_const(taxas)) {
        const double taxa = double(t) / 100.0;
        const QString codigo = std::fabs(taxa) < 0.0001 ? QStringLiteral("ISE") : codigoTaxa(e.regiao, taxa);
        e.taxasVistas.insert(t, codigo);
        e.taxas.insert(QStringLiteral("%1|%2|%3").arg(e.regiao, codigo, QString::number(taxa, 'f', 2)),
                       EntradaTaxa{e.regiao, codigo, taxa});
    }

    // Receipts with lines: count, customers, the credit of the valid ones.
    if (!executarPeriodo(f, q,
                         "SELECT r.id, r.anulado, r.contribuinte, r.nome_cf, rl.valor FROM recibos r JOIN recibo_linhas "
                         "rl ON rl.recibo_id = r.id WHERE r.d_doc BETWEEN ? AND ? "
                         "ORDER BY r.doc_type, r.doc_serie, r.numero, r.id, rl.id",
                         de, ate)) {
        erro = q.erro();
        return false;
    }
    {
        qint64 atual = 0;
        bool primeiro = true, valido = true;
        while (q.proxima()) {
            const qint64 id = q.inteiro(0);
            if (primeiro || id != atual) {
                primeiro = false;
                atual = id;
                ++p.recibos;
                valido = q.inteiro32(1) != 1;
                saftRegistarCliente(e, q.texto(2), q.texto(3), QString(), QString(), QString());
            }
            if (valido)
                p.creditoRecibos += std::fabs(q.real(4));
        }
    }
    if (q.falhou()) {
        erro = q.erro();
        return false;
    }
    return true;
}

SaftResultado DatabaseManager::saftGerarPara(QIODevice *saida, const QDate &de, const QDate &ate)
{
    SaftResultado r;
    r.erro = saftRecusa(de, ate);
    if (!r.erro.isEmpty())
        return r;

    const QString nif = saftSoDigitos(configStr(QStringLiteral("loja_nif")));
    const QString nomeFiscal = configStr(QStringLiteral("loja_nome_fiscal")).trimmed();
    const QString nomeLoja = configStr(QStringLiteral("loja_nome")).trimmed();
    const QString morada = configStr(QStringLiteral("loja_morada"));
    const QString localidade = configStr(QStringLiteral("loja_localidade"));
    const QString cpBruto = configStr(QStringLiteral("loja_cp"));
    const QString cp = saftCodigoPostal(cpBruto);
    const QString modulo = configStr(QStringLiteral("fiscal_modulo"), QStringLiteral("PT"));
    const QString deTxt = de.toString(QStringLiteral("yyyy-MM-dd"));
    const QString ateTxt = ate.toString(QStringLiteral("yyyy-MM-dd"));

    QStringList avisos;
    if (modulo != QLatin1String("PT"))
        saftAvisar(avisos, QStringLiteral("O módulo fiscal deste posto não é PT (%1) — o SAF-T (PT) só se aplica a "
                                          "Portugal.")
                               .arg(modulo));
    if (!saftNifValido(nif))
        saftAvisar(avisos, QStringLiteral("NIF da empresa (%1) inválido ou em falta (Dados da Empresa) — o validador "
                                          "da AT vai rejeitar o ficheiro.")
                               .arg(nif.isEmpty() ? QStringLiteral("vazio") : nif));
    if (cp.isEmpty())
        saftAvisar(avisos, QStringLiteral("Código postal da empresa em falta ou fora do formato NNNN-NNN (Dados da "
                                          "Empresa)."));

    // One read transaction: the walks ahead and the documents see the
    // same rows. Declared before the statements, so it outlives them.
    FonteSaft fonte(m_db);
    fonte.abrir();

    EstadoSaft e(avisos);
    e.regiao = saftRegiaoFiscal(cpBruto);
    for (const MotivoIsencao &m : motivosIsencao())
        e.isencoes.insert(m.codigo.toUpper(), {m.mencao_saft, m.mencao});
    {
        ConsultaSaft q;
        if (q.preparar(fonte, "SELECT contribuinte, nome, morada, cod_postal, localidade, telefone, email FROM clientes")
            && q.executar()) {
            while (q.proxima())
                e.fichaClientes.insert(saftSoDigitos(q.texto(0)), FichaCliente{q.texto(1), q.texto(2), q.texto(3),
                                                                               q.texto(4), q.texto(5), q.texto(6)});
        }
    }

    ResumoPrevio previo;
    if (!saftResumoPrevio(fonte, e, deTxt, ateTxt, previo, r.erro))
        return r;
    const qsizetype nClientes = e.ordemClientes.size();
    const size_t nProdutos = e.produtos.size();
    const double totalCredito = double(previo.credito) / 1e6;
    const double totalDebito = double(previo.debito) / 1e6;

    const auto preparar = [&](ConsultaSaft &q, const char *sql) { q.preparar(fonte, sql); };
    // The period's documents come in type, series and number order from their
    // own index; the date is tested as +d_doc so that SQLite walks that index
    // instead of the date index followed by a sort of the whole period.
    // Only the columns the export reads.
    // Both line queries have the columns in ColunaLinha order.
    preparar(e.linhasDoc.q, "SELECT l.doc_id, l.iva, l.quantidade, l.valor, l.com_iva, l.codigo, l.designacao, "
                            "l.artigo_uid, l.unidade, l.desconto, l.iva_isencao, l.iva_isencao_mencao FROM docs d "
                            "JOIN doc_linhas l ON l.doc_id = d.id WHERE +d.d_doc BETWEEN ? AND ? AND d.doc_type IN "
                            "('FT','FS','FR','NC','ND') AND (l.opr = 1 OR l.opr IS NULL) "
                            "ORDER BY d.doc_type, d.doc_serie, d.numero, d.id, l.linha_f, l.id");
    preparar(e.linhasCm.q, "SELECT l.consulta_id, l.iva, l.quantidade, l.valor, NULL, l.codigo, l.designacao, "
                           "l.artigo_uid, l.unidade, l.desconto FROM consultas c JOIN consulta_linhas l ON l.consulta_id = c.id "
                           "WHERE +c.d_doc BETWEEN ? AND ? ORDER BY c.doc_type, c.doc_serie, c.numero, c.id, l.linha_f, l.id");
    preparar(e.consultasDoc.q, "SELECT dc.doc_id, dc.cm_doc_type, dc.cm_serie, dc.cm_numero, c.d_doc FROM docs d "
                               "JOIN doc_consultas dc ON dc.doc_id = d.id LEFT JOIN consultas c ON c.id = dc.consulta_id "
                               "WHERE +d.d_doc BETWEEN ? AND ? AND d.doc_type IN ('FT','FS','FR','NC','ND') "
                               "ORDER BY d.doc_type, d.doc_serie, d.numero, d.id, dc.cm_numero");
    preparar(e.qOrigem, "SELECT doc_type, doc_serie, numero FROM docs WHERE uid = ? LIMIT 1");
    preparar(e.qIsencaoUid, "SELECT iva_isencao FROM artigos WHERE uid = ? ORDER BY rowid DESC LIMIT 1");
    preparar(e.qIsencaoCodigo, "SELECT iva_isencao FROM artigos WHERE codigo = ? ORDER BY rowid LIMIT 1");
    preparar(e.pagamentos.q, "SELECT p.doc_id, p.metodo_cod, p.valor FROM docs d JOIN doc_pagamentos p ON p.doc_id = d.id "
                             "WHERE +d.d_doc BETWEEN ? AND ? AND d.doc_type IN ('FT','FS','FR','NC','ND') "
                             "ORDER BY d.doc_type, d.doc_serie, d.numero, d.id, p.id");
    preparar(e.qLinhasRecibo, "SELECT rl.doc_ref, rl.valor, d.d_doc, d.doc_type, d.doc_serie, d.numero "
                              "FROM recibo_linhas rl LEFT JOIN docs d ON d.id = rl.doc_id "
                              "WHERE rl.recibo_id = ? ORDER BY rl.id");

    ConsultaSaft qDocs, qCm, qRec;
    // Columns in ColunaDoc, ColunaCm and ColunaRecibo order.
    preparar(qDocs, "SELECT id, doc_type, doc_serie, numero, anulado, tot_valor, tot_liquido, key_bin, key_version, "
                    "atcud, d_doc, d_sys, h_doc, num_operador, contribuinte, nome_cf, cliente_morada, cliente_cp, "
                    "cliente_localidade, doc_origem_uid, des_form_pag, obs, nc_motivo, gt_global_ref, gt_global_data, "
                    "uid FROM docs WHERE +d_doc BETWEEN ? AND ? AND doc_type IN ('FT','FS','FR','NC','ND') "
                    "ORDER BY doc_type, doc_serie, numero, id");
    preparar(qCm, "SELECT id, doc_type, doc_serie, numero, anulado, consolidada, tot_valor, key_bin, key_version, "
                  "atcud, d_doc, d_sys, h_doc, num_operador FROM consultas WHERE +d_doc BETWEEN ? AND ? "
                  "ORDER BY doc_type, doc_serie, numero, id");
    preparar(qRec, "SELECT id, doc_type, doc_serie, numero, anulado, valor, atcud, d_doc, h_doc, num_operador, "
                   "num_form_pag, contribuinte, nome_cf FROM recibos WHERE d_doc BETWEEN ? AND ? "
                   "ORDER BY doc_type, doc_serie, numero, id");
    const auto executar = [&](ConsultaSaft &q) {
        q.ligar(0, deTxt);
        q.ligar(1, ateTxt);
        return q.executar();
    };
    if (!executar(qDocs)) {
        r.erro = qDocs.erro();
        return r;
    }
    // Consultations billed by the period's documents: the walk is left out
    // when no document of the period's id range has any.
    bool comConsultas = true;
    {
        ConsultaSaft q;
        if (executarPeriodo(fonte, q, "SELECT EXISTS (SELECT 1 FROM doc_consultas WHERE doc_id BETWEEN "
                                      "(SELECT MIN(id) FROM docs WHERE d_doc BETWEEN ?1 AND ?2) AND "
                                      "(SELECT MAX(id) FROM docs WHERE d_doc BETWEEN ?1 AND ?2))", deTxt, ateTxt)
            && q.proxima())
            comConsultas = q.inteiro(0) != 0;
    }
    for (Caminhada *c : {&e.linhasDoc, &e.linhasCm, &e.consultasDoc, &e.pagamentos}) {
        if (c == &e.consultasDoc && !comConsultas)
            continue;
        if (!executar(c->q)) {
            r.erro = c->q.erro();
            return r;
        }
        c->avancar();
    }

    // Header, master files and each section's counts come first; the
    // documents follow straight into the output as they are read.
    SaidaSaft saida_(saida);
    QXmlStreamWriter w(&saida_.texto);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("AuditFile"));
    w.writeDefaultNamespace(QStringLiteral("urn:OECD:StandardAuditFile-Tax:PT_1.04_01"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("xsi"));
    w.writeStartElement(QStringLiteral("Header"));
    const QString companyId = nif.isEmpty() ? kNifCf : nif;
    el(w, "AuditFileVersion", QStringLiteral("1.04_01"));
    el(w, "CompanyID", companyId);
    el(w, "TaxRegistrationNumber", companyId);
    el(w, "TaxAccountingBasis", QStringLiteral("F"));
    el(w, "CompanyName", saftTexto(nomeFiscal.isEmpty() ? nomeLoja : nomeFiscal, 100, true));
    if (!nomeLoja.isEmpty())
        el(w, "BusinessName", saftTexto(nomeLoja, 60, true));
    w.writeStartElement(QStringLiteral("CompanyAddress"));
    el(w, "AddressDetail", saftTexto(morada, 210, true));
    el(w, "City", saftTexto(localidade, 50, true));
    el(w, "PostalCode", cp.isEmpty() ? QStringLiteral("0000-000") : cp);
    el(w, "Country", QStringLiteral("PT"));
    w.writeEndElement();
    el(w, "FiscalYear", QString::number(de.year()));
    el(w, "StartDate", deTxt);
    el(w, "EndDate", ateTxt);
    el(w, "CurrencyCode", QStringLiteral("EUR"));
    el(w, "DateCreated", Relogio::hoje().toString(QStringLiteral("yyyy-MM-dd")));
    el(w, "TaxEntity", QStringLiteral("Global"));
    el(w, "ProductCompanyTaxID", QLatin1String(NIF_PRODUTOR));
    el(w, "SoftwareCertificateNumber", QStringLiteral("0"));
    el(w, "ProductID", QStringLiteral("Tarvelo POS/Durvand"));
    el(w, "ProductVersion", QStringLiteral("1"));
    const QString tel = saftTexto(configStr(QStringLiteral("loja_telefone")), 20, false);
    if (!tel.isEmpty())
        el(w, "Telephone", tel);
    const QString mail = saftTexto(configStr(QStringLiteral("loja_email")), 60, false);
    if (!mail.isEmpty())
        el(w, "Email", mail);
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("MasterFiles"));
    escreverClientes(w, saida_, e);
    escreverProdutosETaxas(w, saida_, saida, e);
    w.writeEndElement();

    EscritorSaft docs(saida, 3);
    bool gravado = true;
    qint64 nFaturas = 0, nCm = 0, nRecibos = 0;
    int nAnulados = 0, nSemAssinatura = 0;
    w.writeStartElement(QStringLiteral("SourceDocuments"));
    w.writeStartElement(QStringLiteral("SalesInvoices"));
    el(w, "NumberOfEntries", QString::number(previo.faturas));
    el(w, "TotalDebit", saftDinheiro(std::fabs(totalDebito)));
    el(w, "TotalCredit", saftDinheiro(std::fabs(totalCredito)));
    gravado = saida_.despejar(true) && gravado;
    while (qDocs.proxima()) {
        SaftDocumento d;
        bool anulado = false;
        if (!lerDocumentoVenda(e, qDocs, d, anulado))
            continue;
        ++nFaturas;
        if (anulado)
            ++nAnulados;
        if (d.hashAssinatura == QLatin1String("0"))
            ++nSemAssinatura;
        escreverFatura(docs, d);
        gravado = docs.despejar(false) && gravado;
    }
    gravado = docs.despejar(true) && gravado;
    w.writeEndElement();
    if (nSemAssinatura)
        e.avisos.avisar(QStringLiteral("%1 documento(s) de venda sem assinatura (Hash = 0) — o validador vai "
                                       "rejeitá-los.")
                            .arg(nSemAssinatura));
    // A section without documents is left out; its rows are still read for
    // their warnings.
    if (previo.cm > 0) {
        w.writeStartElement(QStringLiteral("WorkingDocuments"));
        el(w, "NumberOfEntries", QString::number(previo.cm));
        el(w, "TotalDebit", QStringLiteral("0.00"));
        el(w, "TotalCredit", saftDinheiro(std::fabs(double(previo.creditoCm) / 1e6)));
        gravado = saida_.despejar(true) && gravado;
    }
    if (executar(qCm)) {
        while (qCm.proxima()) {
            SaftDocumento d;
            if (!lerConsulta(e, qCm, d))
                continue;
            ++nCm;
            escreverConsulta(docs, d);
            gravado = docs.despejar(false) && gravado;
        }
    }
    gravado = docs.despejar(true) && gravado;
    if (previo.cm > 0)
        w.writeEndElement();
    if (previo.recibos > 0) {
        w.writeStartElement(QStringLiteral("Payments"));
        el(w, "NumberOfEntries", QString::number(previo.recibos));
        el(w, "TotalDebit", QStringLiteral("0.00"));
        el(w, "TotalCredit", saftDinheiro(std::fabs(previo.creditoRecibos)));
        gravado = saida_.despejar(true) && gravado;
    }
    if (executar(qRec)) {
        while (qRec.proxima()) {
            SaftRecibo rec;
            if (!lerRecibo(e, qRec, rec))
                continue;
            ++nRecibos;
            escreverRecibo(docs, rec);
            gravado = docs.despejar(false) && gravado;
        }
    }
    gravado = docs.despejar(true) && gravado;
    if (previo.recibos > 0)
        w.writeEndElement();
    w.writeEndElement(); // SourceDocuments
    w.writeEndElement(); // AuditFile
    w.writeEndDocument();
    gravado = saida_.despejar(true) && gravado;
    // A read that failed part-way would leave documents out: no file then.
    for (const ConsultaSaft *q : {&qDocs, &qCm, &qRec, &e.linhasDoc.q, &e.linhasCm.q, &e.consultasDoc.q, &e.pagamentos.q})
        e.verLeitura(*q);
    if (!e.erroLeitura.isEmpty()) {
        r.erro = e.erroLeitura;
        return r;
    }
    // The documents must be those the counts announced (one read transaction).
    if (nFaturas != previo.faturas || nAnulados != previo.anulados || nCm != previo.cm || nRecibos != previo.recibos
        || e.ordemClientes.size() != nClientes || e.produtos.size() != nProdutos) {
        qWarning("DB: SAF-T com documentos diferentes das contagens (%lld/%lld faturas, %lld/%lld CM, %lld/%lld recibos)",
                 nFaturas, previo.faturas, nCm, previo.cm, nRecibos, previo.recibos);
        r.erro = QStringLiteral("Os documentos do período mudaram durante a exportação. Repita a exportação.");
        return r;
    }
    if (!gravado) {
        r.erro = QStringLiteral("Não foi possível gravar o ficheiro: %1").arg(saida ? saida->errorString() : QString());
        return r;
    }
    if (nFaturas == 0 && nCm == 0 && nRecibos == 0)
        e.avisos.avisar(QStringLiteral("Não há documentos neste período."));
    e.avisos.concluir();

    r.ok = true;
    r.nomeFicheiro = saftNomeFicheiro(*this, de, ate);
    r.avisos = avisos;
    r.resumo.insert(QStringLiteral("faturas"), nFaturas);
    r.resumo.insert(QStringLiteral("anulados"), nAnulados);
    r.resumo.insert(QStringLiteral("total_credito"), saftArredondar(totalCredito, 2));
    r.resumo.insert(QStringLiteral("total_debito"), saftArredondar(totalDebito, 2));
    r.resumo.insert(QStringLiteral("cm"), nCm);
    r.resumo.insert(QStringLiteral("recibos"), nRecibos);
    r.resumo.insert(QStringLiteral("clientes"), qint64(e.ordemClientes.size()));
    r.resumo.insert(QStringLiteral("artigos"), qint64(e.produtos.size()));
    return r;
}

SaftResultado saftGravar(DatabaseManager &db, const QString &caminho, const QDate &de, const QDate &ate)
{
    SaftResultado r;
    r.erro = db.saftRecusa(de, ate);
    if (!r.erro.isEmpty())
        return r;
    FicheiroUtilizador f(caminho);
    if (!f.abrir()) {
        r.erro = f.erro();
        return r;
    }
    r = db.saftGerarPara(f.dispositivo(), de, ate);
    if (r.ok && !f.confirmar()) {
        r = SaftResultado();
        r.erro = f.erro();
    }
    return r;
}

QVariantMap DatabaseManager::saftExportarQml(const QString &de, const QString &ate)
{
    const QDate dDe = QDate::fromString(de, QStringLiteral("yyyy-MM-dd"));
    const QDate dAte = QDate::fromString(ate, QStringLiteral("yyyy-MM-dd"));
    QVariantMap m;
    const auto preencher = [&](const SaftResultado &r) {
        m.insert(QStringLiteral("ok"), r.ok);
        m.insert(QStringLiteral("erro"), r.erro);
        m.insert(QStringLiteral("avisos"), r.avisos);
        m.insert(QStringLiteral("resumo"), r.resumo);
    };
    const QString recusa = saftRecusa(dDe, dAte);
    if (!recusa.isEmpty()) {
        SaftResultado r;
        r.erro = recusa;
        preencher(r);
        return m;
    }
    const QString nome = saftNomeFicheiro(*this, dDe, dAte);
    QString pasta = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (pasta.isEmpty())
        pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QStringList pastas = {pasta, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)};
    QString erroPrimeiro;
    for (const QString &p : pastas) {
        // Written straight into a temporary file beside the final name.
        FicheiroUtilizador f(QDir(p).filePath(nome));
        QString erro;
        if (f.abrir()) {
            const SaftResultado r = saftGerarPara(f.dispositivo(), dDe, dAte);
            if (!r.ok && !r.erro.startsWith(QLatin1String("Não foi possível gravar"))) {
                preencher(r);
                return m;
            }
            if (r.ok && f.confirmar()) {
                preencher(r);
                m.insert(QStringLiteral("caminho"), QDir::fromNativeSeparators(f.caminhoFinal()));
                return m;
            }
            erro = r.ok ? f.erro() : f.dispositivo() ? f.dispositivo()->errorString() : f.erro();
        } else {
            erro = f.erro();
        }
        if (erroPrimeiro.isEmpty())
            erroPrimeiro = erro;
    }
    // Neither file was written: the counts and warnings without a file.
    preencher(saftGerarPara(nullptr, dDe, dAte));
    m.insert(QStringLiteral("ok"), false);
    m.insert(QStringLiteral("erro"), QStringLiteral("Não foi possível gravar o ficheiro: %1").arg(erroPrimeiro));
    return m;
}
