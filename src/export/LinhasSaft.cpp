#include "export/LinhasSaft.h"

#include "db/Arredondamento.h"
#include "export/CaminhadaSaft.h"
#include "export/EstadoSaft.h"
#include "export/LiquidoDocumentoSaft.h"
#include "export/ProdutosSaft.h"
#include "export/SaftFormatos.h"
#include "export/TaxasSaft.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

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

// The exemption code of a 0 % line: its own, else its article's, else M99
// (with a warning); a code not of the form Mnn becomes M99 too.
QString codigoIsencao(EstadoSaft &e, const ConsultaSaft &q, bool consulta, const QString &documento,
                      const SaftLinha &l)
{
    QString c = consulta ? QString() : q.texto(LIsencao).trimmed().toUpper();
    if (c.isEmpty()) {
        const QString u = q.texto(LUid).trimmed();
        const QString codigo = q.texto(LCodigo);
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
    return c;
}

// The exemption reason of code c: the mention of the exemption table, else
// the line's own, else "Isento"; one too short for the validator is replaced.
QString motivoIsencao(EstadoSaft &e, const ConsultaSaft &q, bool consulta, const QString &documento,
                      const QString &c)
{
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
                           QStringLiteral("Documento %1: motivo de isenção \"%2\" demasiado curto — substituído.")
                               .arg(documento, motivo));
        const QString doMapa = it != e.isencoes.constEnd() ? it->second : QString();
        motivo = saftTexto(doMapa, 60, false).size() >= 6 ? doMapa : QStringLiteral("Isento");
    }
    return motivo.left(60);
}

// The exemption of a line at 0 % ("ISE"); the deposit line is not subject.
void lerIsencao(EstadoSaft &e, const ConsultaSaft &q, bool consulta, const QString &documento, SaftLinha &l)
{
    if (q.texto(LCodigo) == QLatin1String("SDR")) {
        l.codigoIsencao = QStringLiteral("M99");
        l.motivoIsencao = QStringLiteral("Não sujeito - DL n.º 152-D/2017, de 11 de dezembro");
        return;
    }
    l.codigoIsencao = codigoIsencao(e, q, consulta, documento, l);
    l.motivoIsencao = motivoIsencao(e, q, consulta, documento, l.codigoIsencao);
}

// The product code of a line: the products were registered before writing,
// so the code follows from the line alone, made from the stored bytes when
// they are ASCII; a uid kept in uidProduto is turned into the code as the
// line is written.
void lerProduto(const ConsultaSaft &q, SaftLinha &l)
{
    const char *bu = nullptr, *bc = nullptr;
    int nu = 0, nc = 0, np = 0;
    char p[64];
    if (q.utf8(LUid, bu, nu) && q.utf8(LCodigo, bc, nc) && codigoProdutoAscii(bu, nu, bc, nc, p, np)) {
        // Written as it is when no character needs escaping or dropping.
        if (np > 0 && std::all_of(p, p + np, [](char c) {
                const uchar u = uchar(c);
                return u >= 0x20 && u < 0x80 && u != '<' && u != '>' && u != '&' && u != '"';
            })) {
            std::memcpy(l.codigoAscii, p, size_t(np));
            l.nCodigoAscii = np;
        } else {
            l.codigoProduto = QString::fromLatin1(p, np);
        }
        return;
    }
    l.uidProduto = q.texto(LUid).trimmed();
    const QString c = q.texto(LCodigo).trimmed();
    if (l.uidProduto.isEmpty() || c == QLatin1String("SDR")) {
        l.codigoProduto = codigoProduto(l.uidProduto, c);
        l.uidProduto.clear();
    }
}

// The line's description; one shorter than the validator's two characters
// is completed with the product code.
void lerDescricao(EstadoSaft &e, const ConsultaSaft &q, const QString &documento, SaftLinha &l)
{
    l.descricaoProduto = saftTexto(q.texto(LDesignacao), 200, true);
    if (l.descricaoProduto.size() >= 2)
        return;
    const QString codigoLinha = l.nCodigoAscii > 0     ? QString::fromLatin1(l.codigoAscii, l.nCodigoAscii)
                                : l.uidProduto.isEmpty() ? l.codigoProduto
                                                         : codigoProduto(l.uidProduto, QString());
    l.descricaoProduto = saftTexto(l.descricaoProduto + QLatin1Char(' ') + codigoLinha, 200, true);
    e.avisos.documento(AvisoDescricaoCurta, QString(), documento,
                       QStringLiteral("Documento %1: descrição de linha com menos de 2 caracteres — completada com o "
                                      "código do artigo.")
                           .arg(documento));
}

} // namespace

QList<SaftLinha> saftLerLinhas(EstadoSaft &e, CaminhadaSaft &c, qint64 id, double &soma, bool consulta,
                               const QString &documento)
{
    QList<SaftLinha> r;
    LiquidoDocumentoSaft liquido;
    ConsultaSaft &q = c.q;
    for (; c.em(id); c.avancar()) {
        SaftLinha l;
        l.taxaIva = arredondarCasas(q.real(LIva), 2);
        l.quantidadeLinha = std::fabs(q.real(LQuantidade));
        if (!(l.quantidadeLinha > 0))
            l.quantidadeLinha = 1.0;
        const bool comIva = consulta || q.nulo(LComIva) || q.inteiro32(LComIva) == 1;
        lerProduto(q, l);
        lerDescricao(e, q, documento, l);
        l.unidadeMedida = e.unidades.texto(q, LUnidade, [](const QString &t) {
            const QString u = saftTexto(t, 20, false);
            return u.isEmpty() ? QStringLiteral("UN") : u;
        });
        l.valorLinha = liquido.juntar(l.taxaIva, std::fabs(q.real(LValor)), comIva);
        l.precoUnitario = l.valorLinha / l.quantidadeLinha;
        l.regiaoFiscal = e.regiao;
        const double desconto = q.real(LDesconto);
        l.descontoLinha = desconto != 0.0 ? std::fabs(desconto) / (comIva ? 1.0 + l.taxaIva / 100.0 : 1.0) : 0.0;
        // Region is fixed per export and the code follows from the rate.
        l.codigoTaxa = registarTaxa(e, qint64(arredondarCasas(l.taxaIva * 100.0, 0)), l.taxaIva);
        if (l.codigoTaxa == QLatin1String("ISE"))
            lerIsencao(e, q, consulta, documento, l);
        r.append(std::move(l));
    }
    liquido.acertar(r);
    soma = double(liquido.liquido()) / 1e6;
    return r;
}
