/*
 * Checks numbers against their bounds and turns a refusal into a translated sentence. numeroValido
 * is the base: validarNumero adds the clean-up of negative zero, and validarLinhas runs it over
 * the fields of each order line, followed by the same VAT check that validarTaxaIva uses. The
 * checks write erro only when they refuse, so a caller must not read it after a true result.
 */
#include "db/ValidacaoNumeros.h"

#include "comanda/ItemComanda.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"

#include <QStringList>

#include <cmath>

namespace {

QString nomeCampo(const char *chave)
{
    return I18n::t(QString::fromLatin1(chave));
}

// Six significant digits, no trailing zeros and a decimal comma: 23.0 gives "23" and 5.5 gives
// "5,5".
QString textoTaxa(double taxa)
{
    if (!std::isfinite(taxa))
        return QString::number(taxa);
    return QString::number(taxa, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

bool numeroValido(const CampoNumerico &campo, double valor, QString &erro)
{
    // NaN fails every comparison, so it is refused here too.
    bool dentro = std::isfinite(valor) && valor <= campo.maximo;
    QString chave;
    switch (campo.sinal) {
    case SinalCampo::Positivo:
        dentro = dentro && valor > 0.0;
        chave = QStringLiteral("erro.numero_positivo");
        break;
    case SinalCampo::NaoNegativo:
        dentro = dentro && valor >= 0.0;
        chave = QStringLiteral("erro.numero_fora_limites");
        break;
    case SinalCampo::Qualquer:
        // The bound is symmetric: with a maximum of 1000000, -1000000 passes and -1000001 does
        // not.
        dentro = dentro && valor >= -campo.maximo;
        chave = QStringLiteral("erro.numero_qualquer_sinal");
        break;
    }
    if (dentro)
        return true;
    erro = I18n::t(chave, {{QStringLiteral("campo"), nomeCampo(campo.chaveNome)},
                           {QStringLiteral("max"), QString::number(campo.maximo, 'f', 0)}});
    return false;
}

bool validarNumero(const CampoNumerico &campo, double &valor, QString &erro)
{
    if (!numeroValido(campo, valor, erro))
        return false;
    valor += 0.0; // -0.0 + 0.0 is +0.0
    return true;
}

namespace {

// The tolerance of 1e-9 lets a rate with a rounding error from arithmetic still match. NaN matches
// nothing, and an empty list refuses every rate.
bool taxaDaLista(const QList<double> &taxas, double taxa, QString &erro)
{
    for (double t : taxas) {
        if (std::fabs(taxa - t) < 1e-9)
            return true;
    }
    // The semicolon keeps the rates apart, since the comma is already their decimal sign.
    QStringList lista;
    for (double t : taxas)
        lista << textoTaxa(t);
    erro = I18n::t(QStringLiteral("erro.taxa_iva_invalida"), {{QStringLiteral("campo"), nomeCampo("campo.taxa_iva")},
                                                              {QStringLiteral("taxa"), textoTaxa(taxa)},
                                                              {QStringLiteral("taxas"), lista.join(QStringLiteral("; "))}});
    return false;
}

} // namespace

bool validarTaxaIva(const QString &modulo, double taxa, QString &erro)
{
    return taxaDaLista(AppFiscal::taxasIvaDoModulo(modulo), taxa, erro);
}

bool validarLinhas(const QString &modulo, const QList<ItemComanda> &itens, QString &erro,
                   const CampoNumerico &campoQuantidade)
{
    using namespace CamposNumericos;
    // Fetched once, as the rates are the same for the whole document. A document without lines
    // passes.
    const QList<double> taxas = AppFiscal::taxasIvaDoModulo(modulo);
    for (int i = 0; i < itens.size(); ++i) {
        const ItemComanda &it = itens.at(i);
        QString motivo;
        // The chain stops at the first check that fails, so motivo holds the reason for that field
        // alone and is then wrapped in the line's message.
        const bool ok = numeroValido(campoQuantidade, it.quantidade, motivo)
            && numeroValido(PrecoUnitario, it.preco_unit, motivo)
            && numeroValido(DescontoPercentagem, it.desconto_pct, motivo)
            && numeroValido(DescontoValor, it.desconto_val, motivo) && taxaDaLista(taxas, it.iva, motivo);
        if (!ok) {
            erro = I18n::t(QStringLiteral("erro.linha_invalida"),
                           {{QStringLiteral("n"), i + 1}, {QStringLiteral("artigo"), it.designacao},
                            {QStringLiteral("erro"), motivo}});
            return false;
        }
    }
    return true;
}

bool validarPosto(int posto, QString &erro)
{
    if (posto >= 1 && posto <= LimitesValores::kPostoMaximo)
        return true;
    erro = I18n::t(QStringLiteral("erro.posto_invalido"),
                   {{QStringLiteral("posto"), posto}, {QStringLiteral("max"), LimitesValores::kPostoMaximo}});
    return false;
}

QString textoIdInexistente(const char *chaveCampo, qint64 id)
{
    return I18n::t(QStringLiteral("erro.id_inexistente"),
                   {{QStringLiteral("campo"), nomeCampo(chaveCampo)}, {QStringLiteral("id"), id}});
}
